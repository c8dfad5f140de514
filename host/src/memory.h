// Where the build chooses its memory. The strict host (the default) maps
// every block between guard pages, copies inputs into read-only mappings and
// catches the module's faults. Built with MEXHOST_GUARDS=0, for a host that
// runs the modules inside its own process, the same call path runs over heap
// blocks: no guard pages, no protection, no signal handlers (a library must
// not take over its process's signals), and inputs are used in place.
#pragma once

#ifndef MEXHOST_GUARDS
#define MEXHOST_GUARDS 1
#endif

#if MEXHOST_GUARDS
#include "guarded.h"
namespace mexhost { namespace memory = guarded; }
#else
#include "plain.h"
namespace mexhost { namespace memory = plain; }
#endif
