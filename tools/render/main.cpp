#include "RenderCommand.h"
#include "StopRequest.h"

#include <juce_events/juce_events.h>

#include <ext/stdio_filebuf.h>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    installStopSignals();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Our own lines go to a copy of standard error: while an MP3 decoder's warnings are
    // silenced on one thread, a report from another must still get through.
    const auto reportDescriptor = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    __gnu_cxx::stdio_filebuf<char> reportBuffer (reportDescriptor >= 0 ? reportDescriptor : STDERR_FILENO, std::ios::out);
    std::ostream reports (&reportBuffer);

    const auto status = runRenderCommand (arguments, juce::File::getCurrentWorkingDirectory(),
                                          juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), std::cout, reports,
                                          ::isatty (STDERR_FILENO) != 0, &std::cin);
    reports.flush();
    return status;
}
