#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

#include <unistd.h>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return runRenderCommand (arguments, juce::File::getCurrentWorkingDirectory(),
                             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), std::cout, std::cerr,
                             ::isatty (STDERR_FILENO) != 0);
}
