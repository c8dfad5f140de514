// How arrays are shown: the console layout for each kind of array, and the
// long format reading back to the same bits.
#include "display.h"
#include "expression.h"

#include "testing.h"

#include <cfloat>
#include <cmath>
#include <sstream>

using namespace testing_support;
using mexcall::display;
using mexcall::DisplayOptions;
using mexcall::Format;

namespace {

// One layout case. The format and width come last and have defaults, so a case writes them only
// when it departs from brief in 80 columns. Initialisation goes by position, so a case that
// changes the width must spell out the format too, even when it stays brief.
struct Shown {
    const char *what;
    Value value;
    std::string expected;
    Format format = Format::brief;
    int width = 80;
};

class Displays : public ::testing::TestWithParam<Shown> {};

// Compares the whole text, blank lines and final newline included, so a change in spacing alone
// fails a case.
TEST_P(Displays, AsTheConsole) {
    const Shown &s = GetParam();
    DisplayOptions options;
    options.format = s.format;
    options.width = s.width;
    EXPECT_EQ(display("ans", s.value, options), s.expected) << s.what;
}

// Values run down the columns: 1 to 4 fill the first page, whose rows then read 1 3 and 2 4, and 5
// to 8 fill the second.
Value pages() { return Value::doubles({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}); }

// Reshapes four characters by overwriting the dimensions, whose product must stay four. Stored by
// columns, "ac" and "bd" read across as the rows "ab" and "cd".
Value charMatrix() {
    Value v = Value::chars("acbd");
    v.dims = {2, 2};
    return v;
}

std::vector<double> oneTo(int n) {
    std::vector<double> v;
    for (int k = 1; k <= n; ++k) v.push_back(k);
    return v;
}

// One format serves the whole array: 3.5 gives its whole-number neighbours four decimals as well.
// NaN and Inf do not count as fractions, so beside the integer 1 they keep the integer layout,
// only in columns of 7 characters instead of 6. Very large or small values switch to exponents,
// and a whole number such as 1e10 does so too.
INSTANTIATE_TEST_SUITE_P(Real, Displays, ::testing::Values(
    Shown{"integer", Value::scalar(3), "ans =\n\n     3\n\n"},
    Shown{"negative zero keeps its sign", Value::scalar(-0.0), "ans =\n\n    -0\n\n"},
    Shown{"fraction", Value::scalar(M_PI), "ans =\n\n    3.1416\n\n"},
    Shown{"large", Value::scalar(31415.9), "ans =\n\n    3.1416e+04\n\n"},
    Shown{"small", Value::scalar(1e-5), "ans =\n\n    1.0000e-05\n\n"},
    Shown{"large integer", Value::scalar(1e10), "ans =\n\n    1.0000e+10\n\n"},
    Shown{"matrix", Value::matrix(2, 2, {1, 3.5, -2, 4}),
          "ans =\n\n    1.0000   -2.0000\n    3.5000    4.0000\n\n"},
    Shown{"column", Value::column({1, 20, 300}), "ans =\n\n     1\n    20\n   300\n\n"},
    Shown{"non-finite with integers", Value::row({NAN, -INFINITY, 1}), "ans =\n\n    NaN   -Inf      1\n\n"},
    Shown{"non-finite with fractions", Value::row({INFINITY, 0.5}), "ans =\n\n       Inf    0.5000\n\n"},
    Shown{"mixed magnitudes", Value::row({1e-5, 1e5 + 0.5}), "ans =\n\n    1.0000e-05    1.0000e+05\n\n"}));

// Both parts share one format, so the single fraction -4.5 puts decimals on the other three
// numbers. The sign of the imaginary part becomes the operator between the parts, which is how
// -0.0 shows as "- 0i".
INSTANTIATE_TEST_SUITE_P(Complex, Displays, ::testing::Values(
    Shown{"integers", Value::complexDoubles({1, 1}, {1}, {2}), "ans =\n\n     1 + 2i\n\n"},
    Shown{"row", Value::complexDoubles({1, 2}, {1, -3}, {2, -4.5}),
          "ans =\n\n    1.0000 + 2.0000i   -3.0000 - 4.5000i\n\n"},
    Shown{"zero imaginary parts keep their sign", Value::complexDoubles({2, 1}, {1, 3}, {0, -0.0}),
          "ans =\n\n     1 + 0i\n     3 - 0i\n\n"},
    Shown{"NaN parts", Value::complexDoubles({1, 1}, {NAN}, {1}), "ans =\n\n   NaN + 1i\n\n"}));

// An empty array takes one line with no blank line after it. The class is named for char and
// complex, while a real double shows its size alone.
INSTANTIATE_TEST_SUITE_P(Empty, Displays, ::testing::Values(
    Shown{"0x0", Value::empty(), "ans = [](0x0)\n"},
    Shown{"0x1", Value::empty(0, 1), "ans = [](0x1)\n"},
    Shown{"1x0 complex", Value::complexDoubles({1, 0}, {}, {}), "ans = [](1x0 complex)\n"},
    Shown{"N-D", Value::doubles({0, 3, 2}, {}), "ans = [](0x3x2)\n"},
    Shown{"char", Value::chars(""), "ans = [](0x0 char)\n"}));

// The third index runs faster than the fourth, so page (2,1) comes before (1,2). The format is
// chosen over the whole array: 0.5 on the last page gives decimals to the three pages before it.
INSTANTIATE_TEST_SUITE_P(Pages, Displays, ::testing::Values(
    Shown{"2x2x2", pages(),
          "ans(:,:,1) =\n\n     1     3\n     2     4\n\n"
          "ans(:,:,2) =\n\n     5     7\n     6     8\n\n"},
    Shown{"1x1x2x2", Value::doubles({1, 1, 2, 2}, {1, 2, 3, 0.5}),
          "ans(:,:,1,1) =\n\n    1.0000\n\n"
          "ans(:,:,2,1) =\n\n    2.0000\n\n"
          "ans(:,:,1,2) =\n\n    3.0000\n\n"
          "ans(:,:,2,2) =\n\n    0.5000\n\n"}));

// Columns are split by their printed width. Integers here take 6 characters, so 13 of them make 78
// and a fourteenth would pass 80. The limit itself is allowed: two columns of 10 fit in 20, and
// four of 6 fit in 24 without any column headings. A block of one column is headed "Column", not
// "Columns".
INSTANTIATE_TEST_SUITE_P(Wide, Displays, ::testing::Values(
    Shown{"integers in 80 columns", Value::row(oneTo(15)),
          "ans =\n\n  Columns 1 through 13\n\n"
          "     1     2     3     4     5     6     7     8     9    10    11    12    13\n\n"
          "  Columns 14 through 15\n\n    14    15\n\n"},
    Shown{"a last block of one column", Value::matrix(2, 3, {0.5, 1, 2, 3, 4, 5}),
          "ans =\n\n  Columns 1 through 2\n\n    0.5000    2.0000\n    1.0000    3.0000\n\n"
          "  Column 3\n\n    4.0000\n    5.0000\n\n",
          Format::brief, 20},
    Shown{"exactly as wide as the console", Value::row(oneTo(4)),
          "ans =\n\n     1     2     3     4\n\n", Format::brief, 24}));

// The long format gives a single nine significant digits, where a double gets seventeen. A sparse
// array lists its nonzero elements by row and column, still in one shared format, so 1 shows as
// 1.0000 beside 2.5. With no element to list, its size is shown instead.
INSTANTIATE_TEST_SUITE_P(Classes, Displays, ::testing::Values(
    Shown{"char", Value::chars("hello"), "ans =\n\nhello\n\n"},
    Shown{"char matrix", charMatrix(), "ans =\n\nab\ncd\n\n"},
    Shown{"logical", Value::logicals({1, 2}, {true, false}), "ans =\n\n     1     0\n\n"},
    Shown{"int32", Value::int32s({1, 2}, {-7, 2147483647}), "ans =\n\n           -7   2147483647\n\n"},
    Shown{"single, long", Value::singles({1, 1}, {0.1f}), "ans =\n\n    0.100000001\n\n", Format::full},
    Shown{"sparse", Value::sparse(Value::matrix(2, 2, {1, 0, 0, 2.5})),
          "ans =\n\n   (1,1)    1.0000\n   (2,2)    2.5000\n\n"},
    Shown{"all-zero sparse", Value::sparse(Value::matrix(2, 3, std::vector<double>(6, 0))),
          "ans =\n\n   All zero sparse: 2x3\n\n"}));

// Seventeen significant digits tell any two doubles apart. The exponent of 5e-324 has three
// digits, which widens both columns to 27 characters, so the 1 gets an extra leading blank.
INSTANTIATE_TEST_SUITE_P(Long, Displays, ::testing::Values(
    Shown{"pi", Value::scalar(M_PI), "ans =\n\n    3.1415926535897931\n\n", Format::full},
    Shown{"a tenth", Value::scalar(0.1), "ans =\n\n    0.10000000000000001\n\n", Format::full},
    Shown{"integers stay integers", Value::row({1, -2}), "ans =\n\n     1    -2\n\n", Format::full},
    Shown{"a denormal forces exponents", Value::row({1, 5e-324}),
          "ans =\n\n     1.0000000000000000e+00    4.9406564584124654e-324\n\n", Format::full, 200}));

TEST(Display, NamesTheValue) {
    EXPECT_EQ(display("out2", Value::scalar(1)), "out2 =\n\n     1\n\n");
    EXPECT_EQ(display("out2", Value::empty(0, 1)), "out2 = [](0x1)\n");
}

// Every value shown in the long format reads back to the same bits.
TEST(Display, LongFormatReadsBack) {
    // Picked where too few digits or a lost sign would show: both ends of the denormals, the
    // largest double, negative zero, and close neighbours of round numbers. 999.99999999999989,
    // for one, would turn into 1000 if rounded to fifteen digits.
    const std::vector<double> values = {0.1,
                                        1.0 / 3.0,
                                        2.0 / 3.0 * 1e-300,
                                        5e-324,
                                        fromBits(0x000fffffffffffff),  // largest denormal
                                        DBL_MAX,
                                        -0.0,
                                        M_PI * 1e5,
                                        123456789012345678.0,
                                        1 + DBL_EPSILON,
                                        -1e-3 - DBL_EPSILON,
                                        999.99999999999989};
    DisplayOptions options;
    options.format = Format::full;
    // Wide enough to keep the twelve values in one block. A "Columns 1 through" heading would
    // otherwise land inside the brackets and could not be read.
    options.width = 10000;
    // Drops the heading up to its blank line and puts the rest in brackets, where the reader takes
    // blanks as separators and the trailing newlines as no further rows. It suits only arrays
    // shown as a single block: an empty one has no such heading to find.
    auto readBack = [&](const Value &shown) {
        const std::string text = display("ans", shown, options);
        const std::string body = text.substr(text.find("=\n\n") + 3);
        return mexcall::toValue(mexcall::evaluate("[" + body + "]"));
    };
    // Each value goes alone first, so its own magnitude picks the layout.
    for (double x : values) EXPECT_EQ(readBack(Value::scalar(x)), Value::scalar(x)) << x;
    // All in one row share one format.
    EXPECT_EQ(readBack(Value::row(values)), Value::row(values));
    // Complex values too. (A zero imaginary part cannot be written back as
    // "x - 0i": arithmetic narrows it to a real value, as the host does.)
    const Value complex = Value::complexDoubles({1, 3}, {0.1, 1e300, -0.0}, {1.0 / 3.0, 5e-324, -2.5});
    // Blanks decide how this row splits: a sign with blanks on both sides joins two parts, while
    // one attached to its number starts the next element. The last element keeps its negative zero
    // because its imaginary part is negative: -0 minus 0 is -0, whereas -0 plus 0 would give +0.
    EXPECT_EQ(readBack(complex), complex);
}

}  // namespace
