// Reading an ELF file's tables through binutils' readelf, for tests that
// check what a built file really holds.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

inline std::string readelf(const std::string &options, const std::string &path) {
    const std::string command = "readelf -W " + options + " '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run readelf");
    std::string text;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        text.append(buffer.data(), n);
    return text;
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Whitespace-separated fields of a line.
inline std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string field; in >> field;) result.push_back(field);
    return result;
}

// Rows of `readelf --dyn-syms`: Num Value Size Type Bind Vis Ndx Name.
struct DynamicSymbol {
    std::string bind, section, name;
};

inline std::vector<DynamicSymbol> dynamicSymbols(const std::string &path) {
    std::vector<DynamicSymbol> symbols;
    for (const std::string &line : lines(readelf("--dyn-syms", path))) {
        const auto f = fields(line);
        if (f.size() < 8 || f[0] == "Num:" || f[0].back() != ':') continue;
        symbols.push_back({f[4], f[6], f[7]});
    }
    return symbols;
}

}  // namespace testing_support
