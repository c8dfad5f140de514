/* Preloaded into mexcall by the --save tests, so that a save can be stopped
 * at any one of its steps. A step is a call of open, write (to a file opened
 * there), link, rename or unlink on a name in MEXCALL_SHIM_DIR. After step
 * MEXCALL_SHIM_STEP has been made, the process either sends itself signal
 * MEXCALL_SHIM_SIGNAL, or (MEXCALL_SHIM_PAUSE="N,M") writes a byte to fd N
 * and waits for one on fd M. MEXCALL_SHIM_NO_LINK makes every link there
 * fail with EPERM, as on a file system without hard links. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int stepsMade;
static unsigned char openedThere[4096];

static int there(const char *path) {
    const char *dir = getenv("MEXCALL_SHIM_DIR");
    if (!dir || !path) return 0;
    const size_t n = strlen(dir);
    return strncmp(path, dir, n) == 0 && path[n] == '/';
}

static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

/* After each step, with errno as the call left it. */
static void stepMade(void) {
    const int error = errno;
    const char *step = getenv("MEXCALL_SHIM_STEP");
    if (!step || ++stepsMade != atoi(step)) return;
    const char *pause = getenv("MEXCALL_SHIM_PAUSE");
    int notify, resume;
    if (pause && sscanf(pause, "%d,%d", &notify, &resume) == 2) {
        ssize_t (*realWrite)(int, const void *, size_t) = next("write");
        char byte = 'p';
        if (realWrite(notify, &byte, 1) == 1) (void)!read(resume, &byte, 1);
    } else if (getenv("MEXCALL_SHIM_SIGNAL")) {
        kill(getpid(), atoi(getenv("MEXCALL_SHIM_SIGNAL")));
    }
    errno = error;
}

static int opened(int fd, const char *path) {
    if (!there(path)) return fd;
    if (fd >= 0 && fd < (int)sizeof openedThere) openedThere[fd] = 1;
    stepMade();
    return fd;
}

/* open and open64 alike: the mode is there only when a file may be made. */
#define SHIM_OPEN(name)                                                                   \
    int name(const char *path, int flags, ...) {                                          \
        va_list rest;                                                                     \
        va_start(rest, flags);                                                            \
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;   \
        va_end(rest);                                                                     \
        int (*real)(const char *, int, ...) = next(#name);                                \
        return opened(real(path, flags, mode), path);                                     \
    }
SHIM_OPEN(open)
SHIM_OPEN(open64)

int close(int fd) {
    int (*real)(int) = next("close");
    if (fd >= 0 && fd < (int)sizeof openedThere) openedThere[fd] = 0;
    return real(fd);
}

ssize_t write(int fd, const void *bytes, size_t n) {
    ssize_t (*real)(int, const void *, size_t) = next("write");
    const ssize_t done = real(fd, bytes, n);
    if (fd >= 0 && fd < (int)sizeof openedThere && openedThere[fd]) stepMade();
    return done;
}

int link(const char *from, const char *to) {
    int (*real)(const char *, const char *) = next("link");
    if (!there(to)) return real(from, to);
    int done;
    if (getenv("MEXCALL_SHIM_NO_LINK")) {
        errno = EPERM;
        done = -1;
    } else {
        done = real(from, to);
    }
    stepMade();
    return done;
}

int rename(const char *from, const char *to) {
    int (*real)(const char *, const char *) = next("rename");
    const int done = real(from, to);
    if (there(to)) stepMade();
    return done;
}

int unlink(const char *path) {
    int (*real)(const char *) = next("unlink");
    const int done = real(path);
    if (there(path)) stepMade();
    return done;
}
