/*
 * Runs one module call from the command line: the words are split into options and inputs, the
 * inputs are evaluated into host values, the module file is found and loaded, called once, and its
 * outputs saved, displayed or printed as JSON. Everything goes through runCommand, which stops
 * with exitUsage at the first problem found before the call, so a bad option, save target, input
 * or module name means the module is not called. After the call, one status (fault, refused or
 * completed) decides whether anything is saved or shown. Results go to out and diagnostics to err,
 * and exceptions that runCommand leaves uncaught become messages in run.
 */
#include "app.h"

#include "array.h"
#include "datafile.h"
#include "display.h"
#include "expression.h"
#include "help.h"
#include "operations.h"
#include "report.h"
#include "saving.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace mexcall {
namespace {

const char *const argumentsHelp = R"(Each ARG is one input, written as in the host language:
  numbers     3  -0  1e-3  .5  Inf  -Inf  NaN  2i  1-2j
  arrays      [1 2 3]  [1, 2; 3, 4]  [1 -2] (two elements)  [1 - 2] (one)  []
  ranges      1:5  0:0.25:1      transposes  x'  x.'      arithmetic  2*pi  -x  1./x
  strings     'ic'  ''  'it''s'    (in the shell: "'ic'")
  data files  load('x.npy')  load('x.txt')'  [load('a.npy') 0]  load('-') (standard input)
)";

// Ends in the heading of the examples, so the text of moduleExamples() has to follow it directly
// when the footer is joined together.
const char *const helpFooter = R"(Quote each ARG for the shell; a string keeps its quotes only inside
another pair: "'ic'".

--save FILE, once per output in order, writes that output instead of showing
it: FILE.npy (the output's class and shape) or FILE.txt (17 significant
digits, one row per line); /dev/null throws it away. Every file or none is
written, and nothing unless the call completes.

mexcall --help MODULE shows the module's call forms, arguments and refusals.

Examples, one per module:
)";

// After the modules' examples (moduleExamples(), from modules.txt), two of
// options, in their layout.
const char *const helpFooterEnd = R"(  mexcall --format long binprobe '[1 2 3 4]' 1.5
      every digit of a value
  mexcall --json equitaper 5 50
      exact bits, for scripts

Modules are found by name in $MEXCALL_PATH (directories separated by ':'),
the build's module folder, ../modules beside this program and this program's
own folder; or give the path of a .mexglx file.

Exit status: 0 the call completed, 1 the module refused the call, 2 a usage or
argument error, 3 the host caught the module at a fault.
)";

// Filled by the option parser except for args, which comes straight from splitCommandLine. The
// initial values are the defaults the user gets.
struct Options {
    int nargout = 1;
    // 0 stands for no failure asked for; the option's check accepts nothing below 1, so it cannot
    // be given by hand.
    int failAlloc = 0;
    std::string format = "short";
    int width = 80;
    bool json = false;
    std::vector<std::string> saves;
    std::string module;
    std::vector<std::string> args;
};

// stat follows symbolic links, so a link to a regular file counts. A folder, a missing path or a
// failed stat gives false.
bool isFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder is cut from the link target at its last slash; if the link cannot be read, the
// current folder stands in.
std::string programDir() {
    char path[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string text(path, static_cast<std::size_t>(n));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The order is the precedence: findModule takes the first folder that has the file, and
// modulesFound keeps the first path it meets for a name. Folders from MEXCALL_PATH therefore
// override the built-in ones.
std::vector<std::string> searchDirs() {
    std::vector<std::string> dirs;
    if (const char *env = std::getenv("MEXCALL_PATH")) {
        std::stringstream list(env);
        // Empty entries are dropped, so "a::b" gives just a and b.
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty()) dirs.push_back(dir);
    }
#ifdef MEX_MODULE_DIR
    dirs.push_back(MEX_MODULE_DIR);
#endif
    const std::string here = programDir();
    dirs.push_back(here + "/../modules");
    dirs.push_back(here);
    return dirs;
}

// More than 7 characters are required, so a bare ".mexglx" with no name before the suffix does not
// count, while "a.mexglx" does.
bool isModuleFileName(const std::string &name) {
    return name.size() > 7 && name.compare(name.size() - 7, 7, ".mexglx") == 0;
}

// Every module on the search path by name, each where a call by that name finds it.
std::map<std::string, std::string> modulesFound() {
    std::map<std::string, std::string> found;
    for (const std::string &dir : searchDirs()) {
        std::error_code error;
        // With the error code, a folder that cannot be opened yields an empty iteration instead of
        // an exception, so missing search folders are passed over.
        for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string file = entry.path().filename();
            // emplace leaves an existing entry alone, which keeps the file from the earlier
            // folder, the same one findModule would pick.
            if (isModuleFileName(file) && isFile(entry.path()))
                found.emplace(file.substr(0, file.size() - 7), entry.path());
        }
    }
    return found;
}

// A name that no folder of the search path holds a module by.
struct UnknownModule : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The module's file; a name found nowhere throws UnknownModule, which
// reportModulesFound explains.
std::string findModule(const std::string &module) {
    // A slash or the suffix makes it a path, taken as given and not searched for:
    // "bandsweep.mexglx" means a file in the current folder, "bandsweep" a name to look up.
    const bool isPath = module.find('/') != std::string::npos || isModuleFileName(module);
    if (isPath) {
        if (isFile(module)) return module;
        // Thrown as a plain runtime_error and not as UnknownModule, so runCommand prints this
        // message instead of the list of modules.
        throw std::runtime_error("no module file " + module);
    }
    for (const std::string &dir : searchDirs()) {
        const std::string path = dir + "/" + module + ".mexglx";
        if (isFile(path)) return path;
    }
    throw UnknownModule(module);
}

// For a name that is no module: the names that are, with their files.
void reportModulesFound(std::ostream &err, const std::string &name) {
    const std::map<std::string, std::string> found = modulesFound();
    if (found.empty()) {
        err << "mexcall: no module '" << name << "', and none in:";
        for (const std::string &dir : searchDirs()) err << "\n  " << dir;
        err << "\n";
        return;
    }
    // The longest name sets the column, so the padding below, width - size + 2, is at least two
    // spaces and cannot wrap below zero.
    std::size_t width = 0;
    for (const auto &module : found) width = std::max(width, module.first.size());
    err << "mexcall: no module '" << name << "'; the modules found are:\n";
    for (const auto &[module, path] : found)
        err << "  " << module << std::string(width - module.size() + 2, ' ') << path << "\n";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
// "../modules/bandsweep.mexglx" becomes "bandsweep".
std::string moduleName(const std::string &module) {
    std::string name = module.substr(module.rfind('/') + 1);
    if (isModuleFileName(name)) name.resize(name.size() - 7);
    return name;
}

// Options may come before the module and, when spelled exactly, among the
// arguments; everything else after the module is an argument, so that
// "-1" or "-Inf" reach the parser. "--" ends the options.
struct CommandLine {
    std::vector<std::string> options;  // for the option parser, ending in "--" and the module
    std::vector<std::string> args;     // the module's inputs, verbatim
};

// The first positional word is the module and the rest are its inputs. For example, -n 2 foo -1
// --json gives the options "-n 2 --json -- foo" and the single input "-1".
CommandLine splitCommandLine(const std::vector<std::string> &args) {
    static const std::vector<std::string> valued = {"-n", "--nargout", "--fail-alloc", "--format", "--width",
                                                    "--save"};
    static const std::vector<std::string> flags = {"--json", "-h", "--help", "--version"};
    auto takesValue = [](const std::string &a) {
        return std::find(valued.begin(), valued.end(), a) != valued.end();
    };
    auto isKnown = [&](const std::string &a) {
        if (takesValue(a) || std::find(flags.begin(), flags.end(), a) != flags.end()) return true;
        // Matches the joined form, such as "--width=100", by comparing the name plus its "=". The
        // length test leaves out "-n", so "-n=2" after the module is an input.
        for (const std::string &v : valued)
            if (v.size() > 2 && a.compare(0, v.size() + 1, v + "=") == 0) return true;
        return false;
    };
    std::vector<std::string> options, positionals;
    bool seenModule = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Whatever follows is positional even if it looks like an option; if no module has been
        // seen yet, the first word after "--" becomes the module.
        if (a == "--") {
            positionals.insert(positionals.end(), args.begin() + i + 1, args.end());
            break;
        }
        // Before the module any dashed word goes to the parser, which can then reject unknown
        // ones; after it only known spellings do. A lone "-" is positional in both places.
        if ((!seenModule && a.size() > 1 && a[0] == '-') || (seenModule && isKnown(a))) {
            options.push_back(a);
            // The value is taken along whatever it looks like; otherwise the 2 of "-n 2" would be
            // read as the module.
            if (takesValue(a) && i + 1 < args.size()) options.push_back(args[++i]);
            continue;
        }
        positionals.push_back(a);
        seenModule = true;
    }
    // The inputs bypass the option parser, which would read "[1,2]" as a list.
    CommandLine line;
    // The "--" keeps the parser from reading the module's name as an option, and marks for
    // runCommand where the options end.
    line.options = std::move(options);
    line.options.push_back("--");
    if (!positionals.empty()) {
        line.options.push_back(positionals.front());
        line.args.assign(positionals.begin() + 1, positionals.end());
    }
    return line;
}

// Shows the offending line with a caret under the error. Lines and columns count from 1, so column
// 3 puts two spaces before the caret; a column of 0 would turn into a huge repeat count.
void reportParseError(std::ostream &err, std::size_t argument, const std::string &text, const ParseError &e) {
    std::string line = text;
    const bool multiline = text.find('\n') != std::string::npos;
    if (multiline) {
        // Reading e.line times leaves the wanted line in the variable.
        std::stringstream lines(text);
        for (int k = 0; k < e.line; ++k) std::getline(lines, line);
    }
    // A tab would take up several columns on the console and push the caret out of line with its
    // character.
    for (char &c : line)
        if (c == '\t' || c == '\r') c = ' ';
    err << "mexcall: argument " << argument << ", " << (multiline ? "line " + std::to_string(e.line) + ", " : "")
        << "column " << e.column << ": " << e.what() << "\n    " << line << "\n    "
        << std::string(static_cast<std::size_t>(e.column - 1), ' ') << "^\n";
}

// Every file or none, and nothing unless every output asked for can be
// saved in its format.
void saveOutputs(const std::vector<SaveTarget> &targets, const mexhost::CallResult &result) {
    // All contents are built before writeSaves is called, so an output that is absent or cannot be
    // saved stops the work before the first file.
    std::vector<std::string> contents;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        // The k-th target takes the k-th output. With -n 0 the check for unassigned outputs after
        // the call has nothing to loop over, so an absent slot 1 is caught here.
        const std::optional<mexhost::Value> &slot = result.outputs.at(k);
        if (!slot) throw FileError(targets[k].given + ": output " + std::to_string(k + 1) + " was not returned");
        contents.push_back(savedBytes(*slot, targets[k].given, targets[k].format));
    }
    writeSaves(targets, contents);
}

// Removes one newline at most, as the callers add their own after the message.
std::string withoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Slots count from 0 and names from 1: two outputs are out1 and out2, while asking for 0 or 1
// gives ans.
std::string outputName(int nargout, std::size_t slot) {
    return nargout <= 1 ? std::string("ans") : "out" + std::to_string(slot + 1);
}

// Returns the exit status. Exceptions not handled here, such as a failure while building the help
// or making the call, pass on to run. The stream in may be null.
int runCommand(const std::vector<std::string> &args, std::istream *in, std::ostream &out, std::ostream &err) {
    Options o;
    CLI::App app{"Calls a module the way the 32-bit host does and shows what it returns.", "mexcall"};
    app.set_help_flag("-h,--help", "this help; with MODULE, the module's help");
    app.set_version_flag("--version", std::string("mexcall ") + MEX_VERSION, "the version of mexcall and the modules");
    app.add_option("-n,--nargout", o.nargout, "how many outputs to ask for (nlhs); 0 still shows slot 1")
        ->check(CLI::Range(0, 32))
        ->capture_default_str();
    app.add_option("--fail-alloc", o.failAlloc, "make the call's K-th scratch allocation fail")
        ->type_name("K")
        ->check(CLI::Validator(
            [](const std::string &text) {
                // The end pointer must reach the terminator, which refuses "12x"; the empty text
                // would pass that test and is refused separately. long long matters where long has
                // 32 bits: 9999999999 would be clamped there to 2147483647 and accepted.
                char *end = nullptr;
                const long long k = std::strtoll(text.c_str(), &end, 10);
                const bool whole = !text.empty() && *end == '\0';
                return whole && k >= 1 && k <= 2147483647
                           ? std::string()
                           : "K must be a whole number from 1 to 2147483647 (allocations count from 1)";
            },
            "K >= 1"));
    app.add_option("--format", o.format, "short: 5 significant digits; long: every value exactly")
        ->check(CLI::IsMember({"short", "long"}))
        ->capture_default_str();
    app.add_option("--width", o.width, "console width for splitting wide arrays into column blocks")
        ->check(CLI::Range(20, 10000))
        ->capture_default_str();
    app.add_flag("--json", o.json, "print one JSON object with every value's exact bits");
    // Without allow_extra_args(false) a list option would go on taking the words after its first
    // value. This way each --save takes one FILE, and repeating it adds the next.
    app.add_option("--save", o.saves, "write the next output to FILE (.npy or .txt) instead of showing it")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("MODULE", o.module, "module name, or path of a .mexglx file")->required();
    // Declared so that the help lists ARG; it stays empty, because splitCommandLine hands the
    // parser no positional but the module.
    std::vector<std::string> shownInHelp;
    app.add_option("ARG", shownInHelp, "inputs, one expression each");
    app.footer(argumentsHelp + builtinsHelp("  names", 14, 80) + helpFooter + moduleExamples() + helpFooterEnd);

    const CommandLine line = splitCommandLine(args);
    o.args = line.args;

    // --help MODULE: the module's own help.
    const auto optionsEnd = std::find(line.options.begin(), line.options.end(), "--");
    const bool askedHelp = std::find(line.options.begin(), optionsEnd, "--help") != optionsEnd ||
                           std::find(line.options.begin(), optionsEnd, "-h") != optionsEnd;
    // Answered before the parser runs, since the parser would meet --help and print the general
    // help instead. The other options are not checked on this path.
    if (askedHelp && optionsEnd + 1 < line.options.end()) {
        const std::string &given = *(optionsEnd + 1);
        const std::string name = moduleName(given);
        const std::optional<std::string> text = helpFor(name);
        if (!text) {
            // Called just to see whether it throws, which tells a module that exists without help
            // from a name that is no module.
            try {
                findModule(given);
                err << "mexcall: no help for " << name << "\n";
            } catch (const std::runtime_error &) {
                reportModulesFound(err, name);
            }
            return exitUsage;
        }
        out << *text << (text->empty() || text->back() != '\n' ? "\n" : "");
        return exitCompleted;
    }

    // The pointers borrow the text of line.options, which must stay unchanged until the parse is
    // done.
    std::vector<const char *> argv{"mexcall"};
    for (const std::string &a : line.options) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp &) {
        out << app.help();
        return exitCompleted;
    } catch (const CLI::CallForVersion &e) {
        out << e.what() << "\n";
        return exitCompleted;
    } catch (const CLI::ParseError &e) {
        err << "mexcall: " << e.what() << "\nRun 'mexcall --help' for usage.\n";
        return exitUsage;
    }

    // Asking for 0 outputs still leaves slot 1, so one --save is allowed with -n 0. Three files
    // with -n 2 are refused.
    const std::size_t slots = static_cast<std::size_t>(std::max(o.nargout, 1));
    if (o.saves.size() > slots) {
        err << "mexcall: " << o.saves.size() << " --save files for " << slots << " output" << (slots == 1 ? "" : "s")
            << ": ask for more with -n " << o.saves.size() << "\n";
        return exitUsage;
    }
    std::vector<SaveTarget> saveTargets;
    try {
        saveTargets = planSaves(o.saves);
    } catch (const FileError &e) {
        err << "mexcall: " << e.what() << "\n";
        return exitUsage;
    }

    std::vector<mexhost::Value> inputs;
    // One object serves all the arguments, so load('-') in any of them draws on the same stream.
    Sources sources;
    sources.standardInput = in;
    for (std::size_t k = 0; k < o.args.size(); ++k) {
        try {
            inputs.push_back(toValue(evaluate(o.args[k], &sources)));
        } catch (const ParseError &e) {
            reportParseError(err, k + 1, o.args[k], e);
            return exitUsage;
        }
    }

    // An optional, because the module is loaded inside the try block but has to live on for the
    // call after it.
    std::optional<mexhost::Module> module;
    std::string path;
    try {
        path = findModule(o.module);
        module.emplace(path);
    } catch (const UnknownModule &) {
        reportModulesFound(err, o.module);
        return exitUsage;
    } catch (const std::exception &e) {
        err << "mexcall: " << e.what() << "\n";
        return exitUsage;
    }

    mexhost::CallOptions callOptions;
    callOptions.failAllocation = o.failAlloc;
    const mexhost::CallResult result = module->call(o.nargout, inputs, callOptions);

    const std::string name = moduleName(o.module);
    // A copy, so that a missing output can be reported as an error while result.error still tells
    // whether the module itself refused.
    std::optional<std::string> error = result.error;
    if (!error && result.faults.empty())
        for (int slot = 0; slot < o.nargout; ++slot)
            if (!result.outputs[static_cast<std::size_t>(slot)]) {
                error = "One or more output arguments not assigned during call to \"" + name + "\".";
                break;
            }
    // A fault outranks an error, so a call with both ends in exitFault.
    const int status = !result.faults.empty() ? exitFault : error ? exitRefused : exitCompleted;

    // Only a completed call saves anything.
    auto saved = [&] {
        // True also when there was nothing to do, so false means just a failed save, which both
        // output forms turn into exitUsage before printing any result to out.
        if (status != exitCompleted || o.saves.empty()) return true;
        try {
            saveOutputs(saveTargets, result);
            return true;
        } catch (const FileError &e) {
            err << "mexcall: " << e.what() << "\n";
            return false;
        }
    };

    // The warnings, error and faults are not written to err in this form. Bytes that are not valid
    // UTF-8 are replaced in the dump, where the default handling would throw.
    if (o.json) {
        if (!saved()) return exitUsage;
        out << callJson({name, path, o.nargout, &result, error}).dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace)
            << "\n";
        return status;
    }

    for (const std::string &warning : result.warnings) err << "Warning: " << withoutFinalNewline(warning) << "\n";
    if (error) err << "Error: " << withoutFinalNewline(*error) << "\n";
    // After the module's own refusal (not a failed allocation asked for, nor
    // an array the host could not make), its call forms.
    if (result.error && !result.allocationFailed && !result.hostRefused)
        if (const std::optional<std::string> usage = usageFor(name)) err << *usage << "\n";
    for (const std::string &fault : result.faults) err << "Fault: " << fault << "\n";
    // For example, --fail-alloc 5 on a call that made 3 allocations injected nothing, and without
    // this note the result would look like a passed test of that failure.
    if (o.failAlloc > 0 && !result.allocationFailed)
        err << "Note: the call made " << result.scratchAllocations << " scratch allocation"
            << (result.scratchAllocations == 1 ? "" : "s") << ", so allocation " << o.failAlloc
            << " was never made\n";
    if (!saved()) return exitUsage;
    // Flushed before out is written, so that on a shared console the warnings come ahead of the
    // values.
    err.flush();
    if (status != exitCompleted) return status;

    // This variable hides the function of the same name, hence the qualified mexcall::display
    // below.
    DisplayOptions display;
    display.format = o.format == "long" ? Format::full : Format::brief;
    display.width = o.width;
    // The first o.saves.size() outputs went to files, so display starts after them; slots left
    // empty are skipped.
    for (std::size_t slot = o.saves.size(); slot < result.outputs.size(); ++slot)
        if (result.outputs[slot]) out << mexcall::display(outputName(o.nargout, slot), *result.outputs[slot], display);
    out.flush();
    return status;
}

}  // namespace

// Without an input stream the null pointer is passed on as the standard input of the data sources.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    return run(args, nullptr, out, err);
}

// The last stop for exceptions. bad_alloc has to come first, as it derives from std::exception and
// would otherwise be reported by its bare what() text.
int run(const std::vector<std::string> &args, std::istream *in, std::ostream &out, std::ostream &err) {
    try {
        return runCommand(args, in, out, err);
    } catch (const std::bad_alloc &) {
        err << "mexcall: not enough memory for the call\n";
    } catch (const std::exception &e) {
        err << "mexcall: " << e.what() << "\n";
    }
    return exitUsage;
}

}  // namespace mexcall
