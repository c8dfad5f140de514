// Data files: .npy files numpy wrote (checked in, see data/make_fixtures.py)
// read bit for bit in either order; text matrices as the host's ASCII reader
// takes them; every refusal naming the file and the fault; what --save
// writes, byte for byte as numpy writes it and read back by numpy itself.
#include "datafile.h"
#include "expression.h"

#include "scratch_files.h"
#include "testing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace testing_support;
using mexcall::FileError;

namespace {

// The directory comes from the build as a macro and carries no trailing slash that the tests rely
// on, so each use adds "/" itself.
const std::string dataDir = MEXCALL_DATA_DIR;

Value loaded(const std::string &path) { return mexcall::toValue(mexcall::loadFile(path)); }

// Turns the outcome of a load into a string, so one EXPECT_EQ checks both that a file is refused
// and why. A file that loads gives "(accepted)", which matches no expected message. Exceptions
// other than FileError are not caught here and fail the test.
std::string refusal(const std::string &path) {
    try {
        mexcall::loadFile(path);
    } catch (const FileError &e) {
        return e.what();
    }
    return "(accepted)";
}

// ---- .npy written by numpy ----------------------------------------------

struct NpyCase {
    const char *file;
    Value expected;
};

class ReadsNumpyFile : public ::testing::TestWithParam<NpyCase> {};

// The comparison rests on Value's own equality, which must tell 0 from -0 and hold a NaN equal to
// the same NaN. Comparing the elements as doubles would do neither.
TEST_P(ReadsNumpyFile, BitForBit) {
    const Value actual = loaded(dataDir + "/" + GetParam().file);
    EXPECT_EQ(actual, GetParam().expected) << GetParam().file << ": " << actual.describe();
}

// One array serves both the C-order and the Fortran-order fixture and the writing tests, so a
// reader that skipped the reordering of a C-order file would fail on one of the two.
Value special() {
    // [[0, -0, Inf], [-Inf, 5e-324, NaN with payload 1]], column-major.
    return Value::matrix(2, 3, {0.0, -INFINITY, -0.0, fromBits(1), INFINITY, fromBits(0x7ff8000000000001)});
}

Value threeD() {
    // numpy's arange(24).reshape(2, 3, 4): element (i, j, k) is 12i + 4j + k.
    std::vector<double> values(24);
    // The first index runs fastest, so the strides are 1, 2 and 2 * 3 = 6. Element (1, 0, 2) goes
    // to position 1 + 0 + 12 = 13 and holds 12 + 0 + 2 = 14. With the strides of C order, position
    // and value would be the same number.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) values[i + 2 * j + 6 * k] = 12 * i + 4 * j + k;
    return Value::doubles({2, 3, 4}, values);
}

// Expected values are listed by columns: the first column of i4.npy is -2147483648, 1. That
// minimum is spelled -2147483647 - 1 because 2147483648 does not fit an int literal. A numpy
// scalar becomes 1 by 1, since a Value here has at least two dimensions.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadsNumpyFile, ::testing::Values(
    NpyCase{"f8_c.npy", special()},
    NpyCase{"f8_f.npy", special()},
    NpyCase{"c16.npy", Value::complexDoubles({2, 2}, {1, 3.5, -0.0, INFINITY}, {2, 0, -1, -4})},
    NpyCase{"i4.npy", Value::int32s({2, 3}, {-2147483647 - 1, 1, 2147483647, -1, 0, 7})},
    NpyCase{"b1.npy", Value::logicals({3, 1}, {true, false, true})},  // 1-D: a column
    NpyCase{"f8_3d.npy", threeD()},
    NpyCase{"scalar.npy", Value::scalar(-2.5)},
    NpyCase{"empty.npy", Value::empty(0, 3)},
    NpyCase{"v2.npy", Value::column({1, 2, 3})}));  // format version 2.0

// ---- Text matrices ------------------------------------------------------

struct TextCase {
    const char *text;
    Value expected;
};

class ReadsText : public ::testing::TestWithParam<TextCase> {};

// The text comes from a string stream, so no file is needed; the name "k.txt" is there for the
// messages.
TEST_P(ReadsText, AsTheHostDoes) {
    std::istringstream in(GetParam().text);
    const Value actual = mexcall::toValue(mexcall::readText(in, "k.txt"));
    EXPECT_EQ(actual, GetParam().expected) << GetParam().text << ": " << actual.describe();
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// The cases fix what separates values and lines. CR LF counts as one break and CR alone as
// another, blank and comment lines add no row, and the last line needs no break. "0.1" and
// "0.10000000000000001" must give the same double, and 5e-324 must survive as the smallest
// denormal, bit pattern 1.
INSTANTIATE_TEST_SUITE_P(Matrices, ReadsText, ::testing::Values(
    TextCase{"1 2 3\n4 5 6\n", Value::matrix(2, 3, {1, 4, 2, 5, 3, 6})},
    TextCase{"1,2,3\r\n4, 5 ,6", Value::matrix(2, 3, {1, 4, 2, 5, 3, 6})},
    TextCase{"1 2\r3 4\r", Value::matrix(2, 2, {1, 3, 2, 4})},  // CR alone ends a line too
    TextCase{"1\r\n\r\n2\r\r3\n", Value::column({1, 2, 3})},
    TextCase{"\t1\n\n 2\n% a comment\n3 % and another\n", Value::column({1, 2, 3})},
    TextCase{"-Inf NaN inf -0 1e-3 .5 2. +7E+1", Value::row({-INFINITY, nan, INFINITY, -0.0, 1e-3, 0.5, 2, 70})},
    TextCase{"0.1 0.10000000000000001 5e-324", Value::row({0.1, 0.1, fromBits(1)})},
    TextCase{"", Value::empty()},
    TextCase{"% only a comment\n\n", Value::empty()}));

struct TextRefusal {
    const char *text;
    const char *message;
};

class RefusesText : public ::testing::TestWithParam<TextRefusal> {};

// ADD_FAILURE is reached when nothing was thrown. Without it an accepted text would pass the test
// unnoticed, as the message is compared in the handler alone.
TEST_P(RefusesText, NamingTheLine) {
    std::istringstream in(GetParam().text);
    try {
        mexcall::readText(in, "k.txt");
        ADD_FAILURE() << GetParam().text << " was accepted";
    } catch (const FileError &e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusesText, ::testing::Values(
    TextRefusal{"1 2\n3\n", "k.txt, line 2: shape mismatch: 1 value, where line 1 has 2"},
    TextRefusal{"% header\n1 2 3\n\n4 5\n", "k.txt, line 4: shape mismatch: 2 values, where line 2 has 3"},
    TextRefusal{"1 2\r\n3 4\r5\r\n", "k.txt, line 3: shape mismatch: 1 value, where line 1 has 2"},
    TextRefusal{"1\r% comment\r2 x", "k.txt, line 3: 'x' is not a number"},
    TextRefusal{"1 abc\n", "k.txt, line 1: 'abc' is not a number"},
    TextRefusal{"1\n0x10\n", "k.txt, line 2: '0x10' is not a number"},
    TextRefusal{"1e", "k.txt, line 1: '1e' is not a number"},
    TextRefusal{"infinity", "k.txt, line 1: 'infinity' is not a number"},
    TextRefusal{"1;2", "k.txt, line 1: '1;2' is not a number"},
    TextRefusal{"MATLAB 5.0 MAT-file, Platform: x", "k.txt: MAT-files are not supported: save the data as .npy or as text"}));

// ---- Faulty files -------------------------------------------------------

TEST(RefusesFile, SayingWhatIsWrong) {
    const ScratchDir dir;
    // The sound file that the faults are cut from. Its 176 bytes explain the expected counts: the
    // first 150 leave 150 - 128 = 22 bytes of data.
    const std::string good = fileBytes(dataDir + "/f8_f.npy");  // 128 header bytes, 48 of data
    // The good file with `count` bytes from `at` replaced by `text`.
    const auto edited = [&](std::size_t at, std::size_t count, const std::string &text) {
        // Works on a copy, so the faults do not add up. The edits below put in as many bytes as
        // they take out, which keeps the header length stored in the file true and leaves the
        // intended fault as the one to be found.
        return std::string(good).replace(at, count, text);
    };
    struct Fault {
        const char *file;
        std::string bytes;
        std::string message;
    };
    // The version case replaces the first seven bytes, the six of the magic string and the major
    // version, and keeps the minor version 0, hence "9.0". tiny.npy ends inside the magic string
    // and must be called truncated, not a foreign format.
    const std::vector<Fault> faults = {
        {"short.npy", good.substr(0, 150),
         "short.npy: truncated: the header announces 6 values of shape (2, 3) (48 bytes), the file holds 22 bytes "
         "of data"},
        {"cut.npy", good.substr(0, 40), "cut.npy: truncated in its header"},
        {"tiny.npy", good.substr(0, 5), "tiny.npy: truncated in its header"},
        {"long.npy", good + "x", "long.npy: shape mismatch: the file holds more data than its shape (2, 3) announces"},
        {"text.npy", "1 2 3\n", "text.npy: bad header: not an .npy file (it does not start with \\x93NUMPY)"},
        {"v9.npy", "\x93NUMPY\x09" + good.substr(7), "v9.npy: bad header: unsupported format version 9.0"},
        {"nokey.npy", edited(good.find("'shape'"), 7, "'shapf'"), "nokey.npy: bad header: unexpected key 'shapf'"},
        {"order.npy", edited(good.find("True"), 4, "Yes "),
         "order.npy: bad header: 'fortran_order' must be True or False"},
        {"list.npy", edited(good.find("{"), 1, "["), "list.npy: bad header: '{' expected"},
        {"after.npy", edited(good.find("}") + 1, 2, " x"), "after.npy: bad header: text after the dictionary"},
    };
    for (const Fault &f : faults) {
        writeFile(dir / f.file, f.bytes);
        // The expected messages start with the bare file name, so joining them to the folder gives
        // the full path followed by the fault.
        EXPECT_EQ(refusal(dir / f.file), dir / f.message) << f.file;
    }
    EXPECT_EQ(refusal(dataDir + "/i8.npy"),
              dataDir + "/i8.npy: unsupported dtype '<i8': float64 ('<f8'), complex128 ('<c16'), float32, complex64, "
                        "int32 ('<i4') and bool ('|b1') can be read");
    EXPECT_EQ(refusal(dataDir + "/f8_be.npy"),
              dataDir + "/f8_be.npy: unsupported dtype '>f8': big-endian data; save it as '<f8'");
    EXPECT_EQ(refusal(dir / "absent.npy"), dir / "absent.npy: no such file");
    EXPECT_EQ(refusal(dir.path), dir.path + ": a folder, not a file");
    // A device may never end, nor send a line break.
    EXPECT_EQ(refusal("/dev/zero"), "/dev/zero: not a regular file");
    // 2^20 digits with no separator and no line break. The message must quote the first 40 and
    // then "...", so that its length does not grow with the input.
    std::istringstream endless(std::string(1u << 20, '7'));
    try {
        mexcall::readText(endless, "-");
        ADD_FAILURE() << "a number of a million digits was accepted";
    } catch (const FileError &e) {
        EXPECT_EQ(std::string(e.what()), "-, line 1: '" + std::string(40, '7') + "...' is not a number");
    }
    // These two bytes lack the "MATLAB 5.0" text of the earlier case, so the refusal cannot depend
    // on finding that text.
    writeFile(dir / "x.mat", "\x01\x02");
    EXPECT_EQ(refusal(dir / "x.mat"), dir / "x.mat: MAT-files are not supported: save the data as .npy or as text");
}

// An .npy file of no data with the header for `shape`.
std::string npyHeaderOnly(const std::string &shape) {
    std::string header = "{'descr': '<f8', 'fortran_order': True, 'shape': " + shape + ", }";
    // Pads so that the 10 bytes before the header, the header and its final line break together
    // fill a multiple of 64. For "(4097, 4096)" the dictionary is 64 characters: 63 - 74 % 64 = 53
    // spaces, then 64 + 53 + 1 = 118, and 118 + 10 = 128.
    header.append(63 - (10 + header.size()) % 64, ' ');
    header += '\n';
    // The explicit length 8 keeps the zero byte of version 1.0, at which a plain C string would
    // end. The header length is two bytes, low byte first; writing the high one as 0 holds while
    // the header stays below 256 bytes, and the shapes used here all give 118.
    return std::string("\x93NUMPY\x01\x00", 8) + char(header.size()) + char(0) + header;
}

TEST(RefusesFile, BeyondTheElementLimit) {
    const ScratchDir dir;
    // The limit is 4096 * 4096 = 2^24, so the shape (4097, 4096) with 16781312 values passes it by
    // a single row.
    const std::string tooMany = "too large: more than the 16777216 values an argument may hold";
    const std::string sizesTooLarge = "too large: the shape's sizes, zeros left out, multiply past 2^31 - 1";
    struct Case {
        const char *shape;
        std::string message;
    };
    // The size rule multiplies the dimensions other than zero: (0, 65536, 65536) holds nothing,
    // yet 65536 * 65536 = 2^32 is past 2^31 - 1.
    for (const Case &c : {Case{"(4097, 4096)", tooMany},
                          // Dimensions whose product overflows 64 bits are refused, not wrapped.
                          Case{"(2147483647, 2147483647, 2147483647, 4)", sizesTooLarge},
                          // Empty, yet sizes no later product may take: refused as the same literal is.
                          Case{"(2147483647, 2147483647, 0)", sizesTooLarge},
                          Case{"(0, 65536, 65536)", sizesTooLarge}}) {
        // The file has no data at all, so the expected message also requires the size to be judged
        // before the data is counted; otherwise the fault reported would be truncation.
        writeFile(dir / "big.npy", npyHeaderOnly(c.shape));
        EXPECT_EQ(refusal(dir / "big.npy"), dir / "big.npy: " + c.message) << c.shape;
    }
    // The bound is on the whole product, so an empty array of any one large size is read.
    writeFile(dir / "empty.npy", npyHeaderOnly("(20000000, 0)"));
    // 20000000 alone is above 16777216, but the number of elements is 0 and the product without
    // the zero stays below 2^31.
    EXPECT_EQ(loaded(dir / "empty.npy"), Value::empty(20000000, 0));
}

// ---- Writing ------------------------------------------------------------

TEST(Writes, NpyAsNumpyDoes) {
    // numpy's own Fortran-order file of the same array, byte for byte.
    EXPECT_EQ(mexcall::npyBytes(special(), "f.npy"), fileBytes(dataDir + "/f8_f.npy"));
    // And what is written reads back as it was, for every class.
    for (const Value &v : {special(), threeD(), Value::complexDoubles({1, 2}, {1, -0.0}, {fromBits(0x7ff0000000000001), 2}),
                           Value::int32s({2, 1}, {-5, 6}), Value::logicals({1, 3}, {true, false, true}),
                           Value::singles({1, 2}, {0.1f, -0.0f}), Value::empty(0, 4)}) {
        std::istringstream in(mexcall::npyBytes(v, "x.npy"));
        // A round trip shows that writer and reader agree with each other, not that either follows
        // the format; the byte comparison above and the tests with numpy cover that.
        EXPECT_EQ(mexcall::toValue(mexcall::readNpy(in, "x.npy")), v) << v.describe();
    }
}

// A single array given by its elements' bits, so that no NaN passes through
// a floating-point register on its way in.
Value singleBits(std::vector<int32_t> dims, const std::vector<uint32_t> &re, const std::vector<uint32_t> &im = {}) {
    Value v;
    v.classId = mxSINGLE_CLASS;
    // The product of the dimensions must equal the number of bit patterns given; nothing here
    // checks it.
    v.dims = std::move(dims);
    v.isComplex = !im.empty();
    // The parts are stored as raw bytes, four to a single.
    v.real.resize(re.size() * 4);
    std::memcpy(v.real.data(), re.data(), v.real.size());
    v.imag.resize(im.size() * 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!im.empty()) std::memcpy(v.imag.data(), im.data(), v.imag.size());
    return v;
}

TEST(Writes, SingleNaNsKeepTheirBits) {
    // Signalling NaNs of either sign, a quiet one with a payload, the smallest denormal, -0.
    const Value real = singleBits({1, 5}, {0x7f800001, 0xff800001, 0x7fc00001, 0x00000001, 0x80000000});
    // The imaginary part has NaNs of its own, so both halves of an interleaved element are
    // checked.
    const Value complex = singleBits({2, 1}, {0x7f800001, 0x3f800000}, {0x7fbfffff, 0xffc00000});
    for (const Value &v : {real, complex}) {
        std::istringstream in(mexcall::npyBytes(v, "s.npy"));
        // Quieting a signalling NaN sets the top bit of its fraction: 0x7f800001 would come back
        // as 0x7fc00001 and fail here.
        EXPECT_EQ(mexcall::toValue(mexcall::readNpy(in, "s.npy")), v) << v.describe();
    }
    // single() narrows by the bits too; payload bits a float cannot hold are dropped.
    EXPECT_EQ(mexcall::toValue(mexcall::evaluate("single(hex2num('7ff0000020000000'))")),
              singleBits({1, 1}, {0x7f800001}));
    // Narrowing drops the low 29 of the 52 fraction bits. Here that would leave a fraction of
    // zero, which means -Inf, so the lowest bit is set to keep it a NaN.
    EXPECT_EQ(mexcall::toValue(mexcall::evaluate("single(hex2num('fff0000000000001'))")),
              singleBits({1, 1}, {0xff800001}));
    // The quiet bit survives the narrowing, so the fraction is not zero and no bit has to be
    // added.
    EXPECT_EQ(mexcall::toValue(mexcall::evaluate("single(hex2num('7ff8000000000001'))")),
              singleBits({1, 1}, {0x7fc00000}));
}

TEST(Writes, TextWithEveryDigit) {
    // The elements are given by columns and written by rows, so 0.1, 1/3 and -Inf form the first
    // line. Seventeen significant digits are enough to get any double back exactly.
    EXPECT_EQ(mexcall::textBytes(Value::matrix(2, 3, {0.1, -0.0, 1.0 / 3, NAN, -INFINITY, 1e300}), "z.txt"),
              "0.10000000000000001 0.33333333333333331 -Inf\n-0 NaN 1.0000000000000001e+300\n");
    // Beyond two dimensions the pages are set side by side: 1 by 2 by 2 becomes one row of four.
    EXPECT_EQ(mexcall::textBytes(Value::doubles({1, 2, 2}, {1, 2, 3, 4}), "z.txt"), "1 2 3 4\n");
    // No rows means no text, so the width 3 is lost; reading the empty text gives the plain empty
    // value.
    EXPECT_EQ(mexcall::textBytes(Value::empty(0, 3), "z.txt"), "");
    EXPECT_EQ(mexcall::textBytes(Value::int32s({1, 2}, {-7, 8}), "z.txt"), "-7 8\n");
    // Text reads back as it was written.
    const Value v = Value::matrix(2, 2, {0.1, 2.0 / 3, -1e-310, 12345.678});
    std::istringstream in(mexcall::textBytes(v, "z.txt"));
    EXPECT_EQ(mexcall::toValue(mexcall::readText(in, "z.txt")), v);
}

TEST(Writes, RefusesWhatTheFormatCannotHold) {
    try {
        mexcall::textBytes(Value::complexDoubles({1, 1}, {1}, {2}), "z.txt");
        ADD_FAILURE();
    } catch (const FileError &e) {
        EXPECT_STREQ(e.what(), "z.txt: complex values cannot be saved as text: save them as .npy");
    }
    // A complex int32 is put together by hand: copying the real bytes gives an imaginary part of
    // the matching size, so the class is the one thing to object to.
    Value complexInt = Value::int32s({1, 1}, {1});
    complexInt.isComplex = true;
    complexInt.imag = complexInt.real;
    try {
        mexcall::npyBytes(complexInt, "z.npy");
        ADD_FAILURE();
    } catch (const FileError &e) {
        EXPECT_STREQ(e.what(), "z.npy: complex int32 values have no .npy type");
    }
}

// ---- With numpy itself --------------------------------------------------

const char *const python = "/usr/bin/python3";

// A missing interpreter and a missing numpy both give a nonzero status, and the tests that need
// them are then skipped rather than failed. The error output is discarded to keep the log quiet.
bool haveNumpy() { return std::system((std::string(python) + " -c 'import numpy' 2>/dev/null").c_str()) == 0; }

// Two lower-case digits a byte with nothing between them, the form of Python's bytes.hex(), as the
// results are compared as text. The bytes must be unsigned, or b >> 4 could be a negative index.
std::string hex(const std::vector<unsigned char> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// The bytes numpy holds in Fortran order: real and imaginary parts interleaved.
std::string storedHex(const Value &v) {
    if (!v.isComplex) return hex(v.real);
    const std::size_t size = v.elementSize();
    std::vector<unsigned char> both;
    // The step is the size of one part, not of the whole complex element. For complex doubles, 8
    // bytes of real part are followed by the 8 at the same offset of the imaginary part, which
    // must be as long as the real one.
    for (std::size_t k = 0; k < v.real.size(); k += size) {
        both.insert(both.end(), v.real.begin() + k, v.real.begin() + k + size);
        both.insert(both.end(), v.imag.begin() + k, v.imag.begin() + k + size);
    }
    return hex(both);
}

TEST(Numpy, ReadsWhatWeWrite) {
    if (!haveNumpy()) GTEST_SKIP() << "no numpy for " << python;
    const ScratchDir dir;
    // The dtype and shape are spelled as Python prints them, since the whole output line is
    // compared.
    struct Written {
        const char *file;
        Value value;
        const char *dtype;
        const char *shape;
    };
    const std::vector<Written> files = {
        {"d.npy", special(), "<f8", "(2, 3)"},
        {"d3.npy", threeD(), "<f8", "(2, 3, 4)"},
        {"z.npy", Value::complexDoubles({2, 1}, {1, -0.0}, {fromBits(0x7ff0000000000001), 2}), "<c16", "(2, 1)"},
        {"i.npy", Value::int32s({1, 2}, {-5, 6}), "<i4", "(1, 2)"},
        {"b.npy", Value::logicals({1, 3}, {true, false, true}), "|b1", "(1, 3)"},
        {"s.npy", Value::singles({1, 1}, {0.1f}), "<f4", "(1, 1)"},
        {"e.npy", Value::empty(0, 4), "<f8", "(0, 4)"},
    };
    std::string script = "import numpy as np\n";
    for (const Written &w : files) {
        writeFile(dir / w.file, mexcall::npyBytes(w.value, w.file));
        // Adds one printed line per file, in the order of the list; the loop at the end pairs
        // lines with files by that order alone. tobytes(order='F') makes the bytes comparable
        // whichever order numpy loaded the array in.
        script += "a = np.load('" + dir / w.file + "')\nprint(a.dtype.str, a.shape, a.tobytes(order='F').hex())\n";
    }
    writeFile(dir / "check.py", script);
    FILE *pipe = popen((std::string(python) + " " + dir / "check.py").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads to the end of the output before pclose, which waits for the script; a script blocked
    // on a full pipe would never finish.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // An exception in the script, such as np.load refusing a file, gives a nonzero status; the
    // message then shows the lines printed up to that point.
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::istringstream lines(out);
    for (const Written &w : files) {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, std::string(w.dtype) + " " + w.shape + " " + storedHex(w.value)) << w.file;
    }
}

TEST(Numpy, WeReadWhatItWrites) {
    if (!haveNumpy()) GTEST_SKIP() << "no numpy for " << python;
    const ScratchDir dir;
    // Random arrays of every readable dtype in both orders; numpy gives the
    // Fortran-order bytes and the shape beside each file.
    writeFile(dir / "make.py", R"(import numpy as np, sys
rng = np.random.default_rng(7)
out = sys.argv[1]
n = 0
for dtype in ['<f8', '<c16', '<i4', '|b1', '<f4']:
    for shape in [(5,), (3, 4), (2, 3, 2), (1, 7), ()]:
        for fortran in [False, True]:
            if dtype == '<i4':
                a = rng.integers(-2**31, 2**31, size=shape, dtype=np.int32)
            elif dtype == '|b1':
                a = rng.integers(0, 2, size=shape).astype(bool)
            else:
                a = rng.standard_normal(size=shape) * 1e3
                if dtype == '<c16':
                    a = a + 1j * rng.standard_normal(size=shape)
                a = a.astype(dtype)
            a = np.asfortranarray(a) if fortran else np.ascontiguousarray(a)
            np.save('%s/%d.npy' % (out, n), a)
            with open('%s/%d.txt' % (out, n), 'w') as f:
                f.write('%s %s %s\n' % (dtype, ' '.join(str(d) for d in a.shape), a.tobytes(order='F').hex()))
            n += 1
print(n)
)");
    // The folder is passed as the argument the script reads as sys.argv[1], and the script prints
    // the number of files once all are written.
    FILE *pipe = popen((std::string(python) + " " + dir / "make.py" + " " + dir.path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int count = 0;
    ASSERT_EQ(fscanf(pipe, "%d", &count), 1);
    ASSERT_EQ(pclose(pipe), 0);
    // Five dtypes, five shapes and two orders make 50; the check keeps a shortened run from
    // passing with fewer files.
    ASSERT_EQ(count, 50);
    for (int n = 0; n < count; ++n) {
        std::istringstream facts(fileBytes(dir / (std::to_string(n) + ".txt")));
        std::string dtype, word;
        std::vector<int32_t> shape;
        std::vector<std::string> words;
        facts >> dtype;
        while (facts >> word) words.push_back(word);
        // The words after the dtype are the dimensions and then the bytes in hex. No shape has a
        // zero in it, so the hex word is present even for (), where it is the only one.
        const std::string bytes = words.back();
        for (std::size_t k = 0; k + 1 < words.size(); ++k) shape.push_back(std::stoi(words[k]));
        // Brings numpy's shape to at least two dimensions: () becomes 1 by 1 and (5,) becomes the
        // column 5 by 1. The scalar has both sizes after this line, so the next one leaves it
        // alone.
        if (shape.empty()) shape = {1, 1};
        if (shape.size() == 1) shape.push_back(1);
        const Value v = loaded(dir / (std::to_string(n) + ".npy"));
        EXPECT_EQ(v.dims, shape) << n << " " << dtype;
        EXPECT_EQ(storedHex(v), bytes) << n << " " << dtype;
    }
}

}  // namespace
