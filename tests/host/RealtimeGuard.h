#pragma once

#include <cstddef>
#include <string>
#include <vector>

/** A call on the audio thread that is known to come from a plug-in format wrapper
    (JUCE's code, not ours), named by the functions on its call stack. */
struct RealtimeAllowance
{
    std::string reason;

    /** The interposed function called ("malloc", "pthread_mutex_lock", ...). */
    std::string call;

    /** Parts of the callers' demangled names, innermost first, starting with the
        interposed function's direct caller. */
    std::vector<std::string> callers;
};

/** What a guard holds against the audio callback. */
struct RealtimeRules
{
    /** Path fragments of the plug-in's binaries (e.g. "KORVA.vst3/"). A call counts only
        when it is made by the plug-in's code, not by the hosting program's (also when the
        plug-in calls back into the host), so the host's own work around the callback is not
        charged to the plug-in. Empty: every call counts. */
    std::vector<std::string> pluginObjects;

    /** Calls made by the plug-in format wrapper that are accepted. */
    std::vector<RealtimeAllowance> allowances;
};

/** Watches the calling thread for what an audio callback must not do.

    The host-test program interposes the C allocator and the blocking primitives of
    the threading library (mutexes, read-write locks, semaphores, condition variables,
    spin locks, sched_yield and futex system calls). While a guard is open on a thread,
    every such call made on that thread is counted, whether it comes from the host side
    of the format wrapper, the plug-in's side of it or the plug-in's own code; other
    threads (the message thread, the plug-in's timers) are not counted.

    The first calls keep their call stacks, so that each can be checked against a list
    of allowances and a failure can say where it happened. Under a sanitizer, which owns
    the allocator and intercepts the same functions, nothing is counted and
    `isAvailable` says so.
*/
class ScopedRealtimeGuard
{
public:
    /** `rules` must outlive the guard; without rules every call is a violation. */
    explicit ScopedRealtimeGuard (const RealtimeRules* rules = nullptr);
    ~ScopedRealtimeGuard();

    static bool isAvailable();

    /** Ends counting and sorts what was seen into allowed calls and violations. */
    void stop();

    std::size_t allocations() const { return allocationCount; }
    std::size_t releases() const { return releaseCount; }
    std::size_t lockCalls() const { return lockCount; }

    /** Calls that an allowance explains, calls made by the host alone, and the rest. */
    std::size_t allowedCalls() const { return allowedCount; }
    std::size_t hostCalls() const { return hostCount; }
    std::size_t violations() const { return allocationCount + releaseCount + lockCount - allowedCount - hostCount; }
    bool isClean() const { return violations() == 0; }

    /** The violations with their symbolised call stacks, for a failure message. */
    std::string describe() const { return report; }

    ScopedRealtimeGuard (const ScopedRealtimeGuard&) = delete;
    ScopedRealtimeGuard& operator= (const ScopedRealtimeGuard&) = delete;

private:
    const RealtimeRules* rules;
    bool counting = true;
    std::size_t allocationCount = 0, releaseCount = 0, lockCount = 0, allowedCount = 0, hostCount = 0;
    std::string report;
};
