#include "saving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens a new file of a short name, unused till now, in `folder`; `path` is
// left empty when none could be made.
int openTemporary(const std::string &folder, mode_t mode, std::string &path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".mexcall-%08x", static_cast<unsigned>(random()));
        path = folder + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    path.clear();
    errno = error;
    return -1;
}

// A free name of the same kind, for setting a file aside.
bool freeName(const std::string &folder, std::string &path) {
    const int fd = openTemporary(folder, 0600, path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool writeAll(int fd, const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One file target on its way: the new file's temporary, and where the old
// file is set aside once the new one takes its place.
struct Staged {
    std::string temporary;
    std::string setAside;  // empty while nothing is set aside
    bool replaced = false;
};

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
    std::vector<Staged> staged(targets.size());
    // Puts every target back as it was and removes every temporary.
    auto undo = [&] {
        for (std::size_t k = staged.size(); k-- > 0;) {
            Staged &s = staged[k];
            if (s.replaced) {
                if (s.setAside.empty()) std::remove(targets[k].path.c_str());
                else std::rename(s.setAside.c_str(), targets[k].path.c_str());
            } else if (!s.setAside.empty()) {
                std::rename(s.setAside.c_str(), targets[k].path.c_str());
            }
            if (!s.temporary.empty()) std::remove(s.temporary.c_str());
        }
    };
    auto fail = [&](std::size_t k, int error) {
        undo();
        cannotWrite(targets[k].given, error);
    };

    // Every new file written beside its target, the old file's permissions kept.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (targets[k].direct) continue;
        const std::optional<struct stat> old = statOf(targets[k].path);
        const int fd = openTemporary(folderOf(targets[k].path), 0666, staged[k].temporary);
        if (fd < 0) fail(k, errno);
        const bool written = (!old || fchmod(fd, old->st_mode & 07777) == 0) && writeAll(fd, contents[k]);
        const int error = errno;
        if (close(fd) != 0 || !written) fail(k, written ? errno : error);
    }
    // Each old file set aside and the new one renamed into its place.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (targets[k].direct) continue;
        Staged &s = staged[k];
        const std::string folder = folderOf(targets[k].path);
        // A folder made there since the check is no file to set aside.
        if (const std::optional<struct stat> now = statOf(targets[k].path)) {
            if (S_ISDIR(now->st_mode)) fail(k, EISDIR);
            if (!freeName(folder, s.setAside) || std::rename(targets[k].path.c_str(), s.setAside.c_str()) != 0) {
                const int error = errno;
                if (!s.setAside.empty()) std::remove(s.setAside.c_str());  // the empty file holding the name
                s.setAside.clear();
                fail(k, error);
            }
        }
        if (std::rename(s.temporary.c_str(), targets[k].path.c_str()) != 0) fail(k, errno);
        s.temporary.clear();
        s.replaced = true;
    }
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (!targets[k].direct) continue;
        const int fd = open(targets[k].path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) fail(k, errno);
        const bool written = writeAll(fd, contents[k]);
        const int error = errno;
        if (close(fd) != 0 || !written) fail(k, written ? errno : error);
    }
    for (const Staged &s : staged)
        if (!s.setAside.empty()) std::remove(s.setAside.c_str());
}

}  // namespace mexcall
