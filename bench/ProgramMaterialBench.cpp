// processBlock on programme material at the block sizes hosts run: ns per stereo frame.
//
// processBlockOnMaterial/material:M/block:N/drive:D
//   M = 0: stereo pink noise at -18 dBFS RMS, 20 s at 48 kHz, the two channels independent
//          (the same generator and level as the shared LV2 timing host);
//   M = 1: the renderer's built-in drums-and-bass demo (8 s).
// Each iteration hands the processor the next block of the material (copied into the host
// buffer, as a plug-in wrapper does), wrapping round at the end; the parameters are at their
// defaults except the drive type. The counter "frame" is the time per stereo frame.
//
// processBlockSignalComparison/signal:S (512-sample blocks, drive type 1) tells where the
// difference between the older processBlock benchmark (16 blocks of loud white noise,
// repeated) and programme material comes from: S = 0 is that signal, 1 the same white noise
// over 20 s, 2 pink noise at -18 dBFS RMS cut to 16 blocks, 3 the 20 s of pink noise, 4 the
// white noise brought to -18 dBFS RMS (20 s).
//
// processBlockAfterSystemCall/block:N/syscall:S (pink noise, drive type 1) times each block
// alone on the monotonic clock (read without entering the kernel); with S = 1 the "host"
// makes one cheap system call before every block, untimed, as a real host does between its
// callbacks (the audio driver, the timer of a benchmark host). On kernels that isolate their
// page tables from user space on processors without address-space tags, every system call
// empties the TLB, so a block then pays a page walk for every page it touches: S = 0 against
// S = 1 is the cost of the block's memory footprint, which weighs most on small blocks.
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <tools/render/DemoSignal.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__linux__)
 #include <unistd.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;

using Material = std::vector<std::vector<float>>;

/** Pink noise from white noise through a three-pole economy filter, each channel scaled to
    exactly the given RMS over its length. */
Material makePinkNoise (int frames, double rmsDb)
{
    Material channels (2, std::vector<float> (static_cast<size_t> (frames)));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;

    for (auto& channel : channels)
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumSquares = 0.0;

        for (auto& sample : channel)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const auto white = static_cast<double> (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            const auto pink = b0 + b1 + b2 + white * 0.1848;
            sample = static_cast<float> (pink);
            sumSquares += pink * pink;
        }

        const auto gain = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sumSquares / static_cast<double> (frames));

        for (auto& sample : channel)
            sample = static_cast<float> (sample * gain);
    }

    return channels;
}

/** The older benchmark's signal: uniform white noise of peak 0.5, the same on both channels. */
Material makeWhiteNoise (int frames)
{
    juce::Random random (42);
    std::vector<float> channel (static_cast<size_t> (frames));

    for (auto& sample : channel)
        sample = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;

    return { channel, channel };
}

Material scaledToRms (Material material, double rmsDb)
{
    for (auto& channel : material)
    {
        double sumSquares = 0.0;

        for (auto sample : channel)
            sumSquares += static_cast<double> (sample) * sample;

        const auto gain = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sumSquares / static_cast<double> (channel.size()));

        for (auto& sample : channel)
            sample = static_cast<float> (sample * gain);
    }

    return material;
}

Material cutTo (Material material, int frames)
{
    for (auto& channel : material)
        channel.resize (static_cast<size_t> (frames));

    return material;
}

const Material& pinkNoise()
{
    static const auto material = makePinkNoise (static_cast<int> (20 * sampleRate), -18.0);
    return material;
}

const Material& demoProgramme()
{
    static const auto material = []
    {
        const auto demo = makeDemoSignal (sampleRate);
        Material channels;

        for (int channel = 0; channel < 2; ++channel)
            channels.emplace_back (demo.getReadPointer (channel), demo.getReadPointer (channel) + demo.getNumSamples());

        return channels;
    }();
    return material;
}

enum class Timing
{
    wholeLoop,
    eachBlockAlone,           // manual time: the monotonic clock around each block
    eachBlockAfterSystemCall  // the same, with an untimed system call before each block
};

/** Times processBlock over the material, one host block per iteration. */
void runMaterial (benchmark::State& state, const Material& material, int blockSize, int driveType,
                  Timing timing = Timing::wholeLoop)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    VeltoAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto* driveTypeParameter = processor.valueTreeState->getParameter (ParameterIds::driveType);
    driveTypeParameter->setValueNotifyingHost (driveTypeParameter->convertTo0to1 (static_cast<float> (driveType)));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto length = material[0].size();
    size_t offset = 0;

    const auto nextBlock = [&]
    {
        if (offset + static_cast<size_t> (blockSize) > length)
            offset = 0;

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, material[static_cast<size_t> (channel)].data() + offset, blockSize);

        offset += static_cast<size_t> (blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::DoNotOptimize (block.getReadPointer (1));
    };

    // Past the first block's fade-in and with the caches warm, as in a running host.
    for (int frames = 0; frames < static_cast<int> (sampleRate); frames += blockSize)
        nextBlock();

    if (timing == Timing::wholeLoop)
    {
        for (auto _ : state)
            nextBlock();
    }
    else
    {
        for (auto _ : state)
        {
#if defined(__linux__)
            if (timing == Timing::eachBlockAfterSystemCall)
                benchmark::DoNotOptimize (::getppid());
#endif
            const auto start = std::chrono::steady_clock::now();
            nextBlock();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    }

    state.counters["frame"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processBlockOnMaterial (benchmark::State& state)
{
    const auto materialIndex = state.range (0);
    state.SetLabel (materialIndex == 0 ? "pink noise -18 dBFS RMS" : "demo");
    runMaterial (state, materialIndex == 0 ? pinkNoise() : demoProgramme(), static_cast<int> (state.range (1)),
                 static_cast<int> (state.range (2)));
}

void processBlockSignalComparison (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto twentySeconds = static_cast<int> (20 * sampleRate);
    static const Material signals[] = {
        makeWhiteNoise (16 * blockSize),
        makeWhiteNoise (twentySeconds),
        cutTo (pinkNoise(), 16 * blockSize),
        pinkNoise(),
        scaledToRms (makeWhiteNoise (twentySeconds), -18.0),
    };
    static const char* const labels[] = { "white, peak 0.5, 16 blocks", "white, peak 0.5, 20 s", "pink -18 dBFS, 16 blocks",
                                          "pink -18 dBFS, 20 s", "white -18 dBFS, 20 s" };

    const auto index = static_cast<size_t> (state.range (0));
    state.SetLabel (labels[index]);
    runMaterial (state, signals[index], blockSize, 1);
}

void processBlockAfterSystemCall (benchmark::State& state)
{
    const auto afterSystemCall = state.range (1) != 0;
    state.SetLabel (afterSystemCall ? "system call between blocks" : "blocks back to back");
    // Both timed the same way (each block alone), so that only the call differs.
    runMaterial (state, pinkNoise(), static_cast<int> (state.range (0)), 1,
                 afterSystemCall ? Timing::eachBlockAfterSystemCall : Timing::eachBlockAlone);
}
} // namespace

BENCHMARK (processBlockOnMaterial)
    ->ArgNames ({ "material", "block", "drive" })
    ->ArgsProduct ({ { 0, 1 }, { 16, 32, 64, 128, 256, 512, 1024, 2048 }, { 1, 6 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockAfterSystemCall)
    ->ArgNames ({ "block", "syscall" })
    ->ArgsProduct ({ { 32, 512 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockSignalComparison)->ArgName ("signal")->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
