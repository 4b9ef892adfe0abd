#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korva::nn {

/** The korva-model command line, without the program name:
      MODEL.json --info                   listing and parameter count
      MODEL.json IN.f32 OUT.f32 [--fast]  run the model over raw float32
    Errors go to `err` as one line; returns the process exit code. */
int runModelTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace korva::nn
