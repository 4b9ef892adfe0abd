#include "DirectRun.h"

#include "../SampleLoops.h"

#include <algorithm>

DirectRun::DirectRun (juce::AudioProcessor& processorToRun)
    : processor (processorToRun),
      bypassParameter (processorToRun.getBypassParameter())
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

[[gnu::hot]] bool DirectRun::clientHasWork (bool hostSentEvents) noexcept
{
    // Exchanged only when set: the usual block reads the flag and goes on.
    return hostSentEvents || (stateChangeToAnnounce.load() && stateChangeToAnnounce.exchange (false));
}

[[gnu::hot]] void DirectRun::process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples) noexcept
{
    if (processor.isSuspended())
    {
        // The client's answer to a suspended processor: silence.
        for (int channel = 0; channel < numChannels; ++channel)
            std::fill (outputs[channel], outputs[channel] + numSamples, 0.0f);
    }
    else
    {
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

        const auto isEnabled = enabled == nullptr || *enabled > 0.5f;

        // As the client does: a processor with a bypass parameter is told through it, any
        // other is bypassed by the host's enabled port.
        if (bypassParameter != nullptr)
        {
            if (const auto bypassed = isEnabled ? 0.0f : 1.0f; bypassParameter->getValue() != bypassed)
                bypassParameter->setValueNotifyingHost (bypassed);

            processor.processBlock (hostBlock, noEvents);
        }
        else if (isEnabled)
        {
            processor.processBlock (hostBlock, noEvents);
        }
        else
        {
            processor.processBlockBypassed (hostBlock, noEvents);
        }
    }

    if (latency != nullptr)
        *latency = static_cast<float> (processor.getLatencySamples());
}
