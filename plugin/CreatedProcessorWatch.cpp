/*
 * Links each thread's open watches into a stack, which needs them closed in reverse order; a
 * second creation overwrites the first.
 */
#include "CreatedProcessorWatch.h"

namespace
{
thread_local CreatedProcessorWatch* openWatch = nullptr;
}

CreatedProcessorWatch::CreatedProcessorWatch() noexcept
    : enclosing (openWatch)
{
    openWatch = this;
}

CreatedProcessorWatch::~CreatedProcessorWatch()
{
    openWatch = enclosing;
}

void CreatedProcessorWatch::processorCreated (juce::AudioProcessor& created) noexcept
{
    if (openWatch != nullptr)
        openWatch->processor = &created;
}
