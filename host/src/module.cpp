// Loading a module file the way the host does.
#include "mexhost/harness.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace mexhost {

Module::Module(const std::string &path) : path_(path) {
    // RTLD_NOW resolves the module's functions now, so a missing one fails here and not in the
    // middle of a call. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("cannot load module: ") + dlerror());
    gateway_ = reinterpret_cast<Gateway>(dlvsym(handle_, "mexFunction", "MEX"));
    version_ = reinterpret_cast<const char *(*)()>(dlvsym(handle_, "mexVersion", "MEX"));
    if (!gateway_ || !version_) {
        // The destructor does not run for an object whose constructor throws, so the library is
        // closed here.
        dlclose(handle_);
        handle_ = nullptr;
        throw std::runtime_error("not a module (no mexFunction and mexVersion at version MEX): " + path);
    }
}

Module::~Module() {
    if (handle_) dlclose(handle_);
}

// The source is left with null pointers, so only one of the two objects closes the library.
Module::Module(Module &&other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      gateway_(std::exchange(other.gateway_, nullptr)),
      version_(std::exchange(other.version_, nullptr)) {}

Module &Module::operator=(Module &&other) noexcept {
    // Without this test a move onto itself would close the library it goes on using.
    if (this != &other) {
        if (handle_) dlclose(handle_);
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
        gateway_ = std::exchange(other.gateway_, nullptr);
        version_ = std::exchange(other.version_, nullptr);
    }
    return *this;
}

// Needs a loaded module: after a move from this object the pointer is null.
const char *Module::version() const { return version_(); }

CallResult Module::call(int nlhs, const std::vector<Value> &inputs, const CallOptions &options) const {
    return invoke(gateway_, nlhs, inputs, options);
}

}  // namespace mexhost
