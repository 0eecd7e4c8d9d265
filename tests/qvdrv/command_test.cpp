// The qvdrv program: its command line and exit statuses, and its writing:
// a refused text leaves the target as it was, a written one keeps the
// target's permission bits and leaves nothing beside it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/support/drive.h"

namespace {

using testing_support::TempDir;

// Runs the qvdrv binary as a shell command inside a temporary directory and checks what a user
// would see: status, output, messages and the files left behind. The helper feeds standard input
// from a file, collects the two output streams and removes its redirection files, so that a test
// can then compare the whole directory listing. The statuses expected are 0 for success, 1 for a
// file or an output that fails, and 2 for a wrong command line. The tests of a full output and of
// a terminal build their own commands, since they need another standard output.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// args reaches the shell unquoted, so a caller must quote a name holding spaces or control bytes
// itself. The cd comes first: relative names in args are looked up in dir, and QVDRV_BINARY must
// be reachable from there.
Outcome Qvdrv(const TempDir& dir, const std::string& args, const std::string& input = "") {
    dir.Write(".in", input);
    std::string command = "cd '" + dir.path() + "' && '" QVDRV_BINARY "' " + args + " <.in >.out 2>.err";
    int raw = std::system(command.c_str());
    // The files are read before the unlink below. A shell that did not exit normally gives -1,
    // which equals none of the expected statuses.
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.Read(".out"), dir.Read(".err")};
    for (const char* name : {".in", ".out", ".err"}) ::unlink((dir / name).c_str());
    return r;
}

std::string Demo(const char* name) { return testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/" + name); }

TEST(QvdrvCommand, VersionHelpAndWrongUse) {
    TempDir dir;
    Outcome version = Qvdrv(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qvdrv " QUORVEX_VERSION "\n");
    Outcome help = Qvdrv(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("qvdrv [--ledgerly] build TEXT FILE"), std::string::npos);
    // The rules a text is held to, and the one way past them, are told.
    for (const char* told : {"TEXT:LINE:COLUMN", "only into a .DRV", "only into a .CFG", "terminating zero",
                             "without gaps or repeats", "\"carry\"", "made under the name as typed"})
        EXPECT_NE(help.out.find(told), std::string::npos) << told;

    for (const char* wrong : {"", "dump", "dump A B", "build A", "build A B C", "show A", "--bogus dump A", "-x"}) {
        Outcome r = Qvdrv(dir, wrong);
        EXPECT_EQ(r.status, 2) << wrong;
        EXPECT_EQ(r.out, "") << wrong;
        EXPECT_EQ(r.err.rfind("qvdrv: ", 0), 0u) << wrong;
        EXPECT_NE(r.err.find("Try 'qvdrv --help'.\n"), std::string::npos) << wrong;
    }
}

TEST(QvdrvCommand, DumpAndBuildGiveBackTheFile) {
    TempDir dir;
    // The explicit length 7 keeps the leading zero byte, where a plain literal would end: two
    // control bytes and the five of " tail". These bytes after the demo file must survive the
    // round trip too.
    dir.Write("EPSON.DRV", Demo("LASERPCL.DRV") + std::string("\x00\x01 tail", 7));
    for (const char* notation : {"", "--ledgerly "}) {
        // Only the dump is given the notation. The build below gets no option, so the text alone
        // must say how its sequences are to be read.
        Outcome dump = Qvdrv(dir, std::string(notation) + "dump EPSON.DRV");
        ASSERT_EQ(dump.status, 0) << dump.err;
        dir.Write("EPSON.TXT", dump.out);
        Outcome build = Qvdrv(dir, "build EPSON.TXT COPY.DRV");
        ASSERT_EQ(build.status, 0) << build.err;
        EXPECT_EQ(build.out + build.err, "");
        EXPECT_EQ(dir.Read("COPY.DRV"), dir.Read("EPSON.DRV")) << notation;
        // The text from standard input.
        Outcome piped = Qvdrv(dir, "build - PIPED.DRV", dump.out);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(dir.Read("PIPED.DRV"), dir.Read("EPSON.DRV"));
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"COPY.DRV", "EPSON.DRV", "EPSON.TXT", "PIPED.DRV"}));
}

TEST(QvdrvCommand, DumpRefusesWhatIsNoRecord) {
    TempDir dir;
    // The sizes on both sides of 186, the one just under 1613, and an empty file.
    for (size_t size : {size_t(0), size_t(185), size_t(187), size_t(1612)}) {
        dir.Write("X.DRV", size, 0);
        Outcome r = Qvdrv(dir, "dump X.DRV");
        EXPECT_EQ(r.status, 1) << size;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qvdrv: X.DRV: " + std::to_string(size) +
                             " bytes: neither a main configuration (186 bytes) nor a printer configuration (1613 "
                             "bytes or more)\n");
    }
    Outcome missing = Qvdrv(dir, "dump NONE.DRV");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qvdrv: NONE.DRV: No such file or directory\n");
}

TEST(QvdrvCommand, ARefusedTextLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string before = Demo("GENERIC.DRV");
    dir.Write("GENERIC.DRV", before);
    ::chmod((dir / "GENERIC.DRV").c_str(), 0640);
    // Taken before the build. Equal contents alone would also pass if the file were rewritten with
    // the same bytes; the modification time, down to the nanosecond, rules that out.
    struct stat st0;
    ASSERT_EQ(::stat((dir / "GENERIC.DRV").c_str(), &st0), 0);
    dir.Write("BAD.TXT", "printer\nport Com1\nstyle 2 \"Bold\" <\\027\\x1G>\nsetting Network\n");
    Outcome r = Qvdrv(dir, "build BAD.TXT GENERIC.DRV");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "BAD.TXT:3:21: style 2: Invalid Ascii Digit Sequence - \\x1G\n"
              "BAD.TXT:4:9: \"Network\" is not a setting of this port\n");
    EXPECT_EQ(dir.Read("GENERIC.DRV"), before);
    struct stat st1;
    ASSERT_EQ(::stat((dir / "GENERIC.DRV").c_str(), &st1), 0);
    EXPECT_EQ(st1.st_ino, st0.st_ino);  // the same file, not a copy
    EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
    EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
    // A refused text creates no file either.
    EXPECT_EQ(Qvdrv(dir, "build BAD.TXT NEW.DRV").status, 1);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"BAD.TXT", "GENERIC.DRV"}));
}

TEST(QvdrvCommand, AWrittenFileKeepsItsPermissionsAndLink) {
    TempDir dir;
    dir.Write("A.TXT", "main\nactive 1 \"GENERIC\"\n");
    dir.Write("Quorvex.CFG", std::string(186, 'x'));
    ::chmod((dir / "Quorvex.CFG").c_str(), 0604);
    Outcome r = Qvdrv(dir, "build A.TXT Quorvex.CFG");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat((dir / "Quorvex.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(dir.Read("Quorvex.CFG").size(), 186u);
    EXPECT_EQ(dir.Read("Quorvex.CFG").substr(141, 8), std::string("GENERIC\0", 8));

    // Through a symbolic link: the file it names is replaced, the link stays.
    ASSERT_EQ(::symlink("Quorvex.CFG", (dir / "LINK.CFG").c_str()), 0);
    dir.Write("B.TXT", "main\nactive 1 \"DAISYWHL\"\n");
    ASSERT_EQ(Qvdrv(dir, "build B.TXT LINK.CFG").status, 0);
    struct stat link;
    ASSERT_EQ(::lstat((dir / "LINK.CFG").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(dir.Read("Quorvex.CFG").substr(141, 8), "DAISYWHL");
    ASSERT_EQ(::stat((dir / "Quorvex.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // A target that cannot be written: status 1, nothing left beside it.
    dir.MakeDirectory("SUB.CFG");
    Outcome cannot = Qvdrv(dir, "build A.TXT SUB.CFG");
    EXPECT_EQ(cannot.status, 1);
    EXPECT_EQ(cannot.err, "qvdrv: SUB.CFG: not a regular file\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TXT", "B.TXT", "LINK.CFG", "Quorvex.CFG", "SUB.CFG"}));
}

// Targets QVSETUP would not write through, or that name a file only through
// links: a read-only file stays as it was (whoever runs qvdrv), a link that
// names no file yet gets that file, a loop of links is refused.
TEST(QvdrvCommand, ReadOnlyTargetsAndLinks) {
    TempDir dir;
    dir.Write("A.TXT", "main\nactive 1 \"GENERIC\"\n");
    const std::string before(186, 'x');
    dir.Write("RO.CFG", before);
    ::chmod((dir / "RO.CFG").c_str(), 0444);
    ASSERT_EQ(::symlink("RO.CFG", (dir / "TO_RO.CFG").c_str()), 0);
    for (const char* target : {"RO.CFG", "TO_RO.CFG"}) {
        Outcome r = Qvdrv(dir, std::string("build A.TXT ") + target);
        EXPECT_EQ(r.status, 1) << target;
        // The message names the target as it was given, even when the read-only file was reached
        // through the link.
        EXPECT_EQ(r.err, std::string("qvdrv: ") + target + ": the file is read-only; not written\n");
        EXPECT_EQ(dir.Read("RO.CFG"), before);
    }
    struct stat st;
    ASSERT_EQ(::stat((dir / "RO.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    dir.MakeDirectory("SUB");
    ASSERT_EQ(::symlink("SUB/NEW.CFG", (dir / "DANGLING.CFG").c_str()), 0);
    Outcome made = Qvdrv(dir, "build A.TXT DANGLING.CFG");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(dir.Read("SUB/NEW.CFG").substr(141, 8), std::string("GENERIC\0", 8));
    struct stat link;
    ASSERT_EQ(::lstat((dir / "DANGLING.CFG").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));

    // LOOP1 dangles until the next line closes the circle.
    ASSERT_EQ(::symlink("LOOP2", (dir / "LOOP1").c_str()), 0);
    ASSERT_EQ(::symlink("LOOP1", (dir / "LOOP2").c_str()), 0);
    Outcome loop = Qvdrv(dir, "build A.TXT LOOP1");
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err.rfind("qvdrv: LOOP1: ", 0), 0u) << loop.err;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TXT", "DANGLING.CFG", "LOOP1", "LOOP2", "RO.CFG", "SUB",
                                                    "TO_RO.CFG"}));
}

// The text's record must be the file's: a printer configuration only into a
// .DRV, the main configuration only into a .CFG; anything else is refused at
// the text's first line (or for its name) before a byte is written.
TEST(QvdrvCommand, ATextGoesOnlyIntoAFileOfItsRecord) {
    TempDir dir;
    dir.Write("G.DRV", Demo("GENERIC.DRV"));
    dir.Write("GENERIC.TXT", Qvdrv(dir, "dump G.DRV").out);
    dir.Write("MAIN.TXT", "# the main configuration\n\n  main\nactive 1 \"GENERIC\"\n");
    const std::string cfg(186, 'c');
    dir.Write("QUORVEX.CFG", cfg);
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"build GENERIC.TXT QUORVEX.CFG", "GENERIC.TXT:2:1: the text of a printer configuration, which goes into a "
                                          "NAME.DRV file, not into a main configuration (.CFG)\n"},
        {"build GENERIC.TXT NEW.CFG", "GENERIC.TXT:2:1: the text of a printer configuration"},
        {"build MAIN.TXT G.DRV", "MAIN.TXT:3:3: the text of the main configuration, which goes into a .CFG file "
                                 "(Quorvex.CFG), not into a printer configuration (.DRV)\n"},
        {"build MAIN.TXT new.drv", "MAIN.TXT:3:3: the text of the main configuration"},
        {"build MAIN.TXT MAIN.TXT", "qvdrv: MAIN.TXT: neither a printer configuration (NAME.DRV) nor the main "
                                    "configuration (a .CFG: Quorvex.CFG); not written\n"},
        {"build GENERIC.TXT NOEXT", "qvdrv: NOEXT: neither a printer configuration"},
    };
    const std::vector<std::string> before = dir.List();
    for (const Case& c : cases) {
        Outcome r = Qvdrv(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << " -> " << r.err;
        EXPECT_EQ(dir.List(), before) << c.args << ": a file was made";
        EXPECT_EQ(dir.Read("QUORVEX.CFG"), cfg) << c.args;
        EXPECT_EQ(dir.Read("G.DRV"), Demo("GENERIC.DRV")) << c.args;
    }
    // In any case of the extension, each into its own.
    EXPECT_EQ(Qvdrv(dir, "build MAIN.TXT quorvex.cfg").status, 0);
    EXPECT_EQ(Qvdrv(dir, "build GENERIC.TXT g.drv").status, 0);
}

// build writes the file the user named, in the case typed, as the simulated
// drive names host files: an existing file of the same DOS name in another
// case is that file and is updated; a name in UTF-8 is the DOS name of its
// code page 437 bytes, and one that has none is refused before anything is
// written.
TEST(QvdrvCommand, BuildWritesTheNameAsTyped) {
    TempDir dir;
    dir.Write("T.TXT", "printer\nport Com1\n");
    const std::string record = [&] {
        TempDir scratch;
        scratch.Write("T.TXT", "printer\nport Com1\n");
        EXPECT_EQ(Qvdrv(scratch, "build T.TXT X.DRV").status, 0);
        return scratch.Read("X.DRV");
    }();
    ASSERT_EQ(record.size(), 1613u);
    struct Case {
        std::vector<std::string> present;  // files there before, 1613 bytes of 'o'
        const char* target;
        std::vector<std::string> after;    // the files after, besides T.TXT
        const char* written;
    };
    const Case cases[] = {
        {{}, "back.DRV", {"back.DRV"}, "back.DRV"},
        {{}, "New.Drv", {"New.Drv"}, "New.Drv"},
        {{"Back.drv"}, "BACK.DRV", {"Back.drv"}, "Back.drv"},
        {{"BACK.DRV"}, "back.drv", {"BACK.DRV"}, "BACK.DRV"},
        {{}, "caf\xC3\xA9.drv", {"caf\xC3\xA9.drv"}, "caf\xC3\xA9.drv"},
        {{"CAF\xC3\xA9.DRV"}, "caf\xC3\xA9.drv", {"CAF\xC3\xA9.DRV"}, "CAF\xC3\xA9.DRV"},
        {{}, "\xC3\x85SA.DRV", {"\xC3\x85SA.DRV"}, "\xC3\x85SA.DRV"},
    };
    for (const Case& c : cases) {
        TempDir d;
        d.Write("T.TXT", "printer\nport Com1\n");
        for (const auto& name : c.present) d.Write(name, std::string(1613, 'o'));
        Outcome r = Qvdrv(d, std::string("build T.TXT '") + c.target + "'");
        EXPECT_EQ(r.status, 0) << c.target << ": " << r.err;
        std::vector<std::string> after = c.after;
        after.push_back("T.TXT");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(d.List(), after) << c.target;
        EXPECT_EQ(d.Read(c.written), record) << c.target;
    }

    // Names with no DOS form: nothing is written, nothing is made.
    for (const char* target : {"\xE2\x82\xAC.DRV", "caf\xE9.drv", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.DRV"}) {
        Outcome r = Qvdrv(dir, std::string("build T.TXT '") + target + "'");
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err.rfind(std::string("qvdrv: ") + target + ": not a name DOS can have (", 0), 0u) << r.err;
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"T.TXT"})) << target;
    }
}

// Output that cannot be written is a failure, not a success.
TEST(QvdrvCommand, AFullStandardOutputIsAFailure) {
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error shows only
    // when output is really written, which for a short text may be as late as the final flush.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    dir.Write("G.DRV", Demo("GENERIC.DRV"));
    for (const char* args : {"dump G.DRV", "--help", "--version"}) {
        std::string command = "cd '" + dir.path() + "' && '" QVDRV_BINARY "' " + args + " >/dev/full 2>.err";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
        EXPECT_EQ(dir.Read(".err"), "qvdrv: standard output: No space left on device\n") << args;
    }
}

// On a terminal, a message never carries a control byte of a file name, of
// a text or of an argument: C0, DEL and C1 (U+009B is a CSI to a UTF-8
// terminal) come as \xNN.  The same for the host names of the --hidden
// listings of qvsetup and qvinstall.
TEST(QvdrvCommand, MessagesOnATerminalCarryNoControlBytes) {
    TempDir dir;
    const std::string name = "a\x1B]0;title\x07\x1B[2J\xC2\x9B" "2Jb.TXT";
    dir.Write(name, "printer\n\xC2\x9B" "2J 1\n");
    dir.Write("\x1B]2;PWN\x07.DRV", "");
    struct Run {
        std::string args;
        bool fails;
    };
    std::vector<Run> runs = {{"'" QVDRV_BINARY "' build '" + name + "' X.DRV", true},
                             {"'" QVDRV_BINARY "' dump '" + name + "'", true},
                             {"'" QVDRV_BINARY "' '--\x1B[5m'", true}};
    // The other host programs say so of a wrong option in the same way, and
    // list the names their drives leave out through the same escaping.
#ifdef QVSETUP_BINARY
    runs.push_back({"'" QVSETUP_BINARY "' '--\x1B[5m\xC2\x9B'", true});
    runs.push_back({"'" QVSETUP_BINARY "' --directory . --hidden", false});
#endif
#ifdef QVINSTALL_BINARY
    runs.push_back({"'" QVINSTALL_BINARY "' '--\x1B[5m\xC2\x9B'", true});
    runs.push_back({"'" QVINSTALL_BINARY "' --hidden", false});
#endif
    for (const Run& run : runs) {
        const std::string& args = run.args;
        int master = -1;
        pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            setenv("LC_ALL", "C.UTF-8", 1);
            std::string command = "cd '" + dir.path() + "' && exec " + args;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        std::string shown;
        char chunk[4096];
        for (;;) {
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0) shown.append(chunk, size_t(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        close(master);
        int raw = 0;
        waitpid(child, &raw, 0);
        int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (run.fails) EXPECT_NE(status, 0) << args;
        else EXPECT_EQ(status, 0) << args << shown;
        for (size_t i = 0; i < shown.size(); ++i) {
            uint8_t c = uint8_t(shown[i]);
            EXPECT_FALSE((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F) << args << ": byte " << int(c) << " at " << i;
            EXPECT_FALSE(c == 0xC2 && i + 1 < shown.size() && uint8_t(shown[i + 1]) < 0xA0) << args << " at " << i;
        }
        EXPECT_NE(shown.find("\\x1B"), std::string::npos) << args << shown;
    }
    // Redirected, the message keeps the name as it was given.
    Outcome r = Qvdrv(dir, "build '" + name + "' X.DRV");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(name + ":2:1: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\"\xC2\x9B" "2J\""), std::string::npos) << r.err;
}

}  // namespace
