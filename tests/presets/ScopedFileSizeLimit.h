#pragma once

#include <csignal>
#include <sys/resource.h>

namespace preset_testing
{
/** Makes every write past the given size fail in this process, as a full disk would, even
    for root. Writes that cross it come back short instead of raising SIGXFSZ. Keep the scope
    small: it applies to every file the process writes. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maximumFileSize)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previousLimit);

        auto limited = previousLimit;
        limited.rlim_cur = maximumFileSize;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const { return active; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previousLimit {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};
} // namespace preset_testing
