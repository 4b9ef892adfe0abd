// korva-model: inspect a model file or run it over raw float32 audio.
#include "korva/nn/ModelTool.h"

#include <korva/Version.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << "korva-model " << korva::version << '\n';
        return 0;
    }
    return korva::nn::runModelTool(arguments, std::cout, std::cerr);
}
