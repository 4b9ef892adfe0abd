/*
 * Turns paths fixed as macros at compile time into strings for the tests; only programFolder asks
 * the running system, through Linux's /proc/self/exe link.
 */
#include "SourcePaths.h"

#include <filesystem>

namespace korva::testing
{
std::string sourcePath (const std::string& relativePath)
{
    return std::string (KORVA_SOURCE_DIR) + "/" + relativePath;
}

std::string renderProgramPath()
{
    return KORVA_RENDER_PROGRAM;
}

std::string diskFullShimPath()
{
    return KORVA_DISK_FULL_SHIM;
}

std::string programFolder()
{
    return std::filesystem::read_symlink ("/proc/self/exe").parent_path().string();
}
} // namespace korva::testing
