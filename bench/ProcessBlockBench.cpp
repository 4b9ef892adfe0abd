// Real-time factor of the whole plug-in: processBlock at 48 kHz, stereo, 512-sample blocks.
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void processBlockRealTimeFactor (benchmark::State& state)
{
    // Declared ahead of the processor so that it is destroyed after it, and JUCE stays initialised
    // for the processor's whole life.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    VeltoAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto* driveType = processor.valueTreeState->getParameter (ParameterIds::driveType);
    // setValueNotifyingHost takes a normalised value, so the plain drive type from the benchmark
    // argument is converted first.
    driveType->setValueNotifyingHost (driveType->convertTo0to1 (static_cast<float> (state.range (0))));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (42);
    std::vector<float> programme (blockSize * 16);
    for (auto& sample : programme)
        sample = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;

    size_t offset = 0;
    for (auto _ : state)
    {
        // processBlock writes its output over its input, so the block is refilled each time; this
        // copy is part of the measured time.
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, programme.data() + offset, blockSize);
        // The offset steps 0, 512, up to 7168, then returns to 0 (7680 % 7680), so a copy never
        // runs past the 8192 samples.
        offset = (offset + blockSize) % (programme.size() - blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // For example, 1000 iterations stand for 512000 / 48000, about 10.67 seconds of audio.
    const auto seconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["audio_seconds_per_cpu_second"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    // kIsRate divides the frame count by the elapsed time, and kInvert turns that into time per
    // frame.
    state.counters["seconds_per_stereo_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel ("real-time factor = audio_seconds_per_cpu_second");
}
} // namespace

BENCHMARK (processBlockRealTimeFactor)->Arg (1)->Arg (6)->Unit (benchmark::kMicrosecond);
