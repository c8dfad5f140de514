// IIR lattice-ladder kernels of rungstack.
#include "rungstack.h"

#include "mex.h"

#include <stdint.h>

// The buffer w_0 ... w_M holds the backward values g_0 ... g_M: at the start
// of a sample the previous sample's, after it this sample's. Per sample,
// stages from M down to 1, so w_{m-1} is still the previous sample's value
// when stage m reads it:
//   f = f - K_m * w_{m-1},  w_m = K_m * f + w_{m-1},  and finally w_0 = f.
// Output 1 is the ladder sum of V_i * w_{i-1}, output 2 is w_M; the state
// (output 3) holds w_0 ... w_{M-1} between samples.
void iirLatticeLadderReal(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k,
                          ArgShape v, ArgShape x, bool isIir) {
    double *output1, *output2, *kPlane, *vPlane, *xPlane, *state;
    getRealPlanes(plhs, prhs, &output1, &output2, &kPlane, &vPlane, &xPlane, &state, isIir);
    const int32_t stages = k.length;
    const int32_t taps = v.length;

    double *w = (double *)mxCalloc((size_t)stages + 1, sizeof(double));
    if (!w) mexErrMsgTxt("Failed to allocate internal buffer.");

    int32_t coefficient = 0;  // first coefficient of the channel's column of K
    int32_t tap = 0;          // first tap of the channel's V
    int32_t datum = 0;        // next data value
    int32_t stateColumn = 0;  // first state value of the channel
    int32_t output = 0;       // next position in outputs 1 and 2
    for (int32_t c = 0; c < run.channels; ++c) {
        if (x.columns == 1) datum = 0;
        if (k.columns == 1) coefficient = 0;
        if (v.columns == 1) tap = 0;
        const double *km = kPlane + coefficient;  // km[m - 1] is K_m
        const double *vt = vPlane + tap;          // vt[i - 1] is V_i
        double *s = state + stateColumn;

        for (int32_t j = 0; j < stages; ++j) w[j] = s[j];
        w[stages] = 0.0;
        for (int32_t n = 0; n < run.samples; ++n) {
            double f = xPlane[datum++];  // f_M
            for (int32_t m = stages; m >= 1; --m) {
                f = f - km[m - 1] * w[m - 1];
                w[m] = km[m - 1] * f + w[m - 1];
            }
            w[0] = f;

            double sum;
            if (taps == 1) {
                sum = vt[0] * w[0];
            } else {
                sum = 0.0;
                for (int32_t i = 1; i <= taps; ++i) sum = sum + vt[i - 1] * w[i - 1];
            }
            output2[output] = w[stages];
            output1[output] = sum;
            ++output;
        }
        for (int32_t j = 0; j < stages; ++j) s[j] = w[j];

        coefficient += stages;
        tap += taps;
        stateColumn += stages;
    }
    mxFree(w);
}

// As iirLatticeLadderReal on complex values, the backward path with conj(K_m):
//   f = f - K_m * w_{m-1},  w_m = conj(K_m) * f + w_{m-1}.
// A real K (or V) takes the real-coefficient form on each part; a real X has
// zero imaginary data. The ladder sum always starts from 0 + 0i. The buffer
// is one block: the real parts of w_0 ... w_M, then their imaginary parts.
void iirLatticeLadderComplex(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k,
                             ArgShape v, ArgShape x, bool isIir) {
    double *output1Re, *output2Re, *kRe, *vRe, *xRe, *stateRe;
    double *output1Im, *output2Im, *kIm, *vIm, *xIm, *stateIm;
    getRealPlanes(plhs, prhs, &output1Re, &output2Re, &kRe, &vRe, &xRe, &stateRe, isIir);
    getImagPlanes(plhs, prhs, &output1Im, &output2Im, &kIm, &vIm, &xIm, &stateIm, isIir);
    const int32_t stages = k.length;
    const int32_t taps = v.length;
    const bool complexK = kIm != nullptr;
    const bool complexV = vIm != nullptr;
    const bool complexX = xIm != nullptr;

    double *wRe = (double *)mxCalloc((size_t)stages + 1, 2 * sizeof(double));
    if (!wRe) mexErrMsgTxt("Failed to allocate internal buffer.");
    double *wIm = wRe + stages + 1;

    int32_t coefficient = 0;
    int32_t tap = 0;
    int32_t datum = 0;
    int32_t stateColumn = 0;
    int32_t output = 0;
    for (int32_t c = 0; c < run.channels; ++c) {
        if (x.columns == 1) datum = 0;
        if (k.columns == 1) coefficient = 0;
        if (v.columns == 1) tap = 0;
        const double *kr = kRe + coefficient;  // kr[m - 1] is Re K_m
        const double *ki = complexK ? kIm + coefficient : nullptr;
        const double *vr = vRe + tap;  // vr[i - 1] is Re V_i
        const double *vi = complexV ? vIm + tap : nullptr;
        double *sRe = stateRe + stateColumn;
        double *sIm = stateIm + stateColumn;

        for (int32_t j = 0; j < stages; ++j) {
            wRe[j] = sRe[j];
            wIm[j] = sIm[j];
        }
        wRe[stages] = 0.0;
        wIm[stages] = 0.0;
        for (int32_t n = 0; n < run.samples; ++n) {
            double fr = xRe[datum];
            double fi = complexX ? xIm[datum] : 0.0;
            ++datum;
            for (int32_t m = stages; m >= 1; --m) {
                if (complexK) {
                    fr = fr - (wRe[m - 1] * kr[m - 1] - wIm[m - 1] * ki[m - 1]);
                    fi = fi - (wRe[m - 1] * ki[m - 1] + wIm[m - 1] * kr[m - 1]);
                    wRe[m] = (fr * kr[m - 1] + fi * ki[m - 1]) + wRe[m - 1];
                    wIm[m] = (kr[m - 1] * fi - ki[m - 1] * fr) + wIm[m - 1];
                } else {
                    fr = fr - kr[m - 1] * wRe[m - 1];
                    fi = fi - kr[m - 1] * wIm[m - 1];
                    wRe[m] = kr[m - 1] * fr + wRe[m - 1];
                    wIm[m] = kr[m - 1] * fi + wIm[m - 1];
                }
            }
            wRe[0] = fr;
            wIm[0] = fi;

            double sumRe = 0.0;
            double sumIm = 0.0;
            for (int32_t i = 1; i <= taps; ++i) {
                if (complexV) {
                    sumRe = (wRe[i - 1] * vr[i - 1] - wIm[i - 1] * vi[i - 1]) + sumRe;
                    sumIm = (wRe[i - 1] * vi[i - 1] + wIm[i - 1] * vr[i - 1]) + sumIm;
                } else {
                    sumRe = sumRe + vr[i - 1] * wRe[i - 1];
                    sumIm = sumIm + vr[i - 1] * wIm[i - 1];
                }
            }
            output2Re[output] = wRe[stages];
            output2Im[output] = wIm[stages];
            output1Re[output] = sumRe;
            output1Im[output] = sumIm;
            ++output;
        }
        for (int32_t j = 0; j < stages; ++j) {
            sRe[j] = wRe[j];
            sIm[j] = wIm[j];
        }

        coefficient += stages;
        tap += taps;
        stateColumn += stages;
    }
    mxFree(wRe);
}
