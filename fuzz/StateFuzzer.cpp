// Host state from anywhere: setStateInformation with arbitrary bytes must leave every
// parameter finite and inside its range, and the state it then saves must load again.

#include "FuzzSupport.h"
#include "ProcessorUnderTest.h"

#include <cstdint>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fuzz::ProcessorUnderTest::rememberFreshState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& plugin = fuzz::ProcessorUnderTest::get();
    fuzz::ProcessorUnderTest::restoreFreshState();

    plugin.setStateInformation (data, static_cast<int> (size));
    fuzz::checkParameters (plugin);

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    fuzz::require (saved.getSize() > 0, "a state is always saved");

    // What the plug-in saved, it reads back to the same values.
    std::vector<float> before;
    for (auto* parameter : plugin.getParameters())
        before.push_back (parameter->getValue());

    plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    fuzz::checkParameters (plugin);

    for (int index = 0; index < plugin.getParameters().size(); ++index)
        fuzz::require (plugin.getParameters()[index]->getValue() == before[static_cast<std::size_t> (index)],
                       "a saved state restores the same values");

    return 0;
}
