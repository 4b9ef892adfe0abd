/*
 * Runs a batch of renders and reports on it from the calling thread. With one thread or one file
 * it is a plain loop; otherwise workers draw indices from a shared counter and leave each outcome
 * in its file's slot under a mutex. Meanwhile the calling thread wakes when the next slot fills or
 * a tenth of a second passes, hands out outcomes in order and recomputes progress from the atomic
 * shares. The waiting loop ends only because skipped and failed files fill their slots too.
 */
#include "BatchRun.h"

#include "RenderError.h"
#include "StopRequest.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

namespace
{
BatchOutcome renderCatching (size_t index, const std::function<RenderResult (size_t, const std::function<void (double)>&)>& renderOne,
                             const std::function<void (double)>& progress)
{
    BatchOutcome outcome;
    // Returning before `started` is set leaves a file skipped by a stop with no result, no error
    // and exit code 0.
    if (stopSignal() != 0)
        return outcome;

    outcome.started = true;
    try
    {
        outcome.result = renderOne (index, progress);
    }
    catch (const RenderError& error)
    {
        outcome.error = error.message;
        outcome.exitCode = error.exitCode;
    }
    return outcome;
}
} // namespace

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    // The call can fail, for example when the kernel's mask is larger than cpu_set_t;
    // hardware_concurrency() may answer 0, hence the floor of 1.
    if (::sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
    return std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
}

void runBatch (const std::vector<double>& weights, int threads,
               const std::function<RenderResult (size_t, const std::function<void (double)>&)>& renderOne,
               const std::function<void (size_t, const BatchOutcome&)>& finished,
               const std::function<void (double)>& progress)
{
    const auto count = weights.size();
    double totalWeight = 0.0;
    for (const auto weight : weights)
        totalWeight += weight;
    // Keeps the divisions below defined when the weights add up to 0.
    totalWeight = std::max (totalWeight, 1.0e-9);

    if (threads <= 1 || count <= 1)
    {
        // The files before the current one are done: the sum grows by one weight per file.
        double weightDone = 0.0;
        for (size_t i = 0; i < count; ++i)
        {
            // With weights 1 and 3 and the second file half done, this reports (1 + 0.5 * 3) / 4 =
            // 0.625.
            const auto outcome = renderCatching (i, renderOne, [&] (double fraction)
                                                 { progress ((weightDone + fraction * weights[i]) / totalWeight); });
            weightDone += weights[i];
            finished (i, outcome);
        }
        return;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<BatchOutcome>> outcomes (count);
    const auto shares = std::make_unique<std::atomic<double>[]> (count);
    std::atomic<size_t> nextToStart { 0 };

    std::vector<std::thread> workers;
    for (int t = 0; t < std::min<int> (threads, static_cast<int> (count)); ++t)
        workers.emplace_back ([&]
        {
            // The atomic increment gives each index to one worker; the counter ends past `count`,
            // once for each worker that finds nothing left.
            for (size_t i; (i = nextToStart++) < count;)
            {
                auto outcome = renderCatching (i, renderOne, [&shares, i] (double fraction) { shares[i].store (fraction); });
                // Failed and skipped files count as done too, so the bar can still reach the end.
                shares[i].store (1.0);
                const std::lock_guard<std::mutex> lock (mutex);
                outcomes[i] = std::move (outcome);
                changed.notify_all();
            }
        });

    // Reports in the batch's order; the bar between them, a tenth of a second apart at most.
    for (size_t reported = 0; reported < count;)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return outcomes[reported].has_value(); });
        std::vector<BatchOutcome> ready;
        const auto first = reported;
        // If files 1 and 2 finish before file 0, nothing is taken until 0 is there, then all three
        // at once.
        while (reported < count && outcomes[reported].has_value())
            ready.push_back (std::move (*outcomes[reported++]));
        // Unlocked before the callbacks, so that a slow `finished` does not hold up workers
        // storing their outcomes.
        lock.unlock();

        for (size_t k = 0; k < ready.size(); ++k)
            finished (first + k, ready[k]);

        double weightDone = 0.0;
        for (size_t i = 0; i < count; ++i)
            weightDone += shares[i].load() * weights[i];
        progress (weightDone / totalWeight);
    }

    for (auto& worker : workers)
        worker.join();
}
