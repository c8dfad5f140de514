// Work off the GIL, interruptible: split into pieces over threads, or run
// whole on a kept thread.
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
//
//   auto result = sestet::runInBackground(work, keep, notes);
//
// For work that cannot stop midway. Called with the GIL held; returns what
// work() returns, or rethrows what it threw. On Python's main thread work()
// runs on a thread kept for it, while the caller waits in slices of 50 ms,
// the GIL released, checking for signals between them. When a handler
// raises, the work is abandoned: it runs on until it ends, owning what it
// captured (which, like its result, must hold no Python object, since it may
// be freed without the GIL), and it takes over the references in `keep`,
// released with the GIL through Py_AddPendingCall once it has ended (or kept
// for the process's exit when the interpreter has begun to shut down). The
// exception propagates, a KeyboardInterrupt with notes.abandoned. At most one
// abandoned work runs at a time (in each extension module that uses this):
// the next call waits for it to end first, and a handler that raises
// meanwhile stops that call before its work starts, its KeyboardInterrupt
// with notes.waiting. Off the main thread, where Python delivers no signals,
// work() runs in place with the GIL released. A forked child starts a kept
// thread of its own.
//
// Both check for signals through signalRaised() alone.
#ifndef SESTET_PARALLEL_H
#define SESTET_PARALLEL_H

#include <pybind11/pybind11.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace sestet {

// Runs the handlers of the signals that came (on the main thread); true when
// one raised, its exception then set. Called with the GIL held.
inline bool signalRaised() { return PyErr_CheckSignals() != 0; }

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
        if (signalRaised()) {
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

// What a KeyboardInterrupt from runInBackground says.
struct BackgroundNotes {
    std::string abandoned;  // the work runs on without the caller
    std::string waiting;    // the call waited for an abandoned work and started nothing
};

namespace background {

// One work handed to the kept thread. The caller and the thread share it; an
// abandoned job also holds itself until it has released the references it
// took over.
struct Job {
    virtual ~Job() = default;
    virtual void run() = 0;  // keeps what the work returned or threw

    std::exception_ptr thrown;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    std::vector<PyObject *> held;  // owned references of an abandoned job
    std::shared_ptr<Job> self;
};

template <class Work>
struct WorkJob final : Job {
    explicit WorkJob(Work &&given) : work(std::move(given)) {}
    void run() override {
        try {
            result.emplace(work());
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    Work work;
    std::optional<std::invoke_result_t<Work &>> result;
};

// Set when the interpreter begins to shut down: from then on an abandoned
// job keeps its references, since the pending-call queue may be gone.
struct Shutdown {
    std::mutex mutex;
    bool begun = false;
};

inline Shutdown &shutdown() {
    static Shutdown state;
    return state;
}

inline void watchShutdown() {
    static const bool watched = [] {
        pybind11::module_::import("atexit").attr("register")(pybind11::cpp_function([] {
            std::lock_guard<std::mutex> lock(shutdown().mutex);
            shutdown().begun = true;
        }));
        return true;
    }();
    (void)watched;
}

inline int releaseAbandoned(void *pointer) {
    auto *job = static_cast<Job *>(pointer);
    for (PyObject *object : job->held) Py_DECREF(object);
    job->held.clear();
    job->self.reset();  // the last use of the job here
    return 0;
}

inline void finish(const std::shared_ptr<Job> &job) {
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->done = true;
        job->finished.notify_all();  // the caller, or the next call waiting for an abandoned job
        if (!job->abandoned) return;
    }
    // The pending-call queue is short; an interpreter that is shutting down
    // takes none, and then the references go with the process.
    for (int attempt = 0; attempt < 100; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(shutdown().mutex);
            if (shutdown().begun || Py_AddPendingCall(releaseAbandoned, job.get()) == 0) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The one kept thread and what it is handed: a fresh thread costs more than
// a short work, and its memory arena starts cold. One is enough, since only
// the main thread hands work over, one at a time, and waits for an
// abandoned job to end first. The thread holds the runner, so it outlives
// every job, the process's exit included.
struct Runner {
    const pid_t process = getpid();
    std::mutex mutex;
    std::condition_variable handed;
    std::shared_ptr<Job> next;  // for the thread to take
    std::weak_ptr<Job> latest;  // the last job handed over: the thread is free once it is done or gone
    bool threadStarted = false;
};

inline void serve(const std::shared_ptr<Runner> &runner) {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(runner->mutex);
            runner->handed.wait(lock, [&] { return runner->next != nullptr; });
            job = std::move(runner->next);
        }
        job->run();
        finish(job);
    }
}

// Used on the main thread only, with the GIL held. A forked child has the
// parent's runner but not its thread, and the runner's lock may have been
// held: it starts afresh, and the parent's stays, kept by its thread's copy
// (if it had one).
inline const std::shared_ptr<Runner> &runner() {
    static std::shared_ptr<Runner> state;
    if (!state || state->process != getpid()) state = std::make_shared<Runner>();
    return state;
}

inline void hand(const std::shared_ptr<Job> &job) {
    const std::shared_ptr<Runner> &state = runner();
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->threadStarted) {
        std::thread([keep = state] { serve(keep); }).detach();
        state->threadStarted = true;
    }
    state->next = job;
    state->latest = job;
    state->handed.notify_one();
}

// Waits for the job in slices, the GIL released between signal checks; false
// when a handler raised (its exception is then set).
inline bool waitFor(Job &job) {
    constexpr auto slice = std::chrono::milliseconds(50);
    for (;;) {
        {
            pybind11::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(job.mutex);
            if (job.finished.wait_for(lock, slice, [&] { return job.done; })) return true;
        }
        if (signalRaised()) return false;
    }
}

// Adds the note to the exception that is set, when it is a KeyboardInterrupt.
inline void noteInterrupt(const std::string &note) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (PyErr_GivenExceptionMatches(type, PyExc_KeyboardInterrupt)) {
        PyObject *added = PyObject_CallMethod(value, "add_note", "s", note.c_str());
        if (added) Py_DECREF(added);
        else PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
}

// Signals reach Python in its main thread only; elsewhere nothing could
// interrupt a wait.
inline bool onMainThread() {
    static const unsigned long mainThread =
        pybind11::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    return PyThread_get_thread_ident() == mainThread;
}

// Hands the job over and waits for it; see runInBackground.
inline void runJob(const std::shared_ptr<Job> &job, std::vector<pybind11::object> &keep,
                   const BackgroundNotes &notes) {
    watchShutdown();
    std::shared_ptr<Job> earlier;
    {
        std::lock_guard<std::mutex> lock(runner()->mutex);
        earlier = runner()->latest.lock();
    }
    if (earlier && !waitFor(*earlier)) {
        // abandoned is written on this thread only
        if (earlier->abandoned) noteInterrupt(notes.waiting);
        throw pybind11::error_already_set();
    }
    hand(job);
    if (waitFor(*job)) return;
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (!job->done) {
            job->abandoned = true;
            for (pybind11::object &object : keep) job->held.push_back(object.release().ptr());
            job->self = job;
        }
    }
    if (job->abandoned) noteInterrupt(notes.abandoned);
    throw pybind11::error_already_set();
}

}  // namespace background

template <class Work>
auto runInBackground(Work work, std::vector<pybind11::object> &keep, const BackgroundNotes &notes) {
    if (!background::onMainThread()) {
        pybind11::gil_scoped_release release;
        return work();
    }
    auto job = std::make_shared<background::WorkJob<Work>>(std::move(work));
    background::runJob(job, keep, notes);
    if (job->thrown) std::rethrow_exception(job->thrown);
    return std::move(*job->result);
}

}  // namespace sestet

#endif
