// Files for the mexcall tests: whole-file reads and writes, and a fresh
// folder removed with everything in it.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Reads and writes whole files as raw bytes, and gives a test a folder under /tmp that lives as
// long as its ScratchDir.
inline std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ScratchDir {
    std::string path;
    ScratchDir() {
        // mkdtemp fills in the XXXXXX in place, so this has to be a writable array.
        char name[] = "/tmp/mexcall_test_XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    // Two objects with one path would each remove the folder.
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string operator/(const std::string &file) const { return path + "/" + file; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
        // Directory entries come in no fixed order; sorting lets tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace testing_support
