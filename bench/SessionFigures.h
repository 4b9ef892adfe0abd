#pragma once

// What the session benchmarks (korva-instances, korva-instances-lv2, korva-instances-vst3)
// measure and print alike, so their figures read the same and bench/instances-session.sh
// finds them by the same names.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace session
{
inline double residentKiB()
{
    // The second field of statm: resident pages.
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double> (resident) * 4.0;
}

inline double threadCpuNs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1.0e9 + static_cast<double> (now.tv_nsec);
}

using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The session benchmarks' common options: --instances N, --seconds S, --block B and one
    word that is not an option (the plug-in); nullopt for anything else. */
struct Options
{
    int instances = 64;
    double seconds = 4.0;
    int block = 128;
    std::string plugin;
};

inline std::optional<Options> parseOptions (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--instances" && i + 1 < argc)
            options.instances = std::max (1, std::atoi (argv[++i]));
        else if (argument == "--seconds" && i + 1 < argc)
            options.seconds = std::max (0.1, std::atof (argv[++i]));
        else if (argument == "--block" && i + 1 < argc)
            options.block = std::max (1, std::atoi (argv[++i]));
        else if (options.plugin.empty() && argument.rfind ("--", 0) != 0)
            options.plugin = argument;
        else
            return std::nullopt;
    }

    return options;
}

/** Whether a benchmark names its plug-in on the command line. */
enum class PluginWord { none, optional, required };

/** parseOptions, or the usage line on standard error and exit status 2 for anything it does
    not take (and for a missing or an unexpected plug-in). */
inline Options optionsOrUsage (int argc, char** argv, const char* usage, PluginWord pluginWord)
{
    auto options = parseOptions (argc, argv);

    if (! options || (pluginWord == PluginWord::none && ! options->plugin.empty())
        || (pluginWord == PluginWord::required && options->plugin.empty()))
    {
        std::fprintf (stderr, "usage: %s\n", usage);
        std::exit (2);
    }

    return *options;
}

/** Uniform white noise at a quarter of full scale, both channels independent: the same for
    every benchmark, from which each instance reads its own stretch (noiseOffset). */
inline std::vector<std::vector<float>> makeNoise (size_t frames)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (frames));
    uint64_t state = 0x9E3779B97F4A7C15ull;

    for (auto& channel : channels)
        for (auto& sample : channel)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            sample = static_cast<float> (static_cast<double> (state >> 11) * (2.0 / 9007199254740992.0) - 1.0) * 0.25f;
        }

    return channels;
}

/** Where instance `instance`'s block `blockIndex` starts in a noise of `frames` frames. */
inline size_t noiseOffset (int blockIndex, size_t instance, size_t block, size_t frames)
{
    return (static_cast<size_t> (blockIndex) * block + instance * 7919) % (frames - block);
}

/** One session's figures: creation times, resident memory read before the first instance,
    after it and after every instance ran once, and the processing cost. */
struct Figures
{
    int instances = 0;
    double firstMs = 0.0, furtherMs = 0.0;
    double residentBefore = 0.0, residentAfterFirst = 0.0, residentAfter = 0.0;
    double processingNs = 0.0, frames = 1.0;
};

/** A session as a host opening it makes it: `create (i)` makes and prepares instance i (false
    when it failed), one instance after another; then every instance runs once, as a session's
    first block does, before the memory is read; then `runAll (b)` runs block b of every
    instance for `seconds` of audio, timed on this thread's CPU clock. */
template <typename Create, typename RunAll>
std::optional<Figures> measureSession (int instances, double seconds, double rate, int block, Create&& create, RunAll&& runAll)
{
    Figures f;
    f.instances = instances;
    f.residentBefore = residentKiB();

    for (int i = 0; i < instances; ++i)
    {
        const auto start = Clock::now();
        const bool made = create (i);
        (i == 0 ? f.firstMs : f.furtherMs) += millisecondsSince (start);

        if (! made)
            return std::nullopt;

        if (i == 0)
            f.residentAfterFirst = residentKiB();
    }

    runAll (0);
    f.residentAfter = residentKiB();

    const auto blocksToRun = static_cast<int> (seconds * rate / block);
    const auto cpuStart = threadCpuNs();

    for (int b = 1; b <= blocksToRun; ++b)
        runAll (b);

    f.processingNs = threadCpuNs() - cpuStart;
    f.frames = static_cast<double> (blocksToRun) * block * instances;
    return f;
}

inline void print (const Figures& f)
{
    const auto further = f.instances > 1 ? f.instances - 1 : 1;
    std::printf ("first instance: %.2f ms\n", f.firstMs);
    std::printf ("further instances: %.3f ms each\n", f.instances > 1 ? f.furtherMs / further : 0.0);
    std::printf ("resident memory: %.0f KiB per instance (first %.0f KiB, each further %.0f KiB)\n",
                 (f.residentAfter - f.residentBefore) / f.instances, f.residentAfterFirst - f.residentBefore,
                 f.instances > 1 ? (f.residentAfter - f.residentAfterFirst) / further : 0.0);
    std::printf ("processing: %.1f ns CPU per stereo frame per instance\n", f.processingNs / f.frames);
}
} // namespace session
