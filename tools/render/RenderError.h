#pragma once

#include <juce_core/juce_core.h>

/** A one-line failure that ends the render of a file (exit code 1) or the whole command
    (exit code 2, a mistake on the command line). */
struct RenderError
{
    juce::String message;
    int exitCode = 1;
};
