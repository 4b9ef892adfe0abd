// Preset files as they may be found in the preset folder: any bytes at all. Loading one
// must leave every parameter finite and within its range.

#include "FuzzSupport.h"
#include "ProcessorUnderTest.h"

#include <presets/PresetManager.h>

#include <cstdint>
#include <unistd.h>

namespace
{
juce::File presetFile()
{
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("korva-preset-fuzz-" + juce::String (static_cast<int> (getpid())))
                                 .withFileExtension ("osp");
    return file;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fuzz::ProcessorUnderTest::rememberFreshState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& plugin = fuzz::ProcessorUnderTest::get();
    fuzz::ProcessorUnderTest::restoreFreshState();

    const auto file = presetFile();
    fuzz::writeFile (file, data, size);
    fuzz::require (plugin.presetManager->loadPreset (file), "a readable preset file is loaded");

    fuzz::checkParameters (plugin);
    return 0;
}
