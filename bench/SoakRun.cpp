// korva-soak: an endurance run of the whole plug-in.
//
// Renders an hour of audio (by default) through the processor as fast as the machine
// allows, on a thread of its own as a host's audio thread would, while the main thread
// runs the message loop. Every parameter is automated every block, and the editor's
// gain-reduction meter is attached, so its analysis runs on the background thread the
// whole time. At the end it reports the heap and resident memory from the end of the
// warm-up to the end of the run (the heap must not grow), the allocations made inside
// processBlock (there must be none), whether any output was not finite, and the block
// times with the slowest block.
//
// Usage: korva-soak [--minutes M] [--rate HZ] [--block N] [--warm-up SECONDS]
// Exit status: 0 when the run is clean, 1 when it is not, 2 for a bad command line.
#include <gui/GainReductionMeter.h>
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <tools/render/DemoSignal.h>
#include <support/AllocationCounter.h>

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// Defined by the Linux message loop: dispatches one message, or returns false when none waits.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct SoakOptions
{
    double minutes = 60.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double warmUpSeconds = 60.0;
};

bool parseOptions (int argc, char** argv, SoakOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];

        if (i + 1 >= argc)
            return false;

        const double value = std::atof (argv[++i]);

        if (name == "--minutes")
            options.minutes = value;
        else if (name == "--rate")
            options.sampleRate = value;
        else if (name == "--block")
            options.blockSize = static_cast<int> (value);
        else if (name == "--warm-up")
            options.warmUpSeconds = value;
        else
            return false;
    }

    return options.minutes > 0.0 && options.sampleRate >= 8000.0 && options.blockSize >= 1
           && options.blockSize <= 65536 && options.warmUpSeconds >= 0.0
           && options.warmUpSeconds < options.minutes * 60.0;
}

/** Bytes the C allocator has handed out and not had back, over all its arenas. */
std::size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** Read with plain system calls: a C++ stream would set up locale data on its first use,
    and that one-off allocation would show as heap growth. */
std::size_t residentBytes()
{
    char text[128] = {};
    const int file = open ("/proc/self/statm", O_RDONLY);
    if (file < 0)
        return 0;
    const auto length = read (file, text, sizeof (text) - 1);
    close (file);
    if (length <= 0)
        return 0;

    unsigned long long totalPages = 0, residentPages = 0;
    if (std::sscanf (text, "%llu %llu", &totalPages, &residentPages) != 2)
        return 0;
    return static_cast<std::size_t> (residentPages) * static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
}

/** The message thread posts and frees small messages all the time; the lowest of a few
    readings a millisecond apart leaves out what is only in flight. */
std::size_t settledHeapBytesInUse()
{
    auto lowest = heapBytesInUse();
    for (int reading = 0; reading < 4; ++reading)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        lowest = std::min (lowest, heapBytesInUse());
    }
    return lowest;
}

struct MemoryCheckpoint
{
    double audioSeconds = 0.0;
    std::size_t heapBytes = 0;
    std::size_t residentBytes = 0;
};

/** Gives every parameter a new value for each block, the way a host plays back dense
    automation: slow sweeps with jitter and jumps for the continuous ones, a random drive
    type every block, and the power switch off for a second now and then so the bypass
    crossfades run too. */
class ParameterAutomation
{
public:
    explicit ParameterAutomation (juce::AudioProcessorValueTreeState& state)
        : mix (state.getParameter (ParameterIds::mix)),
          preDrive (state.getParameter (ParameterIds::preDrive)),
          postGain (state.getParameter (ParameterIds::postGain)),
          driveType (state.getParameter (ParameterIds::driveType)),
          power (state.getParameter (ParameterIds::power))
    {
        jassert (mix != nullptr && preDrive != nullptr && postGain != nullptr && driveType != nullptr && power != nullptr);
    }

    void applyAt (double seconds)
    {
        const auto sweep = [seconds] (double period) { return 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * seconds / period); };
        const auto jitter = [this] { return (random.nextFloat() - 0.5f) * 0.02f; };

        // Every few seconds the pre-drive jumps to a random setting instead of sweeping.
        const bool jump = std::fmod (seconds, 3.7) < 0.05;
        const float preDriveValue = jump ? random.nextFloat() : static_cast<float> (sweep (11.0)) + jitter();

        set (*mix, static_cast<float> (sweep (7.0)) + jitter());
        set (*preDrive, preDriveValue);
        set (*postGain, static_cast<float> (sweep (13.0)) + jitter());
        set (*driveType, static_cast<float> (random.nextInt (6)) / 5.0f);
        set (*power, std::fmod (seconds, 17.0) < 1.0 ? 0.0f : 1.0f);
    }

private:
    static void set (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
    }

    juce::RangedAudioParameter* mix;
    juce::RangedAudioParameter* preDrive;
    juce::RangedAudioParameter* postGain;
    juce::RangedAudioParameter* driveType;
    juce::RangedAudioParameter* power;
    juce::Random random { 7 };
};

/** What the audio thread found. Everything it fills is sized before the run starts. */
struct SoakResult
{
    std::vector<float> blockMicroseconds;
    std::vector<MemoryCheckpoint> checkpoints;
    MemoryCheckpoint warmUpEnd;
    std::size_t allocationsInProcessBlock = 0;
    std::size_t releasesInProcessBlock = 0;
    std::int64_t nonFiniteBlocks = 0;
    double wallSeconds = 0.0;
};

/** The host's audio thread: feeds the demo programme, at a level that wanders from
    -40 dB to +12 dB with a second of silence every half minute, block after block. */
void renderOnAudioThread (VeltoAudioProcessor& processor, const SoakOptions& options, const juce::AudioBuffer<float>& programme,
                          SoakResult& result)
{
    const auto totalBlocks = static_cast<std::int64_t> (result.blockMicroseconds.size());
    const auto warmUpBlocks = static_cast<std::int64_t> (options.warmUpSeconds * options.sampleRate / options.blockSize);
    const auto checkpointEvery = static_cast<std::int64_t> (300.0 * options.sampleRate / options.blockSize);

    ParameterAutomation automation (*processor.valueTreeState);
    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::MidiBuffer midi;
    int readPosition = 0;

    const auto started = std::chrono::steady_clock::now();

    for (std::int64_t index = 0; index < totalBlocks; ++index)
    {
        const double seconds = static_cast<double> (index) * options.blockSize / options.sampleRate;
        const bool silent = std::fmod (seconds, 30.0) >= 29.0;
        const auto levelDb = -14.0 + 26.0 * std::sin (juce::MathConstants<double>::twoPi * seconds / 41.0);
        const auto level = silent ? 0.0f : juce::Decibels::decibelsToGain (static_cast<float> (levelDb));

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* destination = block.getWritePointer (channel);
            const auto* source = programme.getReadPointer (channel % programme.getNumChannels());

            for (int i = 0, position = readPosition; i < options.blockSize; ++i)
            {
                destination[i] = source[position] * level;
                position = (position + 1) % programme.getNumSamples();
            }
        }
        readPosition = (readPosition + options.blockSize) % programme.getNumSamples();

        automation.applyAt (seconds);

        const auto blockStarted = std::chrono::steady_clock::now();
        {
            const ScopedAllocationCounter counter;
            processor.processBlock (block, midi);
            result.allocationsInProcessBlock += counter.allocations();
            result.releasesInProcessBlock += counter.releases();
        }
        const auto blockEnded = std::chrono::steady_clock::now();
        result.blockMicroseconds[static_cast<std::size_t> (index)] =
            std::chrono::duration<float, std::micro> (blockEnded - blockStarted).count();

        bool finite = true;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < options.blockSize; ++i)
                finite = finite && std::isfinite (block.getSample (channel, i));
        result.nonFiniteBlocks += finite ? 0 : 1;

        const auto blocksDone = index + 1;
        if (blocksDone == warmUpBlocks)
            result.warmUpEnd = { seconds, settledHeapBytesInUse(), residentBytes() };
        if (blocksDone > warmUpBlocks && (blocksDone - warmUpBlocks) % checkpointEvery == 0)
            result.checkpoints.push_back ({ seconds, settledHeapBytesInUse(), residentBytes() });
    }

    result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    result.checkpoints.push_back ({ static_cast<double> (totalBlocks) * options.blockSize / options.sampleRate,
                                    settledHeapBytesInUse(), residentBytes() });
}

long long signedDifference (std::size_t later, std::size_t earlier)
{
    return static_cast<long long> (later) - static_cast<long long> (earlier);
}

float percentile (std::vector<float> sorted, double fraction)
{
    const auto index = static_cast<std::size_t> (fraction * static_cast<double> (sorted.size() - 1));
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (index), sorted.end());
    return sorted[index];
}

int report (const SoakOptions& options, const SoakResult& result, float meterReadingDb)
{
    const auto& times = result.blockMicroseconds;
    const auto warmUpBlocks = static_cast<std::size_t> (options.warmUpSeconds * options.sampleRate / options.blockSize);
    const auto slowest = std::max_element (times.begin(), times.end());
    const auto slowestAfterWarmUp = std::max_element (times.begin() + static_cast<std::ptrdiff_t> (warmUpBlocks), times.end());
    const auto blockSeconds = options.blockSize / options.sampleRate;
    const auto budgetMicroseconds = blockSeconds * 1.0e6;
    const auto audioSeconds = static_cast<double> (times.size()) * blockSeconds;
    double totalMicroseconds = 0.0;
    for (auto t : times)
        totalMicroseconds += t;

    std::printf ("korva-soak: %.1f min of stereo audio at %.0f Hz in blocks of %d, every parameter automated every block, meter attached\n",
                 audioSeconds / 60.0, options.sampleRate, options.blockSize);
    std::printf ("  wall time %.1f s (%.0fx real time including automation and checks)\n", result.wallSeconds,
                 audioSeconds / result.wallSeconds);
    std::printf ("  processBlock: %zu blocks, mean %.1f us, p99 %.1f us, p99.9 %.1f us (budget %.0f us)\n", times.size(),
                 totalMicroseconds / static_cast<double> (times.size()), percentile (times, 0.99), percentile (times, 0.999),
                 budgetMicroseconds);
    std::printf ("  slowest block: %.1f us at %.2f s; after the warm-up: %.1f us at %.2f s (%.1f%% of the budget)\n",
                 *slowest, static_cast<double> (slowest - times.begin()) * blockSeconds, *slowestAfterWarmUp,
                 static_cast<double> (slowestAfterWarmUp - times.begin()) * blockSeconds, 100.0 * *slowestAfterWarmUp / budgetMicroseconds);
    std::printf ("  allocations inside processBlock: %zu (releases %zu)%s\n", result.allocationsInProcessBlock,
                 result.releasesInProcessBlock, ScopedAllocationCounter::isAvailable() ? "" : " [not counted in this build]");
    std::printf ("  blocks with a non-finite sample: %lld; last meter reading %.2f dB\n", static_cast<long long> (result.nonFiniteBlocks),
                 static_cast<double> (meterReadingDb));

    std::printf ("  memory after the %.0f s warm-up: heap %zu bytes, resident %zu bytes\n", options.warmUpSeconds,
                 result.warmUpEnd.heapBytes, result.warmUpEnd.residentBytes);
    for (const auto& checkpoint : result.checkpoints)
        std::printf ("    at %7.1f s: heap %+lld bytes, resident %+lld bytes\n", checkpoint.audioSeconds,
                     signedDifference (checkpoint.heapBytes, result.warmUpEnd.heapBytes),
                     signedDifference (checkpoint.residentBytes, result.warmUpEnd.residentBytes));

    const auto heapGrowth = signedDifference (result.checkpoints.back().heapBytes, result.warmUpEnd.heapBytes);
    const bool clean = heapGrowth <= 0 && result.allocationsInProcessBlock == 0 && result.releasesInProcessBlock == 0
                       && result.nonFiniteBlocks == 0 && std::isfinite (meterReadingDb);

    std::printf ("korva-soak: heap growth after the warm-up %lld bytes: %s\n", heapGrowth, clean ? "clean" : "NOT CLEAN");
    return clean ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    SoakOptions options;
    if (! parseOptions (argc, argv, options))
    {
        std::fprintf (stderr, "usage: korva-soak [--minutes M] [--rate HZ] [--block N] [--warm-up SECONDS]\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto totalBlocks = static_cast<std::size_t> (options.minutes * 60.0 * options.sampleRate / options.blockSize);

    VeltoAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    // What the editor's meter does when it opens: the analysis starts on the background thread.
    auto meter = std::make_unique<GainReductionMeter> (processor.meterTask);

    const auto programme = makeDemoSignal (options.sampleRate, 8.0);

    SoakResult result;
    result.blockMicroseconds.assign (totalBlocks, 0.0f); // written, so its pages are resident before the run
    result.checkpoints.reserve (static_cast<std::size_t> (options.minutes / 5.0) + 2);

    std::atomic<bool> finished { false };
    std::thread audioThread ([&] {
        renderOnAudioThread (processor, options, programme, result);
        finished = true;
    });

    // The message thread: timers (the meter's repaint, the parameter state's updates) keep running.
    while (! finished)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    audioThread.join();

    const float meterReadingDb = processor.meterTask.gainReductionDb.load();
    meter.reset();
    processor.releaseResources();

    return report (options, result, meterReadingDb);
}
