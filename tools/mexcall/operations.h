// What the argument notation builds: arrays from numbers, concatenation,
// ranges, arithmetic, transposes and the named functions, with the host
// language's rules for classes, sizes and complexity. Each refusal names the
// place in the argument it concerns.
#pragma once

#include "array.h"

#include <cstddef>
#include <string>
#include <vector>

namespace mexcall {

// A place in an argument's text and the word there (an operator or a name).
struct Where {
    std::string text;
    int line = 1;
    int column = 1;
};

struct Placed {
    Array value;
    Where at;  // where it starts
};

[[noreturn]] void fail(const std::string &message, const Where &at);  // throws ParseError

Array filled(std::vector<int32_t> dims, double value, mxClassID classId = mxDOUBLE_CLASS);
Array scalar(double value, mxClassID classId = mxDOUBLE_CLASS);
Array complexScalar(double re, double im);

// Along dimension `dim` (0: one above the other; 1: side by side).
Array concatenate(const std::vector<Placed> &parts, std::size_t dim);
Array transposed(const Array &a, bool conjugate, const Where &at);
Array negated(Array a);
// op.text is one of + - * / ^ .* ./ .^
Array binary(const Where &op, const Array &a, const Array &b);
Array range(const Array &first, const Array &step, const Array &last, const Where &at);
// A name an argument may use: its argument counts, what builds its value
// (the counts already checked), and an example for the help, none for
// another spelling of a name.
struct Builtin {
    const char *name;
    std::size_t least, most;  // most 0: a constant, with or without "()"
    Array (*build)(const std::vector<Placed> &args, const Where &name);
    const char *example;
};

// The examples, two spaces apart, in lines of at most `width` columns that
// start at column `indent`, the first after `heading`.
std::string builtinsHelp(const std::string &heading, std::size_t indent, std::size_t width);

// The value of a built-in name; `called` when written with parentheses.
Array callName(const Where &name, const std::vector<Placed> &args, bool called);

}  // namespace mexcall
