// rungstack's fast paths against the plain kernels, channel by channel: the
// FIR lattice and the IIR lattice-ladder, real and complex, with every walk
// over the channels a gateway can ask for (a column of K or X per channel,
// or one for all). Lattices either side of fastStagesLimit, runs either side
// of the 128-sample chunks, groups of four, two and one channel, and now and
// then a run long enough to be written past the caches. A real run takes
// one of the variants by its lanes (SSE2 or, where the processor has them,
// AVX2 or AVX-512; over channels one after the other, or laid side by side
// in rows, with or without output 2), or the one the kernels choose.
#include "cpu.h"
#include "differential.h"
#include "kernels.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace fuzzing;

struct PlaneVectors {
    std::vector<double> re, im;  // im empty for a real value
    ConstPlanes constPlanes() const { return {re.data(), im.empty() ? nullptr : im.data()}; }
    Planes planes() { return {re.data(), im.empty() ? nullptr : im.data()}; }
};

PlaneVectors anyPlanes(FuzzedDataProvider &in, std::size_t count, bool complex) {
    PlaneVectors p;
    p.re = generatedDoubles(in, count);
    if (complex) p.im = generatedDoubles(in, count);
    return p;
}

PlaneVectors unwrittenPlanes(std::size_t count, bool complex) {
    PlaneVectors p;
    p.re = unwritten(count);
    if (complex) p.im = unwritten(count);
    return p;
}

void expectSamePlanes(const std::string &call, const char *what, const PlaneVectors &fast,
                      const PlaneVectors &plain) {
    expectSameBits(call, what, fast.re, plain.re);
    expectSameBits(call, what, fast.im, plain.im);
}

// The real variants a run may take.
enum class Variant { chosen, sse2, avx2, avx512, rows, rowsNoG };
const char *const variantNames[] = {"chosen", "sse2", "avx2", "avx512", "rows", "rows, no output 2"};

struct Run {
    bool iir, complex;
    int32_t stages, samples, taps;
    ChannelWalk walk;
    PlaneVectors k, v, x, state;
    Variant variant;
    LatticeLanes rowLanes;  // for the rows variants
    int32_t rowPad;         // values past a row's channels, never read or written
};

std::string describe(const Run &run) {
    return std::string(run.iir ? "IIR" : "FIR") + (run.complex ? " complex" : " real") + ", K " +
           (run.k.im.empty() ? "real" : "complex") + ", X " + (run.x.im.empty() ? "real" : "complex") +
           (run.iir ? std::string(", V ") + (run.v.im.empty() ? "real" : "complex") + " of " +
                          std::to_string(run.taps) : "") +
           ", " + std::to_string(run.stages) + " stages, " + std::to_string(run.samples) + " samples, " +
           std::to_string(run.walk.channels) + " channels, kStep " + std::to_string(run.walk.kStep) +
           ", xStep " + std::to_string(run.walk.xStep) + ", variant " + variantNames[int(run.variant)] +
           (run.variant >= Variant::rows ? std::string(" ") + latticeLanesName(run.rowLanes) + ", pad " +
                                               std::to_string(run.rowPad)
                                         : "");
}

const uint16_t streamedRun = 0x5eed;
const double unwrittenBitsValue = fromBits(unwrittenBits);

Run anyRun(FuzzedDataProvider &in) {
    Run run{};
    run.iir = in.ConsumeBool();
    run.complex = in.ConsumeBool();
    const bool complexK = run.complex && in.ConsumeBool();
    const bool complexX = run.complex && in.ConsumeBool();
    const bool complexV = run.complex && run.iir && in.ConsumeBool();
    // Outputs of 2^22 values and more are streamed past the caches. Such a
    // run takes a second, so it needs a word of its own in the input (a
    // seed has it).
    const bool streamed = in.ConsumeIntegral<uint16_t>() == streamedRun;
    run.stages = anySize(in);
    run.samples = anySize(in);
    run.walk.channels = in.ConsumeIntegralInRange<int32_t>(1, 19);
    if (streamed) {
        run.stages = std::min(run.stages, 2);
        run.samples = (1 << 21) + in.ConsumeIntegralInRange<int32_t>(0, 1);
        run.walk.channels = 1;
    }
    run.walk.kStep = in.ConsumeBool() ? run.stages : 0;
    run.walk.xStep = in.ConsumeBool() ? run.samples : 0;
    const std::size_t channels = static_cast<std::size_t>(run.walk.channels);
    run.k = anyPlanes(in, run.walk.kStep ? run.stages * channels : run.stages, complexK);
    if (run.iir) {
        run.taps = in.ConsumeIntegralInRange<int32_t>(1, run.stages + 1);
        run.v = anyPlanes(in, run.taps, complexV);
    }
    run.x = anyPlanes(in, (run.walk.xStep ? channels : 1) * run.samples, complexX);
    // Zero initial conditions, or given ones.
    const std::size_t stateCount = run.stages * channels;
    if (in.ConsumeBool()) {
        run.state = anyPlanes(in, stateCount, run.complex);
    } else {
        run.state.re.assign(stateCount, 0.0);
        if (run.complex) run.state.im.assign(stateCount, 0.0);
    }
    // A real run's variant: those the processor lacks, and rows where K is
    // not one vector for all channels or the lattice is longer than the row
    // kernels take, fall back on the chosen one.
    run.variant = Variant(in.ConsumeIntegralInRange<int>(0, 5));
    const int rowLanes = in.ConsumeIntegralInRange<int>(0, 2);
    run.rowLanes = rowLanes == 2 && cpuHasAvx512() ? latticeAvx512 : rowLanes >= 1 && cpuHasAvx2() ? latticeAvx2
                                                                                                   : latticeSse2;
    run.rowPad = in.ConsumeIntegralInRange<int32_t>(0, 3);
    if (run.complex || (run.variant == Variant::avx2 && !cpuHasAvx2()) ||
        (run.variant == Variant::avx512 && !cpuHasAvx512()) ||
        (run.variant >= Variant::rows && (run.walk.kStep != 0 || run.stages > fastStagesLimit)))
        run.variant = Variant::chosen;
    return run;
}

// Outputs 1 and 2 and the final conditions.
struct Result {
    PlaneVectors first, second, state;
};

// A real run through the row kernels: x laid out a row per sample (C
// channels and rowPad values more, which are never read), the outputs in
// rows of their own, then taken back to a column per channel. Without
// output 2 the kernel must leave it alone.
void rows(const Run &run, Result &r) {
    const int32_t C = run.walk.channels, n = run.samples;
    const ptrdiff_t row = C + run.rowPad;
    std::vector<double> x = unwritten(static_cast<std::size_t>(n) * row);
    for (int32_t c = 0; c < C; ++c)
        for (int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i) * row + c] = run.x.re[c * run.walk.xStep + i];
    std::vector<double> f = unwritten(x.size()), g = unwritten(x.size());
    const bool noG = run.variant == Variant::rowsNoG;
    const RowWalk walk = {C, row, row};
    if (run.iir)
        iirLatticeLadderRealRows(run.k.re.data(), run.stages, run.v.re.data(), run.taps, x.data(), n, walk,
                                 r.state.re.data(), f.data(), noG ? nullptr : g.data(), run.rowLanes);
    else
        firLatticeRealRows(run.k.re.data(), run.stages, x.data(), n, walk, r.state.re.data(), f.data(),
                           noG ? nullptr : g.data(), run.rowLanes);
    for (int32_t c = 0; c < C; ++c)
        for (int32_t i = 0; i < n; ++i) {
            const std::size_t at = static_cast<std::size_t>(c) * n + i, from = static_cast<std::size_t>(i) * row + c;
            r.first.re[at] = f[from];
            r.second.re[at] = g[from];
        }
    const std::string call = describe(run);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const bool pad = static_cast<ptrdiff_t>(i % row) >= C;
        if (pad || noG) expectSameBits(call, "output 2 where it is not written", &g[i], &unwrittenBitsValue, 1);
        if (pad) expectSameBits(call, "output 1 past the channels", &f[i], &unwrittenBitsValue, 1);
    }
}

Result fast(const Run &run) {
    const std::size_t outputs = static_cast<std::size_t>(run.samples) * run.walk.channels;
    Result r{unwrittenPlanes(outputs, run.complex), unwrittenPlanes(outputs, run.complex), run.state};
    // The fast paths fall back on the plain kernels past fastStagesLimit, with this buffer.
    PlaneVectors w = unwrittenPlanes(run.stages + 1, run.complex);
    if (run.variant >= Variant::rows) {
        rows(run, r);
        return r;
    }
    const LatticeLanes lanes = run.variant == Variant::avx512 ? latticeAvx512
                               : run.variant == Variant::avx2 ? latticeAvx2
                                                              : latticeSse2;
    if (!run.complex && run.variant != Variant::chosen) {
        if (!run.iir)
            firLatticeReal(run.k.re.data(), run.stages, run.x.re.data(), run.samples, run.walk, r.state.re.data(),
                           r.first.re.data(), r.second.re.data(), lanes);
        else
            iirLatticeLadderReal(run.k.re.data(), run.stages, run.v.re.data(), run.taps, run.x.re.data(),
                                 run.samples, run.walk, r.state.re.data(), w.re.data(), r.first.re.data(),
                                 r.second.re.data(), lanes);
        return r;
    }
    if (!run.iir && !run.complex)
        firLatticeReal(run.k.re.data(), run.stages, run.x.re.data(), run.samples, run.walk, r.state.re.data(),
                       r.first.re.data(), r.second.re.data());
    else if (!run.iir)
        firLatticeComplex(run.k.constPlanes(), run.stages, run.x.constPlanes(), run.samples, run.walk,
                          r.state.planes(), r.first.planes(), r.second.planes());
    else if (!run.complex)
        iirLatticeLadderReal(run.k.re.data(), run.stages, run.v.re.data(), run.taps, run.x.re.data(), run.samples,
                             run.walk, r.state.re.data(), w.re.data(), r.first.re.data(), r.second.re.data());
    else
        iirLatticeLadderComplex(run.k.constPlanes(), run.stages, run.v.constPlanes(), run.taps,
                                run.x.constPlanes(), run.samples, run.walk, r.state.planes(), w.planes(),
                                r.first.planes(), r.second.planes());
    return r;
}

// The plain kernel on each channel's columns in turn.
Result plain(const Run &run) {
    const std::size_t outputs = static_cast<std::size_t>(run.samples) * run.walk.channels;
    Result r{unwrittenPlanes(outputs, run.complex), unwrittenPlanes(outputs, run.complex), run.state};
    PlaneVectors w = unwrittenPlanes(run.stages + 1, run.complex);
    const auto at = [](const PlaneVectors &p, ptrdiff_t offset) {
        return ConstPlanes{p.re.data() + offset, p.im.empty() ? nullptr : p.im.data() + offset};
    };
    const auto atMutable = [](PlaneVectors &p, ptrdiff_t offset) {
        return Planes{p.re.data() + offset, p.im.empty() ? nullptr : p.im.data() + offset};
    };
    for (int32_t c = 0; c < run.walk.channels; ++c) {
        const ConstPlanes k = at(run.k, c * run.walk.kStep), x = at(run.x, c * run.walk.xStep);
        const Planes state = atMutable(r.state, static_cast<ptrdiff_t>(c) * run.stages);
        const Planes first = atMutable(r.first, static_cast<ptrdiff_t>(c) * run.samples);
        const Planes second = atMutable(r.second, static_cast<ptrdiff_t>(c) * run.samples);
        if (!run.iir && !run.complex)
            firLatticeRealPlain(k.re, run.stages, x.re, run.samples, state.re, first.re, second.re);
        else if (!run.iir)
            firLatticeComplexPlain(k, run.stages, x, run.samples, state, first, second);
        else if (!run.complex)
            iirLatticeLadderRealPlain(k.re, run.stages, run.v.re.data(), run.taps, x.re, run.samples, state.re,
                                      w.re.data(), first.re, second.re);
        else
            iirLatticeLadderComplexPlain(k, run.stages, run.v.constPlanes(), run.taps, x, run.samples, state,
                                         w.planes(), first, second);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Run run = anyRun(in);
    const Result f = fast(run), p = plain(run);
    const std::string call = describe(run);
    expectSamePlanes(call, "output 1", f.first, p.first);
    if (run.variant != Variant::rowsNoG) expectSamePlanes(call, "output 2", f.second, p.second);
    expectSamePlanes(call, "final conditions", f.state, p.state);
    return 0;
}
