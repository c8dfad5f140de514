/*
 * Looks a module up in the helpTexts() table and cuts the usage line out of its text; an unlisted
 * module gives nullopt.
 */
#include "help.h"

#include <cstring>

namespace mexcall {

std::optional<std::string> helpFor(const std::string &module) {
    for (const HelpText *h = helpTexts(); h->module; ++h)
        if (module == h->module) return std::string(h->text);
    return std::nullopt;
}

std::optional<std::string> usageFor(const std::string &module) {
    const std::optional<std::string> text = helpFor(module);
    if (!text) return std::nullopt;
    // Searched from a line break put before the text, so line 1 counts too.
    const std::string lines = "\n" + *text;
    const std::size_t begin = lines.find("\nusage: ");
    if (begin == std::string::npos) return std::nullopt;
    // Without a later line break find returns npos, and substr then stops at the end of the text.
    std::string line = lines.substr(begin + 1, lines.find('\n', begin + 1) - begin - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace mexcall
