/*
 * Builds and combines the arrays that an argument's text describes. callName finds a name in
 * builtinTable, checks the argument count and runs that row's builder, while operators go through
 * binary to elementwise and, one element at a time, to combine. Values are held as doubles column
 * by column, with an im vector as long as re when isComplex is set, and castInPlace then fits them
 * to the result's class. Sparse is only a flag on a fully stored array. Errors found here leave
 * through fail, which throws, so the code after a failed check may rely on it.
 */
#include "operations.h"

#include "expression.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace mexcall {
namespace {

// Has to run before an array of these sizes is filled, since filled itself tests nothing. The
// sizes are widened to 64 bits for checkSizes. Both failing cases end in a throw, so neither runs
// on into what follows it.
void checkSize(const std::vector<int32_t> &dims, const Where &at) {
    switch (checkSizes(std::vector<int64_t>(dims.begin(), dims.end()))) {
    case SizeCheck::fits: return;
    case SizeCheck::tooManyElements:
        fail("the array is too large for an argument (more than " + std::to_string(maxElements) + " elements)", at);
    case SizeCheck::sizesTooLarge:
        fail("the array's sizes are too large (their product, zeros left out, passes 2^31 - 1)", at);
    }
}

// Relies on the integer classes lying next to each other in the mxClassID enumeration, from
// mxINT8_CLASS to mxUINT64_CLASS.
bool isInteger(mxClassID c) { return c >= mxINT8_CLASS && c <= mxUINT64_CLASS; }

// Refits every stored value, real and imaginary, to the new class. The shape and the complex and
// sparse flags stay as they were, so a caller that must refuse a combination, such as sparse text,
// has to do so first.
Array converted(Array a, mxClassID classId) {
    if (a.classId == classId) return a;
    a.classId = classId;
    for (double &x : a.re) castInPlace(classId, x);
    for (double &x : a.im) castInPlace(classId, x);
    return a;
}

// Gives a real array zero imaginary parts, one per element, so that code copying re and im side by
// side finds both at the same length.
Array madeComplex(Array a) {
    if (!a.isComplex) {
        a.isComplex = true;
        a.im.assign(a.re.size(), 0.0);
    }
    return a;
}

// The class of a concatenation: an integer class wins, then char, single,
// double; logical only when every part is logical.
mxClassID joinedClass(const std::vector<const Array *> &parts) {
    bool anyChar = false, anySingle = false, allLogical = true;
    for (const Array *a : parts) {
        // Returns at the first integer part, so with several integer classes the leftmost one
        // decides, whatever char or single parts stand before it.
        if (isInteger(a->classId)) return a->classId;
        anyChar |= a->classId == mxCHAR_CLASS;
        anySingle |= a->classId == mxSINGLE_CLASS;
        allLogical &= a->classId == mxLOGICAL_CLASS;
    }
    if (anyChar) return mxCHAR_CLASS;
    if (anySingle) return mxSINGLE_CLASS;
    // With no parts allLogical is still true, so the emptiness test is what makes an empty list
    // double rather than logical.
    return allLogical && !parts.empty() ? mxLOGICAL_CLASS : mxDOUBLE_CLASS;
}

// The class of an arithmetic result: an integer class wins, then single;
// char and logical count as double.
mxClassID arithmeticClass(const Array &a, const Array &b) {
    // The left operand is asked first, so its class wins when both are integers.
    if (isInteger(a.classId)) return a.classId;
    if (isInteger(b.classId)) return b.classId;
    if (a.classId == mxSINGLE_CLASS || b.classId == mxSINGLE_CLASS) return mxSINGLE_CLASS;
    return mxDOUBLE_CLASS;
}

using Complex = std::complex<double>;

// One element-wise operation on two elements; the imaginary parts are
// present only for complex operands, so real arithmetic stays exactly real
// (and a zero's sign is kept).
void combine(char op, double ar, const double *ai, double br, const double *bi, double &re, double &im) {
    im = 0.0;
    switch (op) {
    case '+':
        re = ar + br;
        im = ai && bi ? *ai + *bi : ai ? *ai : bi ? *bi : 0.0;
        return;
    case '-':
        re = ar - br;
        // When only the right operand is complex its imaginary part changes sign: 1 - (2+3i) gives
        // -1 - 3i.
        im = ai && bi ? *ai - *bi : ai ? *ai : bi ? -*bi : 0.0;
        return;
    case '*':
        if (ai && bi) {
            re = ar * br - *ai * *bi;
            im = ar * *bi + *ai * br;
        } else {
            re = ar * br;
            im = ai ? *ai * br : bi ? ar * *bi : 0.0;
        }
        return;
    case '/':
        // Complex division is needed only for a complex divisor. A real divisor divides each part
        // on its own, so (4+2i)/2 gives 2+1i without passing through std::complex.
        if (bi) {
            const Complex q = Complex(ar, ai ? *ai : 0.0) / Complex(br, *bi);
            re = q.real();
            im = q.imag();
        } else {
            re = ar / br;
            im = ai ? *ai / br : 0.0;
        }
        return;
    default: {  // '^'
        if (!ai && !bi && (ar >= 0 || std::floor(br) == br || std::isnan(ar) || std::isnan(br))) {
            re = std::pow(ar, br);
            return;
        }
        const Complex q = std::pow(Complex(ar, ai ? *ai : 0.0), Complex(br, bi ? *bi : 0.0));
        re = q.real();
        im = q.imag();
    }
    }
}

// Applies one operator to two arrays of equal size, or to an array and a scalar that is reused for
// each element. The work is done in double and fitted to the result class afterwards. The result
// comes from filled, so it does not carry over an operand's sparse flag.
Array elementwise(char op, const Array &a, const Array &b, const Where &at) {
    if (!a.isScalar() && !b.isScalar() && normalDims(a.dims) != normalDims(b.dims))
        fail("the operands of '" + at.text + "' have different sizes (" + dimsText(a.dims) + " and " +
                 dimsText(b.dims) + ")",
             at);
    // The array that is not a scalar gives the shape, even when it is empty: a scalar plus a 0x0
    // array gives a 0x0 array. With two scalars either shape would do.
    const Array &shape = a.isScalar() ? b : a;
    Array r = filled(shape.dims, 0.0, arithmeticClass(a, b));
    const bool complex = a.isComplex || b.isComplex;
    if (complex) r.im.assign(r.re.size(), 0.0);
    for (std::size_t k = 0; k < r.re.size(); ++k) {
        // A scalar operand holds only element 0, so its index must not follow k.
        const std::size_t ka = a.isScalar() ? 0 : k, kb = b.isScalar() ? 0 : k;
        double re, im;
        combine(op, a.re[ka], a.isComplex ? &a.im[ka] : nullptr, b.re[kb], b.isComplex ? &b.im[kb] : nullptr,
                re, im);
        r.re[k] = re;
        castInPlace(r.classId, r.re[k]);
        if (complex) {
            r.im[k] = im;
            castInPlace(r.classId, r.im[k]);
        }
    }
    // The host language narrows an arithmetic result whose imaginary parts
    // are all zero to a real array.
    if (complex) {
        // One nonzero imaginary part keeps the whole array complex. Clearing im and resetting
        // isComplex must go together, because other code reads im whenever the flag is set.
        bool allZero = true;
        for (double x : r.im) allZero &= x == 0.0;
        if (allZero) r.im.clear();
        r.isComplex = !allZero;
    }
    return r;
}

// Tests for a scalar first, so that element 0 is there to be returned. The text in what names the
// offending value at the start of the message.
double realScalar(const Array &a, const Where &at, const std::string &what) {
    if (!a.isScalar()) fail(what + " must be a scalar", at);
    if (a.isComplex) fail(what + " must be real", at);
    return a.re[0];
}

// Turns a value into a dimension: 3 gives 3, -4 gives 0 and 2.5 is refused. NaN is tested first
// because it would otherwise be reported as not whole, and the upper limit is tested before the
// cast because converting a double outside int32_t's range is undefined. Minus infinity counts as
// negative and gives 0.
int32_t sizeValue(double x, const Where &at) {
    if (std::isnan(x)) fail("a size must not be NaN", at);
    if (x > std::numeric_limits<int32_t>::max()) fail("a size is too large", at);
    if (std::floor(x) != x) fail("a size must be a whole number", at);
    return x < 0 ? 0 : static_cast<int32_t>(x);
}

// Logical values count as numbers here, so only text is refused as a size.
bool isNumeric(const Array &a) { return a.classId != mxCHAR_CLASS; }

// Sizes as zeros and ones take them: none (1x1), one n (nxn), a size vector,
// or one scalar per dimension.
std::vector<int32_t> sizeArgs(const std::vector<Placed> &args, const Where &name) {
    std::vector<int32_t> dims;
    if (args.empty()) return {1, 1};
    for (const Placed &arg : args) {
        if (!isNumeric(arg.value) || arg.value.isComplex) fail("sizes must be real numbers", arg.at);
        if (args.size() > 1 && !arg.value.isScalar()) fail("each size must be a scalar", arg.at);
    }
    if (args.size() == 1) {
        const Array &v = args[0].value;
        // An empty array passes whatever its two dimensions are. It adds no sizes below and so
        // ends as 0x0.
        if (v.dims.size() > 2 || (v.rows() != 1 && v.columns() != 1 && !v.isEmpty()))
            fail("the sizes must be a row or a column", args[0].at);
        for (double x : v.re) dims.push_back(sizeValue(x, args[0].at));
        if (dims.empty()) return {0, 0};
        // A single size stands for a square: zeros(3) has the sizes {3, 3}, while zeros([2 3])
        // already has two and is left alone.
        if (dims.size() == 1) dims.push_back(dims[0]);
    } else {
        for (const Placed &arg : args) dims.push_back(sizeValue(arg.value.re[0], arg.at));
    }
    dims = normalDims(dims);
    // The limit is enforced here, before the caller allocates anything.
    checkSize(dims, name);
    return dims;
}

// Changes only the sizes; the elements keep their stored order, class and flags. Sizes come either
// as one vector or as separate scalars, one of which may be [] to be worked out. In
// reshape(1:6,2,[]) the open size counts as 1, the product is 2, and 6 / 2 makes the open size 3.
Array reshaped(const std::vector<Placed> &args, const Where &name) {
    const Array &a = args[0].value;
    std::vector<int64_t> dims;
    int placeholder = -1;
    if (args.size() == 2) {
        const Array &v = args[1].value;
        // A lone scalar or [] is refused here, so an open size works only in the form with
        // separate sizes.
        if (v.numel() < 2) fail("the size vector needs at least two elements", args[1].at);
        if (v.isComplex || !isNumeric(v)) fail("sizes must be real numbers", args[1].at);
        for (double x : v.re) dims.push_back(sizeValue(x, args[1].at));
    } else {
        for (std::size_t k = 1; k < args.size(); ++k) {
            const Array &v = args[k].value;
            // Only a 0x0 array marks the open size. This test comes before realScalar, which would
            // refuse it as not being a scalar.
            if (v.dims.size() == 2 && v.dims[0] == 0 && v.dims[1] == 0) {
                if (placeholder >= 0) fail("only one size may be left open with []", args[k].at);
                placeholder = static_cast<int>(dims.size());
                dims.push_back(1);
                continue;
            }
            if (v.isComplex || !isNumeric(v)) fail("sizes must be real numbers", args[k].at);
            dims.push_back(sizeValue(realScalar(v, args[k].at, "a size"), args[k].at));
        }
    }
    checkSize(std::vector<int32_t>(dims.begin(), dims.end()), name);  // the open size counts as 1 here
    // The check above bounds the product of the sizes, so this multiplication cannot overflow 64
    // bits.
    int64_t product = 1;
    for (int64_t d : dims) product *= d;
    if (placeholder >= 0) {
        // A zero among the other sizes is caught first, since the remainder by zero is undefined.
        if (product == 0 || a.numel() % product != 0)
            fail("the number of elements (" + std::to_string(a.numel()) + ") is not divisible by the other sizes",
                 name);
        dims[placeholder] = a.numel() / product;
        product = a.numel();
    }
    if (product != a.numel())
        fail("reshape must keep the number of elements (" + std::to_string(a.numel()) + ")", name);
    Array r = a;
    r.dims.assign(dims.begin(), dims.end());
    r.dims = normalDims(r.dims);
    if (r.isSparse && r.dims.size() > 2) fail("sparse arrays have two dimensions", name);
    return r;
}

// Joins two real arrays into one complex array, repeating a scalar part for every element. Unlike
// elementwise it does not narrow the result, so complex(1,0) stays complex with an imaginary part
// of 0.
Array complexOf(const std::vector<Placed> &args, const Where &name) {
    for (const Placed &arg : args)
        if (arg.value.isComplex) fail("complex takes real parts", arg.at);
    const Array &re = args[0].value;
    const Array im = args.size() == 2 ? args[1].value : filled(re.dims, 0.0, re.classId);
    if (!re.isScalar() && !im.isScalar() && normalDims(re.dims) != normalDims(im.dims))
        fail("the real and imaginary parts must have the same size", name);
    const mxClassID classId = arithmeticClass(re, im);
    const Array &shape = re.isScalar() ? im : re;
    Array r = filled(shape.dims, 0.0, classId);
    r.isComplex = true;
    r.isSparse = re.isSparse || im.isSparse;
    r.im.resize(r.re.size());
    for (std::size_t k = 0; k < r.re.size(); ++k) {
        r.re[k] = re.re[re.isScalar() ? 0 : k];
        r.im[k] = im.re[im.isScalar() ? 0 : k];
        castInPlace(classId, r.re[k]);
        castInPlace(classId, r.im[k]);
    }
    return r;
}

// Converts to the named class after refusing what that class cannot hold: sparse beyond double and
// logical, and complex for char and logical. The other classes keep the imaginary parts.
Array cast(const std::vector<Placed> &args, mxClassID classId) {
    Array a = args[0].value;
    if (a.isSparse && classId != mxDOUBLE_CLASS && classId != mxLOGICAL_CLASS)
        fail("sparse arrays hold only double or logical values", args[0].at);
    if (classId == mxLOGICAL_CLASS || classId == mxCHAR_CLASS) {
        if (a.isComplex) fail("complex values cannot be converted to " + className(classId), args[0].at);
        if (classId == mxLOGICAL_CLASS) {
            for (double &x : a.re) {
                if (std::isnan(x)) fail("NaN cannot be converted to logical", args[0].at);
                // Done before converted runs, so that any nonzero value, such as 0.5 or -2,
                // becomes exactly 1.
                x = x != 0.0;
            }
        }
    }
    return converted(std::move(a), classId);
}

// Two arguments are the sizes of an all-zero sparse array. One argument is an array that keeps its
// values and gains the flag, provided that it has two dimensions and a class sparse arrays can
// hold.
Array sparseOf(const std::vector<Placed> &args, const Where &name) {
    if (args.size() == 2) {
        // Sized before anything is filled: the values are held in full.
        const std::vector<int32_t> dims = {sizeValue(realScalar(args[0].value, args[0].at, "a size"), args[0].at),
                                           sizeValue(realScalar(args[1].value, args[1].at, "a size"), args[1].at)};
        checkSize(dims, name);
        Array r = filled(dims, 0.0);
        r.isSparse = true;
        return r;
    }
    Array a = args[0].value;
    if (a.classId != mxDOUBLE_CLASS && a.classId != mxLOGICAL_CLASS)
        fail("sparse arrays hold only double or logical values", args[0].at);
    if (a.dims.size() > 2) fail("sparse arrays have two dimensions", args[0].at);
    a.isSparse = true;
    return a;
}

// Reads each row of the text as the bit pattern of one double, leaving out spaces. '4' is filled
// up to 4000000000000000, which is 2.0, and '3ff' gives 1.0. The bits are copied, not converted,
// so NaN payloads and the sign of zero survive.
Array hex2num(const std::vector<Placed> &args, const Where &) {
    const Array &a = args[0].value;
    if (a.classId != mxCHAR_CLASS || a.dims.size() > 2) fail("hex2num takes text", args[0].at);
    Array r = filled({a.rows(), a.isEmpty() ? 0 : 1}, 0.0);
    for (int32_t row = 0; row < a.rows(); ++row) {
        std::string digits;
        for (int32_t c = 0; c < a.columns(); ++c) {
            // Text is stored column by column, so neighbouring characters of a row lie a.rows()
            // elements apart.
            const double code = a.re[row + static_cast<std::size_t>(c) * a.rows()];
            if (code == ' ') continue;
            // Only codes of printable ASCII may be narrowed to a char; any
            // other code is no hexadecimal digit.
            if (!(code > ' ' && code <= '~'))
                fail("character " + std::to_string(static_cast<int>(code)) + " is not a hexadecimal digit",
                     args[0].at);
            digits += static_cast<char>(code);
        }
        if (digits.size() > 16) fail("hex2num takes at most 16 hexadecimal digits", args[0].at);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            fail("'" + digits + "' is not a hexadecimal number", args[0].at);
        digits.resize(16, '0');  // short texts are padded on the right
        const uint64_t bits = std::strtoull(digits.c_str(), nullptr, 16);
        std::memcpy(&r.re[row], &bits, sizeof bits);
    }
    return r;
}

// The sizes are parsed and checked first, so an oversized request fails before memory is taken.
Array filledWith(const std::vector<Placed> &args, const Where &name, double value, mxClassID classId = mxDOUBLE_CLASS) {
    return filled(sizeArgs(args, name), value, classId);
}

// Stands for no upper limit on the number of arguments in the table below; a maximum of 0 there
// marks a constant.
constexpr std::size_t any = std::numeric_limits<std::size_t>::max();

// Every name an argument may use but load, which reads rather than builds.
// A constant takes no arguments, with or without parentheses; a name of no
// example is another spelling of the one before it.
const Builtin builtinTable[] = {
    {"pi", 0, 0, [](const std::vector<Placed> &, const Where &) { return scalar(M_PI); }, "pi"},
    {"eps", 0, 0, [](const std::vector<Placed> &, const Where &) { return scalar(DBL_EPSILON); }, "eps"},
    {"i", 0, 0, [](const std::vector<Placed> &, const Where &) { return complexScalar(0.0, 1.0); }, "i"},
    {"j", 0, 0, [](const std::vector<Placed> &, const Where &) { return complexScalar(0.0, 1.0); }, "j"},
    {"zeros", 0, any, [](const std::vector<Placed> &a, const Where &n) { return filledWith(a, n, 0.0); }, "zeros(2,3)"},
    {"ones", 0, any, [](const std::vector<Placed> &a, const Where &n) { return filledWith(a, n, 1.0); }, "ones(2,2,2)"},
    {"Inf", 0, any, [](const std::vector<Placed> &a, const Where &n) { return filledWith(a, n, INFINITY); }, "Inf(1,3)"},
    {"inf", 0, any, [](const std::vector<Placed> &a, const Where &n) { return filledWith(a, n, INFINITY); }, nullptr},
    {"NaN", 0, any,
     [](const std::vector<Placed> &a, const Where &n) {
         return filledWith(a, n, std::numeric_limits<double>::quiet_NaN());
     },
     "NaN(1,3)"},
    {"nan", 0, any,
     [](const std::vector<Placed> &a, const Where &n) {
         return filledWith(a, n, std::numeric_limits<double>::quiet_NaN());
     },
     nullptr},
    {"true", 0, any, [](const std::vector<Placed> &a, const Where &n) { return filledWith(a, n, 1.0, mxLOGICAL_CLASS); },
     "true(2)"},
    {"false", 0, any,
     [](const std::vector<Placed> &a, const Where &n) { return filledWith(a, n, 0.0, mxLOGICAL_CLASS); }, "false(1,3)"},
    {"reshape", 2, 64, reshaped, "reshape(1:6,2,3)"},
    {"complex", 1, 2, complexOf, "complex(1,0)"},
    {"double", 1, 1, [](const std::vector<Placed> &a, const Where &) { return cast(a, mxDOUBLE_CLASS); }, "double(x)"},
    {"single", 1, 1, [](const std::vector<Placed> &a, const Where &) { return cast(a, mxSINGLE_CLASS); }, "single(x)"},
    {"int32", 1, 1, [](const std::vector<Placed> &a, const Where &) { return cast(a, mxINT32_CLASS); }, "int32(x)"},
    {"logical", 1, 1, [](const std::vector<Placed> &a, const Where &) { return cast(a, mxLOGICAL_CLASS); },
     "logical(x)"},
    {"char", 1, 1, [](const std::vector<Placed> &a, const Where &) { return cast(a, mxCHAR_CLASS); }, "char(x)"},
    {"sparse", 1, 2, sparseOf, "sparse(x)  sparse(2,3)"},
    {"hex2num", 1, 1, hex2num, "hex2num('7ff8000000000001') for exact bits (NaN payloads, -0)"},
};

// Runs before a builder does, which lets the builders read args[0] without testing for it. A name
// that needs arguments but is written bare has an empty list and fails the count, while pi and
// pi() both pass.
void checkArgumentCount(const Builtin &b, const std::vector<Placed> &args, bool called, const Where &name) {
    if (b.most == 0) {
        if (called && !args.empty()) fail(name.text + " takes no arguments", name);
        return;
    }
    if (args.size() < b.least || args.size() > b.most) {
        const std::string count = b.least == b.most       ? std::to_string(b.least)
                                  : b.most == b.least + 1 ? std::to_string(b.least) + " or " + std::to_string(b.most)
                                                          : std::to_string(b.least) + " or more";
        fail(name.text + " takes " + count + " argument" + (b.most == 1 && b.least == 1 ? "" : "s"), name);
    }
}

}  // namespace

// Lists the table's examples, two spaces apart, wrapped so that a line stays within width. An
// example too long for that still gets a line of its own.
std::string builtinsHelp(const std::string &heading, std::size_t indent, std::size_t width) {
    std::string text, line;
    // An empty text means that no line is finished yet, so only the first line carries the
    // heading. The heading must not be longer than indent, because the subtraction is unsigned.
    auto start = [&] { return text.empty() ? heading + std::string(indent - heading.size(), ' ') : std::string(indent, ' '); };
    for (const Builtin &b : builtinTable) {
        if (!b.example) continue;
        if (!line.empty() && indent + line.size() + 2 + std::strlen(b.example) > width) {
            text += start() + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : "  ") + std::string(b.example);
    }
    // The loop writes a line only when the next example does not fit, so the last line is still
    // pending here.
    return text + start() + line + "\n";
}

// Never returns, and the checks in this file depend on that: what follows a call to it assumes
// that the condition held.
void fail(const std::string &message, const Where &at) { throw ParseError(message, at.line, at.column); }

// Builds a real array with every element set to value. The element count comes from the normalised
// sizes and is not checked, so sizes taken from an argument must pass a limit test first.
Array filled(std::vector<int32_t> dims, double value, mxClassID classId) {
    Array a;
    a.classId = classId;
    a.dims = normalDims(std::move(dims));
    a.re.assign(static_cast<std::size_t>(a.numel()), value);
    return a;
}

Array scalar(double value, mxClassID classId) { return filled({1, 1}, value, classId); }

Array complexScalar(double re, double im) {
    Array a = scalar(re);
    a.isComplex = true;
    a.im = {im};
    return a;
}

// Concatenates along dimension `dim` (0: rows, vertically; 1: columns).
// Arrays of size 0x0 take no part, as in the host language.
Array concatenate(const std::vector<Placed> &parts, std::size_t dim) {
    // Every part counts towards the class and the flags, even a 0x0 one, but only the parts in
    // used supply sizes and elements. A 0x0 single array joined to a double therefore still makes
    // the result single.
    std::vector<const Array *> all;
    std::vector<const Placed *> used;
    bool anyComplex = false, anySparse = false;
    for (const Placed &e : parts) {
        all.push_back(&e.value);
        anyComplex |= e.value.isComplex;
        anySparse |= e.value.isSparse;
        if (!(e.value.dims.size() == 2 && e.value.dims[0] == 0 && e.value.dims[1] == 0)) used.push_back(&e);
    }
    const mxClassID classId = joinedClass(all);
    Array result = filled({0, 0}, 0.0, classId);
    result.isComplex = anyComplex;
    result.isSparse = anySparse;
    if (anySparse && classId != mxDOUBLE_CLASS && classId != mxLOGICAL_CLASS)
        fail("sparse arrays hold only double or logical values", parts.front().at);
    // Character codes are whole numbers from 0 to 65535, with no imaginary part.
    if (classId == mxCHAR_CLASS && anyComplex)
        for (const Placed &e : parts)
            if (e.value.isComplex) fail("text cannot be joined with complex values", e.at);
    // This also covers a call with no parts at all, so parts.front() below always exists.
    if (used.empty()) return result;

    std::size_t rank = 2;
    for (const Placed *e : used) rank = std::max(rank, e->value.dims.size());
    auto dimsOf = [rank](const Array &a) {
        std::vector<int32_t> d = a.dims;
        // Arrays of lower rank get trailing sizes of 1, so a 2x3 part can be compared with a 2x3x1
        // one.
        d.resize(rank, 1);
        return d;
    };
    std::vector<int32_t> dims = dimsOf(used.front()->value);
    // Summed in 64 bits, so the total can be compared with the int32_t limit before it is
    // narrowed.
    int64_t total = 0;
    for (const Placed *e : used) {
        const std::vector<int32_t> d = dimsOf(e->value);
        for (std::size_t k = 0; k < rank; ++k)
            if (k != dim && d[k] != dims[k])
                fail(std::string("dimensions of arrays being concatenated are not consistent (") +
                         dimsText(used.front()->value.dims) + (dim == 0 ? " above " : " beside ") +
                         dimsText(e->value.dims) + ")",
                     e->at);
        total += d[dim];
    }
    if (total > std::numeric_limits<int32_t>::max()) fail("the concatenation is too large", parts.front().at);
    dims[dim] = static_cast<int32_t>(total);
    checkSize(dims, parts.front().at);
    if (anySparse && rank > 2) fail("sparse arrays have two dimensions", parts.front().at);

    // Each part is converted once and then copied in blocks, so the cost is
    // linear in the size of the result.
    if (used.size() == 1 && used.front()->value.classId == classId && used.front()->value.isComplex == anyComplex) {
        // A lone part that already has the right class needs no conversion or block copy. The
        // sparse flag is set again because a 0x0 sparse neighbour may have contributed it.
        Array only = used.front()->value;
        only.isSparse = anySparse;
        return only;
    }
    std::vector<Array> pieces;
    std::vector<int64_t> blocks;  // per part: product of its dimensions up to and including `dim`
    for (const Placed *e : used) {
        Array a = converted(e->value, classId);
        if (anyComplex) a = madeComplex(std::move(a));
        const std::vector<int32_t> d = dimsOf(a);
        int64_t block = 1;
        for (std::size_t k = 0; k <= dim; ++k) block *= d[k];
        blocks.push_back(block);
        pieces.push_back(std::move(a));
    }
    // Each part is cut into this many blocks, and the result takes one block from each part in
    // turn. With a 1x3 array above a 2x3 one the blocks are 1 and 2 elements and outer is 3, so
    // each result column gets one element and then two. Side by side, 2x2 and 2x1 give blocks of 4
    // and 2 and an outer of 1.
    int64_t outer = 1;  // product of the dimensions after `dim`
    for (std::size_t k = dim + 1; k < rank; ++k) outer *= dims[k];
    result.dims = normalDims(dims);
    const std::size_t count = static_cast<std::size_t>(result.numel());
    result.re.reserve(count);
    if (anyComplex) result.im.reserve(count);
    for (int64_t o = 0; o < outer; ++o)
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const Array &a = pieces[p];
            const int64_t block = blocks[p];
            result.re.insert(result.re.end(), a.re.begin() + o * block, a.re.begin() + (o + 1) * block);
            if (anyComplex)
                result.im.insert(result.im.end(), a.im.begin() + o * block, a.im.begin() + (o + 1) * block);
        }
    return result;
}

// Copies the array first, so class and flags carry over, then rewrites the sizes and elements.
// With conjugate set the imaginary parts change sign as well.
Array transposed(const Array &a, bool conjugate, const Where &at) {
    if (a.dims.size() > 2) fail("transpose of an array of more than two dimensions is not defined", at);
    Array t = a;
    t.dims = {a.dims[1], a.dims[0]};
    const int32_t rows = a.dims[0], columns = a.dims[1];
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            // Element (r, c) moves to (c, r). In a 2x3 array the element at row 0, column 1 goes
            // from index 0 + 1*2 = 2 to index 1 + 0*3 = 1. The cast keeps the product out of
            // 32-bit arithmetic.
            t.re[c + static_cast<std::size_t>(r) * columns] = a.re[r + static_cast<std::size_t>(c) * rows];
            if (a.isComplex) {
                const double im = a.im[r + static_cast<std::size_t>(c) * rows];
                t.im[c + static_cast<std::size_t>(r) * columns] = conjugate ? -im : im;
            }
        }
    return t;
}

// Text and logical values become double, so the character 'a' gives -97. The values are fitted to
// the new class, not the old one. Negating directly, rather than subtracting from 0, turns 0 into
// -0.
Array negated(Array a) {
    const mxClassID classId =
        a.classId == mxCHAR_CLASS || a.classId == mxLOGICAL_CLASS ? mxDOUBLE_CLASS : a.classId;
    for (double &x : a.re) {
        x = -x;
        castInPlace(classId, x);
    }
    for (double &x : a.im) {
        x = -x;
        castInPlace(classId, x);
    }
    a.classId = classId;
    a.isSparse = false;
    return a;
}

// The operator's last character selects the operation, so .* and * share one path. The plain forms
// are let through only where they mean the same as the dotted ones: * with at least one scalar, /
// with a scalar divisor, and ^ with two scalars.
Array binary(const Where &op, const Array &a, const Array &b) {
    const std::string &o = op.text;
    if (o == "+" || o == "-" || o == ".*" || o == "./" || o == ".^")
        return elementwise(o.back() == '*' ? '*' : o.back() == '/' ? '/' : o.back(), a, b, op);
    if (o == "*" && !a.isScalar() && !b.isScalar())
        fail("matrix products are not supported: use .* for element-wise products", op);
    if (o == "/" && !b.isScalar()) fail("division by a matrix is not supported: use ./", op);
    if (o == "^" && !(a.isScalar() && b.isScalar())) fail("'^' needs scalars: use .^ for element-wise powers", op);
    return elementwise(o[0], a, b, op);
}

// a:s:b. Elements are counted with a tolerance of rounding, the end is
// snapped to b when it lands within it, and the elements are built from
// both ends (a + k*s in the first half, end - k*s in the second) so that
// both ends are exact.
Array range(const Array &a, const Array &s, const Array &b, const Where &at) {
    // Three logical values would join as logical, which cannot count, so such a range is double. A
    // char bound makes the range text: 'a':'e' gives five characters.
    const mxClassID classId = [&] {
        const mxClassID c = joinedClass({&a, &s, &b});
        return c == mxLOGICAL_CLASS ? mxDOUBLE_CLASS : c;
    }();
    if (a.isEmpty() || s.isEmpty() || b.isEmpty()) return filled({1, 0}, 0.0, classId);
    const double first = realScalar(a, at, "a range bound"), step = realScalar(s, at, "a range step"),
                 last = realScalar(b, at, "a range bound");
    // NaN, as a value of the range's class (an integer or char class holds 0).
    if (std::isnan(first) || std::isnan(step) || std::isnan(last)) return converted(scalar(NAN), classId);
    // A range that runs the wrong way is empty, not an error. As this comes before the test for
    // infinite bounds, 5:-Inf with step 1 is empty, while 5:Inf fails.
    if (step == 0 || (step > 0 && first > last) || (step < 0 && first < last)) return filled({1, 0}, 0.0, classId);
    if (std::isinf(first) || std::isinf(last)) fail("a range with an infinite bound has too many elements", at);
    // The second element would already lie beyond the end, so only the first is left.
    if (std::isinf(step)) return scalar(first, classId);
    const double tolerance = 2.0 * DBL_EPSILON * std::max(std::fabs(first), std::fabs(last));
    // Rounding may give one step too many, which the next line takes back. For 0:0.4:1 the
    // quotient 2.5 rounds to 3, 1.2 lies past 1, and n becomes 2, giving 0, 0.4 and 0.8.
    double n = std::round((last - first) / step);
    if ((step > 0 ? first + n * step - last : last - (first + n * step)) > tolerance) n -= 1;
    if (n + 1 > static_cast<double>(maxElements)) fail("the range has too many elements", at);
    double end = first + n * step;
    // In 0:0.1:0.3 three steps come to slightly more than 0.3, but within the tolerance, so the
    // last element is 0.3 itself.
    if (std::fabs(end - last) <= tolerance) end = last;
    const int64_t count = static_cast<int64_t>(n) + 1;
    Array r = filled({1, static_cast<int32_t>(count)}, 0.0, classId);
    for (int64_t k = 0; k <= (count - 1) / 2; ++k) {
        r.re[k] = first + static_cast<double>(k) * step;
        r.re[count - 1 - k] = end - static_cast<double>(k) * step;
    }
    // With an odd count both halves write the middle element, so it is set to the mean of the
    // ends. This makes the middle of -1:0.1:1 exactly 0.
    if ((count - 1) % 2 == 0) r.re[(count - 1) / 2] = (first + end) / 2;
    // Fitting comes last, so a fractional step in an integer range is not rounded before it is
    // multiplied.
    for (double &x : r.re) castInPlace(classId, x);
    return r;
}

// Names match exactly, including case, which is why Inf and inf each have a row. The count is
// checked before the builder runs, and a name found in no row ends in the error below.
Array callName(const Where &name, const std::vector<Placed> &args, bool called) {
    for (const Builtin &b : builtinTable)
        if (name.text == b.name) {
            checkArgumentCount(b, args, called, name);
            return b.build(args, name);
        }
    fail("unknown name '" + name.text + "'", name);
}

}  // namespace mexcall
