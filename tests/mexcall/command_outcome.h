// The command run in this process: its exit status and what it printed.
#pragma once

#include "app.h"

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome mexcall(const std::vector<std::string> &args) {
    std::ostringstream out, err;
    const int status = mexcall::run(args, out, err);
    return {status, out.str(), err.str()};
}

// With `input` as standard input.
inline Outcome mexcall(const std::vector<std::string> &args, const std::string &input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = mexcall::run(args, &in, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace testing_support
