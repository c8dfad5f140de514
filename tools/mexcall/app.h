// The mexcall command: call one module the way the host would and show
// what it returned.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace mexcall {

// Exit statuses.
constexpr int exitCompleted = 0;
constexpr int exitRefused = 1;  // the module raised an error (or left a requested output unassigned)
constexpr int exitUsage = 2;    // bad options, an argument that does not parse, a module not found
constexpr int exitFault = 3;    // the host caught the module reading or writing where it must not

// args: the command line after the program's name; `in` is what load('-')
// reads (none: refused).
int run(const std::vector<std::string> &args, std::istream *in, std::ostream &out, std::ostream &err);
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace mexcall
