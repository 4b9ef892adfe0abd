#include "StopRequest.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> requested { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal (int signal)
{
    requested.store (signal);
    // The next one is not caught: a render that does not stop can still be ended.
    std::signal (signal, SIG_DFL);
}
} // namespace

void installStopSignals()
{
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);
}

int stopSignal()
{
    return requested.load();
}

void requestStop (int signal)
{
    requested.store (signal);
}

void clearStopRequest()
{
    requested.store (0);
}
