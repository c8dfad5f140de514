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
    if (!text || text->empty()) return std::nullopt;
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace mexcall
