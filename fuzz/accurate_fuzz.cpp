// binprobe's accurate kernels on any input: each width of the side-by-side
// path (SSE2, and AVX2 where the processor has it) and the entry that
// chooses among them must give the plain path's bits, for any samples and
// bins (NaNs, infinities, subnormals, huge and tiny bins), either numbering. Input bytes: the
// signal's length (1 ... 700, past a few blocks), whether it is complex,
// the first bin's number, then doubles: the bins, then the samples, the
// input's end padded with zeros.
#include "accurate.h"
#include "cpu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    double next() {
        double value = 0;
        if (size >= sizeof value) {
            std::memcpy(&value, data, sizeof value);
            data += sizeof value;
            size -= sizeof value;
        }
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const int32_t count = 1 + (data[0] | data[1] << 8) % 700;
    const bool complex = data[2] & 1;
    const int32_t firstBin = (data[2] >> 1) & 1;
    const int32_t binCount = data[3] % 70;
    Reader reader{data + 4, size - 4};
    std::vector<double> bins(binCount), re(count), im(complex ? count : 0);
    for (double &b : bins) b = reader.next();
    for (int32_t k = 0; k < count; ++k) {
        re[k] = reader.next();
        if (complex) im[k] = reader.next();
    }
    // The plain path, then every width this processor has: each must give its bits.
    std::vector<double> plainRe(binCount), plainIm(binCount);
    const double *xi = complex ? im.data() : nullptr;
    accuratePlain(re.data(), xi, count, bins.data(), binCount, firstBin, plainRe.data(), plainIm.data());
    typedef void (*Kernel)(const double *, const double *, int32_t, const double *, int32_t, int32_t, double *,
                           double *);
    const Kernel widths[] = {accurateSse2, cpuHasAvx2() ? accurateAvx2 : nullptr};
    const size_t bytes = binCount * sizeof(double);
    for (const Kernel kernel : widths) {
        if (!kernel) continue;
        std::vector<double> fastRe(binCount), fastIm(binCount);
        kernel(re.data(), xi, count, bins.data(), binCount, firstBin, fastRe.data(), fastIm.data());
        if (bytes > 0 && (std::memcmp(fastRe.data(), plainRe.data(), bytes) != 0 ||
                          std::memcmp(fastIm.data(), plainIm.data(), bytes) != 0))
            std::abort();
    }
    // And the entry that chooses among them.
    std::vector<double> fastRe(binCount), fastIm(binCount);
    if (complex)
        accurateComplex(re.data(), im.data(), count, bins.data(), binCount, firstBin, fastRe.data(), fastIm.data());
    else
        accurateReal(re.data(), count, bins.data(), binCount, firstBin, fastRe.data(), fastIm.data());
    if (bytes > 0 && (std::memcmp(fastRe.data(), plainRe.data(), bytes) != 0 || std::memcmp(fastIm.data(), plainIm.data(), bytes) != 0))
        std::abort();
    return 0;
}
