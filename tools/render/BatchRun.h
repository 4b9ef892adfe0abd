#pragma once

#include "FileRender.h"

#include <functional>
#include <optional>

/** What became of one file of a batch. */
struct BatchOutcome
{
    std::optional<RenderResult> result; // set when it was rendered
    juce::String error;                 // why not, when it was not
    int exitCode = 0;
    bool started = false;               // false: a stop came before its turn
};

/** Renders the files of a batch on up to `threads` threads at once, each file on one thread
    (at most `threads` files in flight, so memory stays bounded). `renderOne (index, progress)`
    renders a file and throws RenderError when it cannot. On the calling thread, `finished`
    hears each outcome in the batch's order, as soon as it and every one before it are known,
    and `progress` hears now and then the share of the whole batch done, each file counting
    for its weight. After a stop request (StopRequest.h) no further file starts. With one
    thread, everything runs on the calling thread. */
void runBatch (const std::vector<double>& weights, int threads,
               const std::function<RenderResult (size_t index, const std::function<void (double)>& progress)>& renderOne,
               const std::function<void (size_t index, const BatchOutcome& outcome)>& finished,
               const std::function<void (double shareDone)>& progress);

/** The number of processors this process may run on (its affinity mask), at least 1. */
int usableProcessors();
