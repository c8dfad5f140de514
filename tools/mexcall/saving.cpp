#include "saving.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

namespace mexcall {
namespace {

[[noreturn]] void refuse(const std::string &given, const std::string &what) { throw FileError(given + ": " + what); }

[[noreturn]] void cannotWrite(const std::string &given, int error) {
    refuse(given, std::string("cannot be written (") + std::strerror(error) + ")");
}

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::optional<struct stat> statOf(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

bool isDirect(const struct stat &info) { return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode); }

// The file a name leads to through any symbolic links; it need not exist.
std::string followLinks(const std::string &given) {
    std::string path = given;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (n < 0) cannotWrite(given, errno);
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    cannotWrite(given, ELOOP);
}

// What makes two names one file: the file's device and inode where it
// exists, else its folder's and its own name.
struct Identity {
    dev_t device;
    ino_t inode;
    std::string name;
    bool operator==(const Identity &o) const { return device == o.device && inode == o.inode && name == o.name; }
};

struct Planned {
    SaveTarget target;
    Identity identity;
};

Planned plan(const std::string &given) {
    std::optional<SaveFormat> format = saveFormatOf(given);
    // A device is written as it stands (/dev/stdout leads, through links
    // only the system can follow, to a terminal or a pipe).
    if (const std::optional<struct stat> info = statOf(given); info && !S_ISREG(info->st_mode)) {
        if (S_ISDIR(info->st_mode)) refuse(given, "a folder, not a file");
        if (!isDirect(*info)) refuse(given, "neither a file, a character device nor a pipe");
        if (access(given.c_str(), W_OK) != 0) cannotWrite(given, errno);
        return {{given, given, format.value_or(SaveFormat::npy), true}, {info->st_dev, info->st_ino, ""}};
    }
    if (!format) refuse("--save " + given, "the file name must end in .npy or .txt");
    const std::string path = followLinks(given);
    if (const std::optional<struct stat> info = statOf(path)) return {{given, path, *format, false}, {info->st_dev, info->st_ino, ""}};
    const std::string folder = folderOf(path);
    const std::optional<struct stat> folderInfo = statOf(folder);
    if (!folderInfo) cannotWrite(given, errno);
    if (!S_ISDIR(folderInfo->st_mode)) cannotWrite(given, ENOTDIR);
    if (access(folder.c_str(), W_OK | X_OK) != 0) cannotWrite(given, errno);
    return {{given, path, *format, false}, {folderInfo->st_dev, folderInfo->st_ino, nameOf(path)}};
}

// Makes a new name of the form .mexcall-XXXXXXXX in `folder` by `make`
// (which returns -1 with errno set when it fails), trying other names while
// the one tried is taken, as by another save at the same time. `path` is
// left empty when none could be made.
template <typename Make>
int atFreeName(const std::string &folder, std::string &path, Make make) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".mexcall-%08x", static_cast<unsigned>(random()));
        path = folder + "/" + name;
        const int done = make(path.c_str());
        if (done >= 0) return done;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    path.clear();
    errno = error;
    return -1;
}

int openTemporary(const std::string &folder, mode_t mode, std::string &path) {
    return atFreeName(folder, path, [mode](const char *name) {
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    });
}

// SIGHUP, SIGINT and SIGTERM, each while it would end the process as it
// stands (not ignored, as under nohup, nor caught or held by whoever runs
// this), are held back for the length of a save: one that comes ends the
// process only once the save has put every file back and removed its names
// (or, coming as the old files are let go, once the save is done).
class HeldSignals {
public:
    HeldSignals() {
        sigemptyset(&held_);
        sigset_t before;
        sigprocmask(SIG_BLOCK, nullptr, &before);
        for (const int s : {SIGHUP, SIGINT, SIGTERM}) {
            struct sigaction now;
            if (sigaction(s, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL &&
                !sigismember(&before, s))
                sigaddset(&held_, s);
        }
        sigprocmask(SIG_BLOCK, &held_, nullptr);
    }
    // One that came meanwhile then ends the process.
    ~HeldSignals() { sigprocmask(SIG_UNBLOCK, &held_, nullptr); }
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

    const sigset_t &held() const { return held_; }

    // The signal held back since, or 0.
    int pending() const {
        sigset_t pending;
        sigpending(&pending);
        for (const int s : {SIGHUP, SIGINT, SIGTERM})
            if (sigismember(&held_, s) && sigismember(&pending, s)) return s;
        return 0;
    }

    // Lets signal `s` (pending) end the process, as it would have.
    [[noreturn]] void end(int s) const {
        sigprocmask(SIG_UNBLOCK, &held_, nullptr);
        // Not reached: the pending signal is delivered as the mask is lifted.
        raise(s);
        _exit(128 + s);
    }

private:
    sigset_t held_;
};

// One file target on its way. Only rename and unlink touch it while a
// signal's handler may run (see undo).
struct Staged {
    std::string target;
    std::string temporary;  // the new file, until it takes the target's place
    std::string aside;      // a second name of the old file, to put it back by
    bool hasTemporary = false;
    bool hasAside = false;
    bool replaced = false;
};

// Every file target of one save, and how far each has gone.
class Journal {
public:
    explicit Journal(std::size_t n) : files_(n) {}
    // Whatever ends the save early (an exception included) puts the files back.
    ~Journal() {
        if (!done_) undo();
    }
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    Staged &operator[](std::size_t k) { return files_[k]; }

    // Every target back to its old file (or to none, where there was none)
    // and every temporary and second name removed. Async-signal-safe: it
    // allocates nothing and calls only rename and unlink.
    void undo() noexcept {
        for (std::size_t k = files_.size(); k-- > 0;) {
            Staged &s = files_[k];
            if (s.replaced) {
                if (s.hasAside) {
                    rename(s.aside.c_str(), s.target.c_str());
                    s.hasAside = false;
                } else {
                    unlink(s.target.c_str());
                }
                s.replaced = false;
            }
            if (s.hasTemporary) unlink(s.temporary.c_str());
            if (s.hasAside) unlink(s.aside.c_str());
            s.hasTemporary = s.hasAside = false;
        }
    }

    // Every new file in place for good: the old ones let go.
    void commit() noexcept {
        done_ = true;
        for (Staged &s : files_)
            if (s.hasAside) unlink(s.aside.c_str());
    }

private:
    std::vector<Staged> files_;
    bool done_ = false;
};

// The save whose files a signal puts back while a device or a pipe is
// written (nullptr at other times).
std::atomic<Journal *> interruptedSave{nullptr};

extern "C" void undoAndEnd(int s) {
    if (Journal *journal = interruptedSave.exchange(nullptr)) journal->undo();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(s, &byDefault, nullptr);
    // Held while this handler runs; delivered, by default, as it returns.
    raise(s);
}

// A device or a pipe may take its bytes only as its reader reads them, or
// never: while one is written, the held signals come through at once, each
// putting the files back before it ends the process. Nothing else changes
// meanwhile, so the handler finds the journal as it stands.
class SignalsLetThrough {
public:
    SignalsLetThrough(const HeldSignals &signals, Journal &journal) : held_(signals.held()) {
        struct sigaction handler {};
        handler.sa_handler = undoAndEnd;
        handler.sa_mask = held_;  // one handler at a time
        for (const int s : {SIGHUP, SIGINT, SIGTERM})
            if (sigismember(&held_, s)) sigaction(s, &handler, nullptr);
        interruptedSave = &journal;
        sigprocmask(SIG_UNBLOCK, &held_, nullptr);
    }
    ~SignalsLetThrough() {
        sigprocmask(SIG_BLOCK, &held_, nullptr);
        interruptedSave = nullptr;
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (const int s : {SIGHUP, SIGINT, SIGTERM})
            if (sigismember(&held_, s)) sigaction(s, &byDefault, nullptr);
    }
    SignalsLetThrough(const SignalsLetThrough &) = delete;
    SignalsLetThrough &operator=(const SignalsLetThrough &) = delete;

private:
    sigset_t held_;
};

// Writes go a piece at a time, so that a signal held back is seen soon.
constexpr std::size_t piece = std::size_t(1) << 20;

}  // namespace

std::vector<SaveTarget> planSaves(const std::vector<std::string> &given) {
    std::vector<Planned> planned;
    for (const std::string &g : given) {
        planned.push_back(plan(g));
        for (std::size_t k = 0; k + 1 < planned.size(); ++k)
            if (planned[k].identity == planned.back().identity &&
                !(planned[k].target.direct && planned.back().target.direct))
                throw FileError("--save " + g + " names the same file as --save " + planned[k].target.given);
    }
    std::vector<SaveTarget> targets;
    for (const Planned &p : planned) targets.push_back(p.target);
    return targets;
}

void writeSaves(const std::vector<SaveTarget> &targets, const std::vector<std::string> &contents) {
    const HeldSignals signals;
    Journal journal(targets.size());  // put back, if need be, while the signals are still held
    // Where a signal has come, the files are put back before it ends the process.
    auto checkpoint = [&] {
        if (const int s = signals.pending()) {
            journal.undo();
            signals.end(s);
        }
    };
    auto fail = [&](std::size_t k, int error) {
        journal.undo();
        cannotWrite(targets[k].given, error);
    };
    // False, with errno set, when a write fails.
    auto writeAll = [&](int fd, const char *bytes, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(fd, bytes + done, std::min(size - done, piece));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            checkpoint();
        }
        return true;
    };
    // Ends a file written in full with the permissions given (else those a
    // new file gets).
    auto finish = [&](std::size_t k, int fd, bool written, std::optional<mode_t> mode) {
        written = written && (!mode || fchmod(fd, *mode) == 0);
        const int error = errno;
        if (close(fd) != 0 || !written) fail(k, written ? errno : error);
        checkpoint();
    };

    // Every new file written beside its target, the old file's permissions kept.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (targets[k].direct) continue;
        Staged &s = journal[k];
        s.target = targets[k].path;
        const std::optional<struct stat> old = statOf(s.target);
        const int fd = openTemporary(folderOf(s.target), 0666, s.temporary);
        if (fd < 0) fail(k, errno);
        s.hasTemporary = true;
        checkpoint();
        finish(k, fd, writeAll(fd, contents[k].data(), contents[k].size()),
               old ? std::optional<mode_t>(old->st_mode & 07777) : std::nullopt);
    }
    // A second name for each old file, to put it back by if a later step
    // fails: the target itself names the old file till the new one is
    // renamed over it, so at every instant it names the one or the other.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (targets[k].direct) continue;
        Staged &s = journal[k];
        const std::string folder = folderOf(s.target);
        const char *target = s.target.c_str();
        if (atFreeName(folder, s.aside, [target](const char *name) { return link(target, name); }) == 0) {
            s.hasAside = true;
            checkpoint();
            continue;
        }
        const int error = errno;
        if (error == ENOENT) continue;  // no old file (or, by now, another save's new one)
        // A folder made there since the check is no file to set aside.
        const std::optional<struct stat> now = statOf(s.target);
        if (now && S_ISDIR(now->st_mode)) fail(k, EISDIR);
        if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) fail(k, error);
        // No hard link to be had (a file system without them, or the old
        // file at its most): the old file is copied aside instead, which
        // puts back its contents and its permissions.
        const int from = open(target, O_RDONLY | O_CLOEXEC);
        if (from < 0 && errno == ENOENT) continue;
        if (from < 0) fail(k, errno);
        const int fd = openTemporary(folder, 0600, s.aside);
        if (fd < 0) {
            const int openError = errno;
            close(from);
            fail(k, openError);
        }
        s.hasAside = true;
        bool copied = true;
        for (std::vector<char> block(piece);;) {
            const ssize_t n = read(from, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) break;
            if (n < 0 || !writeAll(fd, block.data(), static_cast<std::size_t>(n))) {
                copied = false;
                break;
            }
        }
        const int copyError = errno;
        close(from);
        errno = copyError;
        finish(k, fd, copied, now ? std::optional<mode_t>(now->st_mode & 07777) : std::nullopt);
    }
    // Each new file renamed over its target.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (targets[k].direct) continue;
        Staged &s = journal[k];
        if (rename(s.temporary.c_str(), s.target.c_str()) != 0) fail(k, errno);
        s.hasTemporary = false;
        s.replaced = true;
        checkpoint();
    }
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (!targets[k].direct) continue;
        bool written;
        int error;
        {
            const SignalsLetThrough through(signals, journal);
            const int fd = open(targets[k].path.c_str(), O_WRONLY | O_CLOEXEC);
            written = fd >= 0 && writeAll(fd, contents[k].data(), contents[k].size());
            error = errno;
            if (fd >= 0 && close(fd) != 0 && written) written = false, error = errno;
        }
        if (!written) fail(k, error);
        checkpoint();
    }
    journal.commit();
}

}  // namespace mexcall
