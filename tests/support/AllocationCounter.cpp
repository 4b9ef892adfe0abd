/*
 * Puts the C allocator's entry points in this program's hands: each adds to a tally of the calling
 * thread, then passes the request to glibc. The tallies move only while that thread has a scope
 * open. A scope object holds no data of its own, so its getters must be called on the thread that
 * opened it. Opening a scope sets both tallies to zero, for an enclosing scope as well.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // The test is nested, not joined to the #elif with &&, because a preprocessor without
  // __has_feature could not parse the call.
  #define KORVA_COUNT_ALLOCATIONS 0
 #endif
#endif

#ifndef KORVA_COUNT_ALLOCATIONS
 #define KORVA_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Constant initial values matter here: malloc itself reads these, so they must need no
// construction at run time.
thread_local int openScopes = 0;
thread_local std::size_t countedAllocations = 0;
thread_local std::size_t countedReleases = 0;

inline void noteAllocation()
{
    if (openScopes > 0)
        ++countedAllocations;
}

inline void noteRelease (void* memory)
{
    if (memory != nullptr && openScopes > 0)
        ++countedReleases;
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
{
    ++openScopes;
    countedAllocations = 0;
    countedReleases = 0;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { --openScopes; }

bool ScopedAllocationCounter::isAvailable() { return KORVA_COUNT_ALLOCATIONS != 0; }

std::size_t ScopedAllocationCounter::allocations() const { return countedAllocations; }
std::size_t ScopedAllocationCounter::releases() const { return countedReleases; }

#if KORVA_COUNT_ALLOCATIONS
// glibc lets a program replace its allocator and keeps the originals under these names.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        // A realloc counts as one allocation and no release, even if the block moves.
        noteAllocation();
        return __libc_realloc (memory, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value, not through errno.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* memory)
    {
        noteRelease (memory);
        __libc_free (memory);
    }
}
#endif
