#pragma once

#include <atomic>
#include <stdexcept>

/** Raised when a second thread uses an object that a first thread is using. */
struct ConcurrentUseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Lets one thread at a time into an object that is not thread-safe: the processing runs with
    Python's lock released, so without it a second thread could enter half-way and corrupt
    the stream. A second thread gets ConcurrentUseError instead of waiting, since sharing one
    effect between threads is a mistake to report, not a queue to form. */
class SingleUserGuard
{
public:
    explicit SingleUserGuard (std::atomic<bool>& inUse) : flag (inUse)
    {
        if (flag.exchange (true, std::memory_order_acquire))
            throw ConcurrentUseError ("this Korva object is being used by another thread; give each thread its own "
                                      "(copy.deepcopy(fx) or Korva.from_state(fx.state))");
    }

    ~SingleUserGuard() { flag.store (false, std::memory_order_release); }

    SingleUserGuard (const SingleUserGuard&) = delete;
    SingleUserGuard& operator= (const SingleUserGuard&) = delete;

private:
    std::atomic<bool>& flag;
};
