/* A disk that fills up, for tests that run a program with LD_PRELOAD pointing here: writes
   to files under KORVA_DISK_FULL_FOLDER succeed for KORVA_DISK_FULL_AFTER bytes in all, then
   fail with ENOSPC (the write that crosses the limit writes what fits, as a real disk does);
   fsync and close of such a file fail with ENOSPC once a write has failed, or always with
   KORVA_DISK_FULL_AT_CLOSE=1 (file systems that report a full disk only there; "fsync" or
   "close" fails that call alone, to show that each is checked). Other files,
   standard output and standard error are left alone. With KORVA_DISK_FULL_COUNT set to a
   file name, the number of bytes written to watched files (rewrites included) is written
   there at exit, so that a test can cut at the very last byte. KORVA_DISK_SLOW_MS makes each
   write to a watched file take that many milliseconds more: a slow disk, for a run that lasts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static long long bytesWritten;
static int refusedOnce;

static int isWatched (int fd)
{
    const char* folder = getenv ("KORVA_DISK_FULL_FOLDER");
    if (folder == NULL || *folder == '\0' || fd < 0)
        return 0;
    char link[64], path[PATH_MAX];
    snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink (link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return strncmp (path, folder, strlen (folder)) == 0;
}

static long long limit (void)
{
    const char* text = getenv ("KORVA_DISK_FULL_AFTER");
    return text != NULL ? atoll (text) : -1;
}

static void waitLikeASlowDisk (int fd)
{
    const char* text = getenv ("KORVA_DISK_SLOW_MS");
    const long milliseconds = text != NULL ? atol (text) : 0;
    if (milliseconds <= 0 || ! isWatched (fd))
        return;
    struct timespec pause = { milliseconds / 1000, (milliseconds % 1000) * 1000000L };
    while (nanosleep (&pause, &pause) != 0 && errno == EINTR) {}
}

/* How many of `count` bytes may still be written; -1 (ENOSPC set) when none. */
static ssize_t allowed (int fd, size_t count)
{
    waitLikeASlowDisk (fd);
    const long long most = limit();
    if (most < 0 || ! isWatched (fd))
        return (ssize_t) count;
    if (bytesWritten >= most && count > 0)
    {
        refusedOnce = 1;
        errno = ENOSPC;
        return -1;
    }
    const long long room = most - bytesWritten;
    return (ssize_t) ((long long) count < room ? (long long) count : room);
}

ssize_t write (int fd, const void* data, size_t count)
{
    static ssize_t (*real) (int, const void*, size_t);
    if (real == NULL)
        real = (ssize_t (*) (int, const void*, size_t)) dlsym (RTLD_NEXT, "write");
    const ssize_t room = allowed (fd, count);
    if (room < 0)
        return -1;
    const ssize_t done = real (fd, data, (size_t) room);
    if (done > 0 && isWatched (fd))
        bytesWritten += done;
    return done;
}

static ssize_t positionedWrite (const char* name, int fd, const void* data, size_t count, off_t offset)
{
    ssize_t (*real) (int, const void*, size_t, off_t) = (ssize_t (*) (int, const void*, size_t, off_t)) dlsym (RTLD_NEXT, name);
    const ssize_t room = allowed (fd, count);
    if (room < 0)
        return -1;
    const ssize_t done = real (fd, data, (size_t) room, offset);
    if (done > 0 && isWatched (fd))
        bytesWritten += done;
    return done;
}

ssize_t pwrite (int fd, const void* data, size_t count, off_t offset) { return positionedWrite ("pwrite", fd, data, count, offset); }
ssize_t pwrite64 (int fd, const void* data, size_t count, off_t offset) { return positionedWrite ("pwrite64", fd, data, count, offset); }

static int failsAtTheEnd (int fd, const char* call)
{
    const char* atClose = getenv ("KORVA_DISK_FULL_AT_CLOSE");
    const int asked = atClose != NULL && (strcmp (atClose, "1") == 0 || strcmp (atClose, call) == 0);
    return isWatched (fd) && (refusedOnce || asked);
}

int fsync (int fd)
{
    int (*real) (int) = (int (*) (int)) dlsym (RTLD_NEXT, "fsync");
    if (failsAtTheEnd (fd, "fsync"))
    {
        errno = ENOSPC;
        return -1;
    }
    return real (fd);
}

int close (int fd)
{
    int (*real) (int) = (int (*) (int)) dlsym (RTLD_NEXT, "close");
    const int fails = failsAtTheEnd (fd, "close");
    const int result = real (fd); /* the descriptor is gone either way, as after a real failure */
    if (fails)
    {
        errno = ENOSPC;
        return -1;
    }
    return result;
}

__attribute__ ((destructor)) static void reportCount (void)
{
    const char* name = getenv ("KORVA_DISK_FULL_COUNT");
    if (name == NULL || *name == '\0')
        return;
    FILE* file = fopen (name, "w");
    if (file == NULL)
        return;
    fprintf (file, "%lld\n", bytesWritten);
    fclose (file);
}
