#pragma once

#include <cstddef>

/** Counts heap allocations and releases made by the calling thread while a scope is open.

    The test binary interposes the C allocator (every C++ allocation ends there too);
    it counts only on threads with an open scope, so other threads (JUCE's timers, the
    message thread) do not disturb a measurement. Under a sanitizer, which brings its
    own allocator, nothing is counted and `isAvailable` says so.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    static bool isAvailable();

    std::size_t allocations() const;
    std::size_t releases() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
