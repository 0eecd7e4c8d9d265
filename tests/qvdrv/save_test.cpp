// qvdrv's writing is QVSETUP's save: the file written keeps what the user set
// on it (permissions, hard links, links to it) and, without a tail in the
// text, its bytes beyond the record; a name DOS cannot have is refused; a
// build stopped after any of its DOS calls leaves what QVSETUP's start, or
// the next build, settles into the old file or the new one, tail included;
// a dump reads only; and the journal is on the disk before the file is
// rewritten, the file before the journal goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/qvdrv_save.h"
#include "host/qvdrv_text.h"
#include "pc/sim/dos_drive.h"
#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/startup.h"
#include "tests/reliability/records.h"
#include "tests/support/drive.h"
#include "tests/support/tree.h"

namespace {

using save_testing::StartAndLeave;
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
// that exists is still rewritten in place, without its journal, when only
// its record changes; a new one, or a new tail, which would need a journal
// to be written safely, is refused and nothing of it is left.
TEST(QvdrvSave, AFullDiskStillTakesTheSaveOfAFileThatExists) {
    const std::string drv = Demo("GENERIC.DRV") + "beyond";
    const std::string edited = Edited(Demo("GENERIC.DRV"), "Reset") + "beyond";
    struct Case {
        const char* label;
        const char* file;
        std::string before;  // "": no file
        std::string after;
        bool saved;
    };
    for (const Case& c : std::vector<Case>{{"the record changed", "GENERIC.DRV", drv, edited, true},
                                           {"a new file", "NEW.DRV", "", edited, false},
                                           {"the tail changed", "GENERIC.DRV", drv, edited + " and more", false}}) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        if (!c.before.empty()) dir.Write(c.file, c.before);
        testing_support::TreeSnapshot before = testing_support::SnapshotTree(dir.path());
        auto full = [&](sim::Machine& m) {
            // The journal's writes, and those that need room in the file.
            m.InjectFault({sim::FileOp::Write, 0, ".$J", 0, 1 << 20, false});
            if (c.before.empty() || c.after.size() > c.before.size())
                m.InjectFault({sim::FileOp::Write, 0, c.file, 0, 1 << 20, false});
        };
        std::string err;
        EXPECT_EQ(qvdrv::SaveRecordFile(dir / c.file, Bytes(c.after), &err, full), c.saved) << err;
        if (c.saved) {
            EXPECT_EQ(dir.Read(c.file), c.after);
            EXPECT_EQ(dir.List(), std::vector<std::string>{c.file});
        } else {
            EXPECT_EQ(err, "qvdrv: " + (dir / c.file) + ": could not be written\n");
            EXPECT_EQ(testing_support::Changes(before, testing_support::SnapshotTree(dir.path())), "");
        }
    }
}

// A text without a tail keeps what an existing file holds beyond the
// record; a text with one gives the file exactly that tail.
TEST(QvdrvSave, TheTailIsTheFilesUnlessTheTextGivesOne) {
    const std::string drv = Demo("GENERIC.DRV"), edited = Edited(drv, "Reset");
    const std::string tail(3000, 't');
    struct Case {
        const char* label;
        std::string before;  // "": no file
        std::string text;    // the bytes built
        std::string after;
    } cases[] = {
        {"no tail in the text, a tail in the file", drv + tail, edited, edited + tail},
        {"no tail in the text, none in the file", drv, edited, edited},
        {"no tail in the text, an empty file", "", edited, edited},
        {"another tail in the text", drv + tail, edited + "new tail", edited + "new tail"},
        {"a longer tail in the text", drv + "short", edited + tail, edited + tail},
        {"the file's own tail in the text", drv + tail, edited + tail, edited + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("GENERIC.DRV", c.before);
        dir.Write("T.TXT", qvdrv::Dump(Bytes(c.text), false));
        std::string err;
        EXPECT_EQ(Qvdrv(dir, "build T.TXT GENERIC.DRV", &err), 0) << err;
        EXPECT_EQ(dir.Read("GENERIC.DRV"), c.after);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"GENERIC.DRV", "T.TXT"}));
    }
}

// A build stopped after its nth DOS call, for every n up to a build that
// runs to its end; then QVSETUP starts, or qvdrv dumps the file (which
// changes nothing) and QVSETUP starts, or qvdrv builds it again from another
// text (which must win over what the stopped build left).  The file then
// holds the old bytes or the new ones, beyond a printer configuration's
// record too, or the other text's, and no journal is left.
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
    const std::string longTail(5000, 'L');
    struct Case {
        const char* label;
        const char* file;
        std::string before;  // "": no file
        std::string text;    // the bytes built
        std::string after;   // what the file holds once built
        std::string other;   // what the next build writes
    };
    const std::vector<Case> cases = {
        {"main configuration", "Quorvex.CFG", cfg, newCfg, newCfg, otherCfg},
        {"new main configuration", "QUORVEX.CFG", "", newCfg, newCfg, otherCfg},
        {"printer configuration with its tail", "GENERIC.DRV", drv + tail, Edited(drv, "Reset") + tail,
         Edited(drv, "Reset") + tail, Edited(drv, "Other") + tail},
        {"printer configuration, its tail kept", "GENERIC.DRV", drv + longTail, Edited(drv, "Reset"),
         Edited(drv, "Reset") + longTail, Edited(drv, "Other")},
        {"printer configuration, the tail changed", "GENERIC.DRV", drv + tail, Edited(drv, "Reset") + "other",
         Edited(drv, "Reset") + "other", Edited(drv, "Other") + tail},
        {"printer configuration, the tail cut", "GENERIC.DRV", drv + longTail, Edited(drv, "Reset") + "x",
         Edited(drv, "Reset") + "x", Edited(drv, "Other")},
        {"printer configuration, a long tail added", "GENERIC.DRV", drv, Edited(drv, "Reset") + longTail,
         Edited(drv, "Reset") + longTail, Edited(drv, "Other") + tail},
        {"new printer configuration with a tail", "NEW.DRV", "", Edited(drv, "Reset") + tail,
         Edited(drv, "Reset") + tail, Edited(drv, "Other")},
    };
    for (const Case& c : cases) {
        bool finished = false;
        for (int n = 1; !finished && n < 300; ++n) {
            SCOPED_TRACE(std::string(c.label) + ", stopped after DOS call " + std::to_string(n));
            TempDir dir;
            dir.Write("QV.EXE", "spooler");
            if (!c.before.empty()) dir.Write(c.file, c.before);
            std::string err;
            bool saved = qvdrv::SaveRecordFile(dir / c.file, Bytes(c.text), &err,
                                                [n](sim::Machine& m) {
                                  m.hostSync = false;  // no power cut of the host meets these files
                                  m.KillAfterDosCalls(n);
                              });
            finished = saved;
            if (!saved) {
                EXPECT_NE(err.find("the save was stopped"), std::string::npos) << err;
            }
            if (n % 3 == 2) {
                dir.Write("OTHER.TXT", qvdrv::Dump(Bytes(c.other), false));
                std::string buildErr;
                EXPECT_EQ(Qvdrv(dir, std::string("build OTHER.TXT ") + c.file, &buildErr), 0) << buildErr;
                // The other text's tail, or without one the tail the file
                // was left with.
                std::string now = dir.Read(c.file);
                EXPECT_EQ(now.substr(0, c.other.size()), c.other);
                if (now.size() > c.other.size()) {
                    EXPECT_TRUE(c.other.size() == 1613 && (now.substr(1613) == c.before.substr(std::min<size_t>(1613, c.before.size())) ||
                                                         now.substr(1613) == c.after.substr(1613)))
                        << "a tail neither old nor new";
                }
                EXPECT_EQ(Journals(dir), std::vector<std::string>{});
                continue;
            }
            if (n % 3 == 1) {
                testing_support::TreeSnapshot before = testing_support::SnapshotTree(dir.path());
                Qvdrv(dir, std::string("dump ") + c.file);  // a file not there yet is status 1
                EXPECT_EQ(testing_support::Changes(before, testing_support::SnapshotTree(dir.path())), "")
                    << "a dump wrote";
            }
            StartAndLeave(dir);
            EXPECT_EQ(Journals(dir), std::vector<std::string>{});
            struct stat st;
            if (::stat((dir / c.file).c_str(), &st) != 0) {
                EXPECT_TRUE(c.before.empty()) << "the file is gone";
                continue;
            }
            std::string now = dir.Read(c.file);
            EXPECT_TRUE(now == c.before || now == c.after) << "neither the old file nor the new one";
            if (saved) { EXPECT_EQ(now, c.after); }
        }
        EXPECT_TRUE(finished) << c.label << ": the build never ran to its end";
    }
}

// A dump beside the journal of a stopped build writes nothing, though the
// file is still as the build found it, and says the save is unfinished.
TEST(QvdrvSave, ADumpWritesNothingBesideAStoppedBuild) {
    const std::string drv = Demo("GENERIC.DRV");
    TempDir dir;
    dir.Write("QV.EXE", "spooler");
    dir.Write("GENERIC.DRV", drv);
    // Stopped once its journal is whole and before the file is touched.
    for (int n = 1; n < 100; ++n) {
        dir.Write("GENERIC.DRV", drv);
        for (const std::string& j : Journals(dir)) ::unlink((dir / j).c_str());
        std::string err;
        qvdrv::SaveRecordFile(dir / "GENERIC.DRV", Bytes(Edited(drv, "Reset")), &err,
                              [n](sim::Machine& m) {
                                  m.hostSync = false;  // no power cut of the host meets these files
                                  m.KillAfterDosCalls(n);
                              });
        // Whole: a header of 36 bytes, the new record, the old, a checksum of 4.
        if (!Journals(dir).empty() && dir.Read("GENERIC.DRV") == drv && dir.Read(Journals(dir)[0]).size() == 40 + 2 * 1613)
            break;
    }
    ASSERT_EQ(Journals(dir), std::vector<std::string>{"GENERIC.$J0"});
    ASSERT_EQ(dir.Read("GENERIC.DRV"), drv);
    testing_support::TreeSnapshot before = testing_support::SnapshotTree(dir.path());
    std::string err;
    EXPECT_EQ(Qvdrv(dir, "dump GENERIC.DRV", &err), 0) << err;
    EXPECT_EQ(testing_support::Changes(before, testing_support::SnapshotTree(dir.path())), "");
    EXPECT_NE(err.find("qvdrv: note: GENERIC.DRV: a save of it was stopped part-way"), std::string::npos) << err;
    // The next start finishes it; but once the user has put other bytes
    // into the file by hand, neither a start nor a build of another file
    // there writes the journal's over them.
    const std::string journal = dir.Read("GENERIC.$J0");
    StartAndLeave(dir);
    EXPECT_EQ(dir.Read("GENERIC.DRV"), Edited(drv, "Reset"));
    EXPECT_EQ(Journals(dir), std::vector<std::string>{});
    dir.Write("GENERIC.$J0", journal);
    const std::string byHand = Edited(drv, "ByHand");
    dir.Write("GENERIC.DRV", byHand);
    dir.Write("M.TXT", "main\nactive 1 \"GENERIC\"\n");
    EXPECT_EQ(Qvdrv(dir, "build M.TXT QUORVEX.CFG", &err), 0) << err;
    EXPECT_NE(err.find("GENERIC.$J0 holds a save that was stopped part-way; it was left as it is, because the file "
                       "it names has changed since"),
              std::string::npos)
        << err;
    StartAndLeave(dir);
    EXPECT_EQ(dir.Read("GENERIC.DRV"), byHand);
    EXPECT_EQ(dir.Read("GENERIC.$J0"), journal);
}

// A dump tells of every journal of the file's stopped saves it can find by
// name (whole, part-written, claimed by a repair, damaged, of an earlier
// version), spelt as a save names it (capitals), in small letters or as the
// file's name is spelt, the letter in either case; and of nothing else: no
// journal, another file's, a file or directory of a journal's name that is
// no journal, a journal of the same base naming another file.  It writes
// nothing.
TEST(QvdrvSave, ADumpTellsOfTheJournalsOfItsFileInEverySpelling) {
    using save_testing::JournalOf;
    const std::string drv = save_testing::PlainDrv(2);
    const std::string cfg = save_testing::Pattern(186, 1);
    auto whole = [&](const std::string& file) {
        return file.substr(file.size() - 3) == "CFG"
                   ? JournalOf(file, cfg, save_testing::Pattern(186, 8), true, 186).Bytes()
                   : JournalOf(file, drv, save_testing::PlainDrv(3), false, 1613).Bytes();
    };
    const std::string partWritten = whole("GENERIC.DRV").substr(0, 36 + 700);
    std::string damaged = whole("GENERIC.DRV");
    damaged[100] = char(damaged[100] ^ 1);
    const std::string earlier = std::string("QVSAVEJ\x1A", 8) + drv;
    const std::string kDirectory = "(a directory)";
    struct Case {
        const char* label;
        std::string file;     // as given to dump
        std::string journal;  // its host name ("": none)
        std::string bytes;
        bool told;
    };
    const std::vector<Case> cases = {
        {"whole, in capitals", "GENERIC.DRV", "GENERIC.$J0", whole("GENERIC.DRV"), true},
        {"part-written, the last digit", "GENERIC.DRV", "GENERIC.$J9", partWritten, true},
        {"claimed", "GENERIC.DRV", "GENERIC.$K4", whole("GENERIC.DRV"), true},
        {"claimed, part-written", "GENERIC.DRV", "GENERIC.$K0", partWritten, true},
        {"damaged", "GENERIC.DRV", "GENERIC.$J1", damaged, true},
        {"of an earlier version", "GENERIC.DRV", "GENERIC.$J0", earlier, true},
        {"in small letters", "GENERIC.DRV", "generic.$j0", whole("GENERIC.DRV"), true},
        {"claimed, in small letters", "GENERIC.DRV", "generic.$k7", whole("GENERIC.DRV"), true},
        {"its letter small", "GENERIC.DRV", "GENERIC.$j2", partWritten, true},
        {"the base small, the letter not", "GENERIC.DRV", "generic.$J3", whole("GENERIC.DRV"), true},
        {"a file in small letters, its journal as a save names it", "generic.drv", "GENERIC.$J0",
         whole("GENERIC.DRV"), true},
        {"a file in small letters, its journal too", "generic.drv", "generic.$j0", whole("GENERIC.DRV"), true},
        {"the journal spelt as the file", "Generic.Drv", "Generic.$J0", whole("GENERIC.DRV"), true},
        {"the journal spelt as the file, claimed", "Generic.Drv", "Generic.$k5", partWritten, true},
        {"a mixed-case file, its journal in capitals", "Generic.Drv", "GENERIC.$K0", whole("GENERIC.DRV"), true},
        {"a mixed-case file, its journal small", "Generic.Drv", "generic.$j8", whole("GENERIC.DRV"), true},
        {"a name beyond ASCII, as a save names its journal", "caf\xc3\xa9.drv", "CAF\xc3\xa9.$J0",
         whole("CAF\x82.DRV"), true},
        {"a name beyond ASCII, in small letters", "caf\xc3\xa9.drv", "caf\xc3\xa9.$k0", whole("CAF\x82.DRV"), true},
        {"the main configuration", "Quorvex.CFG", "QUORVEX.$J0", whole("QUORVEX.CFG"), true},
        {"the main configuration, spelt as the file", "Quorvex.CFG", "Quorvex.$J6", whole("QUORVEX.CFG"), true},
        {"no journal", "GENERIC.DRV", "", "", false},
        {"another file's journal", "GENERIC.DRV", "OTHER.$J0", whole("OTHER.DRV"), false},
        {"a journal of the same base naming another file", "GENERIC.DRV", "GENERIC.$J0", whole("GENERIC.CFG"),
         false},
        {"somebody's file of a journal's name", "GENERIC.DRV", "GENERIC.$J0", "notes of my own", false},
        {"a directory of a journal's name", "GENERIC.DRV", "generic.$k0", kDirectory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ": " + c.file + " beside " + c.journal);
        TempDir dir;
        dir.Write(c.file, c.file.substr(c.file.size() - 3) == "CFG" ? cfg : drv);
        dir.Write("OTHER.DRV", drv);
        if (c.bytes == kDirectory) dir.MakeDirectory(c.journal);
        else if (!c.journal.empty()) dir.Write(c.journal, c.bytes);
        testing_support::TreeSnapshot before = testing_support::SnapshotTree(dir.path());
        std::string err;
        EXPECT_EQ(Qvdrv(dir, "dump '" + c.file + "'", &err), 0) << err;
        const std::string note = "qvdrv: note: " + c.file + ": a save of it was stopped part-way";
        EXPECT_EQ(err.find(note) != std::string::npos, c.told) << err;
        EXPECT_EQ(testing_support::Changes(before, testing_support::SnapshotTree(dir.path())), "") << "a dump wrote";
    }
}

// A build's repair and save run on one machine, which reads a large
// directory once and from then on goes by what the kernel tells of it:
// whatever another process changes there between the repair and the save
// is seen by the save, as where the directory is small and read anew at
// each call.
TEST(QvdrvSave, AChangeBetweenTheRepairAndTheSaveIsSeenInADirectoryOfAnySize) {
    const std::string drv = Demo("GENERIC.DRV");
    const std::string edited = Edited(drv, "Reset");
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
    } cases[] = {
        {"nothing", [](const TempDir&) {}},
        {"a case twin of the file made", [](const TempDir& d) { d.Write("generic.drv", "twin"); }},
        {"a twin in a mixed spelling made", [](const TempDir& d) { d.Write("GeNeRiC.dRv", "twin"); }},
        {"the file removed", [](const TempDir& d) { ::unlink((d / "GENERIC.DRV").c_str()); }},
        {"the file made read-only", [](const TempDir& d) { ::chmod((d / "GENERIC.DRV").c_str(), 0444); }},
        {"a directory in the file's place",
         [](const TempDir& d) {
             ::unlink((d / "GENERIC.DRV").c_str());
             d.MakeDirectory("GENERIC.DRV");
         }},
        {"a FIFO of the file's name in small letters",
         [](const TempDir& d) { ::mkfifo((d / "generic.drv").c_str(), 0644); }},
        {"a stranger's file of the journal's name", [](const TempDir& d) { d.Write("GENERIC.$J0", "not a journal"); }},
        {"a directory of the claimed journal's name", [](const TempDir& d) { d.MakeDirectory("GENERIC.$K0"); }},
    };
    const int before = testing_support::InotifyInstances();
    ASSERT_GE(before, 0) << "no /proc/self/fd";
    for (const Case& c : cases) {
        std::string outcome[2];
        for (bool large : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (large ? ", a large directory" : ", a small one"));
            TempDir dir;
            dir.Write("GENERIC.DRV", drv);
            // Long names fill the directory fastest (DOS has none of them).
            const std::string filler(200, 'f');
            int fillers = 0;
            struct stat ds {};
            while (large && fillers < 5000 && (::stat(dir.path().c_str(), &ds) != 0 || ds.st_size < 64 * 1024))
                dir.Write(filler + std::to_string(fillers++), "");
            std::string err;
            bool saved = qvdrv::SaveRecordFile(dir / "GENERIC.DRV", Bytes(edited), &err, [&](sim::Machine&) {
                // A large directory's listing is watched from the repair on.
                int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
                bool watchable = fd >= 0 && sim::ChangedHereOnly(fd) && ds.st_size >= 64 * 1024;
                if (fd >= 0) ::close(fd);
                if (!std::getenv("QUORVEX_NO_INOTIFY") && !std::getenv("QUORVEX_KEEP_VIEWS") &&
                    !std::getenv("QUORVEX_WATCH_LISTINGS")) {
                    EXPECT_EQ(testing_support::InotifyInstances(), before + (large && watchable ? 1 : 0));
                }
                c.change(dir);
            });
            for (size_t at; (at = err.find(dir.path())) != std::string::npos;) err.replace(at, dir.path().size(), "DIR");
            std::string& o = outcome[large];
            o = std::string(saved ? "saved" : "not saved") + "\n" + err;
            for (const std::string& name : dir.List()) {
                if (name.rfind(filler, 0) == 0) continue;
                struct stat st;
                ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
                o += name + ": " +
                     (!S_ISREG(st.st_mode)        ? "not a file"
                      : dir.Read(name) == drv     ? "old"
                      : dir.Read(name) == edited  ? "new"
                                                  : "\"" + dir.Read(name) + "\"") +
                     "\n";
            }
            ::chmod((dir / "GENERIC.DRV").c_str(), 0644);
        }
        EXPECT_EQ(outcome[1], outcome[0]) << c.what;
        if (std::string(c.what).find("twin of") != std::string::npos) {
            EXPECT_NE(outcome[1].find("more than one file of this name"), std::string::npos) << outcome[1];
            EXPECT_NE(outcome[1].find("GENERIC.DRV: old"), std::string::npos) << outcome[1];
        }
    }
}

}  // namespace
