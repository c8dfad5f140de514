// binprobe's lane kernels against the plain ones, each width this processor
// has (SSE2, AVX2; AVX-512 for blocks in rows), the entry that chooses among
// them, and the blocks and rows kernels on copies of the signal: real and
// complex signals, bin counts either side
// of each pass width (1 to 4, 8 and 16 registers, two or four bins to a
// register for a real signal), whole, fractional and wild bins, and now and
// then a spacing other than 2 pi / N.
#include "differential.h"
#include "cpu.h"
#include "goertzel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fuzzing;

namespace {

typedef void (*Kernel)(const double *, int32_t, const double *, int32_t, double, double *, double *);
typedef void (*ComplexKernel)(const double *, const double *, int32_t, const double *, int32_t, double, double *,
                              double *);
typedef void (*BlocksKernel)(const double *, int32_t, ptrdiff_t, int32_t, const double *, int32_t, double, double *,
                             double *, ptrdiff_t);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool complex = in.ConsumeBool();
    const int32_t count = anySize(in);
    const int32_t binCount = in.ConsumeIntegralInRange<int>(0, 7) == 7 ? 0 : anySize(in);
    const double omega0 = in.ConsumeIntegralInRange<int>(0, 7) == 7 ? anyDouble(in) : (8.0 * std::atan(1.0)) / count;
    std::vector<double> bins = generatedDoubles(in, binCount);
    if (in.ConsumeBool())  // whole bins 1 ... N, a few of them moved
        for (int32_t p = 0; p < binCount; ++p) bins[p] = std::floor(std::fabs(bins[p]) * count) + 1;
    const std::vector<double> xr = generatedDoubles(in, count);
    const std::vector<double> xi = complex ? generatedDoubles(in, count) : std::vector<double>();

    std::vector<double> plainRe = unwritten(binCount), plainIm = unwritten(binCount);
    if (complex)
        goertzelComplexPlain(xr.data(), xi.data(), count, bins.data(), binCount, omega0, plainRe.data(),
                             plainIm.data());
    else
        goertzelRealPlain(xr.data(), count, bins.data(), binCount, omega0, plainRe.data(), plainIm.data());
    const std::string call = std::string(complex ? "complex" : "real") + " signal of " + std::to_string(count) +
                             ", " + std::to_string(binCount) + " bins";

    // Every width this processor has, and the entry that chooses among them.
    struct Width {
        const char *name;
        bool present;
        Kernel real;
        ComplexKernel complex;
        BlocksKernel blocks;
    };
    const Width widths[] = {{"widest", true, goertzelReal, goertzelComplex, goertzelRealBlocks},
                            {"sse2", true, goertzelRealSse2, goertzelComplexSse2, goertzelRealBlocksSse2},
                            {"avx2", cpuHasAvx2(), goertzelRealAvx2, goertzelComplexAvx2, goertzelRealBlocksAvx2}};
    for (const Width &width : widths) {
        if (!width.present) continue;
        std::vector<double> fastRe = unwritten(binCount), fastIm = unwritten(binCount);
        if (complex)
            width.complex(xr.data(), xi.data(), count, bins.data(), binCount, omega0, fastRe.data(), fastIm.data());
        else
            width.real(xr.data(), count, bins.data(), binCount, omega0, fastRe.data(), fastIm.data());
        expectSameBits(call + ", " + width.name, "real part", fastRe, plainRe);
        expectSameBits(call + ", " + width.name, "imaginary part", fastIm, plainIm);
        if (complex) continue;
        // The signal as each of `blocks` blocks, a gap between them: every
        // block's values are the plain kernel's.
        const int32_t blocks = 1 + int32_t(size % 9);
        const ptrdiff_t step = count + 1;
        std::vector<double> many(size_t(step) * blocks, 0.0);
        for (int32_t b = 0; b < blocks; ++b) std::copy(xr.begin(), xr.end(), many.begin() + b * step);
        std::vector<double> manyRe = unwritten(size_t(binCount) * blocks), manyIm = manyRe;
        width.blocks(many.data(), count, step, blocks, bins.data(), binCount, omega0, manyRe.data(), manyIm.data(),
                     binCount);
        for (int32_t b = 0; b < blocks; ++b) {
            expectSameBits(call + ", " + width.name + ", blocks", "real part", manyRe.data() + size_t(b) * binCount,
                           plainRe.data(), size_t(binCount));
            expectSameBits(call + ", " + width.name + ", blocks", "imaginary part",
                           manyIm.data() + size_t(b) * binCount, plainIm.data(), size_t(binCount));
        }
    }
    if (complex) return 0;

    // The signal as each of `blocks` blocks side by side in rows, a gap after
    // each row: 1 to 19 blocks, every width's leftovers (8 + 4 + 2 + 1).
    struct RowsWidth {
        const char *name;
        bool present;
        GoertzelRows *rows;
    };
    const RowsWidth rowsWidths[] = {{"widest", true, goertzelRealRows},
                                    {"sse2", true, goertzelRealRowsSse2},
                                    {"avx2", cpuHasAvx2(), goertzelRealRowsAvx2},
                                    {"avx512", cpuHasAvx512(), goertzelRealRowsAvx512}};
    const int32_t blocks = 1 + int32_t(size % 19);
    const ptrdiff_t rowStep = blocks + 1;
    std::vector<double> rows(size_t(rowStep) * count, 0.0);
    for (int32_t n = 0; n < count; ++n)
        for (int32_t b = 0; b < blocks; ++b) rows[size_t(n * rowStep + b)] = xr[size_t(n)];
    for (const RowsWidth &width : rowsWidths) {
        if (!width.present) continue;
        std::vector<double> manyRe = unwritten(size_t(binCount) * blocks), manyIm = manyRe;
        width.rows(rows.data(), count, rowStep, blocks, bins.data(), binCount, omega0, manyRe.data(), manyIm.data(),
                   binCount, 1);
        for (int32_t b = 0; b < blocks; ++b) {
            expectSameBits(call + ", " + width.name + ", rows", "real part", manyRe.data() + size_t(b) * binCount,
                           plainRe.data(), size_t(binCount));
            expectSameBits(call + ", " + width.name + ", rows", "imaginary part",
                           manyIm.data() + size_t(b) * binCount, plainIm.data(), size_t(binCount));
        }
    }
    return 0;
}
