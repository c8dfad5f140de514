// Where --save writes: every target checked before the call, then every
// file written or none.
#pragma once

#include "datafile.h"

#include <string>
#include <vector>

namespace mexcall {

struct SaveTarget {
    std::string given;  // as on the command line, for messages
    std::string path;   // what is written: the end of any symbolic links
    SaveFormat format;
    bool direct;  // a character device or a pipe: written as it stands, nothing to rename
};

// Checks every target before anything is computed: a name ending in .npy or
// .txt (a device or pipe is written as .npy unless its name ends in .txt),
// no folder, an existing folder this process may write in, and no file named
// twice, however named (compared by device and inode where the file exists,
// else by its folder's device and inode and its own name). A device or pipe
// may be named more than once: it receives each of those outputs in turn.
// Throws FileError naming the target as given.
std::vector<SaveTarget> planSaves(const std::vector<std::string> &given);

// Writes contents[k] to targets[k], every file or none. Each new file goes to
// a temporary file of a short name in its target's folder; only when all are
// written is each old file given a second name of the same kind (a hard
// link, or a copy where the file system has none) and each new one renamed
// over its target, so that a target names its old file or its new one at
// every instant, wherever the process is stopped. If a later step fails,
// each old file is renamed back over its target; the second names are
// removed last. Devices and pipes are written after every file is in place
// (what one of them was sent cannot be taken back). SIGHUP, SIGINT or
// SIGTERM (unless ignored, caught or blocked) coming before the end puts
// every file back and removes every temporary and second name, then ends
// the process by that signal; one coming while the second names are removed
// ends it once they are. Throws FileError, with the files as they were.
void writeSaves(const std::vector<SaveTarget> &targets, const std::vector<std::string> &contents);

}  // namespace mexcall
