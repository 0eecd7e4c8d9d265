// What QVSETUP's start does with what it finds on the disk: journals of
// saves (its own, stopped at some point, or planted, damaged, doubled,
// locked, naming files no save writes), the files a save failed on, and the
// two working files it creates.  It writes only with proof that what it
// finds is its own and in the state it left it; every other case leaves the
// whole directory as it was (bytes, modes, links), and the user is told.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/printer/printer_config.h"
#include "setup/safe_save.h"
#include "setup/startup.h"
#include "tests/reliability/records.h"
#include "tests/support/drive.h"
#include "tests/support/tree.h"

namespace {

using testing_support::Changes;
using testing_support::SnapshotTree;
using save_testing::FatalText;
using save_testing::JournalOf;
using save_testing::JournalText;
using save_testing::Pattern;
using save_testing::PlainDrv;
using save_testing::StartAndLeave;
using testing_support::TempDir;
using testing_support::TreeSnapshot;

// Each search resumes one place after the last match began, so overlapping matches count too. The
// text looked for has to be non-empty, since an empty one would match at every position.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The spooler's directory with every product file in it.
struct Product {
    // A directory of its own for each Product, so nothing one case plants or changes reaches the
    // next.
    TempDir dir;
    // Kept beside the file because journals are built from it: their old content has to equal what
    // QUORVEX.CFG holds, or the case would test a mismatch instead of the fault it names.
    std::string cfg = Pattern(186, 1);
    // Longer than the 1613 bytes of a record, so a journal that does not cut the file holds only
    // the first 1613 bytes as old content while its old length counts the tail as well.
    std::string epson = PlainDrv(2) + "the spooler's own bytes beyond the record";
    Product() {
        dir.Write("QV.EXE", "MZ the spooler");
        dir.Write("QVSETUP.EXE", "MZ" + Pattern(40490, 3));
        dir.Write("KELVAN.EXE", "MZ" + Pattern(9000, 4));
        dir.Write("INSTALL.EXE", "MZ" + Pattern(20000, 5));
        dir.Write("README.DOC", "Quorvex\r\n" + std::string(3000, 'r'));
        dir.Write("PRNTSCRN.SPL", std::string(256, '\0'));
        dir.Write("QV.QUE", std::string(2304, '\0'));
        dir.Write("QUORVEX.CFG", cfg);
        dir.Write("EPSON.DRV", epson);
        dir.Write("GENERIC.DRV", PlainDrv(6));
        // A directory with a configuration's name, there for the journal that names SUB.DRV.
        dir.MakeDirectory("SUB.DRV");
        dir.MakeDirectory("SUB");
        dir.Write("SUB/X.DRV", PlainDrv(7));
        ::chmod((dir / "README.DOC").c_str(), 0640);
        // GENERIC.DRV gets a second name, so the directory under test also holds a file with two
        // links, which a start must not break apart.
        EXPECT_EQ(::link((dir / "GENERIC.DRV").c_str(), (dir / "SUB/HARD.DRV").c_str()), 0);
    }
};

// Each case gets a fresh Product, plants its files, takes a snapshot, runs one start and asks for
// an identical snapshot afterwards. Since the snapshot is taken after planting, removing or
// rewriting the journal itself would also fail the case.
TEST(Recovery, APlantedJournalWritesNothing) {
    // Journals that a save would leave complete, each naming a file, with
    // the file's present bytes as their old content (so that the file is
    // "as the save found it"), and the faults of the class around them.
    const std::string product[][2] = {
        {"QV", "QV.EXE"},         {"QVSETUP", "QVSETUP.EXE"}, {"KELVAN", "KELVAN.EXE"},
        {"INSTALL", "INSTALL.EXE"}, {"README", "README.DOC"},   {"PRNTSCRN", "PRNTSCRN.SPL"},
        {"QV", "QV.QUE"},         {"COLLATE", "COLLATE.COM"},
    };
    // One file to put down before the start; the first one in a case's list is the one the note on
    // the console must name.
    struct Planted {
        std::string name;
        std::string bytes;
        mode_t mode;
    };
    struct Case {
        std::string label;
        // A function rather than ready bytes, because the journal is made from the contents of the
        // Product it will be planted in, and that exists only once the case runs.
        std::function<std::vector<Planted>(const Product&)> plant;
        bool noted;  // a journal of ours: the user is told where it is
    };
    std::vector<Case> cases;
    // Eight files with two record sizes give 16 cases, so each name is tried with the size of a
    // main record, 186, and of a printer record, 1613.
    for (const auto& p : product) {
        for (uint16_t size : {uint16_t(186), uint16_t(1613)}) {
            std::string base = p[0], file = p[1];
            // Captured by value: base, file and size are gone by the time the lambda runs, which
            // is after all the cases are collected.
            cases.push_back({"a journal naming " + file + " with a record of " + std::to_string(size),
                             [=](const Product& d) {
                                 // COLLATE.COM is the one name in the table that Product does not
                                 // create, so its old content is empty.
                                 std::string old = d.dir.Exists(file) ? d.dir.Read(file) : "";
                                 JournalText j = JournalOf(file, old, Pattern(size, 9), true, size);
                                 // Such a journal has to say that there was no file before, which
                                 // makes its flags 1 | 2 = 3; without that it would not describe
                                 // the directory as it is.
                                 if (!d.dir.Exists(file)) j.flags |= 2;
                                 return std::vector<Planted>{{base + ".$J0", j.Bytes(), 0644}};
                             },
                             true});
        }
    }
    // The file is exactly one record long and starts at 1 in the pattern, so a new record starting
    // at 8 differs from it.
    auto cfgJournal = [](const Product& d) { return JournalOf("QUORVEX.CFG", d.cfg, Pattern(186, 8), true, 186); };
    // The start picks the new record. The file on the disk was made with 2, so 3 and 4 give
    // records that differ from it and from each other.
    auto epsonJournal = [](const Product& d, int start) {
        return JournalOf("EPSON.DRV", d.epson, PlainDrv(start), false, 1613);
    };
    // The header promises records of 186 bytes while the new content has none; written out with
    // the cut flag, it would leave QUORVEX.CFG empty.
    cases.push_back({"an empty record for QUORVEX.CFG",
                     [](const Product& d) {
                         JournalText j = JournalOf("QUORVEX.CFG", d.cfg, "", true, 186);
                         return std::vector<Planted>{{"QUORVEX.$J0", j.Bytes(), 0644}};
                     },
                     true});
    // Here the stated size and the length of the new content agree at 0, so comparing the two with
    // each other is not enough to refuse it.
    cases.push_back({"a record of 0 bytes said to be the record's size",
                     [](const Product& d) {
                         JournalText j = JournalOf("QUORVEX.CFG", d.cfg, "", true, 0);
                         return std::vector<Planted>{{"QUORVEX.$J0", j.Bytes(), 0644}};
                     },
                     true});
    // Lengths and checksum are consistent within the journal; only the record is one byte short of
    // its stated 186.
    cases.push_back({"185 bytes for QUORVEX.CFG",
                     [](const Product& d) {
                         JournalText j = JournalOf("QUORVEX.CFG", d.cfg, Pattern(185, 8), true, 186);
                         return std::vector<Planted>{{"QUORVEX.$J0", j.Bytes(), 0644}};
                     },
                     true});
    // Dropping the first byte leaves 1612, and every following byte would land one place too early
    // in the file.
    cases.push_back({"1612 bytes for EPSON.DRV",
                     [](const Product& d) {
                         JournalText j = JournalOf("EPSON.DRV", d.epson, PlainDrv(3).substr(1), false, 1613);
                         return std::vector<Planted>{{"EPSON.$J0", j.Bytes(), 0644}};
                     },
                     true});
    // The extra byte comes after the checksum, so the sum over the bytes before it still matches
    // and only the total length gives the journal away.
    cases.push_back({"a journal one byte longer than it says",
                     [=](const Product& d) { return std::vector<Planted>{{"EPSON.$J0", epsonJournal(d, 3).Bytes() + "x", 0644}}; },
                     true});
    cases.push_back({"a wrong checksum",
                     [=](const Product& d) {
                         std::string j = cfgJournal(d).Bytes();
                         // The last byte is the top byte of the stored sum, so the content stays
                         // whole and the sum alone is off by one bit.
                         j.back() ^= 1;
                         return std::vector<Planted>{{"QUORVEX.$J0", j, 0644}};
                     },
                     true});
    cases.push_back({"a byte of the record changed under a right-looking checksum",
                     [=](const Product& d) {
                         std::string j = epsonJournal(d, 3).Bytes();
                         // The header takes 8 + 13 + 1 + 2 + 4 + 4 + 4 = 36 bytes, so byte 100 of
                         // the journal is byte 64 of the new record. The stored sum is still that
                         // of the unchanged bytes.
                         j[100] ^= 1;
                         return std::vector<Planted>{{"EPSON.$J0", j, 0644}};
                     },
                     true});
    // Both journals match the file's present bytes but carry different new records, and neither
    // may be written, not even the one with the higher order number. The note is looked for under
    // the newer one's name.
    cases.push_back({"two journals of different ages",
                     [=](const Product& d) {
                         JournalText newer = epsonJournal(d, 3), older = epsonJournal(d, 4);
                         newer.order = 7;
                         older.order = 2;
                         return std::vector<Planted>{{"EPSON.$J0", newer.Bytes(), 0644},
                                                     {"EPSON.$J1", older.Bytes(), 0644}};
                     },
                     true});
    // The content is that of a complete journal; only the mode 0444 sets this case apart.
    cases.push_back({"a read-only journal",
                     [=](const Product& d) { return std::vector<Planted>{{"EPSON.$J0", epsonJournal(d, 3).Bytes(), 0444}}; },
                     true});
    // The two names differ only in case, so they are two files on the host but one name to DOS,
    // and a program asking for the name cannot tell which it got.
    cases.push_back({"a journal with a case twin",
                     [=](const Product& d) {
                         std::string j = cfgJournal(d).Bytes();
                         return std::vector<Planted>{{"QUORVEX.$J0", j, 0644}, {"quorvex.$j0", j, 0644}};
                     },
                     true});
    cases.push_back({"a journal naming a directory",
                     [](const Product&) {
                         JournalText j = JournalOf("SUB.DRV", "", PlainDrv(3), true, 1613);
                         return std::vector<Planted>{{"SUB.$J0", j.Bytes(), 0644}};
                     },
                     true});
    cases.push_back({"a journal naming a file in a directory",
                     [](const Product& d) {
                         // The name holds a single backslash and fits the 13 bytes of the name
                         // field. The old content is what X.DRV really holds, so only the path
                         // speaks against the journal.
                         JournalText j = JournalOf("SUB\\X.DRV", d.dir.Read("SUB/X.DRV"), PlainDrv(3), false, 1613);
                         return std::vector<Planted>{{"SUB.$J0", j.Bytes(), 0644}};
                     },
                     true});
    cases.push_back({"a journal naming a device",
                     [](const Product&) {
                         JournalText j = JournalOf("AUX.DRV", "", PlainDrv(3), true, 1613);
                         // Flag 2 says there was no file before, as would be true of a name that
                         // never stands in the directory.
                         j.flags |= 2;
                         return std::vector<Planted>{{"AUX.$J0", j.Bytes(), 0644}};
                     },
                     false});
    cases.push_back({"a journal of a printer configuration removed since",
                     [](const Product&) {
                         // Flags of 0 claim a file of 1613 bytes existed, yet Product makes no
                         // GONE.DRV; finishing this save would bring back a configuration that was
                         // removed.
                         JournalText j = JournalOf("GONE.DRV", PlainDrv(4), PlainDrv(3), false, 1613);
                         return std::vector<Planted>{{"GONE.$J0", j.Bytes(), 0644}};
                     },
                     true});
    cases.push_back({"a journal of an earlier version with an empty record",
                     [](const Product&) {
                         // The lengths are given because a string built from the bare literal
                         // would end at the first zero: 11 letters and 2 zeros fill the name field
                         // of 13. Five zero bytes follow, 26 bytes in all.
                         std::string j = std::string("QVSAVEJ\x1A", 8) + std::string("QUORVEX.CFG\0\0", 13) +
                                         std::string(5, '\0');
                         return std::vector<Planted>{{"QUORVEX.$J0", j, 0644}};
                     },
                     true});
    // No journal header at all, so the start has to leave the file alone and also say nothing
    // about it.
    cases.push_back({"somebody else's file of a journal's name",
                     [](const Product&) { return std::vector<Planted>{{"EPSON.$J0", "my notes", 0644}}; }, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Product d;
        std::vector<Planted> planted = c.plant(d);
        for (const Planted& p : planted) {
            // Written first and given its mode afterwards, so that a file meant to be read-only
            // can still receive its bytes.
            d.dir.Write(p.name, p.bytes);
            ::chmod((d.dir / p.name).c_str(), p.mode);
        }
        TreeSnapshot before = SnapshotTree(d.dir.path());
        std::string console = StartAndLeave(d.dir);
        EXPECT_EQ(Changes(before, SnapshotTree(d.dir.path())), "");
        if (c.noted) {
            // Told once, with where the journal is.
            EXPECT_EQ(Count(console, "\nNote: C:\\" + planted[0].name + " holds a save that was stopped part-way"), 1)
                << console;
        } else {
            // The whole console is compared, so a note about any file, or any other message, fails
            // the case.
            EXPECT_EQ(console, "");
        }
    }
}

// A journal that cannot be removed (read-only, or with a case twin) is
// never written from, so no later save is undone by it: not one that
// writes other bytes, nor one that puts back the very bytes the journal
// found (which would prove it again).
void SetMainRecord(const std::string& record);

TEST(Recovery, AJournalThatCannotBeRemovedNeverUndoesALaterSave) {
    // Three patterns with different starts, so the bytes found in QUORVEX.CFG tell whether the old
    // record, the journal's or the later save's is there.
    const std::string old = Pattern(186, 1), journalled = Pattern(186, 8), later = Pattern(186, 9);
    struct Case {
        const char* label;
        std::function<void(const TempDir&, const std::string&)> plant;
    } cases[] = {
        {"read-only",
         [](const TempDir& d, const std::string& j) {
             d.Write("QUORVEX.$J0", j);
             ::chmod((d / "QUORVEX.$J0").c_str(), 0444);
         }},
        {"with a case twin",
         [](const TempDir& d, const std::string& j) {
             d.Write("QUORVEX.$J0", j);
             d.Write("quorvex.$j0", j);
         }},
    };
    // Four runs: each kind of journal with a later save of new bytes and with one of the old
    // bytes. In the latter the file again equals the journal's old content, so a comparison of
    // contents alone would accept the journal.
    for (const Case& c : cases)
        for (const std::string& saved : {later, old}) {
            SCOPED_TRACE(std::string(c.label) + (saved == old ? ", the old bytes saved again" : ", other bytes saved"));
            TempDir here;
            here.Write("QV.EXE", "MZ");
            here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
            here.Write("QV.QUE", std::string(2304, '\0'));
            here.Write("QUORVEX.CFG", old);
            c.plant(here, JournalOf("QUORVEX.CFG", old, journalled, true, 186).Bytes());
            StartAndLeave(here);
            // An assertion that ends the test, because the later checks mean nothing if the first
            // start has already written from the journal.
            ASSERT_EQ(here.Read("QUORVEX.CFG"), old);
            // Save & Exit of the record, then two more starts.
            sim::Machine m;
            m.MapDrive('C', here.path());
            m.SetCurrentDrive('C');
            ForgetSaveNotes();
            EXPECT_EQ(sim::Run([&] {
                          // SaveMainConfig takes no argument, so the record is first put into the
                          // global mainConfig.
                          SetMainRecord(saved);
                          SaveMainConfig();
                          return 0;
                      }),
                      0)
                << m.console;
            EXPECT_EQ(here.Read("QUORVEX.CFG"), saved);
            // StartAndLeave clears mainConfig before it runs, so the record has to survive in the
            // file and not in memory. The second start catches a journal that the first one left
            // in a state to be used later.
            StartAndLeave(here);
            StartAndLeave(here);
            EXPECT_EQ(here.Read("QUORVEX.CFG"), saved);
        }
}

// A save of each kind stopped with its journal complete and its file not
// yet touched: the journal is what the save left.
struct Stopped {
    const char* label;
    const char* file;
    std::string old, fresh;
    // True if the file is to end after the new content, false if the bytes beyond the record stay.
    bool cut;
    uint16_t recordSize;
};

// The two kinds differ in what becomes of the old end: 200 bytes shrink to 186 in the first, while
// in the second the 10 bytes after the record must outlive the save.
std::vector<Stopped> StoppedSaves() {
    return {
        {"QUORVEX.CFG over a longer one", "QUORVEX.CFG", Pattern(200, 11), Pattern(186, 3), true, 186},
        {"NAME.DRV with a tail", "EPSON.DRV", PlainDrv(9) + "tail bytes", PlainDrv(5), false, 1613},
    };
}

// Every state of the file is put beside the same journal in a new directory. States that a stopped
// save can leave must end as the finished file, or as the old one if the undo flag is set; the
// others must be left alone with their journal.
TEST(Recovery, AStoppedSaveIsFinishedOnlyWhileTheFileIsOldNewOrTheTwoAtOneCut) {
    for (const Stopped& s : StoppedSaves()) {
        // The part of the old file beyond the new record: 14 bytes for QUORVEX.CFG, the 10 of
        // "tail bytes" for EPSON.DRV.
        const std::string tailOfOld = s.old.substr(std::min(s.old.size(), s.fresh.size()));
        const std::string finished = s.cut ? s.fresh : s.fresh + tailOfOld;
        // The file as a write from the front leaves it after k bytes: new up to k, old from there
        // on. With k = 186 the QUORVEX.CFG case holds the whole new record and still the 14 old
        // bytes after it. k may not exceed the length of either content.
        auto cutAt = [&](size_t k) { return s.fresh.substr(0, k) + s.old.substr(k); };
        std::string edited = s.old;
        // The result must match neither content, or it would pass as a cut. In QUORVEX.CFG byte 50
        // is 105 in the old record and 97 in the new, and becomes 60.
        edited[50] = char(edited[50] ^ 0x55);
        std::string editedLate = cutAt(100);
        // The first 100 bytes look like a stopped save, so only a check that goes on past the cut
        // finds this one. In QUORVEX.CFG byte 150 is 37 in the old record and 29 in the new, and
        // becomes 109.
        editedLate[150] = char(s.fresh[150] ^ s.old[150] ^ 0x55);
        struct State {
            const char* label;
            std::string file;
            // Sets flag 4 in the journal, which turns the direction round: the old bytes are put
            // back instead of the new ones written.
            bool undo;
            std::string after;  // "" : nothing written
        } states[] = {
            {"untouched", s.old, false, finished},
            {"cut after 1 byte", cutAt(1), false, finished},
            {"cut in the middle", cutAt(s.fresh.size() / 2), false, finished},
            {"the record written, the old end not yet cut", cutAt(s.fresh.size()), false, finished},
            {"finished", finished, false, finished},
            {"edited by hand", edited, false, ""},
            {"edited by hand after the cut", editedLate, false, ""},
            {"restored by hand from a copy of other bytes", Pattern(s.old.size(), 40), false, ""},
            {"shortened by hand", s.old.substr(0, s.fresh.size() - 1), false, ""},
            {"a failed save to be undone, cut in the middle", cutAt(s.fresh.size() / 2), true, s.old},
            {"a failed save to be undone, untouched", s.old, true, s.old},
        };
        for (const State& st : states) {
            SCOPED_TRACE(std::string(s.label) + ": " + st.label);
            TempDir here;
            here.Write("QV.EXE", "MZ");
            here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
            here.Write("QV.QUE", std::string(2304, '\0'));
            here.Write(s.file, st.file);
            JournalText j = JournalOf(s.file, s.old, s.fresh, s.cut, s.recordSize);
            // The flag can be added without spoiling the journal, because its checksum is taken as
            // if flag 4 were clear.
            if (st.undo) j.flags |= 4;
            // The journal shares the file's name up to the dot: QUORVEX.CFG gives QUORVEX.$J0.
            std::string journal = std::string(s.file).substr(0, std::string(s.file).find('.')) + ".$J0";
            here.Write(journal, j.Bytes());
            TreeSnapshot before = SnapshotTree(here.path());
            // A main configuration shorter than its record stops the start.
            bool tooShort = std::strcmp(s.file, "QUORVEX.CFG") == 0 && st.file.size() < 186;
            std::string console = StartAndLeave(here, tooShort ? 1 : 0);
            if (st.after.empty()) {
                // The journal must stay as well, since it holds the only other copy of the bytes.
                EXPECT_EQ(Changes(before, SnapshotTree(here.path())), "");
                EXPECT_EQ(Count(console, "Note: C:\\" + journal), 1) << console;
            } else {
                EXPECT_EQ(here.Read(s.file), st.after);
                EXPECT_FALSE(here.Exists(journal));
                // The three product files and the saved one; a fifth entry would be something the
                // recovery left behind.
                EXPECT_EQ(here.List().size(), 4u);
                EXPECT_EQ(console, "");
            }
        }
    }
}

// The 150 rounds take the three kinds of damage in turn, 50 of each, and every round starts again
// from the unchanged journal in a new directory.
TEST(Recovery, AJournalChangedAnywhereIsNeverWrittenFrom) {
    // A journal of a stopped save of EPSON.DRV (the file untouched), with
    // bytes changed, bytes added or the end cut at places drawn from a fixed
    // seed: the start writes the new record only from the journal as the
    // save wrote it; from any other it leaves the file as it was.
    const std::string old = PlainDrv(9) + "tail", fresh = PlainDrv(5);
    const std::string journal = JournalOf("EPSON.DRV", old, fresh, false, 1613).Bytes();
    uint32_t seed = 12345;
    // A linear congruential generator, so each run draws from the same sequence. Its low bits
    // repeat after short periods, hence the shift by 8. The bound may not be 0, and the unsigned
    // multiplication may wrap.
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 150; ++round) {
        std::string changed = journal;
        switch (round % 3) {
            case 0:
                // One to three bytes are changed. The mask is 1 to 255 and never 0, so each step
                // alters its byte, though a second hit on the same place can restore it.
                for (uint32_t k = 1 + next(3); k > 0; --k) changed[next(uint32_t(changed.size()))] ^= char(1 + next(255));
                break;
            // The new length runs from 0 to one less than the old, so the journal is always
            // shortened, at times to nothing.
            case 1: changed.resize(next(uint32_t(changed.size()))); break;
            // One to four copies of a single byte go in somewhere before the journal's last byte.
            case 2: changed.insert(next(uint32_t(changed.size())), std::string(1 + next(4), char(next(256)))); break;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir here;
        here.Write("QV.EXE", "MZ");
        here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
        here.Write("QV.QUE", std::string(2304, '\0'));
        here.Write("EPSON.DRV", old);
        here.Write("EPSON.$J0", changed);
        StartAndLeave(here);
        // Changes that cancel out leave a whole journal, and then the save must be finished, with
        // the tail kept. If only flag 4 was flipped, the checksum still matches, but the journal
        // then asks for the undo, which gives the old bytes too.
        EXPECT_EQ(here.Read("EPSON.DRV"), changed == journal ? fresh + "tail" : old);
    }
}

// ---- saves that report failure

void SetMainRecord(const std::string& record) { std::memcpy(mainConfig.bytes, record.data(), 186); }
// Hands SavePrinterConfig its input through globals, which outlive a simulated run and so are all
// set anew. The record must have at least 1613 bytes, and the path must fit configPath with its
// ending zero.
void SetPrinterRecord(const char* path, const std::string& record) {
    std::memcpy(printerConfig.bytes, record.data(), 1613);
    std::strcpy(configPath, path);
    createdHere = false;
}

// A snapshot without the times of last change: a failed save that puts
// the old bytes back has written them.
TreeSnapshot Untimed(const std::string& root) {
    TreeSnapshot all = SnapshotTree(root);
    for (auto& e : all) {
        size_t at = e.second.find(" changed ");
        // Cuts from " changed " up to the space after the time, so "a changed 123 b" becomes "a
        // b". The search starts 9 places on, past the marker's own spaces; if no space follows,
        // the rest of the entry goes.
        if (at != std::string::npos) e.second.erase(at, e.second.find(' ', at + 9) - at);
    }
    return all;
}

// Four saves meet seven combinations of fault and disk, 28 runs. Each checks the directory
// straight after the failed save, unless the fault lasts, and again after a session on a working
// disk.
TEST(Recovery, ASaveThatReportsFailureLeavesTheFileAsItWasAndNothingToFinishIt) {
    const std::string main = Pattern(186, 3), drv = PlainDrv(5);
    struct Save {
        const char* label;
        const char* file;
        // Tells a missing file from an empty one, as the old content is empty in both: the first
        // must not exist afterwards, the second must still be there.
        bool hadFile;
        std::string old;
        std::function<void()> save;
        // The index of the expected text in kFatalMessages: 9 for the main configuration, 10 for a
        // printer's.
        int error;
    } saves[] = {
        {"QUORVEX.CFG of 191 bytes", "QUORVEX.CFG", true, Pattern(191, 11), [&] { SetMainRecord(main), SaveMainConfig(); }, 9},
        {"the first QUORVEX.CFG", "QUORVEX.CFG", false, "", [&] { SetMainRecord(main), SaveMainConfig(); }, 9},
        {"NAME.DRV with a tail", "T.DRV", true, PlainDrv(9) + "tail", [&] { SetPrinterRecord("T.DRV", drv), SavePrinterConfig(); }, 10},
        {"a new NAME.DRV, still empty", "T.DRV", true, "", [&] { SetPrinterRecord("T.DRV", drv), SavePrinterConfig(); }, 10},
    };
    struct Fault {
        const char* label;
        sim::Fault fault;
        bool lasting;  // the disk fails again for the undoing in the same run
    } faults[] = {
        {"a write stopping part-way", {sim::FileOp::Write, 0, "", 0, 100, true}, false},
        {"a write failing", {sim::FileOp::Write, 0, "", pc::kDosAccessDenied, -1, true}, false},
        {"the commit failing", {sim::FileOp::Commit, 0, "", pc::kDosAccessDenied, -1, true}, false},
        {"every write stopping part-way", {sim::FileOp::Write, 0, "", 0, 100, false}, true},
    };
    for (const Save& s : saves)
        for (const Fault& f : faults)
            for (bool fullDisk : {false, true}) {
                // A disk that fails every write and has no room for a
                // journal keeps any save from putting the old bytes back.
                if (fullDisk && f.lasting) continue;
                SCOPED_TRACE(std::string(s.label) + ", " + f.label + (fullDisk ? ", no room for a journal" : ""));
                TempDir here;
                here.Write("QV.EXE", "MZ");
                here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
                here.Write("QV.QUE", std::string(2304, '\0'));
                if (s.hadFile) here.Write(s.file, s.old);
                // Taken without times, because putting the old bytes back is itself a write and
                // moves the time of last change.
                TreeSnapshot before = Untimed(here.path());
                sim::Machine m;
                m.MapDrive('C', here.path());
                m.SetCurrentDrive('C');
                // A copy, since the file name differs from save to save and the table's entry
                // serves all of them.
                sim::Fault fault = f.fault;
                fault.name = s.file;
                m.InjectFault(fault);
                // Every attempt to create a journal is refused, so the save has to put the old
                // bytes back without one.
                if (fullDisk) m.InjectFault({sim::FileOp::Create, 0, ".$J", pc::kDosAccessDenied, -1, false});
                ForgetSaveNotes();
                // The lambda returns 0 if the save comes back, so the status 1 expected below
                // shows that the failure ended the run.
                int status = sim::Run([&] {
                    s.save();
                    return 0;
                });
                EXPECT_EQ(status, 1);
                EXPECT_EQ(m.console, FatalText(s.error));
                // A lasting fault also hits the writes that would undo the save, so the file may
                // still be part-way here and is checked only after the next session.
                if (!f.lasting) {
                    EXPECT_EQ(Changes(before, Untimed(here.path())), "") << "after the failed save";
                }
                // The next session, left with Esc then Y, changes nothing
                // either (it puts back what a lasting fault kept the save
                // from putting back).
                StartAndLeave(here);
                // StartAndLeave runs on a machine of its own without the injected faults, so what
                // the failed save could not undo can be undone now.
                EXPECT_EQ(Changes(before, Untimed(here.path())), "") << "after the next session";
            }
}

// ---- the working files

TEST(Recovery, TheWorkingFilesOnAFullDiskAreNotLeftShortAndComeWithRoom) {
    struct Full {
        const char* label;
        std::vector<sim::Fault> faults;
        // The expected message when PRNTSCRN.SPL is the file that cannot be made.
        int error;
    } fulls[] = {
        {"no free cluster", {{sim::FileOp::Write, 0, "", 0, 1L << 20, false}}, 5},
        {"no free cluster nor entry", {{sim::FileOp::Create, 0, "", pc::kDosAccessDenied, -1, false}}, 4},
    };
    for (const Full& full : fulls)
        for (bool spoolThere : {false, true}) {
            SCOPED_TRACE(std::string(full.label) + (spoolThere ? ", PRNTSCRN.SPL there" : ""));
            TempDir here;
            here.Write("QV.EXE", "MZ");
            // Neither the size nor the content that a start would give the file, so a start that
            // remade it would be noticed.
            if (spoolThere) here.Write("PRNTSCRN.SPL", "the user's, of any size");
            TreeSnapshot before = SnapshotTree(here.path());
            // The second start meets the same full disk and must fail in the same way, which it
            // would not if the first had left a short file that passes for a finished one.
            for (int start = 0; start < 2; ++start) {
                sim::Machine m;
                m.MapDrive('C', here.path());
                m.SetCurrentDrive('C');
                for (const sim::Fault& f : full.faults) m.InjectFault(f);
                const char* args[] = {"QVSETUP"};
                EXPECT_EQ(sim::Run([&] { return QvSetupMain(1, args); }), 1);
                // With PRNTSCRN.SPL present the start gets as far as QV.QUE, whose messages stand
                // two places further on: 5 becomes 7, and 4 becomes 6.
                EXPECT_EQ(m.console, FatalText(full.error + (spoolThere ? 2 : 0)));
                EXPECT_EQ(Changes(before, SnapshotTree(here.path())), "") << "start " << start;
            }
            // With room again both are made, whole.
            StartAndLeave(here);
            EXPECT_EQ(here.Read("PRNTSCRN.SPL"), spoolThere ? "the user's, of any size" : std::string(256, '\0'));
            EXPECT_EQ(here.Read("QV.QUE"), std::string(2304, '\0'));
            // The full list, so a leftover of the failed starts under another name would show up
            // too.
            EXPECT_EQ(here.List(), (std::vector<std::string>{"PRNTSCRN.SPL", "QV.EXE", "QV.QUE"}));
        }
}

// Each round allows one more DOS call than the last, so the stop falls after every call of the
// session in turn. The loop ends at the first round in which the session gets through.
TEST(Recovery, TheWorkingFilesStoppedAfterAnyDosCallAreMadeWholeByTheNextStart) {
    bool finished = false;
    for (int n = 0; n < 60 && !finished; ++n) {
        SCOPED_TRACE("stopped after DOS call " + std::to_string(n));
        TempDir here;
        here.Write("QV.EXE", "MZ");
        sim::Machine m;
        m.MapDrive('C', here.path());
        m.SetCurrentDrive('C');
        m.KillAfterDosCalls(n);
        m.QueueKey(1, 27);
        m.QueueKeys("Y");
        const char* args[] = {"QVSETUP"};
        // A run that was cut off returns kPowerCut; any other status means the session ended by
        // itself before n calls were used up.
        finished = sim::Run([&] { return QvSetupMain(1, args); }) != sim::kPowerCut;
        // Whatever is there is whole.
        for (const char* name : {"PRNTSCRN.SPL", "QV.QUE"})
            if (here.Exists(name)) { EXPECT_EQ(here.Read(name).size(), name[0] == 'P' ? 256u : 2304u) << name; }
        // This start has a machine without the limit on calls, and works on whatever the stopped
        // one left.
        StartAndLeave(here);
        EXPECT_EQ(here.Read("PRNTSCRN.SPL"), std::string(256, '\0'));
        EXPECT_EQ(here.Read("QV.QUE"), std::string(2304, '\0'));
        EXPECT_EQ(here.List(), (std::vector<std::string>{"PRNTSCRN.SPL", "QV.EXE", "QV.QUE"}));
    }
    // Without this check, a session of 60 calls or more would end the loop with its last calls
    // never tried.
    EXPECT_TRUE(finished);
}

// ---- a new printer configuration

TEST(Recovery, ANewPrinterConfigurationGoesWithTheFatalErrorOfItsSave) {
    TempDir here;
    here.Write("QV.EXE", "MZ");
    here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
    here.Write("QV.QUE", std::string(2304, '\0'));
    here.Write("EPSON.DRV", PlainDrv(3));
    // Taken once for both rounds, which share the directory: the second round starts from what the
    // first left, so both must come back to this state.
    TreeSnapshot before = SnapshotTree(here.path());
    for (sim::FileOp op : {sim::FileOp::Write, sim::FileOp::Commit}) {
        sim::Machine m;
        m.MapDrive('C', here.path());
        m.SetCurrentDrive('C');
        // The fault names only the new file and stays in force, so reading EPSON.DRV and the
        // working files is not disturbed.
        m.InjectFault({op, 0, "NEWCFG.DRV", pc::kDosAccessDenied, -1, false});
        // The global still holds what an earlier test put there, and this directory has no
        // QUORVEX.CFG to replace it.
        std::memset(&mainConfig, 0, sizeof mainConfig);
        // The name is typed in small letters and without an extension, while the file it leads to
        // is NEWCFG.DRV, the name the fault waits for. Key 28 with character 13 is Enter.
        m.QueueKeys("pnewcfg");
        m.QueueKey(28, 13);
        m.QueueKeys("E");
        const char* args[] = {"QVSETUP"};
        EXPECT_EQ(sim::Run([&] { return QvSetupMain(1, args); }), 1);
        EXPECT_EQ(m.console, FatalText(10));
        // The new file must be gone although it was already created when the write or the commit
        // failed; a leftover NEWCFG.DRV would appear here as an added entry.
        EXPECT_EQ(Changes(before, SnapshotTree(here.path())), "");
    }
}

}  // namespace
