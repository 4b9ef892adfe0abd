#include "ParameterManager.h"

void ParameterManager::parameterChanged (const juce::String& parameterId, float newValue)
{
    auto& record = paramData[parameterId];

    if (record.directCallback)
    {
        if (! suspended)
            record.valueCallback (newValue);

        return;
    }

    // Never block the thread that changed the parameter (it may be the audio thread):
    // spin on non-blocking tries, and give up while suspended.
    for (;;)
    {
        const juce::ScopedTryLock tryLock (managerLock);

        if (tryLock.isLocked())
        {
            changedParameters.addIfNotAlreadyThere (parameterId);

            if (managerListener != nullptr)
                managerListener->parameterChanged (parameterId);

            return;
        }

        if (suspended)
            return;
    }
}
