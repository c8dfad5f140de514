// Work split into pieces over threads, the GIL released, interruptible.
//
//   sestet::runPieces(pieces, workers, [&](std::ptrdiff_t piece, sestet::Stop &stop) { ... });
//
// Called with the GIL held. Runs work(piece, stop) once for every piece in
// [0, pieces), on min(workers, pieces) threads: the calling thread and
// workers - 1 others, each taking the next piece in turn. The GIL is released
// throughout. A piece that runs long (more than some milliseconds) should
// call stop.requested() now and then and return early when it is true.
//
// On the calling thread stop.requested() checks for signals every 20 ms
// (taking the GIL for the check); when a handler raises, KeyboardInterrupt
// for Ctrl-C, every thread stops at its next check, the threads are joined
// and the exception propagates. An exception thrown by a piece stops the
// others the same way and is rethrown on the calling thread. So no thread
// outlives the call, and whatever the pieces own (RAII) is freed.
#ifndef SESTET_PARALLEL_H
#define SESTET_PARALLEL_H

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sestet {

class Stop {
public:
    // True once the call should end: a signal handler raised, or a piece threw.
    bool requested() {
        if (stopped_.load(std::memory_order_relaxed)) return true;
        if (std::this_thread::get_id() != caller_) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck_ < std::chrono::milliseconds(20)) return false;
        lastCheck_ = now;
        pybind11::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
            signalled_ = true;  // the handler's exception stays set on this thread
            stopped_ = true;
        }
        return stopped_;
    }

private:
    template <class Work>
    friend void runPieces(std::ptrdiff_t pieces, int workers, Work &&work);

    void fail(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = error;
        stopped_ = true;
    }

    std::atomic<bool> stopped_{false};
    bool signalled_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    const std::thread::id caller_ = std::this_thread::get_id();
    std::chrono::steady_clock::time_point lastCheck_ = std::chrono::steady_clock::now();
};

template <class Work>
void runPieces(std::ptrdiff_t pieces, int workers, Work &&work) {
    if (pieces <= 0) return;
    Stop stop;
    std::atomic<std::ptrdiff_t> next{0};
    auto drain = [&] {
        try {
            for (std::ptrdiff_t piece; !stop.requested() && (piece = next.fetch_add(1)) < pieces;)
                work(piece, stop);
        } catch (...) {
            stop.fail(std::current_exception());
        }
    };
    {
        pybind11::gil_scoped_release release;
        const std::ptrdiff_t threads = workers < 1 ? 1 : workers < pieces ? workers : pieces;
        std::vector<std::thread> others;
        others.reserve((std::size_t)threads - 1);
        try {
            for (std::ptrdiff_t t = 1; t < threads; ++t) others.emplace_back(drain);
        } catch (const std::system_error &) {  // no more threads to be had: those started share the work
        }
        drain();
        for (std::thread &thread : others) thread.join();
    }
    if (stop.signalled_) throw pybind11::error_already_set();
    if (stop.error_) std::rethrow_exception(stop.error_);
}

}  // namespace sestet

#endif
