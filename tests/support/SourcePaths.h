#pragma once

#include <string>

namespace korva::testing
{
/** A file or folder of the checkout, named by its path from the checkout's root
    ("resources/models"). The root is compiled into one small library rather than into every
    test's command line, so the compiler cache can serve the tests to any clone. */
std::string sourcePath (const std::string& relativePath);

/** The built korva-render program, and the library that makes a disk fill up when loaded
    into a program with LD_PRELOAD (DiskFullShim.c). */
std::string renderProgramPath();
std::string diskFullShimPath();

/** The folder that holds the running test program: scratch space that lives with the build. */
std::string programFolder();
} // namespace korva::testing
