// Turns fuzzer bytes into one gateway call: nlhs, the inputs (arrays of every
// class, shape, complexity and sparsity the host makes) and the call's
// options. Values a module must think about are drawn far more often than
// their share of all bit patterns: zeros of both signs, NaNs with payloads,
// infinities, subnormals, the overflow threshold and integers near 2^31.
// Extents either side of the kernels' switch points are drawn from a table,
// and a large array's values come from a generator seeded by a few bytes,
// so that a short input reaches the fast paths.
#pragma once

#include "values.h"

#include "mexhost/harness.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzing {

// Bytes of one element of the class: values near its limits, small values, any bits.
inline void appendElement(FuzzedDataProvider &in, mxClassID classId, std::size_t size,
                          std::vector<unsigned char> &plane) {
    unsigned char bytes[8] = {};
    if (classId == mxDOUBLE_CLASS) {
        const double x = anyDouble(in);
        std::memcpy(bytes, &x, 8);
    } else if (classId == mxSINGLE_CLASS) {
        const float x = static_cast<float>(anyDouble(in));  // NaNs, infinities, 0, limits
        std::memcpy(bytes, &x, 4);
    } else if (classId == mxLOGICAL_CLASS) {
        bytes[0] = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 0 : 1;
    } else {
        const int mode = in.ConsumeIntegralInRange<int>(0, 3);
        uint64_t raw = mode == 0 ? in.ConsumeIntegral<uint64_t>()
                     : mode == 1 ? static_cast<uint64_t>(in.ConsumeIntegralInRange<int64_t>(-2, 2)) +
                                       (in.ConsumeBool() ? uint64_t{1} << (8 * size - 1) : 0)
                                 : static_cast<uint64_t>(in.ConsumeIntegralInRange<int64_t>(-3, 120));
        std::memcpy(bytes, &raw, 8);  // little-endian: the low bytes are the value
    }
    plane.insert(plane.end(), bytes, bytes + size);
}

inline mxClassID anyClass(FuzzedDataProvider &in) {
    static const mxClassID others[] = {mxSINGLE_CLASS, mxINT32_CLASS, mxCHAR_CLASS, mxLOGICAL_CLASS,
                                       mxINT8_CLASS,   mxUINT8_CLASS, mxINT16_CLASS, mxUINT16_CLASS,
                                       mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS};
    if (in.ConsumeIntegralInRange<int>(0, 9) < 7) return mxDOUBLE_CLASS;
    return others[in.ConsumeIntegralInRange<std::size_t>(0, std::size(others) - 1)];
}

// At most this many elements per input, so each call is quick.
constexpr int64_t maxElements = 2048;

inline mexhost::Value anyValue(FuzzedDataProvider &in) {
    mexhost::Value value;
    value.classId = anyClass(in);
    const bool sparseable = value.classId == mxDOUBLE_CLASS || value.classId == mxLOGICAL_CLASS;
    value.isSparse = sparseable && in.ConsumeIntegralInRange<int>(0, 9) == 0;
    const bool complexable = value.classId != mxLOGICAL_CLASS && value.classId != mxCHAR_CLASS;
    value.isComplex = complexable && in.ConsumeIntegralInRange<int>(0, 3) == 0;
    const int shape = in.ConsumeIntegralInRange<int>(0, 9);
    if (shape < 4) {
        value.dims = {1, 1};  // scalars stand for counts, indices and flags
    } else {
        const int count = value.isSparse || shape < 8 ? 2 : in.ConsumeIntegralInRange<int>(3, 5);
        value.dims.clear();
        // The product of the nonzero extents is capped too, so that the
        // column count of an empty array stays small as well.
        int64_t nonzero = 1;
        for (int i = 0; i < count; ++i) {
            int32_t extent = anyExtent(in);
            if (nonzero * extent > maxElements) extent = 1;
            value.dims.push_back(extent);
            if (extent > 0) nonzero *= extent;
        }
    }
    const int32_t n = value.numel();
    const std::size_t size = value.elementSize();
    // Larger numeric arrays are mostly generated, element by element only now and then.
    const bool generated = n > 16 && (value.classId == mxDOUBLE_CLASS || value.classId == mxSINGLE_CLASS) &&
                           in.ConsumeIntegralInRange<int>(0, 3) != 0;
    for (auto *plane : {&value.real, &value.imag}) {
        if (plane == &value.imag && !value.isComplex) break;
        if (!generated) {
            for (int32_t i = 0; i < n; ++i) appendElement(in, value.classId, size, *plane);
            continue;
        }
        for (const double x : generatedDoubles(in, static_cast<std::size_t>(n))) {
            unsigned char bytes[8];
            if (value.classId == mxDOUBLE_CLASS) {
                std::memcpy(bytes, &x, 8);
            } else {
                const float f = static_cast<float>(x);
                std::memcpy(bytes, &f, 4);
            }
            plane->insert(plane->end(), bytes, bytes + size);
        }
    }
    return value;
}

struct Call {
    int nlhs = 1;
    std::vector<mexhost::Value> inputs;
    mexhost::CallOptions options;
};

// `maxInputs` is one more than the gateway reads, so too many inputs are tried too.
inline Call anyCall(FuzzedDataProvider &in, int maxInputs) {
    Call call;
    call.nlhs = in.ConsumeIntegralInRange<int>(0, 9) < 8 ? in.ConsumeIntegralInRange<int>(0, 3)
                                                        : in.ConsumeIntegralInRange<int>(4, 40);
    const int nrhs = in.ConsumeIntegralInRange<int>(0, maxInputs);
    // Sometimes one of the first scratch allocations fails, as when memory is short.
    call.options.failAllocation = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<int>(1, 3) : 0;
    // A host with little memory to give: windows and outputs far larger than
    // the inputs are refused by the host rather than computed for seconds.
    call.options.memoryLimit = std::size_t{1} << 17;
    for (int i = 0; i < nrhs && in.remaining_bytes() > 0; ++i) call.inputs.push_back(anyValue(in));
    return call;
}

}  // namespace fuzzing
