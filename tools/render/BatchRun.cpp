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
    if (::sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
    return std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
}

void runBatch (size_t count, int threads,
               const std::function<RenderResult (size_t, const std::function<void (double)>&)>& renderOne,
               const std::function<void (size_t, const BatchOutcome&)>& finished,
               const std::function<void (const std::vector<double>&)>& progress)
{
    std::vector<double> fractions (count, 0.0);

    if (threads <= 1 || count <= 1)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const auto outcome = renderCatching (i, renderOne, [&] (double fraction)
            {
                fractions[i] = fraction;
                progress (fractions);
            });
            fractions[i] = 1.0;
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
            for (size_t i; (i = nextToStart++) < count;)
            {
                auto outcome = renderCatching (i, renderOne, [&shares, i] (double fraction) { shares[i].store (fraction); });
                shares[i].store (1.0);
                const std::lock_guard<std::mutex> lock (mutex);
                outcomes[i] = std::move (outcome);
                changed.notify_all();
            }
        });

    // Reports in the batch's order; the bar between them.
    for (size_t reported = 0; reported < count;)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return outcomes[reported].has_value(); });
        std::vector<BatchOutcome> ready;
        const auto first = reported;
        while (reported < count && outcomes[reported].has_value())
            ready.push_back (std::move (*outcomes[reported++]));
        lock.unlock();

        for (size_t k = 0; k < ready.size(); ++k)
            finished (first + k, ready[k]);
        for (size_t i = 0; i < count; ++i)
            fractions[i] = shares[i].load();
        progress (fractions);
    }

    for (auto& worker : workers)
        worker.join();
}
