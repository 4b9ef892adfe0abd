// A small VST3 host of our own, built for Windows (run under Wine) and for Linux from the
// same sources, so the two builds of the plug-in meet the same host.
#include "Commands.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace
{
int usage()
{
    std::cerr << "usage: korva_vst3_check parameters BUNDLE\n"
                 "       korva_vst3_check render BUNDLE FOLDER\n"
                 "       korva_vst3_check compare FOLDER REFERENCE_FOLDER TOLERANCE\n"
                 "       korva_vst3_check save-state BUNDLE FILE a|b\n"
                 "       korva_vst3_check check-state BUNDLE FILE a|b\n"
                 "       korva_vst3_check editor BUNDLE TIMES   (Windows only)\n"
                 "BUNDLE 'installed' (Windows only): KORVA.vst3 in Common Files\\VST3\n";
    // Exit status 2 marks a command line that was not understood; a command that throws gives 1,
    // and otherwise the command's own result is returned.
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    // Each command needs at least one argument after its name, so this check also guarantees that
    // args[0] exists below.
    if (args.size() < 2)
        return usage();
    const auto& command = args[0];
    try
    {
        // The argument count is part of each match, so a known command with too few or too many
        // arguments falls through to the usage text.
        if (command == "parameters" && args.size() == 2)
            return vst3check::checkParameters (args[1]);
        if (command == "render" && args.size() == 3)
            return vst3check::renderAll (args[1], args[2]);
        // std::stod throws on text that does not start with a number, and the handler below turns
        // that into a FAIL line and status 1, not the usage text.
        if (command == "compare" && args.size() == 4)
            return vst3check::compareRenders (args[1], args[2], std::stod (args[3]));
        if (command == "save-state" && args.size() == 4)
            return vst3check::saveState (args[1], args[2], args[3]);
        if (command == "check-state" && args.size() == 4)
            return vst3check::checkState (args[1], args[2], args[3]);
#if defined(_WIN32)
        // On other platforms this branch is not compiled, so "editor" ends in the usage text with
        // status 2.
        if (command == "editor" && args.size() == 3)
            return vst3check::openEditor (args[1], std::stoi (args[2]));
#endif
    }
    catch (const std::exception& e)
    {
        std::cout << "FAIL " << command << ": " << e.what() << std::endl;
        return 1;
    }
    return usage();
}
