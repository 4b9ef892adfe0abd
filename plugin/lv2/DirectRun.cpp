#include "DirectRun.h"

#include "../SampleLoops.h"

DirectRun::DirectRun (juce::AudioProcessor& processorToRun)
    : processor (processorToRun),
      hasBypassParameter (processorToRun.getBypassParameter() != nullptr)
{
    processor.addListener (this);
}

DirectRun::~DirectRun()
{
    processor.removeListener (this);
}

void DirectRun::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        stateChangeToAnnounce = true;
}

[[gnu::hot]] bool DirectRun::process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples,
                         bool hostSentEvents) noexcept
{
    if (hostSentEvents || hasBypassParameter || (enabled != nullptr && ! (*enabled > 0.5f)) || processor.isSuspended()
        || (stateChangeToAnnounce.load() && stateChangeToAnnounce.exchange (false)))
        return false;

    for (int channel = 0; channel < numChannels; ++channel)
        if (inputs[channel] == nullptr || outputs[channel] == nullptr)
            return false;

    // In place on the host's outputs; a host may hand the same buffer for both.
    for (int channel = 0; channel < numChannels; ++channel)
        if (inputs[channel] != outputs[channel])
            sample_loops::copy (outputs[channel], inputs[channel], numSamples);

    // Only on a change: the setter is out-of-line library code.
    if (const auto offline = freeWheeling != nullptr && *freeWheeling > 0.5f; offline != processor.isNonRealtime())
        processor.setNonRealtime (offline);

    hostBlock.setDataToReferTo (outputs, numChannels, numSamples);

    // The processor puts nothing in the event list; clearing it is library code too.
    if (! noEvents.data.isEmpty())
        noEvents.clear();

    processor.processBlock (hostBlock, noEvents);

    if (latency != nullptr)
        *latency = static_cast<float> (processor.getLatencySamples());

    return true;
}
