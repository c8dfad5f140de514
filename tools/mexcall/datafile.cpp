/*
 * Turns byte streams into Array values and host values into the bytes of a data file. loadFile and
 * readStandardInput supply a stream to readData, which chooses readNpy or readText from one peeked
 * byte and then from the name's ending. Streams are read strictly forward, so piped input works.
 * readNpy settles magic, version, header, element type and sizes before it allocates the data, and
 * each refusal leaves through refuse as a FileError, so no half-filled array is returned. In the
 * other direction savedBytes picks npyBytes or textBytes, which build the whole content in memory
 * and open no file themselves.
 */
#include "datafile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace mexcall {
namespace {

// The hex escape ends at 'N', which is no hex digit, so this is six bytes and a terminating zero.
// npyMagicSize leaves that zero out wherever the magic is compared or written.
const char npyMagic[] = "\x93NUMPY";
constexpr std::size_t npyMagicSize = 6;
// A header longer than this is no header numpy writes.
constexpr uint32_t maxHeaderSize = 1 << 20;

// Being noreturn, it lets value-returning functions end in a refusal and keeps the switch on
// checkSizes from falling through to the next case.
[[noreturn]] void refuse(const std::string &name, const std::string &what) { throw FileError(name + ": " + what); }

// Shared by both readers, so that they name the same limit, 16777216 values.
std::string tooLarge() {
    return "too large: more than the " + std::to_string(maxElements) + " values an argument may hold";
}

// ---- .npy header ----------------------------------------------------------

// The header is a Python dict literal:
// {'descr': '<f8', 'fortran_order': False, 'shape': (3, 4), }
struct NpyHeader {
    // Still carries the byte-order character, as in '<f8'; readableType splits it off.
    std::string descr;
    bool fortranOrder = false;
    // Empty for a 0-d array. Each size is at most 2147483647, so narrowing to int32_t later loses
    // nothing.
    std::vector<int64_t> shape;
};

// A small recursive-descent parser with one cursor, p_. Each helper leaves p_ just after what it
// consumed, and p_ advances only over characters known to be there, so it never passes the end of
// the text.
class HeaderReader {
public:
    HeaderReader(const std::string &text, const std::string &name) : s_(text), name_(name) {}

    // Keys may come in any order, and a repeated key overwrites the earlier value. The three flags
    // are needed because an empty shape is valid and so cannot serve as a sign that the key was
    // missing.
    NpyHeader read() {
        NpyHeader h;
        bool haveDescr = false, haveOrder = false, haveShape = false;
        expect('{');
        for (;;) {
            skipSpace();
            if (peek() == '}') break;
            const std::string key = quoted();
            expect(':');
            skipSpace();
            if (key == "descr") {
                // A structured dtype is a Python list, so it is caught here, before quoted() would
                // complain about a missing quote.
                if (peek() == '[') bad("structured dtypes are not supported");
                h.descr = quoted();
                haveDescr = true;
            } else if (key == "fortran_order") {
                h.fortranOrder = boolean();
                haveOrder = true;
            } else if (key == "shape") {
                h.shape = tuple();
                haveShape = true;
            } else {
                bad("unexpected key '" + key + "'");
            }
            skipSpace();
            // After a comma the loop starts over and may meet '}' at once, which is how a trailing
            // comma is accepted. Without a comma, only '}' can follow an entry.
            if (peek() == ',') ++p_;
            else if (peek() != '}') bad("',' or '}' expected");
        }
        // Steps over '}'. After it only the padding of spaces and the final line feed may remain.
        ++p_;
        skipSpace();
        if (p_ != s_.size()) bad("text after the dictionary");
        if (!haveDescr) bad("no 'descr'");
        if (!haveOrder) bad("no 'fortran_order'");
        if (!haveShape) bad("no 'shape'");
        return h;
    }

private:
    // References, not copies: both strings must outlive the reader, as they do in readNpy, where
    // the reader is a temporary.
    const std::string &s_;
    const std::string &name_;
    std::size_t p_ = 0;

    [[noreturn]] void bad(const std::string &what) const { refuse(name_, "bad header: " + what); }
    // The zero returned at the end matches no character the parser looks for, so text that stops
    // early ends in bad() and not in a read past the end.
    char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
    void skipSpace() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\t')) ++p_;
    }
    void expect(char c) {
        skipSpace();
        if (peek() != c) bad(std::string("'") + c + "' expected");
        ++p_;
    }
    // The closing quote must be the same character as the opening one, and a backslash has no
    // special meaning. In "{'descr'" with p_ at 1, the closing quote is found at 7, substr(2, 5)
    // gives descr and p_ becomes 8.
    std::string quoted() {
        skipSpace();
        const char q = peek();
        if (q != '\'' && q != '"') bad("a quoted name expected");
        const std::size_t end = s_.find(q, p_ + 1);
        if (end == std::string::npos) bad("a quote is not closed");
        std::string text = s_.substr(p_ + 1, end - p_ - 1);
        p_ = end + 1;
        return text;
    }
    // The caller has skipped the spaces. compare() accepts a position equal to the size and
    // compares fewer characters near the end, so a cut-off word is merely unequal.
    bool boolean() {
        if (s_.compare(p_, 4, "True") == 0) {
            p_ += 4;
            return true;
        }
        if (s_.compare(p_, 5, "False") == 0) {
            p_ += 5;
            return false;
        }
        bad("'fortran_order' must be True or False");
    }
    // "()" gives no sizes, "(5,)" and "(5)" both give {5}. A minus sign is refused, so no size is
    // negative.
    std::vector<int64_t> tuple() {
        std::vector<int64_t> dims;
        expect('(');
        for (;;) {
            skipSpace();
            if (peek() == ')') break;
            if (peek() < '0' || peek() > '9') bad("the shape must be a tuple of whole numbers");
            int64_t d = 0;
            while (peek() >= '0' && peek() <= '9') {
                d = d * 10 + (peek() - '0');
                // Tested after every digit, so d is at most 2147483647 before the next
                // multiplication and the largest value formed is 21474836479, far inside 64 bits.
                if (d > 2147483647) bad("a dimension beyond 2147483647");
                ++p_;
            }
            dims.push_back(d);
            skipSpace();
            if (peek() == ',') ++p_;
            else if (peek() != ')') bad("',' or ')' expected in the shape");
        }
        ++p_;
        return dims;
    }
};

// The element types read and written: numpy's type code, the class, the
// bytes of one part (real or imaginary), and complexity.
struct NpyType {
    const char *code;  // without the byte-order character
    mxClassID classId;
    std::size_t size;
    bool isComplex;
};

// Searched by code, which must therefore be unique here. A row of a new class also needs its own
// case in readNpy's switch, whose default takes the element for a one-byte bool.
const NpyType readable[] = {
    {"f8", mxDOUBLE_CLASS, 8, false}, {"c16", mxDOUBLE_CLASS, 8, true}, {"f4", mxSINGLE_CLASS, 4, false},
    {"c8", mxSINGLE_CLASS, 4, true},  {"i4", mxINT32_CLASS, 4, false},  {"b1", mxLOGICAL_CLASS, 1, false},
};

// Searched by class and complexity, a pair that must be unique. The code need not be: "u2" serves
// both uint16 and char, so the class of a char array is not recorded in the file.
const NpyType writable[] = {
    {"f8", mxDOUBLE_CLASS, 8, false}, {"c16", mxDOUBLE_CLASS, 8, true}, {"f4", mxSINGLE_CLASS, 4, false},
    {"c8", mxSINGLE_CLASS, 4, true},  {"i1", mxINT8_CLASS, 1, false},   {"u1", mxUINT8_CLASS, 1, false},
    {"i2", mxINT16_CLASS, 2, false},  {"u2", mxUINT16_CLASS, 2, false}, {"i4", mxINT32_CLASS, 4, false},
    {"u4", mxUINT32_CLASS, 4, false}, {"i8", mxINT64_CLASS, 8, false},  {"u8", mxUINT64_CLASS, 8, false},
    {"b1", mxLOGICAL_CLASS, 1, false}, {"u2", mxCHAR_CLASS, 2, false},  // character codes
};

// Splits '<f8' into the order '<' and the code 'f8'. Elements are later copied without swapping
// bytes, so big-endian data is refused, with a message of its own when the code is otherwise
// known. A '|' before a type of several bytes, as in '|f8', drops through to the general refusal.
// The reference returned points into the static table and stays valid.
const NpyType &readableType(const std::string &descr, const std::string &name) {
    const std::string supported = "float64 ('<f8'), complex128 ('<c16'), float32, complex64, int32 ('<i4') "
                                  "and bool ('|b1') can be read";
    if (descr.size() >= 2) {
        const char order = descr[0];
        const std::string code = descr.substr(1);
        for (const NpyType &t : readable) {
            if (code != t.code) continue;
            // '|' is "not applicable", for one-byte types; '=' is this machine's order.
            if (order == '<' || order == '=' || (order == '|' && t.size == 1)) return t;
            if (order == '>') refuse(name, "unsupported dtype '" + descr + "': big-endian data; save it as '<" + code + "'");
        }
    }
    refuse(name, "unsupported dtype '" + descr + "': " + supported);
}

// Written as Python writes a tuple: {3, 4} gives (3, 4), {5} gives (5,) and no sizes give ().
std::string shapeText(const std::vector<int64_t> &shape) {
    std::string text = "(";
    for (std::size_t k = 0; k < shape.size(); ++k) text += (k ? ", " : "") + std::to_string(shape[k]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

// n may be at most 4, as a shift by 32 or more is undefined. The bytes 0x76 0x00 give 118,
// whatever the byte order of the machine.
uint32_t littleEndian(const unsigned char *p, std::size_t n) {
    uint32_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= uint32_t{p[k]} << (8 * k);
    return v;
}

// Reads exactly n bytes, or says how many there were.
std::size_t readBytes(std::istream &in, char *into, std::size_t n) {
    // A short read only sets flags on the stream; gcount() tells how much arrived, and the callers
    // compare it with what they asked for.
    in.read(into, static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount());
}

// ---- Text ------------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as the host's ASCII reader takes it: [sign] digits
// [. digits] [e [sign] digits], or Inf or NaN in any case.
bool isDecimal(const std::string &t) {
    // strtod accepts more than this grammar, hexadecimal and "infinity" for example, so readText
    // converts a token only after the whole of it has passed here.
    std::size_t p = 0;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    std::string rest = t.substr(p);
    // Setting this bit turns 'N' (0x4E) into 'n' (0x6E). Only the two cases of a letter yield that
    // letter, so no other character can pass as part of inf or nan. The copy leaves t as it was
    // for the digit scan.
    for (char &c : rest) c = static_cast<char>(c | 0x20);
    if (rest == "inf" || rest == "nan") return true;
    std::size_t digits = 0;
    while (p < t.size() && isDigit(t[p])) ++p, ++digits;
    if (p < t.size() && t[p] == '.') {
        ++p;
        while (p < t.size() && isDigit(t[p])) ++p, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while ".", "-" and
    // "e5" do not.
    if (digits == 0) return false;
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
        std::size_t exponent = 0;
        while (p < t.size() && isDigit(t[p])) ++p, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over makes it no number: "12abc" stops at position 2 of 5.
    return p == t.size();
}

void appendNumber(std::string &out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
    } else if (std::isinf(x)) {
        out += x < 0 ? "-Inf" : "Inf";
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", x);
        out += text;
    }
}

// Case counts, so ".NPY" does not match ".npy". The size is tested first because the subtraction
// would wrap for a name shorter than the suffix.
bool endsWith(const std::string &s, const char *suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

Array readNpy(std::istream &in, const std::string &name) {
    // The magic and the two version bytes. The length field is read separately, as its width
    // depends on the version.
    unsigned char lead[npyMagicSize + 2];
    const std::size_t leadSize = readBytes(in, reinterpret_cast<char *>(lead), sizeof lead);
    // Compares only the bytes that arrived, so a file cut off inside the magic, or an empty one,
    // is reported as truncated and not as some other format.
    if (std::memcmp(lead, npyMagic, std::min(leadSize, npyMagicSize)) != 0)
        refuse(name, "bad header: not an .npy file (it does not start with \\x93NUMPY)");
    if (leadSize < sizeof lead) refuse(name, "truncated in its header");
    const int major = lead[npyMagicSize];
    if (major < 1 || major > 3)
        refuse(name, "bad header: unsupported format version " + std::to_string(major) + "." +
                         std::to_string(lead[npyMagicSize + 1]));
    // Version 1 stores the header length in two bytes, versions 2 and 3 in four.
    const std::size_t lengthBytes = major == 1 ? 2 : 4;
    unsigned char length[4];
    if (readBytes(in, reinterpret_cast<char *>(length), lengthBytes) < lengthBytes)
        refuse(name, "truncated in its header");
    const uint32_t headerSize = littleEndian(length, lengthBytes);
    // Checked before the allocation, as a four-byte length could otherwise ask for nearly 4 GiB on
    // the word of a damaged file.
    if (headerSize > maxHeaderSize) refuse(name, "bad header: " + std::to_string(headerSize) + " bytes long");
    std::string text(headerSize, '\0');
    if (readBytes(in, &text[0], headerSize) < headerSize) refuse(name, "truncated in its header");
    const NpyHeader header = HeaderReader(text, name).read();
    const NpyType &type = readableType(header.descr, name);

    // Has to come before the multiplications below, which rely on it to stay within 64 bits.
    switch (checkSizes(header.shape)) {
    case SizeCheck::fits: break;
    case SizeCheck::tooManyElements: refuse(name, tooLarge());
    case SizeCheck::sizesTooLarge: refuse(name, "too large: the shape's sizes, zeros left out, multiply past 2^31 - 1");
    }
    // An empty shape leaves 1, the single value of a 0-d array, and a zero size makes the count 0.
    int64_t count = 1;
    for (int64_t d : header.shape) count *= d;

    // 0-d is a scalar and 1-D a column.
    std::vector<int32_t> dims(header.shape.begin(), header.shape.end());
    // Only dims is padded to two sizes. header.shape keeps the rank of the file, and the walk over
    // the data uses that.
    if (dims.empty()) dims = {1, 1};
    if (dims.size() == 1) dims.push_back(1);

    // The two parts of a complex element lie next to each other in the file, so a 'c16' element
    // takes 16 bytes with the imaginary part at offset 8.
    const std::size_t elementSize = type.size * (type.isComplex ? 2 : 1);
    const std::size_t dataSize = static_cast<std::size_t>(count) * elementSize;
    std::vector<unsigned char> data(dataSize);
    const std::size_t got = readBytes(in, reinterpret_cast<char *>(data.data()), dataSize);
    if (got < dataSize)
        refuse(name, "truncated: the header announces " + std::to_string(count) + " values of shape " +
                         shapeText(header.shape) + " (" + std::to_string(dataSize) + " bytes), the file holds " +
                         std::to_string(got) + " bytes of data");
    // Looks one byte beyond the data. A surplus means that the shape and the content disagree, so
    // it is refused and not ignored.
    if (in.peek() != std::char_traits<char>::eof())
        refuse(name, "shape mismatch: the file holds more data than its shape " + shapeText(header.shape) +
                         " announces");

    Array a;
    a.classId = type.classId;
    a.dims = dims;
    a.isComplex = type.isComplex;
    a.re.resize(static_cast<std::size_t>(count));
    if (type.isComplex) a.im.resize(a.re.size());

    // Column-major position k walks the indices with the first fastest; in
    // C order the file's offset of index (i0, ..., in) is the sum of
    // i_d * (product of the dimensions after d).
    const std::size_t rank = header.shape.size();
    // Counted in elements, not bytes. For shape (2, 3) the strides are {3, 1} in C order and {1,
    // 2} in Fortran order.
    std::vector<int64_t> stride(rank, 1), index(rank, 0);
    if (!header.fortranOrder)
        for (std::size_t d = rank; d-- > 1;) stride[d - 1] = stride[d] * header.shape[d];
    else
        for (std::size_t d = 1; d < rank; ++d) stride[d] = stride[d - 1] * header.shape[d - 1];
    int64_t offset = 0;
    // With shape (2, 3) in C order the offsets visited are 0, 3, 1, 4, 2, 5. In Fortran order they
    // are simply 0 to 5. An empty array never enters the loop, so a zero size is never indexed.
    for (std::size_t k = 0; k < a.re.size(); ++k) {
        const unsigned char *p = data.data() + static_cast<std::size_t>(offset) * elementSize;
        // Doubles are copied as bytes and floats widened by their bits:
        // never through a floating-point register that could change a NaN.
        switch (type.classId) {
        case mxDOUBLE_CLASS:
            std::memcpy(&a.re[k], p, 8);
            if (type.isComplex) std::memcpy(&a.im[k], p + 8, 8);
            break;
        case mxSINGLE_CLASS:
            singleToDouble(p, a.re[k]);
            if (type.isComplex) singleToDouble(p + 4, a.im[k]);
            break;
        case mxINT32_CLASS: {
            int32_t v;
            std::memcpy(&v, p, 4);
            a.re[k] = v;
            break;
        }
        // Any nonzero byte becomes 1, so a logical element is exactly 0 or 1.
        default: a.re[k] = *p != 0; break;  // bool
        }
        // Advances like an odometer: the first index steps, and one that reaches its size goes
        // back to 0, takes its whole span off the offset and carries into the next. After the last
        // element all have wrapped and the offset is 0 again, so it never points outside the data
        // at the top of the loop.
        for (std::size_t d = 0; d < rank; ++d) {
            offset += stride[d];
            if (++index[d] < header.shape[d]) break;
            offset -= stride[d] * header.shape[d];
            index[d] = 0;
        }
    }
    a.dims = normalDims(a.dims);
    return a;
}

// Characters gather in token, endToken turns it into a value and endLine checks the row's length.
// Only the end of input tells the number of rows, so values are kept row by row and rearranged at
// the close: the lines "1 2" and "3 4" are collected as 1, 2, 3, 4 and returned as 1, 3, 2, 4.
Array readText(std::istream &in, const std::string &name) {
    // Read as a stream, a character at a time, so that memory stays bounded
    // by the value limit and the longest number, whatever the input (a
    // device or a pipe may never send a line break).
    constexpr std::size_t longestNumber = 1000;
    std::vector<double> values;  // row after row
    // n counts the values on the current line. The first line that holds any fixes columns, and
    // firstRowLine remembers it for the message about a row of another length.
    int64_t rows = 0, columns = 0, firstRowLine = 0, lineNumber = 1, n = 0;
    std::string token;
    bool comment = false;
    auto where = [&] { return name + ", line " + std::to_string(lineNumber); };
    // Never returns, as refuse throws. The token is cut to 40 characters because it may be a long
    // stretch of binary data.
    auto notANumber = [&] {
        refuse(where(), "'" + (token.size() > 40 ? token.substr(0, 40) + "..." : token) + "' is not a number");
    };
    auto endToken = [&] {
        // Nothing gathered means a repeated separator or the start of a line, so "1, 2" gives two
        // values and not three.
        if (token.empty()) return;
        // MAT-files commonly open with this word. Testing the first token catches them when the
        // name does not end in .mat, or on standard input.
        if (lineNumber == 1 && n == 0 && token == "MATLAB")
            refuse(name, "MAT-files are not supported: save the data as .npy or as text");
        if (!isDecimal(token)) notANumber();
        // Tested before the value is added, so values never exceeds the limit and the row and
        // column counts fit the int32_t casts below.
        if (static_cast<int64_t>(values.size()) >= maxElements) refuse(name, tooLarge());
        values.push_back(std::strtod(token.c_str(), nullptr));
        ++n;
        token.clear();
    };
    auto endLine = [&] {
        // Must come first, so that a number touching the line break is counted before n is
        // compared with columns.
        endToken();
        if (n > 0) {
            if (rows == 0) {
                columns = n;
                firstRowLine = lineNumber;
            } else if (n != columns) {
                refuse(where(), "shape mismatch: " + std::to_string(n) + " value" + (n == 1 ? "" : "s") +
                                    ", where line " + std::to_string(firstRowLine) + " has " + std::to_string(columns));
            }
            ++rows;
        }
        n = 0;
        comment = false;
        // Blank and comment lines count too, so messages give the line an editor shows.
        ++lineNumber;
    };
    std::streambuf *buffer = in.rdbuf();
    bool afterCarriageReturn = false;  // CR, LF and CRLF each end one line
    // c is an int so that the byte 0xFF stays distinct from the end of input. Reading the buffer
    // directly skips the stream's own handling, so an exception thrown by the buffer passes
    // straight to the caller.
    for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
        // Worked out before the flag is overwritten: for CRLF the CR ends the line and the LF
        // right after it is ignored, where a second endLine would make every later line number
        // wrong.
        const bool lineFeedOfCrlf = c == '\n' && afterCarriageReturn;
        afterCarriageReturn = c == '\r';
        // Tested ahead of comment, since a line break is what ends a comment.
        if (c == '\r' || c == '\n') {
            if (!lineFeedOfCrlf) endLine();
        } else if (comment) {
            continue;
        } else if (c == '%') {
            // Ends a number that touches the comment, so "3%note" still gives 3.
            endToken();
            comment = true;
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == ',') {
            endToken();
        } else {
            token += static_cast<char>(c);
            if (token.size() > longestNumber) notANumber();
        }
    }
    // Ends a last line that has no line break. After a final line break it finds n at 0 and adds
    // no row.
    endLine();
    Array a;
    // Input without any value gives a 0-by-0 array.
    a.dims = {static_cast<int32_t>(rows), static_cast<int32_t>(columns)};
    a.re.resize(values.size());
    // Rearranges rows into columns: in a 2-by-3 matrix values[4], row 1 and column 1 counted from
    // 0, goes to re[3].
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c)
            a.re[static_cast<std::size_t>(r + c * rows)] = values[static_cast<std::size_t>(r * columns + c)];
    return a;
}

Array readData(std::istream &in, const std::string &name) {
    // The magic's first byte never begins a text matrix.
    if (in.peek() == static_cast<unsigned char>(npyMagic[0])) return readNpy(in, name);
    if (endsWith(name, ".npy")) return readNpy(in, name);  // to say what is wrong with its header
    if (endsWith(name, ".mat")) refuse(name, "MAT-files are not supported: save the data as .npy or as text");
    return readText(in, name);
}

Array loadFile(const std::string &path) {
    struct stat info;
    // The kind of file is settled before it is opened, because opening a pipe that has no writer
    // would block. stat follows links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) refuse(path, "no such file");
        refuse(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    if (S_ISDIR(info.st_mode)) refuse(path, "a folder, not a file");
    // Devices and pipes may never end; standard input is load('-').
    if (!S_ISREG(info.st_mode)) refuse(path, "not a regular file");
    // Binary keeps .npy data from line-end translation; readText deals with CR and LF by itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    return readData(in, path);
}

namespace {
// Takes the error as a value, so that building the message cannot change errno before it is used.
[[noreturn]] void unreadable(const std::string &name, int error) {
    refuse(name, std::string("cannot be read (") + std::strerror(error) + ")");
}
}  // namespace

Array readStandardInput(std::istream &in) {
    const std::string name = "standard input";
    // The stream reports a failed read as its end, or throws from deep
    // inside; either way errno holds the reason.
    errno = 0;
    // Forces the first read, so that an unreadable input shows up here. Input that is merely empty
    // does not set the bad state and goes on to readData.
    in.peek();
    if (in.bad()) unreadable(name, errno);
    // Only stream failures are reworded. A FileError from the parsers is not an ios_base::failure
    // and passes through with its own message.
    try {
        return readData(in, name);
    } catch (const std::ios_base::failure &) {
        unreadable(name, errno);
    }
}

// Writes the value's bytes as they stand, without going through Array, so 64-bit integers and NaN
// payloads are not altered by a conversion to double.
std::string npyBytes(const mexhost::Value &value, const std::string &name) {
    const NpyType *type = nullptr;
    for (const NpyType &t : writable)
        if (t.classId == value.classId && t.isComplex == value.isComplex) type = &t;
    if (!type)
        refuse(name, std::string(value.isComplex ? "complex " : "") + className(value.classId) +
                         " values have no .npy type");
    // The host's elements are already column-major, so the order is always declared as Fortran and
    // nothing has to be rearranged. One-byte types take '|', as byte order means nothing for them.
    std::string header = std::string("{'descr': '") + (type->size == 1 ? "|" : "<") + type->code +
                         "', 'fortran_order': True, 'shape': (";
    for (std::size_t k = 0; k < value.dims.size(); ++k) header += (k ? ", " : "") + std::to_string(value.dims[k]);
    header += value.dims.size() == 1 ? ",), }" : "), }";
    // The magic, version, length and header end in a line feed at a
    // multiple of 64 bytes, as numpy aligns them.
    const std::size_t lead = npyMagicSize + 2 + 2;
    // Leaves one place for the line feed. A 3-by-4 double array has a 58-character dictionary: 10
    // + 58 is 68, 68 % 64 is 4, so 59 spaces follow and the line feed completes 128 bytes.
    header.append(63 - (lead + header.size()) % 64, ' ');
    header += '\n';
    std::string bytes(npyMagic, npyMagicSize);
    bytes += '\x01';
    // Added as a single char: as a string literal it would count as empty and the minor version
    // byte would be lost.
    bytes += '\x00';
    // The two-byte length of version 1, low byte first; it covers the padding and the line feed.
    // For a length of 118 these are 0x76 and 0x00.
    bytes += static_cast<char>(header.size() & 0xff);
    bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    const std::size_t size = type->size;
    const std::size_t count = value.real.size() / size;
    bytes.reserve(bytes.size() + count * size * (value.isComplex ? 2 : 1));
    // The host holds real and imaginary parts in separate planes, while the file wants each pair
    // together.
    for (std::size_t k = 0; k < count; ++k) {
        bytes.append(reinterpret_cast<const char *>(value.real.data() + k * size), size);
        if (value.isComplex) bytes.append(reinterpret_cast<const char *>(value.imag.data() + k * size), size);
    }
    return bytes;
}

std::string textBytes(const mexhost::Value &value, const std::string &name) {
    if (value.isComplex) refuse(name, "complex values cannot be saved as text: save them as .npy");
    const Array a = fromValue(value);
    // All dimensions after the first are folded into columns, so a 2-by-3-by-2 value gives 12 / 2
    // = 6 columns. Without rows the division is skipped and the text is empty.
    const int64_t rows = a.rows(), columns = rows == 0 ? 0 : a.numel() / rows;
    std::string out;
    // An estimate that saves regrowing the string; being wrong only costs a reallocation.
    out.reserve(static_cast<std::size_t>(a.numel()) * 24);
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < columns; ++c) {
            if (c) out += ' ';
            appendNumber(out, a.re[static_cast<std::size_t>(r + c * rows)]);
        }
        out += '\n';
    }
    return out;
}

// Goes by the ending alone and matches case exactly; what to do about another ending is left to
// the caller.
std::optional<SaveFormat> saveFormatOf(const std::string &path) {
    if (endsWith(path, ".npy")) return SaveFormat::npy;
    if (endsWith(path, ".txt")) return SaveFormat::text;
    return std::nullopt;
}

std::string savedBytes(const mexhost::Value &value, const std::string &name, SaveFormat format) {
    return format == SaveFormat::npy ? npyBytes(value, name) : textBytes(value, name);
}

}  // namespace mexcall
