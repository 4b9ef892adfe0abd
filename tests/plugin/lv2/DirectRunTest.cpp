/*
 * Plays the LV2 host for DirectRun, which either processes a block itself and returns true, or
 * returns false and leaves the block to the client. The helper connects the control ports once,
 * then refills the buffers and calls process for one block at a time. The tests check which blocks
 * are declined and that those leave no trace, that accepted blocks match the processor's own
 * output without allocating, and that the free-wheeling port sets the processor's mode.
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
// A marker for memory that must not be written; the outputs are filled with it before a run, and
// the latency port starts with it.
constexpr float untouched = 7.0f;

/** A prepared processor and the host's buffers around a DirectRun, as the LV2 entry
    points connect them. */
struct Host
{
    // The ports point at floats inside this object, as the buffer pointers do at its vectors, so a
    // Host has to stay where it was built. Those floats are declared after DirectRun but are
    // initialised before this body runs.
    Host()
        : processor (testing_support::makePreparedProcessor (sampleRate, blockLength)),
          direct (std::make_unique<DirectRun> (*processor))
    {
        direct->setFreeWheelingPort (&freeWheeling);
        direct->setEnabledPort (&enabled);
        direct->setLatencyPort (&latency);
    }

    // DirectRun was built on the processor and so has to go before it.
    ~Host() { direct.reset(); }

    /** Runs one block of `input` from `start`; true when DirectRun processed it. */
    bool run (const std::vector<std::vector<float>>& signal, int start, bool hostSentEvents = false)
    {
        // The inputs are copied afresh for every block, because a run in place overwrites them
        // with its output.
        for (size_t channel = 0; channel < 2; ++channel)
        {
            std::copy_n (signal[channel].begin() + start, blockLength, inputs[channel].begin());
            std::fill (outputs[channel].begin(), outputs[channel].end(), untouched);
        }

        return direct->process (inputPointers.data(), outputPointers.data(), 2, blockLength, hostSentEvents);
    }

    // Declaration order matters: DirectRun needs the processor, and the pointer arrays further
    // down need the vectors they take their addresses from.
    std::unique_ptr<VeltoAudioProcessor> processor;
    std::unique_ptr<DirectRun> direct;
    float freeWheeling = 0.0f, enabled = 1.0f, latency = untouched;
    std::array<std::vector<float>, 2> inputs { std::vector<float> (blockLength), std::vector<float> (blockLength) };
    std::array<std::vector<float>, 2> outputs { std::vector<float> (blockLength), std::vector<float> (blockLength) };
    std::array<const float*, 2> inputPointers { inputs[0].data(), inputs[1].data() };
    std::array<float*, 2> outputPointers { outputs[0].data(), outputs[1].data() };
};

bool outputsUntouched (const Host& host)
{
    for (const auto& channel : host.outputs)
        for (auto sample : channel)
            if (sample != untouched)
                return false;

    return true;
}
} // namespace

TEST (DirectRun, BlocksThatNeedTheClientAreLeftToItUntouched)
{
    const auto signal = testing_support::makeSignal (2, blockLength * 4, sampleRate);

    // Most conditions are arranged on the Host, but the host's events are an argument of the run
    // and so have a field of their own.
    struct Case
    {
        const char* what;
        std::function<void (Host&)> arrange;
        bool hostSentEvents;
        bool processedDirectly;
    };
    const Case cases[] = {
        { "a plain block", [] (Host&) {}, false, true },
        { "a block without the enabled port", [] (Host& host) { host.direct->setEnabledPort (nullptr); }, false, true },
        { "the host's events (MIDI, time, messages)", [] (Host&) {}, true, false },
        { "the plug-in disabled by the host", [] (Host& host) { host.enabled = 0.0f; }, false, false },
        { "an unconnected input", [] (Host& host) { host.inputPointers[1] = nullptr; }, false, false },
        { "an unconnected output", [] (Host& host) { host.outputPointers[0] = nullptr; }, false, false },
        { "a suspended processor", [] (Host& host) { host.processor->suspendProcessing (true); }, false, false },
        { "a state change to announce",
          [] (Host& host) { host.processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true)); },
          false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new Host for each case, so that a suspended processor or a missing pointer does not
        // carry over to the next.
        Host host;
        c.arrange (host);
        EXPECT_EQ (host.run (signal, 0, c.hostSentEvents), c.processedDirectly);

        // A declined block must look as if it was never run, since the client still has to process
        // it. The vectors are checked, not the pointers, so the case with a null output can be
        // read too.
        if (! c.processedDirectly)
        {
            EXPECT_TRUE (outputsUntouched (host));
            EXPECT_EQ (host.latency, untouched);
        }
    }

    // A state change takes the client's run once, which announces it; the blocks after
    // it are processed directly again.
    Host host;
    host.processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    EXPECT_FALSE (host.run (signal, 0));
    EXPECT_TRUE (host.run (signal, blockLength));
}

TEST (DirectRun, ProcessesAsTheProcessorDoesInPlaceOrBetweenBuffersWithoutAllocating)
{
    constexpr int blocks = 200;
    const auto signal = testing_support::makeSignal (2, blockLength * blocks, sampleRate);

    auto reference = testing_support::makePreparedProcessor (sampleRate, blockLength);
    Host separate, inPlace;
    // The outputs now alias the inputs, so this Host's results appear in its input vectors.
    inPlace.outputPointers = { inPlace.inputs[0].data(), inPlace.inputs[1].data() };
    std::size_t allocations = 0;

    for (int block = 0; block < blocks; ++block)
    {
        auto expected = testing_support::slice (signal, block * blockLength, blockLength);
        testing_support::processBlock (*reference, expected);

        {
            // The scope holds just the two runs; cutting the slice and processing the reference
            // allocate vectors and stay outside.
            ScopedAllocationCounter counter;
            ASSERT_TRUE (separate.run (signal, block * blockLength));
            ASSERT_TRUE (inPlace.run (signal, block * blockLength));
            allocations += counter.allocations();
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            ASSERT_EQ (separate.outputs[channel], expected[channel]) << "block " << block;
            ASSERT_EQ (inPlace.inputs[channel], expected[channel]) << "block " << block;
        }
    }

    // Where allocations cannot be counted, a total of 0 would prove nothing, so the check is left
    // out.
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

    // The value goes on, off and on again, so both directions are seen and the last pass leaves
    // the processor non-realtime for the step below.
    for (const auto freeWheeling : { 1.0f, 0.0f, 1.0f })
    {
        host.freeWheeling = freeWheeling;
        ASSERT_TRUE (host.run (signal, 0));
        EXPECT_EQ (host.processor->isNonRealtime(), freeWheeling > 0.5f);
    }

    // Without a port the processor must return to realtime. The last value read was 1, so keeping
    // the old mode would fail here.
    host.direct->setFreeWheelingPort (nullptr);
    ASSERT_TRUE (host.run (signal, 0));
    EXPECT_FALSE (host.processor->isNonRealtime());
}
