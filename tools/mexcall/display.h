// Shows an array the way the host's console does.
#pragma once

#include "mexhost/harness.h"

#include <string>

namespace mexcall {

enum class Format {
    brief,  // five significant digits
    full,   // enough digits (17 for double, 9 for single) that every value reads back exactly
};

struct DisplayOptions {
    Format format = Format::brief;
    int width = 80;  // columns of the console; wider arrays are shown in blocks of columns
};

// "name =", a blank line, the values, a blank line; pages "name(:,:,k) ="
// for arrays of more than two dimensions; "name = [](0x1)" for empty arrays.
std::string display(const std::string &name, const mexhost::Value &value, const DisplayOptions &options = {});

}  // namespace mexcall
