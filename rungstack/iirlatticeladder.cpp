// IIR lattice-ladder kernels of rungstack.
#include "rungstack.h"

#include "mex.h"

void iirLatticeLadderReal(mxArray *[], const mxArray *[], RunSize, ArgShape, ArgShape, ArgShape,
                          bool) {}

void iirLatticeLadderComplex(mxArray *[], const mxArray *[], RunSize, ArgShape, ArgShape,
                             ArgShape, bool) {}
