// mexcall's argument reader on arbitrary text. A mistake must come back as a
// ParseError (with its place); anything else thrown is a fault, and so is a
// value the host would not take as an input.
#include "expression.h"

#include "mexhost/harness.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void returnsNothing(int, mxArray *[], int, const mxArray *[]) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    mexcall::Array array;
    try {
        array = mexcall::evaluate(text);
    } catch (const mexcall::ParseError &) {
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "evaluate threw something other than a ParseError: %s\n", e.what());
        std::abort();
    }
    // The host checks every field of an input before the call.
    try {
        const mexhost::CallResult result = mexhost::invoke(returnsNothing, 0, {mexcall::toValue(array)});
        (void)result;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the value read is no input the host takes: %s\n", e.what());
        std::abort();
    }
    return 0;
}
