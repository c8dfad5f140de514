// libmex.so: the gateway services.
#include "core.h"

extern "C" {

void mexErrMsgTxt(const char *message) { mexhost::core::raiseError(message); }

void mexWarnMsgTxt(const char *message) { mexhost::core::addWarning(message); }

}  // extern "C"
