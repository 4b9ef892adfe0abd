/*
 * Runs the render command inside the Python process: arguments become JUCE strings, both output
 * streams collect in memory, and one tuple carries the results back.
 */
#include "Bindings.h"

#include <tools/render/RenderCommand.h>

#include <pybind11/stl.h>

#include <sstream>

namespace py = pybind11;

namespace
{
/** korva-render itself, with its standard output and error captured: render_file is this
    plus the translation of keywords into options. */
py::tuple runCapturedRenderCommand (const std::vector<std::string>& arguments)
{
    juce::StringArray commandLine;
    for (const auto& argument : arguments)
        commandLine.add (juce::String::fromUTF8 (argument.c_str()));

    std::ostringstream out, err;
    int exitCode = 0;

    {
        // The command works on C++ data only, so other Python threads can run meanwhile. This
        // scope must close before the tuple is built, since creating Python objects needs the
        // lock.
        const py::gil_scoped_release release;
        exitCode = runRenderCommand (commandLine, juce::File::getCurrentWorkingDirectory(),
                                     juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), out, err);
    }

    // With "replace", a byte that is not valid UTF-8 becomes U+FFFD instead of raising
    // UnicodeDecodeError and losing the exit code.
    return py::make_tuple (exitCode, py::bytes (out.str()).attr ("decode") ("utf-8", "replace"),
                           py::bytes (err.str()).attr ("decode") ("utf-8", "replace"));
}
} // namespace

void bindRenderCommand (py::module_& module)
{
    module.def ("run_render_command", &runCapturedRenderCommand, py::arg ("arguments"),
                "Runs korva-render with the given arguments in this process; returns (exit code, stdout, stderr).");
}
