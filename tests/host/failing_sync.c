/* Preloaded into kuvra-host by the command-line tests: fsync and fdatasync fail
   with EIO for the files whose path begins with KUVRA_TEST_FAIL_SYNC_FILE and for
   the folder named by KUVRA_TEST_FAIL_SYNC_DIR, as on a disk that fails. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fails(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    const int dir = S_ISDIR(st.st_mode);
    const char *want = getenv(dir ? "KUVRA_TEST_FAIL_SYNC_DIR" : "KUVRA_TEST_FAIL_SYNC_FILE");
    if (!want || !*want)
        return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = 0;
    return dir ? strcmp(path, want) == 0 : strncmp(path, want, strlen(want)) == 0;
}

int fsync(int fd)
{
    if (fails(fd)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    if (fails(fd)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}

/* write fails with ENOSPC for the files whose path begins with
   KUVRA_TEST_FULL_DISK, as on a full disk. */
static int full(int fd)
{
    const char *want = getenv("KUVRA_TEST_FULL_DISK");
    if (!want || !*want)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = 0;
    return strncmp(path, want, strlen(want)) == 0;
}

ssize_t write(int fd, const void *buf, size_t count)
{
    if (full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    ssize_t (*real)(int, const void *, size_t) = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    return real(fd, buf, count);
}
