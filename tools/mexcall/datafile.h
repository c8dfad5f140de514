// Data files: arrays read for load() and outputs written for --save.
//
// Reading: .npy (format versions 1 to 3, C or Fortran order, little-endian
// float64, complex128, float32, complex64, int32 and bool), recognised by
// its magic bytes whatever the file is called; anything else is a text
// matrix: one row per line, values separated by white space or commas, '%'
// starting a comment, blank lines skipped. A 1-D .npy array of n values, like
// a text file of one value per line, is an n-by-1 column.
//
// Writing: .npy in Fortran order with the array's class and dimensions, or
// text with 17 significant digits, one row per line (the columns of every
// page side by side for more than two dimensions).
#pragma once

#include "array.h"

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>

namespace mexcall {

// A file that cannot be read or written as asked; the message starts with
// the file's name and says what is wrong.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `name` is only for messages.
Array readData(std::istream &in, const std::string &name);
Array readNpy(std::istream &in, const std::string &name);
Array readText(std::istream &in, const std::string &name);

// Opens and reads a file.
Array loadFile(const std::string &path);
// Reads standard input, named so in messages; one that is closed or cannot
// be read (a folder, say) is refused with the system's reason.
Array readStandardInput(std::istream &in);

// The bytes of the file that holds `value`. Both throw FileError for a value
// the format cannot hold (text holds no complex values, .npy no complex
// integers).
std::string npyBytes(const mexhost::Value &value, const std::string &name);
std::string textBytes(const mexhost::Value &value, const std::string &name);

enum class SaveFormat { npy, text };

// The format a file name asks for by its extension (.npy or .txt), if any.
std::optional<SaveFormat> saveFormatOf(const std::string &path);

// The bytes of the file holding `value` in `format`.
std::string savedBytes(const mexhost::Value &value, const std::string &name, SaveFormat format);

}  // namespace mexcall
