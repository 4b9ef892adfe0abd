#include "AudioUIBackgroundTask.h"

namespace background_task_detail
{
TimeSliceBackgroundTask::TimeSliceBackgroundTask() : thread (sharedThread.get()) {}

TimeSliceBackgroundTask::~TimeSliceBackgroundTask()
{
    // A derived task detaches before its own parts go; this only covers one that did not.
    detach();
}

juce::CriticalSection& TimeSliceBackgroundTask::getAttachmentLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void TimeSliceBackgroundTask::attach()
{
    const juce::ScopedLock attachment (getAttachmentLock());

    if (thread.contains (this))
        return;

    thread.addTimeSliceClient (this, 0);

    if (! thread.isThreadRunning())
        thread.startThread (juce::Thread::Priority::normal);
}

void TimeSliceBackgroundTask::detach()
{
    const juce::ScopedLock attachment (getAttachmentLock());

    if (! thread.contains (this))
        return;

    // Waits for a pass of this task that is running right now.
    thread.removeTimeSliceClient (this);

    if (thread.getNumClients() == 0)
        thread.stopThread (-1);
}
} // namespace background_task_detail
