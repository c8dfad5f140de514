// Loads each module named on the command line and prints its version marker.
#include "mexhost/harness.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const mexhost::Module module(argv[i]);
            std::printf("%s: %s\n", argv[i], module.version());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    return status;
}
