/*
 * Renders a host value as the text shown for a variable. display converts the value to an Array
 * and then takes one of four routes: a single line for an empty value, a coordinate list for a
 * two-dimensional sparse one, and pages of characters or of numbers for the rest. For numbers,
 * chooseFormat looks at all the values first, numericCells turns them into equally wide texts, and
 * pageText lays these out in blocks of columns. The format and width are thus settled once, before
 * any page is written, and columns line up across pages.
 */
#include "display.h"

#include "array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mexcall {
namespace {

// integer prints without a decimal point; fixed and exponent print with NumberFormat's decimals.
enum class Mode { integer, fixed, exponent };

struct NumberFormat {
    Mode mode = Mode::integer;
    int decimals = 0;
};

// Relies on the host's integer classes being numbered without gaps from int8 to uint64; logical
// and char lie outside that range.
bool isIntegerClass(mxClassID c) {
    return (c >= mxINT8_CLASS && c <= mxUINT64_CLASS) || c == mxLOGICAL_CLASS || c == mxCHAR_CLASS;
}

// format must take an int precision and then a double, as "%.*f" does.
std::string printed(const char *format, int decimals, double x) {
    char buffer[400];  // %.17f of 1e308 has 326 characters
    std::snprintf(buffer, sizeof buffer, format, decimals, x);
    return buffer;
}

// NaN and infinity are handled before printf, whose spelling differs, and look the same in every
// mode.
std::string numberText(double x, const NumberFormat &f) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    switch (f.mode) {
    case Mode::integer: return printed("%.*f", 0, x);
    case Mode::fixed: return printed("%.*f", f.decimals, x);
    default: return printed("%.*e", f.decimals, x);
    }
}

// Does the text read back as exactly x (as the class stores it)?
bool readsBack(const std::string &text, double x, mxClassID classId) {
    // Rounding to the class matters for single: nine digits rarely give the widened double back,
    // but do once rounded to float. Comparing bytes also tells -0 from 0.
    double y = std::strtod(text.c_str(), nullptr);
    castInPlace(classId, y);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Reads the exponent from the printed form, so it agrees with the rounding of the output, which a
// logarithm might not near a power of ten. For 123.456 the text is 1.2345600000000000e+02, and
// from position 19 "+02" gives 2. x must be finite.
int decimalExponent(double x) {
    return std::atoi(printed("%.*e", 16, std::fabs(x)).substr(19).c_str());  // "d.dddddddddddddddde±xx"
}

// One format for all the values of an array, so that columns line up.
NumberFormat chooseFormat(const std::vector<double> &values, mxClassID classId, Format format) {
    if (isIntegerClass(classId)) return {Mode::integer, 0};
    double largest = 0.0;
    bool allIntegers = true;
    for (double x : values) {
        // NaN and infinity have no say, so {1, NaN} is still shown as integers. If nothing is
        // finite, largest stays 0 and integer mode is chosen.
        if (!std::isfinite(x)) continue;
        largest = std::max(largest, std::fabs(x));
        allIntegers &= std::floor(x) == x;
    }
    const bool full = format == Format::full;
    // Nine and seventeen significant digits are enough to recover any float or double.
    const int digits = !full ? 5 : classId == mxSINGLE_CLASS ? 9 : 17;
    if (allIntegers && largest < (full ? 1e15 : 1e9)) return {Mode::integer, 0};
    if (!full) {
        // 123.456 shows as 123.4560, while 1000.5 is past the limit and shows as 1.0005e+03.
        if (largest >= 1e-3 && largest < 1e3) return {Mode::fixed, 4};
        return {Mode::exponent, 4};
    }
    const int exponent = decimalExponent(largest);
    if (exponent >= -3 && exponent <= 2) {
        // Gives the largest value all its digits: for 123.456 as a double, 17 - 1 - 2 = 14
        // decimals after the 3 leading digits. Smaller values get fewer significant digits, so
        // each must prove that it reads back. With 100.5 and 1/3 the second becomes
        // 0.33333333333333, fails, and the whole array goes to exponent form.
        const NumberFormat fixed{Mode::fixed, digits - 1 - exponent};
        bool exact = true;
        for (double x : values)
            if (std::isfinite(x)) exact &= readsBack(numberText(x, fixed), x, classId);
        if (exact) return fixed;
    }
    return {Mode::exponent, digits - 1};
}

// Text that is already too wide is returned whole, never cut.
std::string padded(const std::string &text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The text of every element, laid out in equal fields.
struct Cells {
    std::vector<std::string> text;
    // Width of one column including the gap before it. It is at least 3 once numericCells has run,
    // so pageText can divide by it.
    std::size_t field = 0;
};

// Two passes: the first forms the texts and finds the widest, the second pads them to that width.
// Uses only re, im and isComplex, so the array's dims need not be set.
Cells numericCells(const Array &a, const NumberFormat &f) {
    Cells cells;
    const std::size_t n = a.re.size();
    std::vector<std::string> re(n), im(n);
    std::vector<bool> imNegative(n);
    std::size_t reWidth = 0, imWidth = 0;
    for (std::size_t k = 0; k < n; ++k) {
        re[k] = numberText(a.re[k], f);
        // Fractions keep room for a sign, so that the points line up.
        reWidth = std::max(reWidth, re[k].size() + (f.mode == Mode::integer || re[k][0] == '-' ? 0 : 1));
        if (a.isComplex) {
            // The sign becomes the operator between the parts, so it is kept aside and the
            // magnitude printed. signbit also sees the sign of -0.
            imNegative[k] = std::signbit(a.im[k]);
            im[k] = numberText(std::fabs(a.im[k]), f);
            imWidth = std::max(imWidth, im[k].size());
        }
    }
    if (f.mode == Mode::integer) reWidth = std::max<std::size_t>(reWidth, 3);
    cells.text.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        cells.text[k] = padded(re[k], reWidth);
        if (a.isComplex) cells.text[k] += (imNegative[k] ? " - " : " + ") + padded(im[k], imWidth) + "i";
    }
    // Adds up the gap of 3, the real part, the " + ", the imaginary part and the "i". Small real
    // integers get 3 + 3 = 6.
    cells.field = 3 + reWidth + (a.isComplex ? 3 + imWidth + 1 : 0);
    return cells;
}

// One page (rows x columns starting at element `offset`), split into blocks
// of as many columns as fit the width.
std::string pageText(const Cells &cells, std::size_t offset, int32_t rows, int32_t columns, int width) {
    // At width 80 a field of 6 gives 13 columns. At least one is taken, as the loop would not
    // advance if a field were wider than the line.
    const int32_t perBlock = std::max<int32_t>(1, static_cast<int32_t>(width / static_cast<int>(cells.field)));
    std::string out;
    for (int32_t first = 0; first < columns; first += perBlock) {
        const int32_t last = std::min(columns, first + perBlock);
        // Headings appear only when the columns do not fit in one block.
        if (columns > perBlock) {
            out += last - first == 1 ? "  Column " + std::to_string(first + 1) + "\n\n"
                                     : "  Columns " + std::to_string(first + 1) + " through " +
                                           std::to_string(last) + "\n\n";
        }
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = first; c < last; ++c)
                out += padded(cells.text[offset + r + static_cast<std::size_t>(c) * rows], cells.field);
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

// Three bytes reach up to 0xFFFF, which covers a 16-bit character. 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string charPage(const Array &a, std::size_t offset, int32_t rows, int32_t columns) {
    std::string out;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c)
            appendUtf8(out, static_cast<uint32_t>(a.re[offset + r + static_cast<std::size_t>(c) * rows]));
        out += "\n";
    }
    return out + "\n";
}

// Goes through all the elements, as Array stores the zeros too. An element is listed if either
// part is nonzero, and NaN counts as nonzero.
std::string sparseBody(const Array &a, const DisplayOptions &options) {
    const int32_t rows = a.dims[0], columns = a.dims[1];
    std::vector<std::size_t> nonzeros;
    std::vector<double> values;
    for (std::size_t k = 0; k < a.re.size(); ++k)
        if (a.re[k] != 0.0 || (a.isComplex && a.im[k] != 0.0)) {
            nonzeros.push_back(k);
            values.push_back(a.re[k]);
            // Imaginary parts join the choice of format, since both parts are printed with it.
            if (a.isComplex) values.push_back(a.im[k]);
        }
    if (nonzeros.empty()) return "   All zero sparse: " + dimsText(a.dims) + "\n\n";
    Array picked;
    picked.classId = a.classId;
    picked.isComplex = a.isComplex;
    for (std::size_t k : nonzeros) {
        picked.re.push_back(a.re[k]);
        if (a.isComplex) picked.im.push_back(a.im[k]);
    }
    const Cells cells = numericCells(picked, chooseFormat(values, a.classId, options.format));
    const std::size_t rowDigits = std::to_string(rows).size(), columnDigits = std::to_string(columns).size();
    std::string out;
    for (std::size_t i = 0; i < nonzeros.size(); ++i) {
        // Turns a column-major position into row and column from 1: with 3 rows, position 4 is
        // (2,2). rows is not 0 here, as display has dealt with empty values.
        const std::string r = std::to_string(nonzeros[i] % rows + 1), c = std::to_string(nonzeros[i] / rows + 1);
        out += "   (" + padded(r, rowDigits) + "," + std::string(columnDigits - c.size(), ' ') + c + ")" +
               padded(cells.text[i], cells.field) + "\n";
    }
    return out + "\n";
}

}  // namespace

std::string display(const std::string &name, const mexhost::Value &value, const DisplayOptions &options) {
    const Array a = fromValue(value);
    // Comes first because the page count below divides by rows times columns.
    if (a.isEmpty()) {
        std::string note;
        if (a.isSparse) note += " sparse";
        if (a.isComplex) note += " complex";
        if (a.classId != mxDOUBLE_CLASS) note += " " + className(a.classId);
        return name + " = [](" + dimsText(a.dims) + note + ")\n";
    }
    std::string out = name + " =\n\n";
    if (a.isSparse && a.dims.size() == 2) return out + sparseBody(a, options);

    const int32_t rows = a.dims[0], columns = a.dims[1];
    const std::size_t pageSize = static_cast<std::size_t>(rows) * columns;
    const std::size_t pages = a.re.size() / pageSize;
    Cells cells;
    // Characters are printed directly, so cells stays empty for them and page must not use it.
    if (a.classId != mxCHAR_CLASS) {
        std::vector<double> values = a.re;
        values.insert(values.end(), a.im.begin(), a.im.end());
        cells = numericCells(a, chooseFormat(values, a.classId, options.format));
    }
    auto page = [&](std::size_t p) {
        return a.classId == mxCHAR_CLASS ? charPage(a, p * pageSize, rows, columns)
                                         : pageText(cells, p * pageSize, rows, columns, options.width);
    };
    if (a.dims.size() == 2) return out + page(0);

    // Drops the "name =" heading, as every page brings its own.
    out.clear();
    for (std::size_t p = 0; p < pages; ++p) {
        std::string index;
        // Splits the page number into the higher indices, the third dimension running fastest. For
        // 2-by-2-by-3-by-2, page 4 gives 4 % 3 + 1 = 2, then 1 % 2 + 1 = 2, shown as (:,:,2,2).
        std::size_t rest = p;
        for (std::size_t k = 2; k < a.dims.size(); ++k) {
            index += "," + std::to_string(rest % a.dims[k] + 1);
            rest /= a.dims[k];
        }
        out += name + "(:,:" + index + ") =\n\n" + page(p);
    }
    return out;
}

}  // namespace mexcall
