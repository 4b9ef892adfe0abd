/*
 * Replaces the C allocator, the pthread and semaphore primitives, sched_yield and syscall with
 * versions that tally calls on a thread while a guard is open there, then forward to glibc. Each
 * hook bumps thread-local counters and, while slots last, stores a raw backtrace without resolving
 * names, which keeps the work inside the callback small. ScopedRealtimeGuard resets those counters
 * when it opens. Its stop() closes the window first, then symbolises the stacks and sorts them
 * into host, allowed and violating calls. The counters belong to the thread, so a guard must be
 * opened and stopped on the thread it watches, one at a time.
 */
#include "RealtimeGuard.h"
#include "SymbolNames.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVA_GUARD_AUDIO_THREAD 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // This test is nested because a compiler without __has_feature could not parse the call, even
  // behind a defined() check on the same line.
  #define KORVA_GUARD_AUDIO_THREAD 0
 #endif
#endif

#ifndef KORVA_GUARD_AUDIO_THREAD
 // With 0 the hooks further down are left out: guards still open and stop, but their counts stay
 // at zero.
 #define KORVA_GUARD_AUDIO_THREAD 1
#endif

namespace
{
constexpr int maxFrames = 24;
// Calls after the 64th in one guard still raise the counters but leave no stack behind.
constexpr int maxRecordedCalls = 64;

// Fixed-size and free of heap memory, so that it can be filled from inside malloc. The kind is a
// pointer that is kept, not copied, so callers pass string literals.
struct RecordedCall
{
    void* frames[maxFrames] {};
    int depth = 0;
    const char* what = nullptr;
};

// Plain thread-locals of the executable: static TLS, usable from inside malloc.
thread_local int openGuards = 0;
// Above zero while a hook is taking a backtrace, so that allocations made by the unwinder neither
// count nor recurse into record().
thread_local int insideHook = 0;
thread_local std::size_t countedAllocations = 0;
thread_local std::size_t countedReleases = 0;
thread_local std::size_t countedLocks = 0;
// Reserved for each thread up front: with 8-byte pointers a record takes 208 bytes, so the 64 of
// them take 13,312 bytes per thread.
thread_local RecordedCall recordedCalls[maxRecordedCalls];
thread_local int recordedCount = 0;

// Stores the call's kind and its stack in the next free slot. The caller has already counted it,
// so returning early when the slots are full loses the stack but not the count.
void record (const char* what)
{
    if (recordedCount >= maxRecordedCalls)
        return;

    // backtrace() may itself allocate or lock; those nested calls are not the callback's.
    ++insideHook;
    auto& call = recordedCalls[recordedCount++];
    call.what = what;
    call.depth = backtrace (call.frames, maxFrames);
    --insideHook;
}

// Both conditions read thread-locals, so threads without a guard pay just this check in each hook.
inline bool watching() { return openGuards > 0 && insideHook == 0; }

// The attribute on these three helpers avoids unused-function warnings in sanitizer builds, where
// no hook exists to call them.
[[maybe_unused]] inline void noteAllocation (const char* what)
{
    if (watching())
    {
        ++countedAllocations;
        record (what);
    }
}

// free(nullptr) releases nothing, so it is not counted.
[[maybe_unused]] inline void noteRelease (void* memory)
{
    if (memory != nullptr && watching())
    {
        ++countedReleases;
        record ("free");
    }
}

[[maybe_unused]] inline void noteLock (const char* what)
{
    if (watching())
    {
        ++countedLocks;
        record (what);
    }
}

/** The recorded frames from the caller of the interposed function on: the guard's own
    frames (recording, counting, the hook itself) are left out. */
std::vector<void*> callerFrames (const RecordedCall& call)
{
    // Compared as prefixes of the demangled name: "(anonymous namespace)::note" covers the three
    // note helpers and "pthread_" every pthread hook. A new hook whose name starts with none of
    // these needs an entry here, or its own frame would be taken for the caller and shift the
    // matching of allowances.
    static const char* const ownFunctions[] = { "(anonymous namespace)::record", "(anonymous namespace)::note", "malloc", "calloc", "realloc", "memalign",
                                                "aligned_alloc", "posix_memalign", "free", "pthread_", "sem_",
                                                "sched_yield", "syscall" };
    // The load address of the object that contains record() identifies this program among the
    // loaded objects.
    Dl_info self {};
    dladdr (reinterpret_cast<void*> (&record), &self);

    // Skips leading frames while they lie in this program and carry one of the names above. For a
    // stack of record, noteAllocation, malloc, plug-in code, first ends at 3; if the compiler
    // inlined noteAllocation, it ends at 2.
    int first = 0;
    for (; first < call.depth; ++first)
    {
        Dl_info info {};
        if (dladdr (call.frames[first], &info) == 0 || info.dli_fbase != self.dli_fbase)
            break;

        const auto name = host::functionNameAt (call.frames[first]);
        if (std::none_of (std::begin (ownFunctions), std::end (ownFunctions),
                          [&] (const char* own) { return name.rfind (own, 0) == 0; }))
            break;
    }

    // Empty when every recorded frame was one of the guard's own.
    return std::vector<void*> (call.frames + first, call.frames + call.depth);
}

/** Whose call it is: the first frame that lies in the plug-in or in this program decides
    (system libraries such as libstdc++ in between do not). A call made by this program's
    code, the host, is the host's, even when the plug-in called into the host for it. */
bool madeByPlugin (const std::vector<void*>& frames, const std::vector<std::string>& pluginObjects)
{
    Dl_info self {};
    dladdr (reinterpret_cast<void*> (&record), &self);

    for (auto* frame : frames)
    {
        Dl_info info {};
        // A frame that no loaded object claims decides nothing, so the search moves outwards.
        if (dladdr (frame, &info) == 0 || info.dli_fname == nullptr)
            continue;

        // This test comes before the path test, so a frame of this program settles the matter
        // whatever its path contains.
        if (info.dli_fbase == self.dli_fbase)
            return false;

        const std::string object (info.dli_fname);
        for (const auto& fragment : pluginObjects)
            if (object.find (fragment) != std::string::npos)
                return true;
    }

    // With no frame from either side, for instance a stack wholly inside system libraries, the
    // call is put down to the host.
    return false;
}

// Returns the first allowance that fits, or null. The frames must already be stripped of the
// guard's own, since matching starts at the direct caller.
const RealtimeAllowance* findAllowance (const RecordedCall& call, const std::vector<void*>& frames,
                                        const std::vector<RealtimeAllowance>& allowances)
{
    for (const auto& allowance : allowances)
    {
        // An allowance without callers never matches, so it cannot excuse everything by accident.
        // An empty call name stands for any kind of call.
        if (allowance.callers.empty() || frames.size() < allowance.callers.size()
            || (! allowance.call.empty() && allowance.call != call.what))
            continue;

        // Callers are matched frame by frame with no gaps: for { "A", "B" }, frame 0 must contain
        // "A" and frame 1 must contain "B". A function between the two makes the match fail, while
        // frames further out are ignored.
        bool matches = true;
        for (std::size_t i = 0; i < allowance.callers.size() && matches; ++i)
            matches = host::functionNameAt (frames[i]).find (allowance.callers[i]) != std::string::npos;

        if (matches)
            return &allowance;
    }

    return nullptr;
}

enum class Verdict
{
    // Must stay first: a new cache entry is value-initialised to zero, which has to mean that the
    // stack has not been judged yet.
    unknown,
    host,
    allowed,
    violation
};

/** A recorded call's kind and return addresses, as a key. */
std::string stackKey (const RecordedCall& call)
{
    std::string key (call.what != nullptr ? call.what : "?");
    // Appends the raw address bytes with an explicit length, because they may contain zeros. A
    // "free" with three 8-byte frames gives a key of 4 + 24 = 28 bytes.
    key.append (reinterpret_cast<const char*> (call.frames), sizeof (void*) * static_cast<std::size_t> (call.depth));
    return key;
}

/** Verdicts per call stack, kept for each set of rules (the rules outlive the tests). */
std::unordered_map<std::string, Verdict>& verdictCache (const RealtimeRules* rules)
{
    // Keyed by the address of the rules, with null as a key of its own, so a verdict reached under
    // one set is not reused for another. Rules edited in place would keep their old verdicts.
    static std::map<const RealtimeRules*, std::unordered_map<std::string, Verdict>> caches;
    return caches[rules];
}

// Prints at most the six innermost caller frames, to keep failure messages readable.
std::string listing (const RecordedCall& call, const std::vector<void*>& frames)
{
    std::ostringstream text;
    text << "  " << (call.what != nullptr ? call.what : "?") << " from:\n";
    for (std::size_t i = 0; i < std::min<std::size_t> (frames.size(), 6); ++i)
        text << "    #" << i << " " << host::describeAddress (frames[i]) << "\n";
    return text.str();
}
} // namespace

ScopedRealtimeGuard::ScopedRealtimeGuard (const RealtimeRules* rulesToUse)
    : rules (rulesToUse)
{
    // The first backtrace() loads the unwinder; do that before any counting starts.
    static const bool unwinderLoaded = [] {
        void* warmUp[2];
        return backtrace (warmUp, 2) > 0;
    }();
    (void) unwinderLoaded;

    // Clears whatever the previous guard on this thread left behind. Raising openGuards comes
    // last, so that nothing done during set-up is counted.
    countedAllocations = countedReleases = countedLocks = 0;
    recordedCount = 0;
    ++openGuards;
}

ScopedRealtimeGuard::~ScopedRealtimeGuard() { stop(); }

bool ScopedRealtimeGuard::isAvailable() { return KORVA_GUARD_AUDIO_THREAD != 0; }

// Does its work once; the destructor calls it again harmlessly after an explicit call. The results
// are read from this thread's counters, and the accessors show zeros until it has run.
void ScopedRealtimeGuard::stop()
{
    if (! counting)
        return;

    // Counting ends before anything else, because the strings, maps and streams used below
    // allocate and would otherwise be charged to the callback.
    --openGuards;
    counting = false;

    allocationCount = countedAllocations;
    releaseCount = countedReleases;
    lockCount = countedLocks;

    if (allocationCount + releaseCount + lockCount == 0)
        return;

    // Calls past the recorded ones have no call stack and count as violations.
    std::ostringstream text;
    int shown = 0;

    for (int i = 0; i < recordedCount; ++i)
    {
        // The same call site recurs in every block: judge each distinct stack once.
        auto& verdict = verdictCache (rules)[stackKey (recordedCalls[i])];

        // A verdict cached from an earlier call or guard skips the costly symbol lookup, but each
        // call is still tallied.
        if (verdict == Verdict::host)
        {
            ++hostCount;
            continue;
        }

        if (verdict == Verdict::allowed)
        {
            ++allowedCount;
            continue;
        }

        // Reached for new stacks and for known violations, which are judged again so that every
        // guard's report can list them.
        const auto frames = callerFrames (recordedCalls[i]);

        // Ownership is tested before allowances, so a host call is never tallied as an allowed
        // one. Without plug-in paths this step is skipped and no call is credited to the host.
        if (rules != nullptr && ! rules->pluginObjects.empty() && ! madeByPlugin (frames, rules->pluginObjects))
        {
            // verdict is a reference into the cache, so this assignment is what later calls with
            // the same stack find.
            verdict = Verdict::host;
            ++hostCount;
            continue;
        }

        if (rules != nullptr && findAllowance (recordedCalls[i], frames, rules->allowances) != nullptr)
        {
            verdict = Verdict::allowed;
            ++allowedCount;
            continue;
        }

        verdict = Verdict::violation;

        // Lists the first eight violating calls; the totals in the report still cover the rest.
        if (shown++ < 8)
            text << listing (recordedCalls[i], frames);
    }

    // violations() is what remains of the totals. With 70 allocations of which 64 were recorded
    // and all allowed, 6 remain, and the report gives totals without any stack. With no violations
    // the report stays empty.
    if (violations() > 0)
        report = std::to_string (allocationCount) + " allocations, " + std::to_string (releaseCount) + " releases, "
                 + std::to_string (lockCount) + " blocking calls (" + std::to_string (allowedCount) + " allowed, "
                 + std::to_string (hostCount) + " by the host alone)\n"
                 + text.str();
}

#if KORVA_GUARD_AUDIO_THREAD
//==============================================================================
// The interposed functions. The program exports them (see InterposedSymbols.list), so
// the loaded plug-in and the system libraries call these instead of glibc's; each one
// counts and then calls the original, found once with dlsym(RTLD_NEXT).
namespace
{
// Looks the function up on first use and caches it in the slot. Relaxed ordering is enough:
// threads that race here find the same address, and nothing else is published with it.
template <typename Function>
Function original (std::atomic<void*>& slot, const char* name)
{
    auto* address = slot.load (std::memory_order_relaxed);

    if (address == nullptr)
    {
        address = dlsym (RTLD_NEXT, name);
        slot.store (address, std::memory_order_relaxed);
    }

    return reinterpret_cast<Function> (address);
}

// Expands to a whole function body, so each wrapper below gets its own static slot. The decltype
// takes the exact signature from the system header, which the auto return type then passes on.
#define KORVA_ORIGINAL(name)                                   \
    static std::atomic<void*> name##Original { nullptr };     \
    return original<decltype (&::name)> (name##Original, #name)

auto originalMutexLock() { KORVA_ORIGINAL (pthread_mutex_lock); }
auto originalMutexTryLock() { KORVA_ORIGINAL (pthread_mutex_trylock); }
auto originalMutexTimedLock() { KORVA_ORIGINAL (pthread_mutex_timedlock); }
auto originalMutexClockLock() { KORVA_ORIGINAL (pthread_mutex_clocklock); }
auto originalReadLock() { KORVA_ORIGINAL (pthread_rwlock_rdlock); }
auto originalTryReadLock() { KORVA_ORIGINAL (pthread_rwlock_tryrdlock); }
auto originalTimedReadLock() { KORVA_ORIGINAL (pthread_rwlock_timedrdlock); }
auto originalClockReadLock() { KORVA_ORIGINAL (pthread_rwlock_clockrdlock); }
auto originalWriteLock() { KORVA_ORIGINAL (pthread_rwlock_wrlock); }
auto originalTryWriteLock() { KORVA_ORIGINAL (pthread_rwlock_trywrlock); }
auto originalTimedWriteLock() { KORVA_ORIGINAL (pthread_rwlock_timedwrlock); }
auto originalClockWriteLock() { KORVA_ORIGINAL (pthread_rwlock_clockwrlock); }
auto originalSpinLock() { KORVA_ORIGINAL (pthread_spin_lock); }
auto originalSpinTryLock() { KORVA_ORIGINAL (pthread_spin_trylock); }
auto originalConditionWait() { KORVA_ORIGINAL (pthread_cond_wait); }
auto originalConditionTimedWait() { KORVA_ORIGINAL (pthread_cond_timedwait); }
auto originalConditionClockWait() { KORVA_ORIGINAL (pthread_cond_clockwait); }
auto originalSemaphoreWait() { KORVA_ORIGINAL (sem_wait); }
auto originalSemaphoreTryWait() { KORVA_ORIGINAL (sem_trywait); }
auto originalSemaphoreTimedWait() { KORVA_ORIGINAL (sem_timedwait); }
auto originalSemaphoreClockWait() { KORVA_ORIGINAL (sem_clockwait); }
auto originalYield() { KORVA_ORIGINAL (sched_yield); }
auto originalSyscall() { KORVA_ORIGINAL (syscall); }

#undef KORVA_ORIGINAL
} // namespace

extern "C"
{
    // The allocator: glibc keeps its own functions under these names.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    // Calls glibc's internal name rather than using dlsym, which may itself allocate and would
    // lead back here before the original was known.
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation ("malloc");
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation ("calloc");
        return __libc_calloc (count, size);
    }

    // Counts as one allocation and no release, whether the block grows, shrinks, moves or is new.
    void* realloc (void* memory, std::size_t size) noexcept
    {
        noteAllocation ("realloc");
        return __libc_realloc (memory, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation ("memalign");
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation ("aligned_alloc");
        return __libc_memalign (alignment, size);
    }

    // Reports failure through its return value, as POSIX defines it, instead of leaving the caller
    // to read errno.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation ("posix_memalign");
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* memory) noexcept
    {
        noteRelease (memory);
        __libc_free (memory);
    }

    // Mutexes, read-write locks and spin locks.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        // Noted before the lock is taken and whether or not it is contended: an uncontended lock
        // counts as well.
        noteLock ("pthread_mutex_lock");
        return originalMutexLock() (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        // Try-locks are counted like blocking locks, although they return at once; code that may
        // use them needs an allowance.
        noteLock ("pthread_mutex_trylock");
        return originalMutexTryLock() (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* until) noexcept
    {
        noteLock ("pthread_mutex_timedlock");
        return originalMutexTimedLock() (mutex, until);
    }

    int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until) noexcept
    {
        noteLock ("pthread_mutex_clocklock");
        return originalMutexClockLock() (mutex, clock, until);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock ("pthread_rwlock_rdlock");
        return originalReadLock() (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock ("pthread_rwlock_tryrdlock");
        return originalTryReadLock() (lock);
    }

    int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const struct timespec* until) noexcept
    {
        noteLock ("pthread_rwlock_timedrdlock");
        return originalTimedReadLock() (lock, until);
    }

    int pthread_rwlock_clockrdlock (pthread_rwlock_t* lock, clockid_t clock, const struct timespec* until) noexcept
    {
        noteLock ("pthread_rwlock_clockrdlock");
        return originalClockReadLock() (lock, clock, until);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock ("pthread_rwlock_wrlock");
        return originalWriteLock() (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock ("pthread_rwlock_trywrlock");
        return originalTryWriteLock() (lock);
    }

    int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const struct timespec* until) noexcept
    {
        noteLock ("pthread_rwlock_timedwrlock");
        return originalTimedWriteLock() (lock, until);
    }

    int pthread_rwlock_clockwrlock (pthread_rwlock_t* lock, clockid_t clock, const struct timespec* until) noexcept
    {
        noteLock ("pthread_rwlock_clockwrlock");
        return originalClockWriteLock() (lock, clock, until);
    }

    int pthread_spin_lock (pthread_spinlock_t* lock) noexcept
    {
        noteLock ("pthread_spin_lock");
        return originalSpinLock() (lock);
    }

    int pthread_spin_trylock (pthread_spinlock_t* lock) noexcept
    {
        noteLock ("pthread_spin_trylock");
        return originalSpinTryLock() (lock);
    }

    // Waiting: condition variables, semaphores, yielding to another thread.
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        noteLock ("pthread_cond_wait");
        return originalConditionWait() (condition, mutex);
    }

    // The waiting functions lack noexcept because they are cancellation points: glibc cancels a
    // thread by unwinding its stack, and that must be able to pass through the hook.
    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
    {
        noteLock ("pthread_cond_timedwait");
        return originalConditionTimedWait() (condition, mutex, until);
    }

    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
    {
        noteLock ("pthread_cond_clockwait");
        return originalConditionClockWait() (condition, mutex, clock, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        noteLock ("sem_wait");
        return originalSemaphoreWait() (semaphore);
    }

    int sem_trywait (sem_t* semaphore) noexcept
    {
        noteLock ("sem_trywait");
        return originalSemaphoreTryWait() (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const struct timespec* until)
    {
        noteLock ("sem_timedwait");
        return originalSemaphoreTimedWait() (semaphore, until);
    }

    int sem_clockwait (sem_t* semaphore, clockid_t clock, const struct timespec* until)
    {
        noteLock ("sem_clockwait");
        return originalSemaphoreClockWait() (semaphore, clock, until);
    }

    // A contended spin lock (JUCE's SpinLock among them) ends up yielding.
    int sched_yield() noexcept
    {
        noteLock ("sched_yield");
        return originalYield()();
    }

    // libstdc++'s std::atomic wait and some lock-free queues call futex directly.
    long syscall (long number, ...) noexcept
    {
        va_list list;
        va_start (list, number);
        // The number of arguments depends on the system call and cannot be found out here. Linux
        // system calls take at most six, so six are read and passed on.
        long arguments[6];
        for (auto& argument : arguments)
            argument = va_arg (list, long);
        va_end (list);

        // Other system calls pass through uncounted. The futex operation is not examined, so a
        // wake counts just as a wait does.
        if (number == SYS_futex)
            noteLock ("futex");

        return originalSyscall() (number, arguments[0], arguments[1], arguments[2],
                                  arguments[3], arguments[4], arguments[5]);
    }
}
#endif
