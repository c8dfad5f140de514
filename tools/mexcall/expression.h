// Reads one command-line argument written in the host language's notation
// and evaluates it to an array.
#pragma once

#include "array.h"

#include <istream>
#include <stdexcept>
#include <string>

namespace mexcall {

// A mistake in an argument, with where it is (1-based; the line counts only
// when the text has several lines).
struct ParseError : std::runtime_error {
    ParseError(const std::string &message, int line, int column)
        : std::runtime_error(message), line(line), column(column) {}
    int line;
    int column;
};

// What load() may read besides files named in the argument.
struct Sources {
    std::istream *standardInput = nullptr;  // for load('-'); none: refused
    bool standardInputRead = false;         // it can be read once
};

Array evaluate(const std::string &text, Sources *sources = nullptr);  // throws ParseError

}  // namespace mexcall
