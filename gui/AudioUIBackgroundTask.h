#pragma once

#include "DoubleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace background_task_detail
{
/** Runs a task as a client of one process-wide juce::TimeSliceThread.

    Every task of every plug-in instance shares the thread. The thread object lives
    while any task exists; the thread itself runs while any task is attached.
*/
class TimeSliceBackgroundTask : public juce::TimeSliceClient
{
public:
    /** The shared thread, named once for all the tasks that use it. */
    class TimeSliceThread : public juce::TimeSliceThread
    {
    public:
        TimeSliceThread() : juce::TimeSliceThread ("Audio UI Background Thread") {}
    };

    TimeSliceBackgroundTask();
    ~TimeSliceBackgroundTask() override;

    int useTimeSlice() override { return runTaskOnBackgroundThread(); }

    /** One analysis pass; returns the wait in milliseconds before the next. */
    virtual int runTaskOnBackgroundThread() = 0;

    /** The process-wide thread this task uses. */
    juce::TimeSliceThread& getSharedThread() const noexcept { return thread; }

    /** True while this task is one of the shared thread's clients. */
    bool isAttached() const { return thread.contains (this); }

protected:
    /** Becomes a client of the shared thread (starting it if needed); does nothing when already one. */
    void attach();

    /** Leaves the shared thread, waiting for a pass of this task that is running, and
        stops the thread when no client is left. Does nothing when not attached. */
    void detach();

    /** Serialises every attach and detach in the process, and the decisions around
        them, so that one task's attach cannot fall between another task's last
        detach and the thread stop that follows it. Re-entrant; never taken by the
        audio thread or inside a pass. */
    static juce::CriticalSection& getAttachmentLock();

private:
    juce::SharedResourcePointer<TimeSliceThread> sharedThread;
    TimeSliceThread& thread;

    JUCE_DECLARE_NON_COPYABLE (TimeSliceBackgroundTask)
};
} // namespace background_task_detail

/** Hands audio from the audio thread to an analysis on a background thread.

    The audio thread appends each block to mirrored rings (one per channel) and then
    publishes the new write position; the background thread copies the most recent
    window of every ring at a fixed interval and runs the analysis on it. Neither
    side waits for the other. A concrete analysis supplies prepareTask, runTask and,
    if it keeps state, resetTask.

    Threads: pushBlock on the audio thread; prepareStream and resetStream while no
    pushBlock runs (the host's preparation); setShouldBeRunning on the message thread;
    runTask on the shared background thread.
*/
template <typename ThreadFlavour>
class AudioUIBackgroundTask : public ThreadFlavour
{
public:
    /** The shared thread flavour keeps no per-task name. */
    explicit AudioUIBackgroundTask (const juce::String& /*taskName*/) {}

    ~AudioUIBackgroundTask() override
    {
        // The concrete analysis is gone by now: nothing may call it any more.
        this->detach();
    }

    /** Builds rings and window for a new stream: rings of 2 x max(window, block) samples. */
    void prepareStream (double sampleRate, int samplesPerBlock, int numChannels)
    {
        {
            const juce::ScopedLock attachment (this->getAttachmentLock());
            this->detach();
            prepared = false;
        }

        intervalMs = -1;
        prepareTask (sampleRate, samplesPerBlock, windowLength, intervalMs);

        const auto ringSize = 2 * juce::jmax (windowLength, samplesPerBlock, 0);
        rings.clear();
        rings.resize (static_cast<size_t> (juce::jmax (0, numChannels)));

        for (auto& ring : rings)
            ring.allocate (ringSize);

        analysisBuffer.setSize (juce::jmax (0, numChannels), juce::jmax (0, windowLength));

        if (intervalMs < 0 && ! rings.empty() && sampleRate > 0.0)
            intervalMs = static_cast<int> (rings.front().size() / sampleRate * 1000.0);

        publishedPosition = 0;

        const juce::ScopedLock attachment (this->getAttachmentLock());
        prepared = true;

        if (runRequested)
            this->attach();
    }

    /** Clears the history: silent rings, write positions at 0, the analysis reset. */
    void resetStream()
    {
        for (auto& ring : rings)
            ring.clear();

        publishedPosition = 0;
        resetTask();
    }

    /** Appends a block to the rings and publishes the new write position once, after
        every channel is in place. Audio thread: no lock, no allocation. Channels beyond
        the ring count are ignored; a block longer than a ring leaves its last part. */
    [[gnu::hot]] void pushBlock (const juce::AudioBuffer<float>& block) noexcept
    {
        if (rings.empty())
            return;

        const auto numChannels = juce::jmin (block.getNumChannels(), static_cast<int> (rings.size()));
        const auto numSamples = block.getNumSamples();

        for (int channel = 0; channel < numChannels; ++channel)
            rings[static_cast<size_t> (channel)].write (block.getReadPointer (channel), numSamples);

        publishedPosition = rings.front().getWriteIndex();
    }

    /** Asks for the background analysis (true) or withdraws the request (false).
        A request made before the stream is prepared starts at the next prepareStream. */
    void setShouldBeRunning (bool shouldRun)
    {
        const juce::ScopedLock attachment (this->getAttachmentLock());
        runRequested.exchange (shouldRun);

        if (! shouldRun)
            this->detach();
        else if (prepared)
            this->attach();
    }

    int runTaskOnBackgroundThread() override
    {
        analysisBuffer.clear();
        const auto endPosition = publishedPosition.load();

        if (analysisBuffer.getNumChannels() > 0 && windowLength > 0)
            for (int channel = 0; channel < analysisBuffer.getNumChannels(); ++channel)
                rings[static_cast<size_t> (channel)].readWindow (analysisBuffer.getWritePointer (channel), endPosition, windowLength);

        runTask (analysisBuffer);
        return intervalMs;
    }

    int getWindowLength() const noexcept { return windowLength; }
    int getIntervalMs() const noexcept { return intervalMs; }
    int getPublishedPosition() const noexcept { return publishedPosition.load(); }
    bool isPrepared() const noexcept { return prepared.load(); }
    bool isRunRequested() const noexcept { return runRequested.load(); }
    int getNumRings() const noexcept { return static_cast<int> (rings.size()); }
    const DoubleBuffer& getRing (int channel) const { return rings[static_cast<size_t> (channel)]; }

protected:
    /** Chooses the window length and the interval for a new stream and prepares the
        analysis. An interval left negative becomes the ring's duration. */
    virtual void prepareTask (double sampleRate, int samplesPerBlock, int& windowLength, int& intervalMs) = 0;

    /** Resets the analysis state along with the history. */
    virtual void resetTask() {}

    /** Analyses one window: one channel per ring, oldest sample first. */
    virtual void runTask (const juce::AudioBuffer<float>& window) = 0;

private:
    std::vector<DoubleBuffer> rings;
    std::atomic<int> publishedPosition { 0 };
    std::atomic<bool> runRequested { false };
    std::atomic<bool> prepared { false };
    int windowLength = 0;
    int intervalMs = 0;
    juce::AudioBuffer<float> analysisBuffer;

    JUCE_DECLARE_NON_COPYABLE (AudioUIBackgroundTask)
};
