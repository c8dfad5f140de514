// rungstack's fast lattices, several channels side by side and blocks of
// stages over chunks of samples, against the plain kernels run channel by
// channel: the same bits in both outputs and the final conditions, for the
// FIR and the IIR form, real and complex, from any initial conditions.
#include "differential.h"

#include "kernels.h"

namespace {

// One plane or both of `count` values; `im` empty for a real one.
struct Data {
    std::vector<double> re, im;
    ConstPlanes planes() const { return {re.data(), im.empty() ? nullptr : im.data()}; }
    Planes planes() { return {re.data(), im.empty() ? nullptr : im.data()}; }
};

Data anyData(FuzzedDataProvider &in, std::size_t count, bool complex) {
    Data d;
    d.re = fuzzing::anyDoubles(in, count);
    if (complex) d.im = fuzzing::anyDoubles(in, count);
    return d;
}

Data zeros(std::size_t count, bool complex) {
    Data d;
    d.re.assign(count, 0.0);
    if (complex) d.im.assign(count, 0.0);
    return d;
}

// Moves each plane's start by `by` values (plain pointers into channel c).
ConstPlanes at(ConstPlanes p, ptrdiff_t by) { return {p.re + by, p.im ? p.im + by : nullptr}; }
Planes at(Planes p, ptrdiff_t by) { return {p.re + by, p.im ? p.im + by : nullptr}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool iir = in.ConsumeBool();
    const int32_t stages = fuzzing::anySize(in, 80);
    const int32_t samples = fuzzing::anySize(in, 300);
    const int32_t channels = in.ConsumeIntegralInRange<int32_t>(1, 9);
    if (stages < 1 || samples < 1) return 0;
    const int32_t taps = iir ? in.ConsumeIntegralInRange<int32_t>(1, stages + 1) : 0;
    const bool kComplex = in.ConsumeBool() && in.ConsumeBool(), vComplex = iir && in.ConsumeBool() && in.ConsumeBool();
    const bool xComplex = in.ConsumeBool() && in.ConsumeBool();
    const bool complex = kComplex || vComplex || xComplex;
    // One column of K or X may serve every channel.
    ChannelWalk walk = {channels, in.ConsumeBool() ? 0 : stages, in.ConsumeBool() ? 0 : samples};
    const std::size_t run = static_cast<std::size_t>(channels) * samples;
    const Data k = anyData(in, walk.kStep ? static_cast<std::size_t>(channels) * stages : stages, kComplex);
    const Data v = anyData(in, static_cast<std::size_t>(taps), vComplex);
    const Data x = anyData(in, walk.xStep ? run : samples, xComplex);
    const Data initial = in.ConsumeBool() ? anyData(in, static_cast<std::size_t>(channels) * stages, complex)
                                          : zeros(static_cast<std::size_t>(channels) * stages, complex);

    Data statePlain = initial, stateFast = initial;
    Data out1Plain = zeros(run, complex), out2Plain = zeros(run, complex);
    Data out1Fast = zeros(run, complex), out2Fast = zeros(run, complex);
    Data w = zeros(static_cast<std::size_t>(stages) + 1, complex);
    for (int32_t c = 0; c < channels; ++c) {
        const ConstPlanes kc = at(k.planes(), c * walk.kStep), xc = at(x.planes(), c * walk.xStep);
        const Planes sc = at(statePlain.planes(), static_cast<ptrdiff_t>(c) * stages);
        const Planes o1 = at(out1Plain.planes(), static_cast<ptrdiff_t>(c) * samples);
        const Planes o2 = at(out2Plain.planes(), static_cast<ptrdiff_t>(c) * samples);
        if (!iir && !complex) firLatticeReal(kc.re, stages, xc.re, samples, sc.re, o1.re, o2.re);
        if (!iir && complex) firLatticeComplex(kc, stages, xc, samples, sc, o1, o2);
        if (iir && !complex)
            iirLatticeLadderReal(kc.re, stages, v.re.data(), taps, xc.re, samples, sc.re, w.re.data(), o1.re, o2.re);
        if (iir && complex) iirLatticeLadderComplex(kc, stages, v.planes(), taps, xc, samples, sc, w.planes(), o1, o2);
    }
    if (!iir && !complex)
        firLatticeRealFast(k.re.data(), stages, x.re.data(), samples, walk, stateFast.re.data(), out1Fast.re.data(),
                           out2Fast.re.data());
    if (!iir && complex)
        firLatticeComplexFast(k.planes(), stages, x.planes(), samples, walk, stateFast.planes(), out1Fast.planes(),
                              out2Fast.planes());
    if (iir && !complex)
        iirLatticeLadderRealFast(k.re.data(), stages, v.re.data(), taps, x.re.data(), samples, walk,
                                 stateFast.re.data(), w.re.data(), out1Fast.re.data(), out2Fast.re.data());
    if (iir && complex)
        iirLatticeLadderComplexFast(k.planes(), stages, v.planes(), taps, x.planes(), samples, walk,
                                    stateFast.planes(), w.planes(), out1Fast.planes(), out2Fast.planes());

    fuzzing::expectSameBits("output 1 (real)", out1Plain.re, out1Fast.re);
    fuzzing::expectSameBits("output 1 (imaginary)", out1Plain.im, out1Fast.im);
    fuzzing::expectSameBits("output 2 (real)", out2Plain.re, out2Fast.re);
    fuzzing::expectSameBits("output 2 (imaginary)", out2Plain.im, out2Fast.im);
    fuzzing::expectSameBits("final conditions (real)", statePlain.re, stateFast.re);
    fuzzing::expectSameBits("final conditions (imaginary)", statePlain.im, stateFast.im);
    return 0;
}
