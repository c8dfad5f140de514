// The three host libraries have the host's sonames and export exactly the
// interface's operations, each at version v7.0.
#include "readelf.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace testing_support;

namespace {

// What one library must have: its soname, which is also its file name in the library folder, and
// the bare names of its operations. The version suffix is added when the test builds the expected
// set.
struct Library {
    const char *soname;
    std::set<std::string> operations;
};

class HostLibrary : public ::testing::TestWithParam<Library> {};

TEST_P(HostLibrary, HasItsSonameAndExportsOnlyItsOperationsAtV7) {
    const Library &library = GetParam();
    const std::string path = std::string(HOST_LIBRARY_DIR) + "/" + library.soname;
    const std::string dynamic = readelf("-d", path);
    std::smatch soname;
    ASSERT_TRUE(std::regex_search(dynamic, soname, std::regex(R"(\(SONAME\)\s+Library soname: \[([^\]]+)\])")));
    EXPECT_EQ(soname[1], library.soname);

    // Sets make the comparison exact in both directions: a missing operation fails, and so does a
    // helper exported by accident. LOCAL symbols and undefined ones, which are imports, do not
    // count as exports.
    std::set<std::string> exported;
    for (const DynamicSymbol &symbol : dynamicSymbols(path)) {
        if (symbol.bind == "LOCAL" || symbol.section == "UND") continue;
        if (symbol.section == "ABS" && symbol.name == "v7.0") continue;  // the version node itself
        exported.insert(symbol.name);
    }
    std::set<std::string> expected;
    // In readelf's output "@@" marks the default version of a symbol, so one exported without a
    // version, or with a single "@", does not match.
    for (const std::string &operation : library.operations) expected.insert(operation + "@@v7.0");
    EXPECT_EQ(exported, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Host, HostLibrary,
    ::testing::Values(
        Library{"libmx.so",
                {"mxCalloc", "mxMalloc", "mxFree", "mxCreateDoubleMatrix", "mxCreateNumericArray",
                 "mxDestroyArray", "mxGetPr", "mxGetPi", "mxGetM", "mxGetN", "mxGetNumberOfElements",
                 "mxGetNumberOfDimensions", "mxGetDimensions", "mxIsDouble", "mxIsComplex",
                 "mxIsSparse", "mxIsEmpty", "mxIsChar", "mxGetScalar", "mxGetEps"}},
        Library{"libmex.so", {"mexErrMsgTxt", "mexWarnMsgTxt"}},
        Library{"libmat.so", {}}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores. For "libmx.so" the dot is at
        // 5, so substr(3, 2) gives "mx".
        std::string name = info.param.soname;
        return name.substr(3, name.find('.') - 3);
    });

}  // namespace
