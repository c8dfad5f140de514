// --save: one file however it is named, every target checked before the
// call, and every file or none written, whichever step fails, with the old
// files put back; each target naming its old or its new file wherever the
// process is stopped, and two saves to one file both made; names as long as
// the system allows, symbolic links written through, devices written as
// they stand.
#include "saving.h"

#include "command_outcome.h"
#include "scratch_files.h"
#include "testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

using namespace testing_support;

namespace {

// The command run here, not the namespace of its parts.
using testing_support::mexcall;

// Runs saving from two sides. In process, planSaves takes the list of names and throws FileError
// for a bad one, and writeSaves takes the planned targets with their bytes; planning has to come
// first, and one test breaks a target between the two. As a whole command, echoInto and mexcall
// run the program, and its status, its output and the files left are compared. Each test works in
// a ScratchDir of its own, so a listing of that folder also shows any temporary left in it.
const std::string probe = PROBE_MODULE;

// Echoes 1, 2, ... into as many --save files.
Outcome echoInto(const std::vector<std::string> &files, const std::string &module = probe) {
    // Output k holds the number k and goes to the k-th file. Two files give -n 2 --save f1 --save
    // f2 module 'echo' 1 2.
    std::vector<std::string> args = {"-n", std::to_string(files.size())};
    for (const std::string &f : files) args.insert(args.end(), {"--save", f});
    args.insert(args.end(), {module, "'echo'"});
    for (std::size_t k = 1; k <= files.size(); ++k) args.push_back(std::to_string(k));
    return mexcall(args);
}

std::string text(double x) { return mexcall::textBytes(Value::scalar(x), "x.txt"); }

// Turns the exception into a string, so that a refusal and an acceptance are both checked by
// comparing text.
std::string refusal(const std::vector<std::string> &files) {
    try {
        mexcall::planSaves(files);
    } catch (const mexcall::FileError &e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(Save, OneFileHoweverNamed) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir / "sub");
    writeFile(dir / "old.txt", "old\n");
    std::filesystem::create_symlink(dir / "old.txt", dir / "link.txt");
    std::filesystem::create_hard_link(dir / "old.txt", dir / "hard.txt");
    // The target is relative, so it is resolved from the link's own folder, and new.txt must stay
    // absent for the link to dangle.
    std::filesystem::create_symlink("new.txt", dir / "dangling.txt");
    struct Case {
        const char *what;
        std::string first, second;
    };
    for (const Case &c : {Case{"./ before the name", dir / "new.txt", dir / "./new.txt"},
                          Case{"a folder and ..", dir / "new.txt", dir / "sub/../new.txt"},
                          Case{"a doubled slash", dir / "new.txt", dir.path + "//new.txt"},
                          Case{"a symbolic link", dir / "old.txt", dir / "link.txt"},
                          Case{"a hard link", dir / "hard.txt", dir / "old.txt"},
                          Case{"a link to a file not yet there", dir / "dangling.txt", dir / "new.txt"},
                          Case{"the same text", dir / "new.txt", dir / "new.txt"}}) {
        // Both names are quoted as given, the later one first: the hard link case names old.txt
        // and then hard.txt, each with its folder.
        EXPECT_EQ(refusal({c.first, c.second}), "--save " + c.second + " names the same file as --save " + c.first)
            << c.what;
        // Refused before the call: the probe would fault, and nothing is written.
        const Outcome o = mexcall({"-n", "2", "--save", c.first, "--save", c.second, probe, "'fault'"});
        EXPECT_EQ(o.status, 2) << c.what;
        EXPECT_EQ(o.out, "") << c.what;
        EXPECT_EQ(fileBytes(dir / "old.txt"), "old\n") << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "new.txt")) << c.what;
    }
    // Equal last parts in different folders are two files, so comparing bare file names would
    // refuse too much.
    EXPECT_EQ(refusal({dir / "new.txt", dir / "sub/new.txt"}), "(accepted)");
}

TEST(Save, ChecksEveryTargetBeforeTheCall) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir / "folder.npy");
    std::filesystem::create_symlink(dir / "folder.npy", dir / "tofolder.npy");
    writeFile(dir / "file", "");
    std::filesystem::create_symlink("loop.npy", dir / "loop.npy");
    struct Case {
        const char *what;
        std::string target;
        std::string message;
    };
    // The / joins strings and binds before +, so a whole message can follow the folder: with
    // /tmp/t it gives /tmp/t/folder.npy: a folder, not a file. The reasons in brackets are the
    // system's texts for ENOENT, ENOTDIR and ELOOP.
    for (const Case &c : {Case{"a folder", dir / "folder.npy", dir / "folder.npy: a folder, not a file"},
                          Case{"a link to a folder", dir / "tofolder.npy", dir / "tofolder.npy: a folder, not a file"},
                          Case{"a folder not there", dir / "none/f.npy",
                               dir / "none/f.npy: cannot be written (No such file or directory)"},
                          Case{"a file for a folder", dir / "file/f.npy",
                               dir / "file/f.npy: cannot be written (Not a directory)"},
                          Case{"a loop of links", dir / "loop.npy",
                               dir / "loop.npy: cannot be written (Too many levels of symbolic links)"},
                          Case{"no extension", dir / "f.csv",
                               "--save " + dir / "f.csv" + ": the file name must end in .npy or .txt"}}) {
        // The later target is the faulty one; the probe would fault if it were called.
        const Outcome o = mexcall({"-n", "2", "--save", dir / "good.npy", "--save", c.target, probe, "'fault'"});
        EXPECT_EQ(o.status, 2) << c.what;
        EXPECT_EQ(o.err, "mexcall: " + c.message + "\n") << c.what;
        // good.npy is acceptable and comes first, so checking and writing one target at a time
        // would have left it here.
        EXPECT_FALSE(std::filesystem::exists(dir / "good.npy")) << c.what;
    }
}

TEST(Save, ChecksTheFolderCanBeWritten) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write in any folder";
    const ScratchDir dir;
    std::filesystem::create_directory(dir / "locked");
    chmod((dir / "locked").c_str(), 0555);
    EXPECT_EQ(refusal({dir / "locked/f.npy"}), dir / "locked/f.npy: cannot be written (Permission denied)");
    // Write access comes back so that anything left inside can be deleted with the scratch folder.
    // EXPECT_EQ above does not return, so this runs after a mismatch too.
    chmod((dir / "locked").c_str(), 0755);
}

// Every failure after the check leaves every file as it was and no
// temporary behind: the second target fails at each step in turn.
TEST(Save, EveryFileOrNone) {
    struct Step {
        const char *what;
        // Breaks the second target after the check.
        void (*breakIt)(const ScratchDir &dir);
        std::string reason;
    };
    for (const Step &step : {
             Step{"its temporary cannot be made (the folder is gone)",
                  [](const ScratchDir &dir) { std::filesystem::remove_all(dir / "sub"); },
                  "No such file or directory"},
             Step{"it cannot be renamed (a folder took its place)",
                  [](const ScratchDir &dir) {
                      // b.txt becomes a folder with an entry in it. A file cannot be renamed over
                      // a folder, so the temporary can be made and only the rename fails, with
                      // EISDIR.
                      std::filesystem::create_directories(dir / "sub/b.txt/inside");
                  },
                  "Is a directory"},
         }) {
        const ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        writeFile(dir / "a.txt", "old a\n");
        // Planned before the step breaks anything, because planSaves itself refuses a missing
        // folder or a folder as target, and writeSaves would not be reached.
        const std::vector<mexcall::SaveTarget> targets = mexcall::planSaves({dir / "a.txt", dir / "sub/b.txt"});
        step.breakIt(dir);
        try {
            mexcall::writeSaves(targets, {text(1), text(2)});
            ADD_FAILURE() << step.what << ": written";
        } catch (const mexcall::FileError &e) {
            EXPECT_EQ(std::string(e.what()), dir / "sub/b.txt: cannot be written (" + step.reason + ")") << step.what;
        }
        EXPECT_EQ(fileBytes(dir / "a.txt"), "old a\n") << step.what;
        EXPECT_EQ(dir.files(), std::filesystem::exists(dir / "sub") ? (std::vector<std::string>{"a.txt", "sub"})
                                                                    : std::vector<std::string>{"a.txt"})
            << step.what;
    }
    // A device written after the files are in place fails: the files are put
    // back, a new one removed.
    const ScratchDir dir;
    writeFile(dir / "a.txt", "old a\n");
    // /dev/full can be opened but fails writes with ENOSPC, so the check accepts it and the error
    // comes only with the third output.
    const Outcome full = echoInto({dir / "a.txt", dir / "b.txt", "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "mexcall: /dev/full: cannot be written (No space left on device)\n");
    EXPECT_EQ(fileBytes(dir / "a.txt"), "old a\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"a.txt"});
}

TEST(Save, ReplacesOldFilesKeepingTheirPermissions) {
    const ScratchDir dir;
    writeFile(dir / "a.txt", "old a\n");
    // Under the common umask 022 a new file gets 0644, so 0640 shows whether the old mode was
    // carried over.
    chmod((dir / "a.txt").c_str(), 0640);
    const Outcome o = echoInto({dir / "a.txt", dir / "b.npy"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fileBytes(dir / "a.txt"), text(1));
    EXPECT_EQ(fileBytes(dir / "b.npy"), mexcall::npyBytes(Value::scalar(2), "b.npy"));
    struct stat info;
    ASSERT_EQ(stat((dir / "a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "b.npy"}));
}

TEST(Save, TakesTheLongestNameTheSystemAllows) {
    const ScratchDir dir;
    // 251 + 4 = 255 bytes, the usual Linux limit for one name. A temporary named by adding to it
    // would be too long to create.
    const std::string name = std::string(251, 'n') + ".txt";
    const Outcome o = echoInto({dir / name});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fileBytes(dir / name), text(1));
    EXPECT_EQ(dir.files(), std::vector<std::string>{name});
}

TEST(Save, WritesThroughSymbolicLinks) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir / "real");
    writeFile(dir / "real/a.txt", "old\n");
    std::filesystem::create_symlink("real/a.txt", dir / "a.txt");
    std::filesystem::create_symlink("a.txt", dir / "twice.txt");
    std::filesystem::create_symlink("real/new.txt", dir / "new.txt");
    ASSERT_EQ(echoInto({dir / "twice.txt", dir / "new.txt"}).status, 0);
    // Renaming a new file onto the link's own name would replace the link, so the links must
    // survive and the bytes must be found at their ends, for twice.txt two links away.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "a.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "twice.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "new.txt"));
    EXPECT_EQ(fileBytes(dir / "real/a.txt"), text(1));
    EXPECT_EQ(fileBytes(dir / "real/new.txt"), text(2));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "new.txt", "real", "twice.txt"}));
}

TEST(Save, WritesDevicesAsTheyStand) {
    const ScratchDir dir;
    // An unwanted output thrown away, twice; the third is shown.
    const Outcome o = mexcall({"-n", "3", "--save", "/dev/null", "--save", "/dev/null", probe, "'echo'", "1", "2", "3"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "out3 =\n\n     3\n\n");
    // Standard output, as .npy for another program, and as text by its name.
    std::filesystem::create_symlink("/dev/stdout", dir / "out.txt");
    for (const auto &[target, expected] :
         {std::pair<std::string, std::string>{"/dev/stdout", mexcall::npyBytes(Value::scalar(1), "-")},
          std::pair<std::string, std::string>{dir / "out.txt", text(1)}}) {
        // The shell takes the outer quotes, so the program gets 'echo' with its single quotes. od
        // turns the bytes into hex text that a failure message can show.
        const std::string command =
            std::string(MEXCALL_PROGRAM) + " --save " + target + " " + probe + " \"'echo'\" 1 | od -An -tx1";
        const std::string dump = command + " > " + dir / "dump";
        ASSERT_EQ(std::system(dump.c_str()), 0) << target;
        writeFile(dir / "expected", expected);
        // The expected bytes pass through the same od, so both sides have one layout, and cmp -s
        // answers by its status alone.
        const std::string wanted = "od -An -tx1 " + dir / "expected" + " | cmp -s - " + dir / "dump";
        EXPECT_EQ(std::system(wanted.c_str()), 0) << target << ": " << fileBytes(dir / "dump");
    }
}

// mexcall as a process of its own, with the library that stops a save at
// one of its steps preloaded (save_shim.c).
struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> env;  // NAME=VALUE, added to this process's own
    int out = -1;                  // standard output; else /dev/null
    std::vector<int> inherited;    // descriptors it keeps
    int ignored = 0;               // a signal it starts with ignored, as under nohup
};

class Child {
public:
    Child(std::string what, const Launch &launch) : what_(std::move(what)) {
        std::vector<std::string> args = {MEXCALL_PROGRAM};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        std::vector<std::string> env = launch.env;
        for (char **e = environ; *e; ++e) env.push_back(*e);
        std::vector<char *> argv, envp;
        for (std::string &a : args) argv.push_back(a.data());
        for (std::string &e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ != 0) return;
        const int out = launch.out >= 0 ? launch.out : open("/dev/null", O_WRONLY);
        dup2(out, 1);
        for (int fd : launch.inherited) fcntl(fd, F_SETFD, 0);
        // The signals as a shell starts a command, whatever this process was given.
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
            std::signal(signal, signal == launch.ignored ? SIG_IGN : SIG_DFL);
            sigaddset(&stopping, signal);
        }
        sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }

    // Its wait status; none, the test failed and the process killed, when
    // it has not ended within a minute.
    std::optional<int> wait() {
        if (pid_ < 0) {
            ADD_FAILURE() << what_ << ": mexcall could not be started";
            return std::nullopt;
        }
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
             std::chrono::steady_clock::now() < deadline;) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << what_ << ": mexcall did not end within a minute";
        return std::nullopt;
    }

private:
    std::string what_;
    pid_t pid_ = -1;
};

std::string howEnded(int status) {
    if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// A pipe whose ends are closed with it.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0) close(read);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    void closeWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    // One byte from the pipe; false, the test failed, when none comes within
    // a minute or every writer has gone.
    bool awaitByte(const std::string &what) const {
        pollfd ready{read, POLLIN, 0};
        char byte;
        if (poll(&ready, 1, 60000) == 1 && ::read(read, &byte, 1) == 1) return true;
        ADD_FAILURE() << what;
        return false;
    }
};

// The shim's settings: count the steps of a save in `dir`, and act after
// the `step`-th.
std::vector<std::string> stopAt(const ScratchDir &dir, int step) {
    std::vector<std::string> env = {"LD_PRELOAD=" MEXCALL_SAVE_SHIM, "MEXCALL_SHIM_DIR=" + dir.path,
                                    "MEXCALL_SHIM_STEP=" + std::to_string(step)};
#ifdef __SANITIZE_ADDRESS__
    // The shim is loaded before the sanitizer's runtime, which would refuse to start.
    const char *options = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") + (options ? std::string(":") + options : ""));
#endif
    return env;
}

// Held after the `step`-th step of a save in `dir` until the test resumes it.
struct Pause {
    Pipe paused, resume;
    std::vector<std::string> env(const ScratchDir &dir, int step) const {
        std::vector<std::string> env = stopAt(dir, step);
        env.push_back("MEXCALL_SHIM_PAUSE=" + std::to_string(paused.write) + "," + std::to_string(resume.read));
        return env;
    }
    std::vector<int> inherited() const { return {paused.write, resume.read}; }
    // Once mexcall holds its end, so that its end closed tells that it ended.
    void started() { paused.closeWrite(); }
    bool awaited(const std::string &what) const { return paused.awaitByte(what + ": mexcall never reached its pause"); }
    void release() const { (void)!::write(resume.write, "r", 1); }
};

// The bytes mexcall saves for `expression` echoed into a .npy file.
std::string savedNpy(const std::string &expression) {
    const ScratchDir dir;
    const Outcome o = mexcall({"--save", dir / "x.npy", probe, "'echo'", expression});
    EXPECT_EQ(o.status, 0) << o.err;
    return fileBytes(dir / "x.npy");
}

// Stopped by a signal after any one step of a save, mexcall leaves each
// target naming its old file or its new one, whole. A signal it can catch
// first puts every file back (or, once the old files are let go, leaves
// every new one) and removes every temporary, then ends the process as it
// would have. Three targets: two files there before, one not; on a file
// system with hard links, and on one without.
TEST(Save, EveryTargetOldOrNewWhereverTheProcessIsStopped) {
    const std::string newA = text(1), newB = mexcall::npyBytes(Value::scalar(2), "b.npy"), newC = text(3);
    struct Case {
        const char *what;
        int signal;
        bool hardLinks;
    };
    for (const Case &c : {Case{"SIGKILL", SIGKILL, true}, Case{"SIGTERM", SIGTERM, true},
                          Case{"SIGINT", SIGINT, true}, Case{"SIGHUP", SIGHUP, true},
                          Case{"SIGKILL, no hard links", SIGKILL, false},
                          Case{"SIGTERM, no hard links", SIGTERM, false}}) {
        int steps = 0;
        for (int step = 1; step <= 100 && steps == 0; ++step) {
            const std::string at = std::string(c.what) + " after step " + std::to_string(step);
            const ScratchDir dir;
            writeFile(dir / "a.txt", "old a\n");
            writeFile(dir / "b.npy", "old b\n");
            Launch launch;
            launch.args = {"-n", "3", "--save", dir / "a.txt", "--save", dir / "b.npy", "--save", dir / "c.txt",
                           probe, "'echo'", "1", "2", "3"};
            launch.env = stopAt(dir, step);
            launch.env.push_back("MEXCALL_SHIM_SIGNAL=" + std::to_string(c.signal));
            if (!c.hardLinks) launch.env.push_back("MEXCALL_SHIM_NO_LINK=1");
            const std::optional<int> status = Child(at, launch).wait();
            if (!status) break;
            const std::string a = fileBytes(dir / "a.txt"), b = fileBytes(dir / "b.npy");
            const bool cThere = std::filesystem::exists(dir / "c.txt");
            if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
                // The save had fewer steps: it went through untouched.
                steps = step - 1;
                EXPECT_EQ(a, newA) << at;
                EXPECT_EQ(b, newB) << at;
                EXPECT_EQ(fileBytes(dir / "c.txt"), newC) << at;
                EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "b.npy", "c.txt"})) << at;
                break;
            }
            EXPECT_TRUE(endedBy(*status, c.signal)) << at << ": " << howEnded(*status);
            const bool aOld = a == "old a\n", bOld = b == "old b\n";
            EXPECT_TRUE(aOld || a == newA) << at << ": a.txt holds " << a;
            EXPECT_TRUE(bOld || b == newB) << at << ": b.npy holds " << b;
            EXPECT_TRUE(!cThere || fileBytes(dir / "c.txt") == newC) << at;
            if (c.signal == SIGKILL) continue;
            EXPECT_TRUE(aOld == bOld && bOld == !cThere) << at << ": some files old, some new";
            const std::vector<std::string> targets = {"a.txt", "b.npy", "c.txt"};
            EXPECT_EQ(dir.files(), std::vector<std::string>(targets.begin(), targets.end() - (cThere ? 0 : 1))) << at;
        }
        // Each file at least made, written and renamed: the shim was at work.
        EXPECT_GE(steps, 9) << c.what;
    }
}

// SIGINT, SIGTERM or SIGHUP from outside while a large file is written:
// the save stops, every file as it was and no temporary left, and the
// process ends by that signal. A signal ignored from the start (nohup) is
// ignored still.
TEST(Save, SignalDuringTheSaveLeavesTheFilesAsTheyWere) {
    const std::string large = savedNpy("zeros(1000,1000)");
    struct Case {
        const char *what;
        int signal;
        bool ignored;
    };
    for (const Case &c : {Case{"SIGINT", SIGINT, false}, Case{"SIGTERM", SIGTERM, false},
                          Case{"SIGHUP", SIGHUP, false}, Case{"SIGHUP, ignored", SIGHUP, true}}) {
        const ScratchDir dir;
        writeFile(dir / "a.npy", "old a\n");
        Pause pause;
        Launch launch;
        launch.args = {"-n", "2", "--save", dir / "a.npy", "--save", dir / "b.txt", probe, "'echo'",
                       "zeros(1000,1000)", "2"};
        // Held once the first temporary is made and its first bytes written.
        launch.env = pause.env(dir, 2);
        launch.inherited = pause.inherited();
        launch.ignored = c.ignored ? c.signal : 0;
        Child child(c.what, launch);
        pause.started();
        if (!pause.awaited(c.what)) continue;
        kill(child.pid(), c.signal);
        pause.release();
        const std::optional<int> status = child.wait();
        if (!status) continue;
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.what << ": " << howEnded(*status);
            EXPECT_EQ(fileBytes(dir / "a.npy"), large) << c.what;
            EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.npy", "b.txt"})) << c.what;
            continue;
        }
        EXPECT_TRUE(endedBy(*status, c.signal)) << c.what << ": " << howEnded(*status);
        EXPECT_EQ(fileBytes(dir / "a.npy"), "old a\n") << c.what;
        EXPECT_EQ(dir.files(), std::vector<std::string>{"a.npy"}) << c.what;
    }
}

// A pipe that is not read holds a save writing to it as long as it likes;
// the signals still come through, and the files are put back.
TEST(Save, SignalWhileAPipeIsWritten) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string what = strsignal(signal);
        const ScratchDir dir;
        writeFile(dir / "a.txt", "old a\n");
        Pipe out;
        Launch launch;
        launch.args = {"-n", "2", "--save", dir / "a.txt", "--save", "/dev/stdout", probe, "'echo'", "1",
                       "zeros(1000,1000)"};
        launch.out = out.write;
        Child child(what, launch);
        out.closeWrite();
        // Far more than the pipe holds: once its first byte is there, the
        // files are in place and the writer is (or soon is) held.
        if (!out.awaitByte(what + ": mexcall never wrote to the pipe")) continue;
        kill(child.pid(), signal);
        const std::optional<int> status = child.wait();
        if (!status) continue;
        EXPECT_TRUE(endedBy(*status, signal)) << what << ": " << howEnded(*status);
        EXPECT_EQ(fileBytes(dir / "a.txt"), "old a\n") << what;
        EXPECT_EQ(dir.files(), std::vector<std::string>{"a.txt"}) << what;
    }
}

// Two processes saving to one file at once both succeed, and the file is
// one of their outputs, whole. Each pair is held at its first step till
// both are there, so that the two saves run side by side.
TEST(Save, TwoSavesToOneFileAtOnce) {
    const std::string zeros = savedNpy("zeros(300,300)"), ones = savedNpy("ones(300,300)");
    for (int pair = 1; pair <= 20; ++pair) {
        const std::string what = "pair " + std::to_string(pair);
        const ScratchDir dir;
        writeFile(dir / "t.npy", "old\n");
        Pause pauses[2];
        std::optional<Child> children[2];
        for (int k = 0; k < 2; ++k) {
            Launch launch;
            launch.args = {"--save", dir / "t.npy", probe, "'echo'", k == 0 ? "zeros(300,300)" : "ones(300,300)"};
            launch.env = pauses[k].env(dir, 1);
            launch.inherited = pauses[k].inherited();
            children[k].emplace(what + ", process " + std::to_string(k + 1), launch);
            pauses[k].started();
        }
        if (!pauses[0].awaited(what) || !pauses[1].awaited(what)) continue;
        pauses[0].release();
        pauses[1].release();
        for (int k = 0; k < 2; ++k) {
            const std::optional<int> status = children[k]->wait();
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << what << ", process " << k + 1 << ": " << (status ? howEnded(*status) : "hung");
        }
        const std::string saved = fileBytes(dir / "t.npy");
        EXPECT_TRUE(saved == zeros || saved == ones) << what << ": " << saved.size() << " bytes";
        EXPECT_EQ(dir.files(), std::vector<std::string>{"t.npy"}) << what;
    }
}

}  // namespace
