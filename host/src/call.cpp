// The call machinery of the host stand-in: one gateway call, and the
// catching of what the module does wrong during it.
//
// Every plane, scratch block, the input list and the output slots live in
// mappings of their own that end at a no-access guard page. Inputs and the
// input list are made read-only for the call. A fault in any of these is
// turned into a recorded fault instead of a crash: the signal handler jumps
// back to the call site, and the host reclaims the call as after an error.
// mexErrMsgTxt takes the same jump, so nothing after it in the module runs.
// The plain build (memory.h) keeps the jump for errors and catches no signals.

#include "context.h"
#include "memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace mexhost {
namespace detail {

CallContext::~CallContext() {
    for (auto &array : arrays) {
        memory::unmap(array->dimList);
        memory::unmap(array->real);
        memory::unmap(array->imag);
    }
    for (ScratchBlock &block : scratch) memory::unmap(block.block);
}

thread_local CallContext *current = nullptr;

void abortCall() { siglongjmp(current->jump, 1); }

void breachText(std::string text) { current->faults.push_back(std::move(text)); }

void nameRegions(const GuardedBlock &block, const std::string &owner) {
    const std::size_t page = memory::guardLength();
    const unsigned char *dataEnd = block.mapping + block.mapLength - page;
    current->regions.push_back({block.mapping, block.mapping + page, RegionKind::guard, owner});
    current->regions.push_back({dataEnd, dataEnd + page, RegionKind::guard, owner});
    current->regions.push_back({block.mapping + page, dataEnd, RegionKind::plane, owner});
}

void nameFreed(const GuardedBlock &block, const std::string &owner) {
    for (Region &region : current->regions)
        if (region.begin >= block.mapping && region.end <= block.mapping + block.mapLength)
            region.kind = RegionKind::freed, region.owner = owner;
    memory::protect(block, PROT_NONE);
}

}  // namespace detail

namespace {

using namespace detail;

// The call `current` names for exactly the life of this object.
class ActiveCall {
public:
    explicit ActiveCall(CallContext &context) {
        if (current) throw std::logic_error("mexhost: gateway calls do not nest");
        current = &context;
    }
    ~ActiveCall() { current = nullptr; }
    ActiveCall(const ActiveCall &) = delete;
    ActiveCall &operator=(const ActiveCall &) = delete;
};

void describeSignal(int signalNumber, const void *address) {
    const auto *at = static_cast<const unsigned char *>(address);
    const char *what = signalNumber == SIGSEGV ? "memory fault"
                     : signalNumber == SIGBUS  ? "bus error"
                     : signalNumber == SIGFPE  ? "arithmetic exception"
                                               : "illegal instruction";
    if (signalNumber == SIGSEGV || signalNumber == SIGBUS) {
        for (const Region &region : current->regions) {
            if (at < region.begin || at >= region.end) continue;
            switch (region.kind) {
            case RegionKind::plane:
                std::snprintf(current->signalFault, sizeof current->signalFault,
                              "write to %s, which is read-only", region.owner.c_str());
                return;
            case RegionKind::guard:
                std::snprintf(current->signalFault, sizeof current->signalFault,
                              "access outside %s", region.owner.c_str());
                return;
            case RegionKind::freed:
                std::snprintf(current->signalFault, sizeof current->signalFault,
                              "access to %s after it was released", region.owner.c_str());
                return;
            }
        }
    }
    std::snprintf(current->signalFault, sizeof current->signalFault, "%s at address %p", what,
                  address);
}

void onSignal(int signalNumber, siginfo_t *info, void *) {
    describeSignal(signalNumber, info->si_addr);
    siglongjmp(current->jump, 2);
}

// Catches the module's faults for the length of one call.
class SignalGuard {
public:
    SignalGuard() : altStack_(1 << 16) {
        stack_t stack{};
        stack.ss_sp = altStack_.data();
        stack.ss_size = altStack_.size();
        sigaltstack(&stack, &oldStack_);
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(signals_); ++i)
            sigaction(signals_[i], &action, &old_[i]);
    }
    ~SignalGuard() {
        for (std::size_t i = 0; i < std::size(signals_); ++i) sigaction(signals_[i], &old_[i], nullptr);
        sigaltstack(&oldStack_, nullptr);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

private:
    static constexpr int signals_[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    struct sigaction old_[4] {};
    stack_t oldStack_{};
    std::vector<char> altStack_;
};

// No signal handlers here. The guard keeps the host usable when memory runs
// short for an array the module creates, whose std::bad_alloc leaves the
// gateway and the host: it releases what the call holds and forgets the call.
class UnwindGuard {
public:
    UnwindGuard() : exceptions_(std::uncaught_exceptions()) {}
    ~UnwindGuard() {
        if (std::uncaught_exceptions() == exceptions_) return;
        for (auto &array : current->arrays) {
            memory::unmap(array->real);
            memory::unmap(array->imag);
        }
        for (ScratchBlock &block : current->scratch) memory::unmap(block.block);
        current = nullptr;
    }
    UnwindGuard(const UnwindGuard &) = delete;
    UnwindGuard &operator=(const UnwindGuard &) = delete;

private:
    int exceptions_;
};

// Signals are caught only where the memory is guarded.
using FaultGuard = std::conditional_t<memory::guardPages, SignalGuard, UnwindGuard>;

std::string arrayName(const mxArray &array) {
    return array.origin == ArrayOrigin::input ? "input " + std::to_string(array.inputNumber)
                                              : "a created array";
}

std::string slotName(std::size_t slot) { return "output slot " + std::to_string(slot + 1); }

// After a normal return: take the outputs and name what the module left behind.
void collect(CallContext &context, mxArray **slots, std::size_t slotCount, CallResult &result) {
    result.outputs.assign(slotCount, std::nullopt);
    std::vector<const mxArray *> placed;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const mxArray *array = slots[slot];
        if (!array) continue;
        auto owned = std::find_if(context.arrays.begin(), context.arrays.end(),
                                  [&](const auto &a) { return a.get() == array; });
        if (owned == context.arrays.end()) {
            context.faults.push_back(slotName(slot) + " holds an address that is no array of this call");
        } else if ((*owned)->origin == ArrayOrigin::input) {
            context.faults.push_back(slotName(slot) + " holds input " +
                                     std::to_string((*owned)->inputNumber) + " itself");
        } else if ((*owned)->destroyed) {
            context.faults.push_back(slotName(slot) + " holds a destroyed array");
        } else if (std::find(placed.begin(), placed.end(), array) != placed.end()) {
            context.faults.push_back(slotName(slot) + " holds an array already placed in another slot");
        } else {
            result.outputs[slot] = valueOf(*array);
            placed.push_back(array);
        }
    }
    for (const auto &array : context.arrays)
        if (array->origin == ArrayOrigin::created && !array->destroyed &&
            std::find(placed.begin(), placed.end(), array.get()) == placed.end())
            context.faults.push_back("an array created during the call (" +
                                     std::to_string(core::elementCount(array.get())) +
                                     " elements) was neither placed in an output slot nor destroyed");
    for (const ScratchBlock &block : context.scratch)
        if (!block.freed)
            context.faults.push_back("scratch block " + std::to_string(block.number) + " (" +
                                     std::to_string(block.block.bytes) +
                                     " bytes) still held when the gateway returned");
}

}  // namespace

namespace core {

using namespace detail;

const mxArray &liveArray(const mxArray *array, const char *operation) {
    if (!current) {
        std::fprintf(stderr, "mexhost: %s outside a gateway call\n", operation);
        std::abort();
    }
    for (const auto &owned : current->arrays) {
        if (owned.get() != array) continue;
        if (owned->destroyed) breach(operation, " of a destroyed array");
        return *owned;
    }
    breach(operation, " of an address that is no array of this call");
}

void breach(const char *operation, const mxArray &array, const char *condition) {
    {
        const std::string name = arrayName(array);
        breachText(std::string(operation) + " of " + name + ", " + condition);
    }
    abortCall();
}

void raiseError(const char *message) {
    if (!current) {
        std::fprintf(stderr, "mexhost: error outside a gateway call: %s\n", message ? message : "(null)");
        std::abort();
    }
    if (!message) breach("mexErrMsgTxt with a null message");
    current->error = message;
    current->errorRaised = true;
    abortCall();
}

void addWarning(const char *message) {
    if (!current) {
        std::fprintf(stderr, "mexhost: warning outside a gateway call: %s\n", message ? message : "(null)");
        return;
    }
    if (!message) breach("mexWarnMsgTxt with a null message");
    current->warnings.emplace_back(message);
}

void recordFault(const char *what) {
    if (current) current->faults.emplace_back(what);
}

void breach(const char *what, const char *more) {
    {
        std::string text = what;
        if (more) text += more;
        breachText(std::move(text));
    }
    abortCall();
}

}  // namespace core

namespace {

// The output slots and the input list: mappings that must stay put while the
// gateway runs, kept out of the frame that calls sigsetjmp and released with
// it however the call ends.
struct CallSetup {
    CallSetup() = default;
    CallSetup(const CallSetup &) = delete;
    CallSetup &operator=(const CallSetup &) = delete;
    ~CallSetup() {
        memory::unmap(slots);
        memory::unmap(inputList);
    }

    GuardedBlock slots;
    GuardedBlock inputList;
    std::size_t slotCount = 0;
};

// Builds the slots and the inputs of the call `current` names.
void prepare(CallSetup &setup, int nlhs, const std::vector<Value> &inputs) {
    setup.slotCount = static_cast<std::size_t>(std::max(nlhs, 1));
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(setup.slotCount, sizeof(mxArray *), &bytes)) throw std::bad_alloc();
    setup.slots = memory::map(bytes, alignof(mxArray *));
    // The slots end on a page boundary, so writing one more slot faults. A
    // block's data start all zero, so every slot starts null.
    addRegions(setup.slots, [&] {
        return "the " + std::to_string(setup.slotCount) + " output slot(s) the host provides";
    });

    setup.inputList = memory::map(inputs.size() * sizeof(mxArray *), alignof(mxArray *));
    addRegions(setup.inputList, [&] { return "the list of " + std::to_string(inputs.size()) + " input(s)"; });
    auto **inputList = reinterpret_cast<const mxArray **>(setup.inputList.data);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputList[i] = inputArray(inputs[i], static_cast<int>(i) + 1);
    memory::protect(setup.inputList, PROT_READ);
}

}  // namespace

CallResult invoke(Gateway gateway, int nlhs, const std::vector<Value> &inputs,
                  const CallOptions &options) {
    if (current) throw std::logic_error("mexhost: gateway calls do not nest");
    auto context = std::make_unique<CallContext>();
    context->failAllocation = options.failAllocation;
    context->memoryLimit = options.memoryLimit;
    context->arrays.reserve(inputs.size() + 4);  // the inputs and a module's few outputs
    // Declared in this order so that however invoke ends, a throw from
    // prepare included, the mappings go and `current` is cleared.
    ActiveCall active(*context);
    CallSetup setup;
    CallResult result;
    prepare(setup, nlhs, inputs);
    auto **slots = reinterpret_cast<mxArray **>(setup.slots.data);
    auto **inputList = reinterpret_cast<const mxArray **>(setup.inputList.data);

    {
        FaultGuard faultGuard;
        // The signal mask is saved only where a signal handler may take the jump.
        if (sigsetjmp(context->jump, memory::guardPages) == 0) {
            gateway(nlhs, slots, static_cast<int>(inputs.size()), inputList);
            collect(*context, slots, setup.slotCount, result);
        } else {
            result.outputs.assign(setup.slotCount, std::nullopt);
            if (context->signalFault[0]) context->faults.emplace_back(context->signalFault);
        }
    }

    if (context->errorRaised) result.error = context->error;
    result.hostRefused = context->hostRefused;
    result.warnings = std::move(context->warnings);
    result.faults = std::move(context->faults);
    result.scratchAllocations = context->allocations;
    result.allocationFailed = context->allocationFailed;
    if (!result.completed()) result.outputs.assign(setup.slotCount, std::nullopt);
    return result;
}

std::size_t mappingsHeld() { return memory::held(); }

const Value &CallResult::output(std::size_t slot) const {
    if (slot >= outputs.size() || !outputs[slot]) {
        std::string why = error ? "error: " + *error : faults.empty() ? "slot left empty" : "fault: " + faults.front();
        throw std::runtime_error("no array in output slot " + std::to_string(slot + 1) + " (" + why + ")");
    }
    return *outputs[slot];
}

}  // namespace mexhost
