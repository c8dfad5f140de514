// The argument reader: what each notation evaluates to, bit for bit, and
// where and how it refuses malformed text.
#include "expression.h"
#include "operations.h"

#include "testing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

using namespace testing_support;
using mexcall::evaluate;
using mexcall::ParseError;
using mexcall::toValue;

namespace {

// The column count comes from re alone, so im must hold as many elements. The result stays complex
// even when every imaginary part is 0, which the complex([1 2]) case relies on.
Value complexRow(const std::vector<double> &re, const std::vector<double> &im) {
    return Value::complexDoubles({1, static_cast<int32_t>(re.size())}, re, im);
}

// One reading that must succeed. The expected value fixes class, sizes and elements together:
// [true 2] must give doubles, not logicals.
struct Case {
    const char *text;
    Value expected;
};

// Text for a failed comparison. Elements are listed only for doubles; any other class shows just
// what describe() gives.
std::string show(const Value &v) {
    std::string s = v.describe() + " [";
    if (v.classId == mxDOUBLE_CLASS) {
        // std::to_string keeps six decimals, so eps would print as 0.000000 and 0.3 - 0.1 just
        // like 0.2. The bit pattern beside each number shows the difference that made the
        // comparison fail.
        for (double x : v.re()) s += std::to_string(x) + " (" + std::to_string(bitsOf(x)) + ") ";
        for (double x : v.im()) s += std::to_string(x) + "i ";
    }
    return s + "]";
}

// Holds no state; each case comes from GetParam(). The plain TEST(Evaluates, ...) cases further
// down do not use this class, and they do not clash with it, because googletest puts the
// instantiation's name in front, as in Numbers/Evaluates.
class Evaluates : public ::testing::TestWithParam<Case> {};

TEST_P(Evaluates, ToExactly) {
    // Two stages are under test: evaluate() reads the text, and toValue() turns its result into a
    // Value that can be compared.
    const Value actual = toValue(evaluate(GetParam().text));
    // The NaN cases pass only if == on Value does not follow the floating-point rule that NaN
    // equals nothing. Likewise, the -0 cases mean something only while it tells -0 from 0.
    EXPECT_EQ(actual, GetParam().expected) << GetParam().text << "\n  gave     " << show(actual)
                                           << "\n  expected " << show(GetParam().expected);
}

// Has to stay inside this namespace, where it hides the library function nan that the maths header
// may also declare globally.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Powers bind tighter than a leading sign, so -2^2 is -(2^2) = -4, yet an exponent may carry its
// own sign, as in 2^-1. Negating an imaginary number negates its zero real part too: -1.5e1i has
// real part -0, while 1-2j is a subtraction and keeps 1. The product works out as (1+2i)*(3-1i) =
// 3 - i + 6i + 2 = 5+5i.
INSTANTIATE_TEST_SUITE_P(Numbers, Evaluates, ::testing::Values(
    Case{"3", Value::scalar(3)},
    Case{"-0", Value::scalar(-0.0)},
    Case{"1e-3", Value::scalar(1e-3)},
    Case{".5", Value::scalar(0.5)},
    Case{"1.", Value::scalar(1)},
    Case{"2.5E+2", Value::scalar(250)},
    Case{"0.1", Value::scalar(0.1)},
    Case{"Inf", Value::scalar(INFINITY)},
    Case{"-Inf", Value::scalar(-INFINITY)},
    Case{"NaN", Value::scalar(nan)},
    Case{"pi", Value::scalar(M_PI)},
    Case{"eps", Value::scalar(DBL_EPSILON)},
    Case{"2i", Value::complexDoubles({1, 1}, {0}, {2})},
    Case{"1-2j", Value::complexDoubles({1, 1}, {1}, {-2})},
    Case{"-1.5e1i", Value::complexDoubles({1, 1}, {-0.0}, {-15})},
    Case{"1+0i", Value::scalar(1)},  // arithmetic narrows a zero imaginary part
    Case{"2*pi", Value::scalar(2 * M_PI)},
    Case{"1/3", Value::scalar(1.0 / 3.0)},
    Case{"-2^2", Value::scalar(-4)},
    Case{"2^-1", Value::scalar(0.5)},
    Case{"(1+2i)*(3-1i)", Value::complexDoubles({1, 1}, {5}, {5})}));

// Expected elements run down the columns, so [1, 2; 3, 4] is listed as 1, 3, 2, 4. In brackets a
// sign with a space before it and none after starts a new element: [1 -2] has two, while [1 - 2]
// and [1- 2] are both -1. Empty parts drop out of a join. Mixed classes settle on one: text wins
// over numbers (66 becomes B), int32 over double (2.6 rounds to 3), single over double, and double
// over logical. The 'ab' over 'cd' case builds its value as a row, then resets dims to 2x2.
INSTANTIATE_TEST_SUITE_P(Brackets, Evaluates, ::testing::Values(
    Case{"[1 2 3]", Value::row({1, 2, 3})},
    Case{"[1, 2; 3, 4]", Value::matrix(2, 2, {1, 3, 2, 4})},
    Case{"[ 1 , 2 ]", Value::row({1, 2})},
    Case{"[1 -2]", Value::row({1, -2})},
    Case{"[1 - 2]", Value::scalar(-1)},
    Case{"[1-2]", Value::scalar(-1)},
    Case{"[1- 2]", Value::scalar(-1)},
    Case{"[1 +2]", Value::row({1, 2})},
    Case{"[1 + 2]", Value::scalar(3)},
    Case{"[(1 -2)]", Value::scalar(-1)},  // parentheses switch the rule off
    Case{"[zeros(1, 2) -1]", Value::row({0, 0, -1})},
    Case{"[1 (2)]", Value::row({1, 2})},
    Case{"[1 2\n3 4]", Value::matrix(2, 2, {1, 3, 2, 4})},
    Case{"[1 2;\n3 4;]", Value::matrix(2, 2, {1, 3, 2, 4})},
    Case{"[[1 2]; [3 4]]", Value::matrix(2, 2, {1, 3, 2, 4})},
    Case{"[[1; 2] [3; 4]]", Value::matrix(2, 2, {1, 2, 3, 4})},
    Case{"[[1 2; 3 4], [5; 6]]", Value::matrix(2, 3, {1, 3, 2, 4, 5, 6})},
    Case{"[]", Value::empty()},
    Case{"[[] 1 []]", Value::scalar(1)},
    Case{"[zeros(1, 0) 5]", Value::scalar(5)},
    Case{"[zeros(0, 2); 1 2]", Value::row({1, 2})},
    Case{"[2i 1]", complexRow({0, 1}, {2, 0})},
    Case{"[ones(1,1,2) 2*ones(1,1,2)]", Value::doubles({1, 2, 2}, {1, 2, 1, 2})},
    Case{"['ab'; 'cd']", [] { Value v = Value::chars("acbd"); v.dims = {2, 2}; return v; }()},
    Case{"['a' 66]", Value::chars("aB")},
    Case{"[true false]", Value::logicals({1, 2}, {true, false})},
    Case{"[true 2]", Value::row({1, 2})},
    Case{"[int32(1) 2.6]", Value::int32s({1, 2}, {1, 3})},
    Case{"[single(1) 0.1]", Value::singles({1, 2}, {1.0f, 0.1f})}));

// Range elements are worked out from both ends. In 0:0.1:0.3 the third is 0.3 - 0.1, which differs
// in its last bits from 0.2, and the fourth is exactly 0.3. A range stops before passing its
// bound, so 5:-2:0 ends at 1; one that cannot reach its bound, or has step 0, is 1x0. The plain
// quote conjugates, turning the zero imaginary part of 3 into -0, while .' leaves it at 0. Within
// brackets a quote after a space opens a string instead.
INSTANTIATE_TEST_SUITE_P(RangesAndTransposes, Evaluates, ::testing::Values(
    Case{"1:4", Value::row({1, 2, 3, 4})},
    Case{"0:0.25:1", Value::row({0, 0.25, 0.5, 0.75, 1})},
    Case{"5:-2:0", Value::row({5, 3, 1})},
    Case{"3:1", Value::empty(1, 0)},
    Case{"1:0:3", Value::empty(1, 0)},
    Case{"2:2", Value::scalar(2)},
    // Both ends exact: the last element is 1, not 10 * 0.1 rounded.
    Case{"0:0.1:0.3", Value::row({0, 0.1, 0.3 - 0.1, 0.3})},
    Case{"[0:2]'", Value::column({0, 1, 2})},
    Case{"(1:3)'", Value::column({1, 2, 3})},
    Case{"[1 2; 3 4]'", Value::matrix(2, 2, {1, 2, 3, 4})},
    Case{"[1+2i 3]'", Value::complexDoubles({2, 1}, {1, 3}, {-2, -0.0})},
    Case{"[1+2i 3].'", Value::complexDoubles({2, 1}, {1, 3}, {2, 0})},
    Case{"[1 2]''", Value::row({1, 2})},
    Case{"[1 2]' '", Value::row({1, 2})},  // outside brackets a spaced quote still transposes
    Case{"['a' 'b']", Value::chars("ab")},
    Case{"-[1 2]'", Value::column({-1, -2})},
    Case{"1.'", Value::scalar(1)}));

// A doubled quote inside a string stands for one quote. Four in a row are therefore the opening
// quote, one doubled pair and the closing quote, which gives a single character.
INSTANTIATE_TEST_SUITE_P(Strings, Evaluates, ::testing::Values(
    Case{"'ic'", Value::chars("ic")},
    Case{"''", Value::chars("")},
    Case{"'it''s'", Value::chars("it's")},
    Case{"''''", Value::chars("'")},
    Case{"'a b'", Value::chars("a b")}));

// Negative sizes count as 0, and a third size of 1 is dropped. An open size is found by division:
// reshape(1:6, [], 2) has 6 / 2 = 3 rows. int32 rounds halves away from zero, clamps to its range
// and turns NaN into 0. A range with a NaN bound has one element, converted to the other bound's
// class, hence code 0 for 'a':NaN; that expected string is built by length because a literal would
// end at the zero. complex(1, 0) stays complex, unlike 1+0i. hex2num('4') is padded to
// 4000000000000000, the bits of 2.
INSTANTIATE_TEST_SUITE_P(Functions, Evaluates, ::testing::Values(
    Case{"zeros(2, 3)", Value::matrix(2, 3, std::vector<double>(6, 0))},
    Case{"zeros(2)", Value::matrix(2, 2, std::vector<double>(4, 0))},
    Case{"zeros", Value::scalar(0)},
    Case{"zeros(0, 3)", Value::empty(0, 3)},
    Case{"zeros([0 3])", Value::empty(0, 3)},
    Case{"zeros(2, 3, 1)", Value::matrix(2, 3, std::vector<double>(6, 0))},
    Case{"zeros(-1, 2)", Value::empty(0, 2)},
    // Empty whichever size is zero: the element bound applies to the whole product.
    Case{"zeros(20000000, 0)", Value::empty(20000000, 0)},
    Case{"zeros(0, 20000000)", Value::empty(0, 20000000)},
    Case{"ones(20000000, 1, 0)", Value::doubles({20000000, 1, 0}, {})},
    Case{"ones(2, 2, 2)", Value::doubles({2, 2, 2}, std::vector<double>(8, 1))},
    Case{"ones(1, 0, 2)", Value::doubles({1, 0, 2}, {})},
    Case{"NaN(1, 2)", Value::row({nan, nan})},
    Case{"Inf(2, 1)", Value::column({INFINITY, INFINITY})},
    Case{"reshape(1:6, 2, 3)", Value::matrix(2, 3, {1, 2, 3, 4, 5, 6})},
    Case{"reshape(1:6, [3 2])", Value::matrix(3, 2, {1, 2, 3, 4, 5, 6})},
    Case{"reshape(1:6, [], 2)", Value::matrix(3, 2, {1, 2, 3, 4, 5, 6})},
    Case{"reshape(1:8, 2, 2, 2)", Value::doubles({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8})},
    Case{"complex(1, 0)", Value::complexDoubles({1, 1}, {1}, {0})},
    Case{"complex(1, -0)", Value::complexDoubles({1, 1}, {1}, {-0.0})},
    Case{"complex([1 2], 3)", complexRow({1, 2}, {3, 3})},
    Case{"complex([1 2])", complexRow({1, 2}, {0, 0})},
    Case{"single(0.1)", Value::singles({1, 1}, {0.1f})},
    Case{"single([1 2])", Value::singles({1, 2}, {1, 2})},
    Case{"int32(2.5)", Value::int32s({1, 1}, {3})},
    Case{"int32(-2.5)", Value::int32s({1, 1}, {-3})},
    Case{"int32([1e10 -1e10 NaN])", Value::int32s({1, 3}, {2147483647, -2147483647 - 1, 0})},
    Case{"1:NaN", Value::scalar(nan)},
    Case{"'a':NaN", Value::chars(std::string(1, '\0'))},
    Case{"int32(1):NaN", Value::int32s({1, 1}, {0})},
    Case{"logical([0 2 -1])", Value::logicals({1, 3}, {false, true, true})},
    Case{"double('A')", Value::scalar(65)},
    Case{"char([104 105])", Value::chars("hi")},
    Case{"true", Value::logicals({1, 1}, {true})},
    Case{"false(1, 2)", Value::logicals({1, 2}, {false, false})},
    Case{"sparse([1 0; 0 2])", Value::sparse(Value::matrix(2, 2, {1, 0, 0, 2}))},
    Case{"sparse(2, 3)", Value::sparse(Value::matrix(2, 3, std::vector<double>(6, 0)))},
    Case{"sparse(logical([1 0]))", Value::sparse(Value::logicals({1, 2}, {true, false}))},
    Case{"hex2num('3ff0000000000000')", Value::scalar(1)},
    Case{"hex2num('8000000000000000')", Value::scalar(-0.0)},
    Case{"hex2num('7FF8000000000001')", Value::scalar(fromBits(0x7ff8000000000001))},
    Case{"hex2num('fff4000000000000')", Value::scalar(fromBits(0xfff4000000000000))},
    Case{"hex2num('0000000000000001')", Value::scalar(fromBits(1))},
    Case{"hex2num('4')", Value::scalar(2)},  // short texts are padded with zeros on the right
    Case{"[hex2num('8000000000000000') 1]", Value::row({-0.0, 1})}));

struct Malformed {
    const char *text;
    const char *message;
    int line;
    int column;
};

class Refuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(Refuses, NamingTheColumn) {
    const Malformed &m = GetParam();
    try {
        // Only evaluate() runs here, so each refusal has to come from the reader itself and not
        // from the later conversion by toValue(). An exception of another type is not caught
        // below, and googletest reports it as a failure.
        evaluate(m.text);
        ADD_FAILURE() << m.text << " was accepted";
    } catch (const ParseError &e) {
        EXPECT_EQ(std::string(e.what()), m.message) << m.text;
        EXPECT_EQ(e.line, m.line) << m.text;
        EXPECT_EQ(e.column, m.column) << m.text;
    }
}

// An unclosed bracket or string is reported where it opens: in "zeros(1, 2" that is the
// parenthesis at column 6. A missing value is reported at the token found in its place or, at the
// end of the text, one column past it, so the three characters of "1 +" give column 4. "x = 3" is
// reported at the equals sign, as an assignment rather than as an unknown name.
INSTANTIATE_TEST_SUITE_P(Syntax, Refuses, ::testing::Values(
    Malformed{"", "the argument is empty", 1, 1},
    Malformed{"   ", "the argument is empty", 1, 4},
    Malformed{"[1 2", "'[' is not closed", 1, 1},
    Malformed{"zeros(1, 2", "'(' is not closed", 1, 6},
    Malformed{"(1", "'(' is not closed", 1, 1},
    Malformed{"1)", "unexpected ')'", 1, 2},
    Malformed{"[1 2]]", "unexpected ']'", 1, 6},
    Malformed{"1 2", "unexpected number 2: an operator or separator is missing", 1, 3},
    Malformed{"[1 2] [3]", "unexpected '['", 1, 7},
    Malformed{"[1 2](1)", "unexpected '('", 1, 6},
    Malformed{"1 +", "a value is missing at the end", 1, 4},
    Malformed{"[1 *]", "a value is missing before ']'", 1, 5},
    Malformed{"zeros(2,)", "a value is missing before ')'", 1, 9},
    Malformed{"[1,,2]", "a value is missing before ','", 1, 4},
    Malformed{"[,1]", "a value is missing before ','", 1, 2},
    Malformed{"'abc", "the string is not closed with a quote", 1, 1},
    Malformed{"['a\nb']", "the string is not closed with a quote", 1, 2},
    Malformed{"2x", "unexpected 'x' after the number 2", 1, 2},
    Malformed{"1.5.2", "unexpected '.' after the number 1.5", 1, 4},
    Malformed{"{1}", "cell arrays are not supported", 1, 1},
    Malformed{"\"ic\"", "text is written in single quotes", 1, 1},
    Malformed{"x = 3", "assignment is not supported: write the value alone", 1, 3},
    Malformed{"1 # 2", "unexpected character '#'", 1, 3},
    Malformed{"[1 2\n3]", "dimensions of arrays being concatenated are not consistent (1x2 above 1x1)", 2, 1}));

// Errors of an operator point at the operator, those of one argument at that argument, and those
// of the call as a whole at the function's name. Sizes meet two bounds. 5000 x 5000 = 25000000
// elements pass 16777216. An empty array is still refused when its nonzero sizes multiply past
// 2^31 - 1, as 65536 x 65536 = 2^32 does; four such factors make 2^64, which would wrap to 0 in 64
// bits if only the final product were tested. Code 304 is 0x130, whose low byte is 0x30, the digit
// 0.
INSTANTIATE_TEST_SUITE_P(Meaning, Refuses, ::testing::Values(
    Malformed{"foo(1)", "unknown name 'foo'", 1, 1},
    Malformed{"[1 x]", "unknown name 'x'", 1, 4},
    Malformed{"pi(2)", "pi takes no arguments", 1, 1},
    Malformed{"[1 2; 3]", "dimensions of arrays being concatenated are not consistent (1x2 above 1x1)", 1, 7},
    Malformed{"[[1; 2] 3]", "dimensions of arrays being concatenated are not consistent (2x1 beside 1x1)", 1, 9},
    Malformed{"['ab'; 'c']", "dimensions of arrays being concatenated are not consistent (1x2 above 1x1)", 1, 8},
    Malformed{"[1 2] + [1 2 3]", "the operands of '+' have different sizes (1x2 and 1x3)", 1, 7},
    Malformed{"[1 2] * [3 4]", "matrix products are not supported: use .* for element-wise products", 1, 7},
    Malformed{"1 / [1 2]", "division by a matrix is not supported: use ./", 1, 3},
    Malformed{"[1 2]^2", "'^' needs scalars: use .^ for element-wise powers", 1, 6},
    Malformed{"ones(2,2,2)'", "transpose of an array of more than two dimensions is not defined", 1, 12},
    Malformed{"1:Inf", "a range with an infinite bound has too many elements", 1, 2},
    Malformed{"[1 2]:3", "a range bound must be a scalar", 1, 6},
    Malformed{"1:2i", "a range bound must be real", 1, 2},
    Malformed{"zeros(1.5)", "a size must be a whole number", 1, 7},
    Malformed{"zeros(NaN)", "a size must not be NaN", 1, 7},
    Malformed{"zeros(1e10)", "a size is too large", 1, 7},
    Malformed{"zeros(2, [1 2])", "each size must be a scalar", 1, 10},
    Malformed{"zeros('a')", "sizes must be real numbers", 1, 7},
    Malformed{"zeros(1e4, 1e4)", "the array is too large for an argument (more than 16777216 elements)", 1, 1},
    Malformed{"reshape(1:6, 4, 2)", "reshape must keep the number of elements (6)", 1, 1},
    Malformed{"reshape(1:6, [], 4)", "the number of elements (6) is not divisible by the other sizes", 1, 1},
    Malformed{"reshape(1:6, [], [])", "only one size may be left open with []", 1, 18},
    Malformed{"reshape(1:6)", "reshape takes 2 or more arguments", 1, 1},
    Malformed{"complex(1i, 2)", "complex takes real parts", 1, 9},
    Malformed{"complex([1 2], [1 2 3])", "the real and imaginary parts must have the same size", 1, 1},
    Malformed{"complex(1, 2, 3)", "complex takes 1 or 2 arguments", 1, 1},
    Malformed{"int32()", "int32 takes 1 argument", 1, 1},
    Malformed{"logical(NaN)", "NaN cannot be converted to logical", 1, 9},
    Malformed{"logical(1i)", "complex values cannot be converted to logical", 1, 9},
    Malformed{"sparse(ones(2,2,2))", "sparse arrays have two dimensions", 1, 8},
    Malformed{"sparse(single(1))", "sparse arrays hold only double or logical values", 1, 8},
    Malformed{"[sparse(1) 'a']", "sparse arrays hold only double or logical values", 1, 2},
    Malformed{"hex2num(1)", "hex2num takes text", 1, 9},
    Malformed{"hex2num('xyz')", "'xyz' is not a hexadecimal number", 1, 9},
    Malformed{"hex2num('00000000000000000')", "hex2num takes at most 16 hexadecimal digits", 1, 9},
    // Codes beyond ASCII are no digits, however they narrow (304 would read as '0').
    Malformed{"hex2num(char([52 304 304 304]))", "character 304 is not a hexadecimal digit", 1, 9},
    Malformed{"hex2num(char([52 256]))", "character 256 is not a hexadecimal digit", 1, 9},
    Malformed{"hex2num(char([52 9]))", "character 9 is not a hexadecimal digit", 1, 9},
    Malformed{"['a' 1i]", "text cannot be joined with complex values", 1, 6},
    Malformed{"['a' 1i]'", "text cannot be joined with complex values", 1, 6},
    Malformed{"[complex(1, 2); 'b']", "text cannot be joined with complex values", 1, 2},
    // Sized before the values are filled in, so no memory goes to a refused size.
    Malformed{"sparse(30000, 30000)", "the array is too large for an argument (more than 16777216 elements)", 1, 1},
    Malformed{"sparse(5000, 5000)", "the array is too large for an argument (more than 16777216 elements)", 1, 1},
    // Empty, but its column starts held by the host, one a column.
    Malformed{"sparse(0, 555555551)", "a sparse array of more than 16777216 columns is too large for an argument", 1, 1},
    Malformed{" sparse(16777217, 0)'", "a sparse array of more than 16777216 columns is too large for an argument", 1, 2},
    // Empty, but with sizes whose product (zeros left out) no later product may take.
    Malformed{"zeros(0,65536,65536)", "the array's sizes are too large (their product, zeros left out, passes 2^31 - 1)", 1, 1},
    Malformed{"[ones(0:22)]", "the array's sizes are too large (their product, zeros left out, passes 2^31 - 1)", 1, 2},
    Malformed{"reshape(zeros(1,0), 65536, 65536, 65536, 65536, 0)",
              "the array's sizes are too large (their product, zeros left out, passes 2^31 - 1)", 1, 1},
    Malformed{"reshape(zeros(1,0), 0, 65536, 65536)",
              "the array's sizes are too large (their product, zeros left out, passes 2^31 - 1)", 1, 1}));

// The help's list of names comes from the same table as the reader's, and
// every example in it reads (x standing for an array).
TEST(Evaluates, EveryExampleInTheHelp) {
    // The label is padded to 14 columns and the list is wrapped at 80.
    const std::string help = mexcall::builtinsHelp("  names", 14, 80);
    EXPECT_EQ(help.compare(0, 14, "  names       "), 0) << help;
    std::vector<std::string> examples;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        // Continuation lines must be indented to column 14 as well: substr throws if a line is
        // shorter than that.
        line = line.substr(14);
        // Two spaces separate entries, so an entry may contain single ones. After the last entry
        // find gives npos, min turns that into the line's length, and start = end + 2 then ends
        // the loop.
        for (std::size_t start = 0, end; start < line.size(); start = end + 2) {
            end = std::min(line.find("  ", start), line.size());
            examples.push_back(line.substr(start, end - start));
        }
    }
    // Without these known names the loop below would also pass on an empty list, having checked
    // nothing.
    for (const char *name : {"pi", "zeros(2,3)", "char(x)", "sparse(2,3)"})
        EXPECT_NE(std::find(examples.begin(), examples.end(), name), examples.end()) << name;
    // Taken by value, since the text is edited before it is read.
    for (std::string example : examples) {
        // Cuts off a trailing explanation. If there is none, find gives npos and substr keeps the
        // whole entry.
        example = example.substr(0, example.find(" for "));
        // The reader knows no name x, so the placeholder becomes a real array: char(x) is read as
        // char([1 0]).
        if (const std::size_t x = example.find("(x)"); x != std::string::npos) example.replace(x, 3, "([1 0])");
        EXPECT_NO_THROW(evaluate(example)) << example;
    }
}

// Nesting deep enough to exhaust the stack is refused at the level past the limit.
TEST(Refuses, NestingBeyondTheLimit) {
    struct Deep {
        std::string before, open, close;
        int column;  // of the level past the limit
    };
    // The column is where the 101st level opens. One character a level gives 101, and the leading
    // "2^" moves it to 103. Each "double(" takes 7 characters and the level counts from its
    // parenthesis, so it is 101 * 7 = 707. Signs have nothing to close.
    for (const Deep &d : {Deep{"", "(", ")", 101}, Deep{"", "[", "]", 101}, Deep{"", "-", "", 101},
                          Deep{"", "double(", ")", 707}, Deep{"2^", "-", "", 103}}) {
        // 100 is the deepest nesting allowed and must still be read. With 10000, the expected
        // column shows that reading stopped at level 101 and did not first descend through the
        // rest.
        for (int levels : {100, 10000}) {
            std::string text = d.before;
            for (int k = 0; k < levels; ++k) text += d.open;
            text += "1";
            for (int k = 0; k < levels; ++k) text += d.close;
            if (levels == 100) {
                EXPECT_NO_THROW(evaluate(text)) << d.open;
                continue;
            }
            try {
                evaluate(text);
                ADD_FAILURE() << d.open << " x " << levels << " was accepted";
            } catch (const ParseError &e) {
                EXPECT_EQ(std::string(e.what()),
                          "the argument nests too deeply (more than 100 levels of brackets, parentheses and signs)")
                    << d.open;
                EXPECT_EQ(e.column, d.column) << d.open;
            }
        }
    }
}

// Concatenation copies each part once: a long row in brackets is as cheap
// as the range itself (copying per column would take hours here).
TEST(Evaluates, LongRowsInBrackets) {
    // Four million elements stay under the bound of 16777216, so the size itself is not refused.
    const Value row = toValue(evaluate("[1:4000000]"));
    ASSERT_EQ(row.dims, (std::vector<int32_t>{1, 4000000}));
    EXPECT_EQ(row, toValue(evaluate("1:4000000")));
    // The same check for stacking: a long column above a single element.
    const Value column = toValue(evaluate("[(1:2000000)'; 0]"));
    // Has to be an ASSERT: with fewer elements, the reads below would go past the end of the data.
    ASSERT_EQ(column.dims, (std::vector<int32_t>{2000001, 1}));
    EXPECT_EQ(column.re().back(), 0);
    // Index 1999999 is the last element of the range, just before the appended 0, so a part copied
    // one place off would show here.
    EXPECT_EQ(column.re()[1999999], 2000000);
}

}  // namespace
