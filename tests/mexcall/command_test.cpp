// The command as a whole: what it prints, to which stream, with which exit
// status, for each way a call can end; and --json keeping every bit.
#include "app.h"
#include "array.h"
#include "datafile.h"
#include "expression.h"
#include "report.h"

#include "command_outcome.h"
#include "scratch_files.h"
#include "testing.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

using namespace testing_support;

namespace {

// The command run here, not the namespace of its parts.
using testing_support::mexcall;

// A full path, so most tests reach the probe without any search path. Tests that need the search
// path cut the folder out of it.
const std::string probe = PROBE_MODULE;

// The module's help text as checked in, when it is.
std::optional<std::string> helpFile(const std::string &module) {
    const std::string path = std::string(MEXCALL_SOURCE_DIR) + "/" + module + "/help.txt";
    // A module may come without a help text, so callers have to handle nullopt, by skipping the
    // check, rather than compare against an empty string.
    if (!std::filesystem::exists(path)) return std::nullopt;
    return fileBytes(path);
}

// `what` is free text that goes into the failure messages and not into the test's name, so it may
// contain blanks and punctuation.
struct Invocation {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // exact, or a prefix when it ends in "..."
};

::testing::AssertionResult matches(const std::string &actual, const std::string &expected) {
    // "Fault: ..." asks for the prefix "Fault: ". The size check comes first because size() - 3 is
    // unsigned and would wrap for shorter texts. An empty expectation is not a prefix: it demands
    // that the stream stayed silent.
    const bool prefix = expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0;
    const std::string wanted = prefix ? expected.substr(0, expected.size() - 3) : expected;
    if (prefix ? actual.compare(0, wanted.size(), wanted) == 0 : actual == wanted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got\n" << actual << "\nexpected\n" << expected;
}

class Command : public ::testing::TestWithParam<Invocation> {};

TEST_P(Command, PrintsAndExits) {
    const Invocation &r = GetParam();
    // The command runs inside the test process with string streams in place of the real ones, so
    // both streams are compared separately, and a fault of the module has to be contained by the
    // host for the test to go on.
    const Outcome o = mexcall(r.args);
    EXPECT_EQ(o.status, r.status) << r.what << "\n" << o.err;
    EXPECT_TRUE(matches(o.out, r.out)) << r.what << ": stdout";
    EXPECT_TRUE(matches(o.err, r.err)) << r.what << ": stderr";
}

// The statuses tell the endings apart: 0 for a completed call, 1 for an error in the call,
// including an output left unassigned, and 3 for a fault. The probe's 'alloc' makes two scratch
// allocations, so failing number 2 ends the call, while number 3 is not reached and yields a note
// on stderr with status 0. 'skip' leaves its slot empty, which is an error at the default of one
// output but not when none is asked for.
INSTANTIATE_TEST_SUITE_P(Outcomes, Command, ::testing::Values(
    Invocation{"completed", {probe, "'echo'", "[1 2]"}, 0, "ans =\n\n     1     2\n\n", ""},
    Invocation{"nargout 0 still shows slot 1", {"-n", "0", probe, "'echo'", "5"}, 0, "ans =\n\n     5\n\n", ""},
    Invocation{"numbered outputs", {"-n", "2", probe, "'echo'", "1", "'hi'"}, 0,
        "out1 =\n\n     1\n\nout2 =\n\nhi\n\n", ""},
    Invocation{"warnings in order, before the outputs", {probe, "'warn'"}, 0, "ans =\n\n     1\n\n",
        "Warning: First warning.\nWarning: Second warning\n"},
    Invocation{"refusal", {probe, "'refuse'"}, 1, "", "Error: Probe refused the call.\n"},
    Invocation{"refusal for a missing input", {"-n", "2", probe, "'echo'", "1"}, 1, "",
        "Error: Probe echo needs one input per output.\n"},
    Invocation{"fault", {probe, "'fault'"}, 3, "", "Fault: ..."},
    Invocation{"requested output left unassigned", {probe, "'skip'"}, 1, "",
        "Error: One or more output arguments not assigned during call to \"callprobe\".\n"},
    Invocation{"no output asked for and none given", {"-n", "0", probe, "'skip'"}, 0, "", ""},
    Invocation{"failed allocation", {"--fail-alloc", "2", probe, "'alloc'"}, 1, "", "Error: Probe ran out of memory.\n"},
    Invocation{"allocation beyond the call's", {"--fail-alloc", "3", probe, "'alloc'"}, 0, "ans =\n\n     2\n\n",
        "Note: the call made 2 scratch allocations, so allocation 3 was never made\n"},
    Invocation{"a real module found by name", {"-n", "3", "rungstack", "0.5", "[1 2 3 4]"}, 0,
        "out1 =\n\n    1.0000    2.5000    4.0000    5.5000\n\n"
        "out2 =\n\n    0.5000    2.0000    3.5000    5.0000\n\n"
        "out3 =\n\n     4\n\n",
        ""}));

// Status 2 means that the command line or an argument was rejected before the module ran.
// Arguments are counted after MODULE, so 'echo' is argument 1 and the text behind it is argument
// 2. In "zeros(2, 1.5)" the 1.5 starts at column 10, so the caret stands behind the indent of four
// and nine more blanks. For an argument of several lines, just the offending line is shown.
INSTANTIATE_TEST_SUITE_P(CommandLine, Command, ::testing::Values(
    Invocation{"negative numbers are arguments", {probe, "'echo'", "-Inf"}, 0, "ans =\n\n   -Inf\n\n", ""},
    Invocation{"options after the module", {probe, "'echo'", "0.1", "--format", "long"}, 0,
        "ans =\n\n    0.10000000000000001\n\n", ""},
    Invocation{"-- ends the options", {"--format=long", "--", probe, "'echo'", "-0"}, 0, "ans =\n\n    -0\n\n", ""},
    Invocation{"parse error", {probe, "'echo'", "[1 2"}, 2, "",
        "mexcall: argument 2, column 1: '[' is not closed\n    [1 2\n    ^\n"},
    Invocation{"parse error on a later line", {probe, "'echo'", "[1\n2 3]"}, 2, "",
        "mexcall: argument 2, line 2, column 1: dimensions of arrays being concatenated are not consistent "
        "(1x1 above 1x2)\n    2 3]\n    ^\n"},
    Invocation{"parse error points at the column", {probe, "zeros(2, 1.5)"}, 2, "",
        "mexcall: argument 1, column 10: a size must be a whole number\n    zeros(2, 1.5)\n             ^\n"},
    Invocation{"unknown module", {"nosuchmodule"}, 2, "", "mexcall: no module 'nosuchmodule'; the modules found are:\n..."},
    Invocation{"missing module file", {"/nonexistent/x.mexglx"}, 2, "", "mexcall: no module file /nonexistent/x.mexglx\n"},
    Invocation{"not a module", {"/etc/hostname"}, 2, "", "mexcall: cannot load module: ..."},
    Invocation{"unknown option", {"--bogus", probe}, 2, "", "mexcall: ..."},
    Invocation{"negative nargout", {"-n", "-1", probe, "'echo'"}, 2, "", "mexcall: ..."},
    Invocation{"unknown format", {"--format", "medium", probe}, 2, "", "mexcall: ..."},
    Invocation{"zero allocation number", {"--fail-alloc", "0", probe}, 2, "",
        "mexcall: --fail-alloc: K must be a whole number from 1 to 2147483647 (allocations count from 1)\n..."},
    Invocation{"allocation number not a number", {"--fail-alloc", "x", probe}, 2, "",
        "mexcall: --fail-alloc: K must be a whole number from 1 to 2147483647 (allocations count from 1)\n..."},
    Invocation{"no module", {}, 2, "", "mexcall: MODULE is required\n..."}));

TEST(Command, HelpShowsOneExamplePerModule) {
    const Outcome o = mexcall({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // The blanks on both sides make the name match as a whole word, so a longer name that contains
    // it does not count.
    for (const std::string &name : moduleNames())
        EXPECT_NE(o.out.find(std::string(" ") + name + " "), std::string::npos) << name;
    EXPECT_NE(o.out.find("Usage: mexcall [OPTIONS] MODULE [ARG...]"), std::string::npos);
}

TEST(Command, HelpForAModule) {
    for (const std::string &name : moduleNames()) {
        const std::optional<std::string> text = helpFile(name);
        // The comparison needs the checked-in text. Modules without one are passed over here, and
        // the end of the test covers what the command says about such a module.
        if (!text) continue;  // a module without a help text has none
        const Outcome o = mexcall({"--help", name});
        EXPECT_EQ(o.status, 0) << name;
        EXPECT_EQ(o.out, *text) << name;
        EXPECT_EQ(o.err, "");
        // A one-line summary opens the text; the usage line follows after a blank line.
        const std::string summary = o.out.substr(0, o.out.find('\n') + 1);
        // The summary must begin with the module's name and two blanks, which is why name.size() +
        // 2 characters are compared.
        EXPECT_EQ(summary.compare(0, name.size() + 2, name + "  "), 0) << name;
        EXPECT_EQ(summary.substr(summary.size() - 2), ".\n") << name;
        // The 8 characters are the newline that forms the blank line and the seven of "usage: ".
        // The test of the usage line after a refusal searches for the same sequence, so the two
        // depend on this layout.
        EXPECT_EQ(o.out.compare(summary.size(), 8, "\nusage: "), 0) << name;
    }
    // A module given by path finds its help by the file's name.
    if (const std::optional<std::string> text = helpFile("equitaper")) {
        // The folder need not exist: the command takes the file's name, drops the extension if
        // there is one and looks up the help without loading the module.
        EXPECT_EQ(mexcall({"-h", "/elsewhere/equitaper.mexglx"}).out, *text);
        EXPECT_EQ(mexcall({"--help", "./equitaper"}).out, *text);
    }
    // The probe can be loaded, but it has no help text. The message names it without folder and
    // extension, although it was given as a full path.
    const Outcome none = mexcall({"--help", probe});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "mexcall: no help for callprobe\n");
}

// Asked for help or called, a misspelt name gets the same list.
TEST(Command, AnUnknownNameListsTheModules) {
    const std::string dir = probe.substr(0, probe.rfind('/'));
    // Puts the probe's folder on the search path, so that the list has one entry whose exact path
    // is known. Both commands must run before the variable is removed again, or their lists would
    // differ.
    setenv("MEXCALL_PATH", dir.c_str(), 1);
    const Outcome help = mexcall({"--help", "nosuch"});
    const Outcome call = mexcall({"-n", "3", "nosuch", "0.5", "[1 2 3 4]"});
    // The environment belongs to the whole process, so a value left set would change which modules
    // later tests find.
    unsetenv("MEXCALL_PATH");
    // The two messages are compared as a whole first; the loop then checks the layout of each.
    EXPECT_EQ(call.err, help.err);
    for (const Outcome &o : {help, call}) {
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        std::istringstream lines(o.err);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "mexcall: no module 'nosuch'; the modules found are:");
        std::map<std::string, std::string> listed;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name, path;
            fields >> name >> path;
            // Rebuilds the line from its two fields and compares it, so nothing else can stand on
            // it. The path starts at the first slash, and the padding is that column less the
            // indent of 2 and the length of the name: a name of 9 characters with its path at
            // column 13 gets 2 blanks.
            EXPECT_EQ(line, "  " + name + std::string(line.find('/') - 2 - name.size(), ' ') + path);
            listed[name] = path;
        }
        // The probe's path is known exactly. For the other modules the test checks the file name
        // and that the file exists, as their folder depends on the set-up.
        EXPECT_EQ(listed["callprobe"], probe);
        for (const char *name : {"rungstack", "equitaper"}) {
            EXPECT_EQ(listed[name].substr(listed[name].rfind('/') + 1), std::string(name) + ".mexglx");
            EXPECT_TRUE(std::filesystem::exists(listed[name])) << listed[name];
        }
    }
}

TEST(Command, VersionIsTheProjects) {
    std::string version = fileBytes(std::string(MEXCALL_SOURCE_DIR) + "/VERSION");
    // Cuts at the first newline, so that a line end in the file does not become part of the
    // expected text.
    version = version.substr(0, version.find('\n'));
    // The second command line also names a module and an argument. The output must be the same, so
    // --version takes precedence and no call is made.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--version"},
                                                 std::vector<std::string>{"--version", "rungstack", "1"}}) {
        const Outcome o = mexcall(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "mexcall " + version + "\n");
        EXPECT_EQ(o.err, "");
    }
}

TEST(Command, UsageLineAfterARefusal) {
    const std::optional<std::string> text = helpFile("equitaper");
    if (!text) GTEST_SKIP() << "equitaper has no help text";
    // The match starts at the newline before "usage: ", so adding 1 moves to the first letter of
    // the line.
    const std::size_t usageStart = text->find("\nusage: ") + 1;
    // The length runs from there through the line's own newline: with the line at 40 and its
    // newline at 60, it is 60 + 1 - 40 = 21 characters. Keeping the newline lets the line be
    // appended to the error as it is.
    const std::string usage = text->substr(usageStart, text->find('\n', usageStart) + 1 - usageStart);
    const Outcome refused = mexcall({"equitaper", "64"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: Incorrect number of input arguments.\n" + usage);
    // Not after an allocation failure that was asked for, nor in --json.
    const Outcome failed = mexcall({"--fail-alloc", "1", "equitaper", "8", "60"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Error: Failed to allocate work array\n");
    const Outcome json = mexcall({"--json", "equitaper", "64"});
    EXPECT_EQ(json.err, "");
    // Nor when the host cannot make an array the module asked for.
    const Outcome large = mexcall({"-n", "3", "rungstack", "ones(65536,1)", "ones(2,8192)"});
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.err, "Error: Out of memory: the host cannot make a 65536x8192 double array.\n");
    const nlohmann::json record = nlohmann::json::parse(
        mexcall({"--json", "-n", "3", "rungstack", "ones(65536,1)", "ones(2,8192)"}).out);
    // The record marks this as the host's refusal, and the list of faults stays empty because
    // asking for too much is not misuse by the module.
    EXPECT_EQ(record.at("hostRefused"), true);
    EXPECT_EQ(record.at("faults").size(), 0u);
}

TEST(Command, BareWordsHintAtShellQuoting) {
    // This is what arrives when 'ic' is typed unprotected: the shell removes the quotes and leaves
    // a bare word. The hint therefore shows the argument with an outer pair of double quotes.
    const Outcome o = mexcall({"-n", "3", "rungstack", "0.5", "[1 2 3 4]", "ic", "1"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "mexcall: argument 3, column 1: unknown name 'ic' (strings need quotes: \"'ic'\")\n"
                     "    ic\n    ^\n");
}

TEST(Command, FindsModulesOnTheSearchPath) {
    const std::string dir = probe.substr(0, probe.rfind('/'));
    // The first entry does not exist and must be passed over without an error, so that the search
    // goes on to the probe's folder.
    setenv("MEXCALL_PATH", ("/nonexistent:" + dir).c_str(), 1);
    const Outcome o = mexcall({"callprobe", "'echo'", "7"});
    unsetenv("MEXCALL_PATH");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "ans =\n\n     7\n\n");
}

// ---- load() and --save ----------------------------------------------------

TEST(DataFiles, SaveWritesEachOutputInOrder) {
    const ScratchDir dir;
    // Files pair with outputs in the order given: f.npy takes the first, g.txt the second. The
    // third has no file, so it is printed, and it keeps its number as out3.
    const Outcome o = mexcall({"-n", "3", "--save", dir / "f.npy", "--save", dir / "g.txt", probe, "'echo'",
                               "[1 2; 3 4]", "[0.1 -0]", "'hi'"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "out3 =\n\nhi\n\n");  // saved outputs are not shown
    // Values are listed by column, so [1 2; 3 4] is {1, 3, 2, 4}.
    EXPECT_EQ(fileBytes(dir / "f.npy"), mexcall::npyBytes(Value::matrix(2, 2, {1, 3, 2, 4}), "f.npy"));
    // The text has enough digits to restore 0.1 exactly, and the zero keeps its sign.
    EXPECT_EQ(fileBytes(dir / "g.txt"), "0.10000000000000001 -0\n");
    // Lists the whole folder, so a temporary file left beside the two results would fail the test.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"f.npy", "g.txt"}));
}

TEST(DataFiles, SaveWritesNothingUnlessTheCallCompletes) {
    const ScratchDir dir;
    // Starts like an .npy file but ends inside the header, so it is recognised and then refused.
    writeFile(dir / "bad.npy", "\x93NUMPY\x01\x00");
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
    };
    const std::string f = dir / "f.npy", z = dir / "z.txt";
    // In several cases the first file could have been written before the trouble showed. With
    // outputs 1 and 1i the call completes and f.npy could be saved, but 1i cannot become text; a
    // missing folder for the second file is similar. So the command has to settle that all the
    // files can be written before it leaves any of them behind.
    for (const Case &c : {
             Case{"module refusal", {"--save", f, probe, "'refuse'"}, 1},
             Case{"fault", {"--save", f, probe, "'fault'"}, 3},
             Case{"unassigned output", {"-n", "2", "--save", f, "--save", z, probe, "'skip'"}, 1},
             Case{"parse error", {"--save", f, probe, "'echo'", "[1"}, 2},
             Case{"bad file", {"--save", f, probe, "'echo'", "load('" + dir / "bad.npy" + "')"}, 2},
             Case{"missing file", {"--save", f, probe, "'echo'", "load('" + dir / "none.txt" + "')"}, 2},
             Case{"unknown module", {"--save", f, "nosuchmodule", "1"}, 2},
             Case{"second output cannot be text", {"-n", "2", "--save", f, "--save", z, probe, "'echo'", "1", "1i"}, 2},
             Case{"more files than outputs", {"--save", f, "--save", z, probe, "'echo'", "1"}, 2},
             Case{"unknown extension", {"--save", dir / "f.csv", probe, "'echo'", "1"}, 2},
             Case{"the same file twice", {"-n", "2", "--save", f, "--save", f, probe, "'echo'", "1", "2"}, 2},
             Case{"a folder that is not there", {"-n", "2", "--save", f, "--save", dir / "no/z.txt", probe, "'echo'",
                                                 "1", "2"}, 2},
         }) {
        const Outcome o = mexcall(c.args);
        EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.err;
        // The folder is shared by all the cases and should hold just the file put there above.
        EXPECT_EQ(dir.files(), std::vector<std::string>{"bad.npy"}) << c.what;
    }
    // Two files were named, but without -n the call has one output. The message gives the option
    // that would make the command line work.
    EXPECT_EQ(mexcall({"--save", f, "--save", z, probe, "'echo'", "1"}).err,
              "mexcall: 2 --save files for 1 output: ask for more with -n 2\n");
    EXPECT_EQ(mexcall({"--save", dir / "f.csv", probe, "'echo'", "1"}).err,
              "mexcall: --save " + dir / "f.csv" + ": the file name must end in .npy or .txt\n");
    EXPECT_EQ(mexcall({"-n", "2", "--save", f, "--save", z, probe, "'echo'", "1", "1i"}).err,
              "mexcall: " + z + ": complex values cannot be saved as text: save them as .npy\n");
}

TEST(DataFiles, LoadInsideAnArgument) {
    const ScratchDir dir;
    writeFile(dir / "k.txt", "1 2\n3 4\n");
    writeFile(dir / "a.npy", mexcall::npyBytes(Value::row({5, 6}), "a.npy"));
    const std::string k = "load('" + dir / "k.txt" + "')", a = "load('" + dir / "a.npy" + "')";
    // The file's rows are 1 2 and 3 4, listed by column as {1, 3, 2, 4}; the transpose turns that
    // into {1, 2, 3, 4}. The quote after load() must therefore be read as an operator and not as
    // the start of a string.
    EXPECT_EQ(mexcall::toValue(mexcall::evaluate(k + "'")), Value::matrix(2, 2, {1, 2, 3, 4}));
    EXPECT_EQ(mexcall::toValue(mexcall::evaluate("[" + a + " 0]")), Value::row({5, 6, 0}));
    EXPECT_EQ(mexcall::toValue(mexcall::evaluate("2 * " + a)), Value::row({10, 12}));
    const Outcome bad = mexcall({probe, "'echo'", "[1 load('" + dir / "none.npy" + "')]"});
    EXPECT_EQ(bad.status, 2);
    // Compares the first line alone, as the argument and the caret follow it. In "[1 load(" the
    // call begins at column 4, so the error points at load() and not at the bracket.
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
              "mexcall: argument 2, column 4: " + dir / "none.npy" + ": no such file");
}

TEST(DataFiles, LoadFromStandardInput) {
    // Three lines of one value load as a column, and the transpose prints them as a row.
    const Outcome text = mexcall({probe, "'echo'", "load('-')'"}, "1\n2\n3\n");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "ans =\n\n     1     2     3\n\n");
    // .npy is known by its magic bytes.
    const Outcome npy = mexcall({probe, "'echo'", "load('-')"}, mexcall::npyBytes(Value::row({7, 8}), "-"));
    EXPECT_EQ(npy.out, "ans =\n\n     7     8\n\n");
    // The first load() uses up the stream, so the second could not see the data again. It is
    // reported as an error of argument 3, counting 'echo' as 1, rather than loaded as an empty
    // array.
    const Outcome twice = mexcall({"-n", "2", probe, "'echo'", "load('-')", "load('-')"}, "1\n");
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
              "mexcall: argument 3, column 1: standard input can be loaded only once");
    // The magic bytes settle the format before the rest is read, so a cut-off file is reported as
    // truncated and not parsed as text.
    const Outcome truncated = mexcall({probe, "'echo'", "load('-')"}, "\x93NUMPY\x01");
    EXPECT_EQ(truncated.err.substr(0, truncated.err.find('\n')),
              "mexcall: argument 2, column 1: standard input: truncated in its header");
    const Outcome ragged = mexcall({probe, "'echo'", "load('-')"}, "1 2\n3\n");
    EXPECT_EQ(ragged.err.substr(0, ragged.err.find('\n')),
              "mexcall: argument 2, column 1: standard input, line 2: shape mismatch: 1 value, where line 1 has 2");
}

// ---- --json ------------------------------------------------------------

nlohmann::json jsonOf(const std::vector<std::string> &args, int expectedStatus) {
    // Puts --json in front and checks what holds for each record: the expected status, nothing on
    // stderr, and one line. Messages of the call have to be in the record itself.
    std::vector<std::string> all = {"--json"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome o = mexcall(all);
    EXPECT_EQ(o.status, expectedStatus) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out.back(), '\n');
    // The first newline must also be the last character, so a script can read one record per line.
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line";
    return nlohmann::json::parse(o.out);
}

TEST(Json, KeepsEveryBit) {
    // -0, quiet and signalling NaNs with payloads, the smallest and largest denormals.
    const std::vector<std::string> bits = {"8000000000000000", "7ff8000000000001", "fff0000000000001",
                                           "0000000000000001", "800fffffffffffff", "7fefffffffffffff"};
    // Builds the row from hex2num() calls, so the bits do not pass through decimal text on the way
    // in. The last pattern is the largest finite double.
    std::string row = "[";
    for (const std::string &b : bits) row += "hex2num('" + b + "') ";
    row += "]";
    const nlohmann::json json = jsonOf({probe, "'echo'", row}, 0);
    const nlohmann::json &out = json.at("outputs").at(0);
    EXPECT_EQ(out.at("class"), "double");
    EXPECT_EQ(out.at("dims"), nlohmann::json({1, 6}));
    EXPECT_EQ(out.at("complex"), false);
    EXPECT_EQ(out.at("sparse"), false);
    // Elements are strings of hex digits because JSON numbers can hold neither NaN nor its
    // payload. Comparing strings also avoids ==, under which a NaN differs from itself.
    EXPECT_EQ(out.at("real").get<std::vector<std::string>>(), bits);
    EXPECT_TRUE(out.at("imag").is_null());
    EXPECT_EQ(mexcall::valueFromJson(out), mexcall::toValue(mexcall::evaluate(row)));
    EXPECT_TRUE(json.at("error").is_null());
    EXPECT_EQ(json.at("warnings"), nlohmann::json::array());
    EXPECT_EQ(json.at("faults"), nlohmann::json::array());
    EXPECT_EQ(json.at("module"), "callprobe");
    EXPECT_EQ(json.at("nargout"), 1);
}

// The lanes field: AVX-512 where the kernel lists AVX-512 F, DQ and VL for
// this processor, else AVX2 where it lists avx and avx2 (it lists them only
// when it saves their registers).
TEST(Json, NamesTheLanesOfThisProcessor) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line))
        if (line.compare(0, 5, "flags") == 0) {
            // The added blank lets the last flag be found like the others, since has() looks for a
            // blank on both sides. Without those blanks "avx" would also match inside "avx2". The
            // first flags line is enough, so the loop stops there.
            flags = line.substr(line.find(':') + 1) + " ";
            break;
        }
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags here";
    const auto has = [&](const char *flag) { return flags.find(std::string(" ") + flag + " ") != std::string::npos; };
    const bool avx2 = has("avx") && has("avx2");
    // AVX-512 counts only if AVX2 does as well, so the choice below goes from the widest lanes
    // down to sse2.
    const bool avx512 = avx2 && has("avx512f") && has("avx512dq") && has("avx512vl");
    const nlohmann::json json = jsonOf({"rungstack", "0.5", "[1 2 3 4]"}, 0);
    EXPECT_EQ(json.at("lanes"), avx512 ? "avx512" : avx2 ? "avx2" : "sse2");
}

TEST(Json, KeepsBothPlanesAndEverySlot) {
    // By column the real plane is -0, 2, 1, 3 and the imaginary one is a signalling NaN, 0, -0,
    // eps, with eps = 2^-52 as 3cb0000000000000. The two zeros of opposite sign in different
    // columns would expose planes written by row.
    const std::string z = "complex([hex2num('8000000000000000') 1; 2 3], [hex2num('7ff0000000000001') -0; 0 eps])";
    const nlohmann::json json = jsonOf({"-n", "2", probe, "'echo'", z, "'hi'"}, 0);
    const nlohmann::json &first = json.at("outputs").at(0);
    EXPECT_EQ(first.at("dims"), nlohmann::json({2, 2}));
    EXPECT_EQ(first.at("complex"), true);
    EXPECT_EQ(first.at("real"),
              nlohmann::json({"8000000000000000", "4000000000000000", "3ff0000000000000", "4008000000000000"}));
    EXPECT_EQ(first.at("imag"),
              nlohmann::json({"7ff0000000000001", "0000000000000000", "8000000000000000", "3cb0000000000000"}));
    EXPECT_EQ(mexcall::valueFromJson(first), mexcall::toValue(mexcall::evaluate(z)));
    const nlohmann::json &second = json.at("outputs").at(1);
    EXPECT_EQ(second.at("class"), "char");
    // A char takes two bytes and so four hex digits: 'h' is 0068 and 'i' is 0069.
    EXPECT_EQ(second.at("real"), nlohmann::json({"0068", "0069"}));
}

TEST(Json, ElementsAreTheirOwnWidth) {
    struct Case {
        const char *text;
        const char *cls;
        std::vector<std::string> real;
    };
    // Each element has two hex digits per byte: 8 for single and int32, 2 for logical. The sparse
    // row is written out in full with its zero, and since the value must compare equal after the
    // round trip, the record's "sparse" entry has to restore the storage form.
    for (const Case &c : {Case{"single([-0 1])", "single", {"80000000", "3f800000"}},
                          Case{"int32([-1 2])", "int32", {"ffffffff", "00000002"}},
                          Case{"logical([1 0])", "logical", {"01", "00"}},
                          Case{"sparse([0 2])", "double", {"0000000000000000", "4000000000000000"}}}) {
        const Value value = mexcall::toValue(mexcall::evaluate(c.text));
        const nlohmann::json json = mexcall::valueJson(value);
        EXPECT_EQ(json.at("class"), c.cls) << c.text;
        EXPECT_EQ(json.at("real").get<std::vector<std::string>>(), c.real) << c.text;
        EXPECT_EQ(mexcall::valueFromJson(json), value) << c.text;
    }
}

TEST(Json, ReportsWarningsErrorsAndFaults) {
    const nlohmann::json warned = jsonOf({probe, "'warn'"}, 0);
    EXPECT_EQ(warned.at("warnings"), nlohmann::json({"First warning.\n", "Second warning"}));

    const nlohmann::json refused = jsonOf({probe, "'refuse'"}, 1);
    EXPECT_EQ(refused.at("error"), "Probe refused the call.");
    // The record keeps one entry per slot, null when nothing came back, so an output's position
    // still tells its number.
    EXPECT_EQ(refused.at("outputs"), nlohmann::json::array({nullptr}));

    const nlohmann::json faulted = jsonOf({probe, "'fault'"}, 3);
    EXPECT_EQ(faulted.at("faults").size(), 1u);
    // A fault is reported apart from an error: "error" stays null, and a reader has to look at
    // "faults" to see why there is no result.
    EXPECT_TRUE(faulted.at("error").is_null());

    const nlohmann::json unassigned = jsonOf({"-n", "2", probe, "'skip'"}, 1);
    EXPECT_EQ(unassigned.at("outputs"), nlohmann::json::array({nullptr, nullptr}));
    EXPECT_EQ(unassigned.at("error"), "One or more output arguments not assigned during call to \"callprobe\".");

    const nlohmann::json counted = jsonOf({probe, "'alloc'"}, 0);
    EXPECT_EQ(counted.at("scratchAllocations"), 2);
    EXPECT_EQ(counted.at("allocationFailed"), false);
    // Failing the first allocation sets the flag as well as the module's error, so a reader can
    // tell a failure that was asked for from an ordinary refusal.
    const nlohmann::json failed = jsonOf({"--fail-alloc", "1", probe, "'alloc'"}, 1);
    EXPECT_EQ(failed.at("allocationFailed"), true);
    EXPECT_EQ(failed.at("error"), "Probe ran out of memory.");
}

// ---- The installed program ---------------------------------------------

std::string quoted(const std::string &arg) {
    // Inside single quotes the shell takes each character as it stands except the quote itself.
    // That one closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The exit status and standard output of a shell command line.
Outcome runShell(const std::string &command) {
    // popen() delivers standard output alone, so `err` stays empty, and the callers decide in the
    // command line whether stderr is dropped or merged.
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "", ""};
    std::string out;
    char buffer[4096];
    // Reads until the end of the output before closing, since a pipe closed early could stop a
    // program that is still writing.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose() returns a wait status, from which the exit code has to be extracted. -1 marks a
    // shell that did not exit normally, a value no exit status can have.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ""};
}

std::string programWith(const std::vector<std::string> &args) {
    std::string command = quoted(MEXCALL_PROGRAM);
    for (const std::string &a : args) command += " " + quoted(a);
    return command;
}

Outcome runProgram(const std::vector<std::string> &args) { return runShell(programWith(args) + " 2>/dev/null"); }

// Runs the program in `dir` with standard input from `input` (a file there)
// when given; stderr goes with stdout.
Outcome runIn(const std::string &dir, const std::vector<std::string> &args, const std::string &input = "") {
    // Changing folder inside the command lets arguments name files without a path and leaves the
    // test process where it is. The && keeps the program from running elsewhere when the folder
    // cannot be entered.
    std::string command = "cd " + quoted(dir) + " && " + programWith(args);
    if (!input.empty()) command += " < " + quoted(input);
    return runShell(command + " 2>&1");
}

// Ten seconds of 44.1 kHz samples through an 8-stage lattice, from a text
// file, an .npy file and standard input, saved as .npy and text: the files
// hold exactly what the module returns for the same samples.
TEST(Program, FiltersALongSignalFromAFile) {
    const ScratchDir dir;
    const int samples = 441000;
    std::vector<double> x(samples);
    std::string text;
    for (int n = 0; n < samples; ++n) {
        // 0.37 * n * n is evaluated from the left, so each product is a double. Written with n * n
        // first it would overflow int, as 440999 squared is far above 2^31. The second term sweeps
        // through the frequencies, which gives a signal without a simple period.
        x[n] = 0.5 * std::sin(2 * M_PI * 440 * n / 44100.0) + 0.25 * std::sin(0.37 * n * n);
        char line[32];
        // 17 significant digits restore each double exactly, so the text file and the .npy file
        // carry the same samples and can be held to the same result.
        std::snprintf(line, sizeof line, "%.17g\n", x[n]);
        text += line;
    }
    writeFile(dir / "sig.txt", text);
    writeFile(dir / "sig.npy", mexcall::npyBytes(Value::column(x), "sig.npy"));
    const std::vector<double> k = {0.5, -0.4, 0.3, -0.2, 0.1, -0.05, 0.025, -0.0125};
    const std::string kText = "[0.5 -0.4 0.3 -0.2 0.1 -0.05 0.025 -0.0125]";
    // The reference comes from calling the module directly in this process, without the command's
    // parsing, loading or saving.
    const CallResult expected = module("rungstack").call(3, {Value::row(k), Value::column(x)});
    ASSERT_TRUE(expected.completed());

    struct Source {
        std::string argument, input;
    };
    for (const Source &source : {Source{"load('sig.txt')", ""}, Source{"load('sig.npy')", ""},
                                 Source{"load('-')", "sig.txt"}, Source{"load('-')", "sig.npy"}}) {
        const Outcome o = runIn(dir.path, {"-n", "3", "--save", "f.npy", "--save", "g.npy", "--save", "zf.txt",
                                           "rungstack", kText, source.argument},
                                source.input);
        EXPECT_EQ(o.status, 0) << source.argument << " " << source.input << "\n" << o.out;
        // All three outputs go to files, and stderr is merged into this text, so it must be empty:
        // neither a result nor a warning may appear.
        EXPECT_EQ(o.out, "") << source.argument;
        EXPECT_EQ(fileBytes(dir / "f.npy"), mexcall::npyBytes(expected.output(0), "f.npy")) << source.argument;
        EXPECT_EQ(fileBytes(dir / "g.npy"), mexcall::npyBytes(expected.output(1), "g.npy")) << source.argument;
        EXPECT_EQ(fileBytes(dir / "zf.txt"), mexcall::textBytes(expected.output(2), "zf.txt")) << source.argument;
        // Removed so that the next source has to write f.npy again and cannot pass on the file of
        // the one before.
        std::filesystem::remove(dir / "f.npy");
    }
    EXPECT_EQ(expected.output(0).dims, (std::vector<int32_t>{samples, 1}));
}

TEST(Program, RefusesStandardInputItCannotRead) {
    const std::string load = programWith({probe, "'echo'", "load('-')"});
    struct Case {
        const char *redirection;
        const char *reason;
    };
    // The first redirection closes standard input; the second opens a folder, which can be opened
    // but not read. Both must give the system's reason at the place of the load() and not count as
    // empty input.
    for (const Case &c : {Case{" <&-", "Bad file descriptor"}, Case{" < /", "Is a directory"}}) {
        // The redirection is appended outside the quoted arguments, so the shell acts on it
        // instead of passing it to the program.
        const Outcome o = runShell(load + c.redirection + " 2>&1");
        EXPECT_EQ(o.status, 2) << c.redirection;
        EXPECT_EQ(o.out, std::string("mexcall: argument 2, column 1: standard input: cannot be read (") + c.reason +
                             ")\n    load('-')\n    ^\n")
            << c.redirection;
    }
}

TEST(Program, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // One case for each status, run as a separate process to show that the value returned inside
    // the tests really becomes the exit code. A reflection coefficient of 0 leaves the signal
    // unchanged, so the first case prints its input. The others print nothing on standard output,
    // as their messages go to stderr.
    for (const Case &c : {Case{{"rungstack", "0", "[1 -2]"}, 0, "ans =\n\n     1    -2\n\n"},
                          Case{{probe, "'refuse'"}, 1, ""},
                          Case{{probe, "'echo'", "[1"}, 2, ""},
                          Case{{probe, "'fault'"}, 3, ""}}) {
        const Outcome o = runProgram(c.args);
        EXPECT_EQ(o.status, c.status) << c.args.back();
        EXPECT_EQ(o.out, c.out) << c.args.back();
    }
}

}  // namespace
