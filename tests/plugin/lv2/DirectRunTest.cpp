/*
 * Runs a DirectRun around a prepared processor and checks when it hands a run to the client, what
 * it writes for a disabled or suspended plug-in, and that its audio equals the processor's own
 * without allocations. Host owns the processor, the buffers and the port values. DirectRun is
 * given the ports' addresses once, so a test sets a port by assigning the member before run() and
 * reads the latency from its member afterwards.
 */
#include "plugin/lv2/DirectRun.h"
#include "plugin/PluginProcessor.h"
#include "../ProcessorFixture.h"

#include <support/AllocationCounter.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 32;
// Placed in the outputs and the latency port beforehand, so that a value nobody wrote shows as 7
// and cannot pass for silence or zero latency.
constexpr float untouched = 7.0f;

/** A prepared processor and the host's buffers around a DirectRun, as the LV2 entry
    points connect them. */
struct Host
{
    Host()
        : processor (testing_support::makePreparedProcessor (sampleRate, blockLength)),
          direct (std::make_unique<DirectRun> (*processor))
    {
        direct->setFreeWheelingPort (&freeWheeling);
        direct->setEnabledPort (&enabled);
        direct->setLatencyPort (&latency);
    }

    // Members are destroyed in reverse order, so the port values and buffers declared after direct
    // would go first. Resetting it here ends it while everything it was given still exists.
    ~Host() { direct.reset(); }

    /** Runs one block of `input` from `start`. */
    void run (const std::vector<std::vector<float>>& signal, int start)
    {
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // The signal must hold at least blockLength samples from start on; nothing here checks
            // that.
            std::copy_n (signal[channel].begin() + start, blockLength, inputs[channel].begin());
            std::fill (outputs[channel].begin(), outputs[channel].end(), untouched);
        }

        direct->process (inputPointers.data(), outputPointers.data(), 2, blockLength);
    }

    std::unique_ptr<VeltoAudioProcessor> processor;
    std::unique_ptr<DirectRun> direct;
    float freeWheeling = 0.0f, enabled = 1.0f, latency = untouched;
    std::array<std::vector<float>, 2> inputs { std::vector<float> (blockLength), std::vector<float> (blockLength) };
    std::array<std::vector<float>, 2> outputs { std::vector<float> (blockLength), std::vector<float> (blockLength) };
    // Taken from the vectors above, so these must be declared after them, and the vectors must not
    // be resized later.
    std::array<const float*, 2> inputPointers { inputs[0].data(), inputs[1].data() };
    std::array<float*, 2> outputPointers { outputs[0].data(), outputs[1].data() };
};

} // namespace

TEST (DirectRun, TheClientRunsOnlyForTheHostsEventsAndToAnnounceAStateChange)
{
    Host host;
    EXPECT_FALSE (host.direct->clientHasWork (false));
    EXPECT_TRUE (host.direct->clientHasWork (true));

    // A state change takes the client's run once, which announces it.
    host.processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    // Asking clears the pending change: the first call returns true and the second false with
    // nothing in between. A caller should therefore ask once per run.
    EXPECT_TRUE (host.direct->clientHasWork (false));
    EXPECT_FALSE (host.direct->clientHasWork (false));
}

TEST (DirectRun, ADisabledOrSuspendedPlugInIsAnsweredAsTheClientAnswers)
{
    const auto signal = testing_support::makeSignal (2, blockLength, sampleRate);

    struct Case
    {
        const char* what;
        std::function<void (Host&)> arrange;
        float inputShare; // of each output sample: 1 for the input itself, 0 for silence
    };
    const Case cases[] = {
        { "disabled by the host: the input passes", [] (Host& host) { host.enabled = 0.0f; }, 1.0f },
        { "a suspended processor: silence", [] (Host& host) { host.processor->suspendProcessing (true); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new Host for each case keeps one case's disabled port or suspension out of the next.
        Host host;
        c.arrange (host);
        host.run (signal, 0);

        for (size_t channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockLength; ++i)
                ASSERT_EQ (host.outputs[channel][(size_t) i], c.inputShare * signal[channel][(size_t) i]) << channel << ", " << i;

        // Latency started at 7, so 0 shows that the port is written on these early paths too.
        EXPECT_EQ (host.latency, 0.0f);
    }
}

TEST (DirectRun, ProcessesAsTheProcessorDoesInPlaceOrBetweenBuffersWithoutAllocating)
{
    constexpr int blocks = 200;
    const auto signal = testing_support::makeSignal (2, blockLength * blocks, sampleRate);

    auto reference = testing_support::makePreparedProcessor (sampleRate, blockLength);
    Host separate, inPlace;
    // Output now goes to the input vectors, as when a host connects one buffer to both. The
    // filling in run() touches only the unused outputs, so the input survives it.
    inPlace.outputPointers = { inPlace.inputs[0].data(), inPlace.inputs[1].data() };
    std::size_t allocations = 0;

    for (int block = 0; block < blocks; ++block)
    {
        auto expected = testing_support::slice (signal, block * blockLength, blockLength);
        testing_support::processBlock (*reference, expected);

        {
            // Its scope covers just the two runs, which keeps the slicing and comparing around it
            // out of the count.
            ScopedAllocationCounter counter;
            separate.run (signal, block * blockLength);
            inPlace.run (signal, block * blockLength);
            allocations += counter.allocations();
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            ASSERT_EQ (separate.outputs[channel], expected[channel]) << "block " << block;
            ASSERT_EQ (inPlace.inputs[channel], expected[channel]) << "block " << block;
        }
    }

    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }

    EXPECT_EQ (separate.latency, 0.0f) << "the latency port is written as the client writes it";
}

TEST (DirectRun, TheFreeWheelingPortMakesTheProcessorNonRealtime)
{
    const auto signal = testing_support::makeSignal (2, blockLength, sampleRate);
    Host host;

    for (const auto freeWheeling : { 1.0f, 0.0f, 1.0f })
    {
        host.freeWheeling = freeWheeling;
        host.run (signal, 0);
        EXPECT_EQ (host.processor->isNonRealtime(), freeWheeling > 0.5f);
    }

    // The loop ended with 1, so the processor is still non-realtime here. The false below shows
    // that a missing port counts as off and does not keep the last value.
    host.direct->setFreeWheelingPort (nullptr);
    host.run (signal, 0);
    EXPECT_FALSE (host.processor->isNonRealtime());
}
