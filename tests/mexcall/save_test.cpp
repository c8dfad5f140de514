// --save: one file however it is named, every target checked before the
// call, and every file or none written, whichever step fails, with the old
// files put back; names as long as the system allows, symbolic links
// written through, devices written as they stand.
#include "saving.h"

#include "command_outcome.h"
#include "scratch_files.h"
#include "testing.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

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

}  // namespace
