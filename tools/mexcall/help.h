// The modules' help texts, compiled in from each module's help.txt. Line 1
// of a text is a one-line summary ("NAME  What it does."), then after a blank
// line the usage line ("usage: ..."), a blank line and the body.
#pragma once

#include <optional>
#include <string>

namespace mexcall {

struct HelpText {
    const char *module;
    const char *text;
};

// Every text there is, ending in {nullptr, nullptr}.
const HelpText *helpTexts();

// Each module's example, as modules.txt gives it: "  mexcall ARGS" and
// beneath it, indented, what it shows.
const char *moduleExamples();

std::optional<std::string> helpFor(const std::string &module);
// The module's usage line, the first that starts "usage: ".
std::optional<std::string> usageFor(const std::string &module);

}  // namespace mexcall
