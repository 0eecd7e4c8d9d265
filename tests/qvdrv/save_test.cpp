// qvdrv's writing is QVSETUP's save: the file written keeps what the user set
// on it (permissions, hard links, links to it), a name DOS cannot have is
// refused, and a build stopped after any of its DOS calls leaves what
// QVSETUP's start, or qvdrv's next reading, settles into the old file or the
// new one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/qvdrv_save.h"
#include "host/qvdrv_text.h"
#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/startup.h"
#include "tests/support/drive.h"

namespace {

using testing_support::TempDir;

int Qvdrv(const TempDir& dir, const std::string& args, std::string* err = nullptr) {
    std::string command = "cd '" + dir.path() + "' && '" QVDRV_BINARY "' " + args + " >/dev/null 2>.err";
    int raw = std::system(command.c_str());
    if (err) *err = dir.Read(".err");
    ::unlink((dir / ".err").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Demo(const char* name) { return testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/" + name); }

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The demo printer configuration with its first style renamed.
std::string Edited(const std::string& drv, const char* name) {
    std::string text = qvdrv::Dump(Bytes(drv), false);
    size_t at = text.find("\nstyle 1 \"");
    size_t end = text.find('"', at + 10);
    text.replace(at + 10, end - at - 10, name);
    std::vector<uint8_t> bytes;
    std::vector<qvdrv::Fault> faults;
    EXPECT_TRUE(qvdrv::Build(text, false, &bytes, &faults));
    return std::string(bytes.begin(), bytes.end());
}

struct stat Stat(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<std::string> Journals(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& n : dir.List())
        if (n.size() > 3 && n[n.size() - 4] == '.' && n[n.size() - 3] == '$' && (n[n.size() - 2] == 'J' || n[n.size() - 2] == 'j'))
            found.push_back(n);
    return found;
}

TEST(QvdrvSave, TheWrittenFileIsTheSameFile) {
    TempDir dir;
    const std::string before = Demo("GENERIC.DRV");
    const std::string after = Edited(before, "Reset");
    dir.MakeDirectory("SHARED");
    dir.Write("SHARED/GENERIC.DRV", before);
    ::chmod((dir / "SHARED/GENERIC.DRV").c_str(), 0600);
    ASSERT_EQ(::link((dir / "SHARED/GENERIC.DRV").c_str(), (dir / "HARD.DRV").c_str()), 0);
    ASSERT_EQ(::symlink("SHARED/GENERIC.DRV", (dir / "LINKED.DRV").c_str()), 0);
    dir.Write("T.TXT", qvdrv::Dump(Bytes(after), false));
    struct stat st0 = Stat(dir / "SHARED/GENERIC.DRV");

    // Through each of its names: the one file gets the bytes, keeps its
    // inode, its links and its permission bits, and nothing is left beside.
    for (const char* target : {"HARD.DRV", "LINKED.DRV", "SHARED/GENERIC.DRV"}) {
        dir.Write("SHARED/GENERIC.DRV", before);
        std::string err;
        ASSERT_EQ(Qvdrv(dir, std::string("build T.TXT ") + target, &err), 0) << target << ": " << err;
        struct stat st = Stat(dir / "SHARED/GENERIC.DRV");
        EXPECT_EQ(st.st_ino, st0.st_ino) << target;
        EXPECT_EQ(st.st_nlink, 2u) << target;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << target;
        EXPECT_EQ(dir.Read("HARD.DRV"), after) << target;
        struct stat link;
        ASSERT_EQ(::lstat((dir / "LINKED.DRV").c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode)) << target;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"HARD.DRV", "LINKED.DRV", "SHARED", "T.TXT"}));
    EXPECT_EQ(dir.Read("SHARED/GENERIC.DRV"), after);
}

// A name DOS cannot have, or one that two host files share for DOS, is
// refused before anything is written.
TEST(QvdrvSave, NamesDosCannotTellAreRefused) {
    TempDir dir;
    dir.Write("T.TXT", "main\nactive 1 \"GENERIC\"\n");
    struct Case {
        const char* target;
        const char* message;
    };
    const char* noName = "not a name DOS can have (up to 8 characters, then a dot and up to 3, without spaces); "
                         "not written\n";
    const char* noKind = "neither a printer configuration (NAME.DRV) nor the main configuration (a .CFG: "
                         "Quorvex.CFG); not written\n";
    for (const Case& c : std::vector<Case>{{"'MY PRINT.CFG'", noName},
                                           {"LONGERTHAN8.CFG", noName},
                                           {"A.CONF", noKind},
                                           {"A+B.CFG", noName},
                                           {"A.", noKind},
                                           {".CFG", noName}}) {
        std::string err;
        EXPECT_EQ(Qvdrv(dir, std::string("build T.TXT ") + c.target, &err), 1) << c.target;
        std::string shown = c.target;
        if (shown[0] == '\'') shown = shown.substr(1, shown.size() - 2);
        EXPECT_EQ(err, "qvdrv: " + shown + ": " + c.message) << c.target;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"T.TXT"}));

    const std::string lower(186, 'l'), upper(186, 'u');
    dir.Write("quorvex.cfg", lower);
    dir.Write("QUORVEX.CFG", upper);
    for (const char* target : {"quorvex.cfg", "Quorvex.CFG"}) {
        std::string err;
        EXPECT_EQ(Qvdrv(dir, std::string("build T.TXT ") + target, &err), 1) << target;
        EXPECT_EQ(err, std::string("qvdrv: ") + target +
                           ": the directory holds more than one file of this name to DOS (in upper and lower "
                           "case); not written\n");
    }
    EXPECT_EQ(dir.Read("quorvex.cfg"), lower);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), upper);

    // A name in another case than the file's writes that file.
    ::unlink((dir / "QUORVEX.CFG").c_str());
    ASSERT_EQ(Qvdrv(dir, "build T.TXT QUORVEX.CFG"), 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"T.TXT", "quorvex.cfg"}));
    EXPECT_EQ(dir.Read("quorvex.cfg").substr(141, 8), std::string("GENERIC\0", 8));
}

// On a full disk (every write that needs new room writes nothing) a file
// that exists is still rewritten in place, without its journal; a new one
// cannot be, and nothing is left of it.
TEST(QvdrvSave, AFullDiskStillTakesTheSaveOfAFileThatExists) {
    const std::string drv = Demo("GENERIC.DRV") + "beyond";
    const std::string edited = Edited(Demo("GENERIC.DRV"), "Reset") + "beyond";
    struct Case {
        const char* file;
        std::string before;  // "": no file
        bool saved;
    };
    for (const Case& c : std::vector<Case>{{"GENERIC.DRV", drv, true}, {"NEW.DRV", "", false}}) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        if (!c.before.empty()) dir.Write(c.file, c.before);
        auto full = [&](sim::Machine& m) {
            // The journal's writes, and those of a file being made.
            m.InjectFault({sim::FileOp::Write, 0, ".$J", 0, 1 << 20, false});
            if (c.before.empty()) m.InjectFault({sim::FileOp::Write, 0, c.file, 0, 1 << 20, false});
        };
        std::string err;
        EXPECT_EQ(qvdrv::SaveRecordFile(dir / c.file, Bytes(edited), &err, full), c.saved) << err;
        if (c.saved) {
            EXPECT_EQ(dir.Read(c.file), edited);
            EXPECT_EQ(dir.List(), std::vector<std::string>{c.file});
        } else {
            EXPECT_EQ(err, "qvdrv: " + (dir / c.file) + ": could not be written\n");
            EXPECT_EQ(dir.List(), std::vector<std::string>{});
        }
    }
}

// QVSETUP started on the directory and left at once.
void StartQvsetup(const TempDir& dir) {
    sim::Machine m;
    m.MapDrive('C', dir.path());
    m.SetCurrentDrive('C');
    std::memset(&mainConfig, 0, sizeof mainConfig);
    m.QueueKey(1, 27);
    m.QueueKeys("Y");
    const char* args[] = {"QVSETUP"};
    EXPECT_EQ(sim::Run([&] { return QvSetupMain(1, args); }), 0) << m.console;
}

// A build stopped after its nth DOS call, for every n up to a build that
// runs to its end; then QVSETUP starts, or qvdrv dumps the file, or builds
// it again from another text (which must win over what the stopped build
// left).  The file then holds the old bytes or the new ones (beyond a printer
// configuration's record, bytes the text changes may be either or partly
// written: no journal holds them), or the other text's, and no journal is
// left.
TEST(QvdrvSave, ABuildStoppedAnywhereIsSettledByTheNextStart) {
    const std::string drv = Demo("GENERIC.DRV");
    const std::string tail = "beyond the record";
    std::vector<uint8_t> bytes;
    std::vector<qvdrv::Fault> faults;
    ASSERT_TRUE(qvdrv::Build("main\nactive 1 \"GENERIC\"\n", false, &bytes, &faults));
    const std::string cfg(bytes.begin(), bytes.end());
    ASSERT_TRUE(qvdrv::Build("main\nactive 1 \"DAISYWHL\"\nactive 2 \"GENERIC\"\n", false, &bytes, &faults));
    const std::string newCfg(bytes.begin(), bytes.end());
    ASSERT_TRUE(qvdrv::Build("main\nactive 1 \"LASERPCL\"\n", false, &bytes, &faults));
    const std::string otherCfg(bytes.begin(), bytes.end());
    struct Case {
        const char* label;
        const char* file;
        std::string before;  // "": no file
        std::string after;
        size_t recordSize;   // the bytes that must be old or new whatever
        std::string other;   // what the next build writes
    };
    const std::vector<Case> cases = {
        {"main configuration", "Quorvex.CFG", cfg, newCfg, 186, otherCfg},
        {"new main configuration", "QUORVEX.CFG", "", newCfg, 186, otherCfg},
        {"printer configuration with its tail", "GENERIC.DRV", drv + tail, Edited(drv, "Reset") + tail, 1613,
         Edited(drv, "Other") + tail},
        {"printer configuration, the tail changed", "GENERIC.DRV", drv + tail, Edited(drv, "Reset") + "other", 1613,
         Edited(drv, "Other") + tail},
        {"new printer configuration with a tail", "NEW.DRV", "", Edited(drv, "Reset") + tail, 1613,
         Edited(drv, "Other")},
    };
    for (const Case& c : cases) {
        bool finished = false;
        for (int n = 1; !finished && n < 200; ++n) {
            SCOPED_TRACE(std::string(c.label) + ", stopped after DOS call " + std::to_string(n));
            TempDir dir;
            dir.Write("QV.EXE", "spooler");
            if (!c.before.empty()) dir.Write(c.file, c.before);
            std::string err;
            bool saved = qvdrv::SaveRecordFile(dir / c.file, Bytes(c.after), &err,
                                                [n](sim::Machine& m) { m.KillAfterDosCalls(n); });
            finished = saved;
            if (!saved) {
                EXPECT_NE(err.find("the save was stopped"), std::string::npos) << err;
            }
            if (n % 3 == 0) {
                StartQvsetup(dir);
            } else if (n % 3 == 1) {
                Qvdrv(dir, std::string("dump ") + c.file);  // a file not there yet is status 1
            } else {
                dir.Write("OTHER.TXT", qvdrv::Dump(Bytes(c.other), false));
                std::string buildErr;
                EXPECT_EQ(Qvdrv(dir, std::string("build OTHER.TXT ") + c.file, &buildErr), 0) << buildErr;
                EXPECT_EQ(dir.Read(c.file), c.other);
                EXPECT_EQ(Journals(dir), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(Journals(dir), std::vector<std::string>{});
            struct stat st;
            if (::stat((dir / c.file).c_str(), &st) != 0) {
                EXPECT_TRUE(c.before.empty()) << "the file is gone";
                continue;
            }
            std::string now = dir.Read(c.file);
            if (c.before.empty() && c.after.size() > c.recordSize && now.size() == c.recordSize) {
                EXPECT_EQ(now, c.after.substr(0, c.recordSize));  // the record first, its tail not yet
                continue;
            }
            if (now == c.before || now == c.after) continue;
            bool sameTail = c.before.size() == c.after.size() && !c.before.empty() &&
                            c.before.substr(c.recordSize) == c.after.substr(c.recordSize);
            EXPECT_FALSE(sameTail) << "neither the old file nor the new one";
            ASSERT_GE(now.size(), c.recordSize);
            std::string record = now.substr(0, c.recordSize);
            EXPECT_TRUE(record == c.before.substr(0, c.recordSize) || record == c.after.substr(0, c.recordSize))
                << "a record neither old nor new";
        }
        EXPECT_TRUE(finished) << c.label << ": the build never ran to its end";
    }
}

}  // namespace
