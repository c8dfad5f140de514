// The version marker the host asks every module for.
#include "mex.h"

extern "C" const char *mexVersion(void) { return "MATLAB R14 native"; }
