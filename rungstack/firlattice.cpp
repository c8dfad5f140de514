// FIR lattice kernels of rungstack, and the plane fetchers all kernels use.
#include "rungstack.h"

#include "mex.h"

#include <stdint.h>

void getRealPlanes(mxArray *plhs[], const mxArray *prhs[], double **output1, double **output2,
                   double **k, double **v, double **x, double **finalConditions, bool isIir) {
    *output1 = mxGetPr(plhs[0]);
    *output2 = mxGetPr(plhs[1]);
    *k = mxGetPr(prhs[0]);
    *finalConditions = mxGetPr(plhs[2]);
    if (isIir) {
        *v = mxGetPr(prhs[1]);
        *x = mxGetPr(prhs[2]);
    } else {
        *x = mxGetPr(prhs[1]);
    }
}

void getImagPlanes(mxArray *plhs[], const mxArray *prhs[], double **output1, double **output2,
                   double **k, double **v, double **x, double **finalConditions, bool isIir) {
    *output1 = mxGetPi(plhs[0]);
    *output2 = mxGetPi(plhs[1]);
    *k = mxGetPi(prhs[0]);
    *finalConditions = mxGetPi(plhs[2]);
    if (isIir) {
        *v = mxGetPi(prhs[1]);
        *x = mxGetPi(prhs[2]);
    } else {
        *x = mxGetPi(prhs[1]);
    }
}

// Channel c reads column c of K and of X when they have several columns,
// else their only column, and keeps its state in column c of output 3.
// Per stage, with s_m the delay from the previous sample:
//   f_m = K_m * s_m + f_{m-1},  g_m = K_m * f_{m-1} + s_m,  then s_m = g_{m-1}.
void firLatticeReal(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k, ArgShape x,
                    bool isIir) {
    double *output1, *output2, *kPlane, *vPlane = nullptr, *xPlane, *state;
    getRealPlanes(plhs, prhs, &output1, &output2, &kPlane, &vPlane, &xPlane, &state, isIir);
    const int32_t stages = k.length;

    int32_t coefficient = 0;  // first coefficient of the channel's column of K
    int32_t datum = 0;        // next data value
    int32_t stateColumn = 0;  // first state value of the channel
    int32_t output = 0;       // next position in outputs 1 and 2
    for (int32_t c = 0; c < run.channels; ++c) {
        if (x.columns == 1) datum = 0;
        if (k.columns == 1) coefficient = 0;
        const double *km = kPlane + coefficient;
        double *s = state + stateColumn;
        for (int32_t n = 0; n < run.samples; ++n) {
            double f = xPlane[datum++];  // f_0
            double g = f;                // g_0
            for (int32_t m = 0; m < stages; ++m) {
                const double sm = s[m];
                const double fNext = km[m] * sm + f;
                const double gNext = km[m] * f + sm;
                s[m] = g;
                f = fNext;
                g = gNext;
            }
            output1[output] = f;
            output2[output] = g;
            ++output;
        }
        coefficient += stages;
        stateColumn += stages;
    }
}

// As firLatticeReal on complex values, the backward path with conj(K_m):
//   f_m = f_{m-1} + K_m * s_m,  g_m = conj(K_m) * f_{m-1} + s_m.
// A real K runs each part through the real stage on its own; a real X has
// zero imaginary data. Positions are offsets, so that a missing imaginary
// plane is never stepped through.
void firLatticeComplex(mxArray *plhs[], const mxArray *prhs[], RunSize run, ArgShape k,
                       ArgShape x, bool isIir) {
    double *output1Re, *output2Re, *kRe, *vRe = nullptr, *xRe, *stateRe;
    double *output1Im, *output2Im, *kIm, *vIm = nullptr, *xIm, *stateIm;
    getRealPlanes(plhs, prhs, &output1Re, &output2Re, &kRe, &vRe, &xRe, &stateRe, isIir);
    getImagPlanes(plhs, prhs, &output1Im, &output2Im, &kIm, &vIm, &xIm, &stateIm, isIir);
    const int32_t stages = k.length;
    const bool complexK = kIm != nullptr;
    const bool complexX = xIm != nullptr;

    int32_t coefficient = 0;
    int32_t datum = 0;
    int32_t stateColumn = 0;
    int32_t output = 0;
    for (int32_t c = 0; c < run.channels; ++c) {
        if (x.columns == 1) datum = 0;
        if (k.columns == 1) coefficient = 0;
        const double *kr = kRe + coefficient;
        const double *ki = complexK ? kIm + coefficient : nullptr;
        double *sRe = stateRe + stateColumn;
        double *sIm = stateIm + stateColumn;
        for (int32_t n = 0; n < run.samples; ++n) {
            double fr = xRe[datum];
            double fi = complexX ? xIm[datum] : 0.0;
            ++datum;
            double gr = fr;
            double gi = fi;
            for (int32_t m = 0; m < stages; ++m) {
                const double sr = sRe[m];
                const double si = sIm[m];
                double fNextR, fNextI, gNextR, gNextI;
                if (complexK) {
                    fNextR = (sr * kr[m] - si * ki[m]) + fr;
                    fNextI = (ki[m] * sr + si * kr[m]) + fi;
                    gNextR = (fr * kr[m] + fi * ki[m]) + sr;
                    gNextI = si + (kr[m] * fi - ki[m] * fr);
                } else {
                    fNextR = kr[m] * sr + fr;
                    fNextI = kr[m] * si + fi;
                    gNextR = kr[m] * fr + sr;
                    gNextI = kr[m] * fi + si;
                }
                sRe[m] = gr;
                sIm[m] = gi;
                fr = fNextR;
                fi = fNextI;
                gr = gNextR;
                gi = gNextI;
            }
            output1Re[output] = fr;
            output1Im[output] = fi;
            output2Re[output] = gr;
            output2Im[output] = gi;
            ++output;
        }
        coefficient += stages;
        stateColumn += stages;
    }
}
