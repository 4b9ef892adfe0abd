#pragma once

#include <cstddef>

/** One file compiled into the plug-in: its path below the factory folder ('/' separated)
    and its bytes. */
struct EmbeddedFile
{
    const char* relativePath;
    const unsigned char* data;
    size_t size;
};

/** The factory presets, exactly as the preset tool wrote them into resources/presets, in
    path order. Generated at build time. */
extern const EmbeddedFile factoryPresetFiles[];
extern const size_t numFactoryPresetFiles;
