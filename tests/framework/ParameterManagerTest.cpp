/*
 * Checks how ParameterManager passes a change on and when it takes its lock. A normal change goes
 * to the listener and into a list of changed ids; a suspended manager gives up if the lock is
 * busy, and a direct callback goes around both lock and listener. LockHolder occupies the lock
 * from a second thread, so a call that wrongly waited would hang the test.
 */
#include <framework/ParameterManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Keeps repeated ids, unlike changedParameters, so the two lists can be told apart.
struct CountingListener : ParameterManager::Listener
{
    void parameterChanged (const juce::String& id) override { calls.add (id); }
    juce::StringArray calls;
};

/** Holds a critical section on another thread until released. */
class LockHolder
{
public:
    // Returns only once the other thread owns the lock, so the code after it meets a busy lock
    // every time. The lock must outlive this object.
    explicit LockHolder (juce::CriticalSection& lockToHold)
        : thread ([this, &lockToHold]
                  {
                      const juce::ScopedLock hold (lockToHold);
                      held = true;
                      while (! release)
                          std::this_thread::yield();
                  })
    {
        while (! held)
            std::this_thread::yield();
    }

    // The flag must be set before the join, or the thread would spin for ever. Afterwards the lock
    // is free.
    ~LockHolder()
    {
        release = true;
        thread.join();
    }

private:
    // Declared before the thread, which reads both flags as soon as it starts.
    std::atomic<bool> held { false }, release { false };
    std::thread thread;
};
} // namespace

TEST (ParameterManager, DispatchesEveryChangeAndRemembersEachIdOnceInFirstOrder)
{
    CountingListener listener;
    ParameterManager manager (&listener);

    manager.parameterChanged ("mix", 0.5f);
    manager.parameterChanged ("predrive", -20.0f);
    manager.parameterChanged ("mix", 0.7f);

    EXPECT_EQ (manager.changedParameters, juce::StringArray ("mix", "predrive"));
    EXPECT_EQ (listener.calls, juce::StringArray ("mix", "predrive", "mix"));
    EXPECT_EQ (manager.paramData.size(), 2u);
    EXPECT_EQ (manager.paramData.at ("mix").kind, 2);
}

TEST (ParameterManager, SuspendedStillDispatchesWhenTheLockIsFree)
{
    CountingListener listener;
    ParameterManager manager (&listener);
    manager.suspended = true;

    manager.parameterChanged ("mix", 1.0f);

    EXPECT_EQ (listener.calls, juce::StringArray ("mix"));
}

TEST (ParameterManager, SuspendedGivesUpWhenAnotherThreadHoldsTheLock)
{
    CountingListener listener;
    ParameterManager manager (&listener);
    manager.suspended = true;

    {
        LockHolder holder (manager.managerLock);
        manager.parameterChanged ("predrive", 1.0f);
    }

    EXPECT_TRUE (listener.calls.isEmpty());
    EXPECT_TRUE (manager.changedParameters.isEmpty());
    EXPECT_EQ (manager.paramData.count ("predrive"), 1u) << "the record is created all the same";
}

TEST (ParameterManager, DirectCallbackTakesNoLockAndBypassesTheListener)
{
    CountingListener listener;
    ParameterManager manager (&listener);

    float received = 0.0f;
    // Indexing creates the record, so a callback can be set before the first change arrives.
    manager.paramData["mix"].valueCallback = [&received] (float value) { received = value; };
    manager.paramData["mix"].directCallback = true;

    {
        LockHolder holder (manager.managerLock);
        manager.parameterChanged ("mix", 0.25f);
    }

    EXPECT_EQ (received, 0.25f);
    EXPECT_TRUE (listener.calls.isEmpty());

    manager.suspended = true;
    manager.parameterChanged ("mix", 0.75f);
    EXPECT_EQ (received, 0.25f) << "a suspended manager skips direct callbacks";

    manager.suspended = false;
    // This new record has no valueCallback, and calling an empty std::function throws.
    manager.paramData["gain"].directCallback = true;
    EXPECT_THROW (manager.parameterChanged ("gain", 1.0f), std::bad_function_call);
}

TEST (ParameterManager, ReleasesTheLockWhenTheListenerThrows)
{
    struct ThrowingListener : ParameterManager::Listener
    {
        void parameterChanged (const juce::String&) override { throw std::runtime_error ("listener failed"); }
    } listener;

    ParameterManager manager (&listener);
    EXPECT_THROW (manager.parameterChanged ("mix", 1.0f), std::runtime_error);

    std::atomic<bool> acquired { false };
    // The lock is re-entrant, so trying it on the test's own thread would succeed even if it were
    // still held.
    std::thread other ([&] { acquired = manager.managerLock.tryEnter(); if (acquired) manager.managerLock.exit(); });
    other.join();
    EXPECT_TRUE (acquired);
}
