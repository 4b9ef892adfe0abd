/*
 * Points the process-wide standard error descriptor at /dev/null and back, with a mutex-guarded
 * count so that overlapping objects redirect it only once.
 */
#include "QuietStandardError.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace
{
std::mutex silenceMutex;
int silenceUsers = 0;
int savedStandardError = -1;
} // namespace

QuietStandardError::QuietStandardError (bool active) : engaged (active)
{
    if (! engaged)
        return;
    const std::lock_guard<std::mutex> lock (silenceMutex);
    if (silenceUsers++ > 0)
        return;
    // Flushed before the switch, so text still buffered reaches the real standard error.
    std::fflush (stderr);
    savedStandardError = ::dup (STDERR_FILENO);
    const auto null = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStandardError >= 0 && null >= 0)
        ::dup2 (null, STDERR_FILENO);
    if (null >= 0)
        ::close (null);
}

QuietStandardError::~QuietStandardError()
{
    if (! engaged)
        return;
    const std::lock_guard<std::mutex> lock (silenceMutex);
    // With no saved copy the constructor redirected nothing, so there is nothing to restore.
    if (--silenceUsers > 0 || savedStandardError < 0)
        return;
    std::fflush (stderr);
    ::dup2 (savedStandardError, STDERR_FILENO);
    ::close (std::exchange (savedStandardError, -1));
}
