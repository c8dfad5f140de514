// Every deliverable is a module the 32-bit host can load, read from the file
// itself: its ELF header, its dynamic section, its symbol and version tables.
#include "readelf.h"
#include "testing.h"

#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace testing_support;

namespace {

// Takes the module names from the build's comma-separated MEX_DELIVERABLES and runs the same
// checks on each of them. The ELF header is read as raw bytes; the dynamic section, symbols and
// versions are parsed from readelf's text, so those tests depend on its column layout. The last
// test loads the module and calls it.
std::vector<std::string> deliverables() {
    std::vector<std::string> names;
    std::istringstream list(MEX_DELIVERABLES);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

class Deliverable : public ::testing::TestWithParam<std::string> {
protected:
    std::string file() const { return GetParam() + ".mexglx"; }
    std::string path() const { return modulePath(GetParam()); }
};

TEST_P(Deliverable, Is32BitX86PositionIndependentSharedObject) {
    std::ifstream in(path(), std::ios::binary);
    // Twenty bytes cover the 16 identification bytes and the two-byte type and machine fields.
    std::array<unsigned char, 20> header{};
    in.read(reinterpret_cast<char *>(header.data()), header.size());
    ASSERT_TRUE(in);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "\x7f" "ELF");
    EXPECT_EQ(header[4], 1);                     // ELFCLASS32
    EXPECT_EQ(header[5], 1);                     // little endian
    EXPECT_EQ(header[16] | header[17] << 8, 3);  // ET_DYN
    EXPECT_EQ(header[18] | header[19] << 8, 3);  // EM_386
    // A TEXTREL entry would mean the loader has to patch the code itself, as happens with code
    // that is not position independent.
    EXPECT_EQ(readelf("-d", path()).find("TEXTREL"), std::string::npos);
}

TEST_P(Deliverable, NeedsTheHostLibrariesInOrderWithNoSonameOrRunPath) {
    const std::string dynamic = readelf("-d", path());
    std::vector<std::string> needed;
    const std::regex neededLine(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    // The iterator refers to both the text and the regex, so both must be named variables that
    // outlive the loop.
    for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), neededLine), end; it != end; ++it)
        needed.push_back((*it)[1]);
    // Compared as a vector because the loader searches the libraries in this order.
    EXPECT_EQ(needed, (std::vector<std::string>{"libmx.so", "libmex.so", "libmat.so", "libm.so.6",
                                                "libc.so.6"}));
    for (const char *absent : {"(SONAME)", "(RPATH)", "(RUNPATH)"})
        EXPECT_EQ(dynamic.find(absent), std::string::npos) << absent;
}

TEST_P(Deliverable, ExportsExactlyTheTwoEntryPointsAtVersionMex) {
    std::set<std::string> defined;
    // Weak symbols count as exports too; only local and undefined ones are skipped.
    for (const DynamicSymbol &symbol : dynamicSymbols(path()))
        if (symbol.bind != "LOCAL" && symbol.section != "UND")
            defined.insert(symbol.name + (symbol.section == "ABS" ? " ABS" : ""));
    EXPECT_EQ(defined, (std::set<std::string>{"MEX ABS", "mexFunction@@MEX", "mexVersion@@MEX"}));
}

TEST_P(Deliverable, BindsEveryHostImportToVersion7) {
    int imports = 0;
    for (const DynamicSymbol &symbol : dynamicSymbols(path())) {
        if (symbol.section != "UND") continue;
        // rfind with position 0 is a prefix test; imports from the C libraries are passed over.
        if (symbol.name.rfind("mx", 0) != 0 && symbol.name.rfind("mex", 0) != 0) continue;
        ++imports;
        EXPECT_NE(symbol.name.find("@v7.0"), std::string::npos) << symbol.name;
    }
    // Without this, a file with no matching import would pass unchecked.
    EXPECT_GT(imports, 0);
}

TEST_P(Deliverable, DefinesBaseVersionAsItsFileNameAndMexWithoutParent) {
    const std::string versions = readelf("-V", path());
    // Cnt counts the version's own name plus its parents, so 1 means no parent.
    const std::regex definition(R"(Flags: (\S+)\s+Index: (\d+)\s+Cnt: (\d+)\s+Name: (\S+))");
    std::vector<std::string> names;
    for (std::sregex_iterator it(versions.begin(), versions.end(), definition), end; it != end; ++it) {
        names.push_back((*it)[4]);
        EXPECT_EQ((*it)[3], "1") << (*it)[4] << " has a parent";
        if ((*it)[4] == file()) {
            EXPECT_EQ((*it)[1], "BASE");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{file(), "MEX"}));
}

TEST_P(Deliverable, HasNoWritableDataOfItsOwn) {
    // What the toolchain's start-up code keeps; anything else in .data or
    // .bss would be the module's own state.
    const std::set<std::string> toolchain{"completed.0", "__dso_handle", "__TMC_END__"};
    std::map<std::string, std::string> indexToName;
    for (const std::string &line : lines(readelf("-S", path()))) {
        std::smatch m;
        // The heading line has Nr between the brackets and does not match.
        if (std::regex_search(line, m, std::regex(R"(\[\s*(\d+)\]\s+(\S+))"))) indexToName[m[1]] = m[2];
    }
    for (const std::string &line : lines(readelf("-s", path()))) {
        const auto f = fields(line);
        if (f.size() < 8 || f[3] != "OBJECT") continue;
        // Symbols marked UND or ABS have no section number, so they get an empty name and are
        // skipped.
        const std::string section = indexToName.count(f[6]) ? indexToName[f[6]] : "";
        if (section != ".data" && section != ".bss") continue;
        EXPECT_TRUE(toolchain.count(f[7])) << f[7] << " in " << section;
    }
}

TEST_P(Deliverable, AnswersTheVersionMarkerAtTheSameAddressEveryTime) {
    const Module &m = module(GetParam());
    const char *first = m.version();
    EXPECT_STREQ(first, "MATLAB R14 native");
    // Compares the pointers, not the text.
    EXPECT_EQ(m.version(), first);
}

INSTANTIATE_TEST_SUITE_P(Frame, Deliverable, ::testing::ValuesIn(deliverables()),
                         [](const auto &info) { return info.param; });
// GoogleTest otherwise reports a failure when the list of deliverables is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Deliverable);

}  // namespace
