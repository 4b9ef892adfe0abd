#pragma once

#include <string>

/** The test host's commands; each returns the process's exit code. */
namespace vst3check
{
/** The effect's name and its five parameters: titles, units and defaults, in order. */
int checkParameters (const std::string& bundle);

/** Renders every case of renderCases() into <folder>/<case>.f32 (two planar channels). */
int renderAll (const std::string& bundle, const std::string& folder);

/** Compares two folders of renderings sample by sample. */
int compareRenders (const std::string& folder, const std::string& referenceFolder, double tolerance);

/** Sets one of the named parameter sets ("a" or "b") and writes the component's state. */
int saveState (const std::string& bundle, const std::string& file, const std::string& set);

/** Restores a state file and checks that the parameters hold the named set. */
int checkState (const std::string& bundle, const std::string& file, const std::string& set);

/** Opens the editor in a window of its own and closes it again, the given number of times. */
int openEditor (const std::string& bundle, int times);
} // namespace vst3check
