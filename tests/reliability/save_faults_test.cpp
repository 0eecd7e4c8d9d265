// QVSETUP's two saves, "Save & Exit" (SaveMainConfig) and the printer
// configuration's "Exit" (SavePrinterConfig): ended after each of their file
// operations, with each operation failing, on a full disk, beside files of
// other people, and over files whose host properties the user has set.
//
// A save writes the new record and the old into a journal beside the file,
// rewrites the file in place, then removes the journal; the next start
// finishes a save that has a whole journal (the file still old, new or cut
// between the two) and drops one cut short.  So once QVSETUP has started
// again, the file holds exactly the old record or exactly the new one, and
// the directory holds nothing else than before.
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
#include "tests/setup/app_fixture.h"
#include "tests/reliability/records.h"
#include "tests/support/drive.h"

namespace {

using save_testing::FatalText;
using save_testing::Pattern;
using save_testing::PlainDrv;
using testing_support::TempDir;

// Equal bytes, or where they first differ (the records are too long to show).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at byte " << at;
}




// The spooler's directory as QVSETUP leaves it, so that a start creates nothing.
void MakeSpoolerDirectory(const TempDir& here) {
    here.Write("QV.EXE", "MZ");
    here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
    here.Write("QV.QUE", std::string(2304, '\0'));
}

// The DOS the machines of a test report: 5, or 2, which has no create-new.
int dosMajor = 5;

struct Outcome {
    bool faultUsed;
    int status;
    std::string console;
};

// One save on a fresh machine over the directory, with the faults injected
// and, when cutAfter is not negative, the power cut after that many DOS calls.
Outcome SaveWith(const TempDir& here, const std::vector<sim::Fault>& faults, const std::function<void()>& save,
                 int cutAfter = -1) {
    sim::Machine m;
    m.MapDrive('C', here.path());
    m.SetCurrentDrive('C');
    m.SetDosVersion(uint8_t(dosMajor), 0);
    for (const sim::Fault& f : faults) m.InjectFault(f);
    if (cutAfter >= 0) m.KillAfterDosCalls(cutAfter);
    ForgetSaveNotes();  // a program's start forgets those of the last
    int status = sim::Run([&] {
        save();
        return 0;
    });
    bool used = !m.OneOffFaultPending();
    if (cutAfter >= 0 && status != sim::kPowerCut) used = false;
    return {used, status, m.console};
}

// QVSETUP started again on the disk and left at once ("Exit WITHOUT SAVING"),
// or, when cutAfter is not negative, the power cut after that many DOS
// calls; true when the start ran to its end.
bool StartAgain(const TempDir& here, int cutAfter = -1) {
    sim::Machine m;
    m.MapDrive('C', here.path());
    m.SetCurrentDrive('C');
    m.SetDosVersion(uint8_t(dosMajor), 0);
    if (cutAfter >= 0) m.KillAfterDosCalls(cutAfter);
    std::memset(&mainConfig, 0, sizeof mainConfig);
    m.QueueKey(1, 27);
    m.QueueKeys("Y");
    const char* args[] = {"QVSETUP"};
    int status = sim::Run([&] { return QvSetupMain(1, args); });
    if (status == sim::kPowerCut) return false;
    EXPECT_EQ(status, 0) << m.console;
    return true;
}

// What a save is to leave: the file's name, the old content ("" and absent
// when there was none) and the new one.
struct Save {
    const char* label;
    const char* file;
    bool hadFile;
    std::string old;
    std::string fresh;
    std::function<void()> save;
};

void SetMainRecord(const std::string& record) { std::memcpy(mainConfig.bytes, record.data(), 186); }
void SetPrinterRecord(const char* path, const std::string& record) {
    std::memcpy(printerConfig.bytes, record.data(), 1613);
    std::strcpy(configPath, path);
    createdHere = false;
}

std::vector<Save> Saves() {
    const std::string main = Pattern(186, 3);
    const std::string drv = PlainDrv(5);
    const std::string tail = "bytes of the spooler's beyond the record";
    return {
        {"QUORVEX.CFG over a longer one", "QUORVEX.CFG", true, Pattern(200, 11), main,
         [main] { SetMainRecord(main), SaveMainConfig(); }},
        {"first QUORVEX.CFG", "QUORVEX.CFG", false, "", main, [main] { SetMainRecord(main), SaveMainConfig(); }},
        {"NAME.DRV with a tail", "EPSON.DRV", true, PlainDrv(9) + tail, drv + tail,
         [drv] { SetPrinterRecord("EPSON.DRV", drv), SavePrinterConfig(); }},
        // A new configuration: its file was created empty when it was opened.
        {"new NAME.DRV", "EPSON.DRV", true, "", drv, [drv] { SetPrinterRecord("EPSON.DRV", drv), SavePrinterConfig(); }},
    };
}

// The size of a save's whole journal: a header of 36 bytes and a checksum
// of 4 around the new record and the old bytes it keeps (all of them when
// the file ends after the record, else those the record covers).
size_t JournalBytes(const Save& s) {
    size_t span = s.fresh.size();
    bool cut = std::strcmp(s.file, "QUORVEX.CFG") == 0;
    if (!cut) span = 1613;
    return 40 + span + (cut ? s.old.size() : std::min(s.old.size(), span));
}

bool IsJournalName(std::string name) {
    for (char& c : name) c = char(std::toupper(uint8_t(c)));
    return name.find(".$J") != std::string::npos || name.find(".$K") != std::string::npos;
}

// Whether the directory holds a whole journal of the save.
bool HasWholeJournal(const TempDir& here, const Save& s) {
    for (const std::string& name : here.List())
        if (IsJournalName(name) && here.Read(name).size() == JournalBytes(s)) return true;
    return false;
}

void Prepare(const TempDir& here, const Save& s);

// How many DOS calls the save makes before its journal is whole (its file
// not yet touched), on the DOS the test runs.
int CallsToWholeJournal(const Save& s) {
    for (int n = 0; n < 80; ++n) {
        TempDir here;
        Prepare(here, s);
        sim::Machine m;
        m.MapDrive('C', here.path());
        m.SetCurrentDrive('C');
        m.SetDosVersion(uint8_t(dosMajor), 0);
        m.KillAfterDosCalls(n);
        sim::Run([&] {
            s.save();
            return 0;
        });
        if (HasWholeJournal(here, s)) return n;
    }
    ADD_FAILURE() << s.label << ": the save never wrote its journal whole";
    return 0;
}

// The directory before the save, with the file as it was.
void Prepare(const TempDir& here, const Save& s) {
    MakeSpoolerDirectory(here);
    here.Write("OTHER.DRV", PlainDrv(2));
    if (s.hadFile) here.Write(s.file, s.old);
}

// After QVSETUP has started again: the file holds the old content or the new,
// nothing else changed.  Returns whether it is the new one.
bool ExpectOldOrNew(const TempDir& here, const Save& s, std::vector<std::string> before) {
    std::vector<std::string> after = here.List();
    bool present = here.Exists(s.file);
    bool isNew = present && here.Read(s.file) == s.fresh;
    if (!isNew) {
        EXPECT_EQ(present, s.hadFile);
        if (present) { EXPECT_TRUE(SameBytes(here.Read(s.file), s.old)); }
    }
    if (!s.hadFile && isNew) {
        before.push_back(s.file);
        std::sort(before.begin(), before.end());
    }
    EXPECT_EQ(after, before);
    EXPECT_TRUE(SameBytes(here.Read("OTHER.DRV"), PlainDrv(2)));
    return isNew;
}

TEST(SaveStopped, AfterEveryDosCallTheNextStartLeavesTheOldRecordOrTheNew) {
    for (int major : {5, 2})
    for (const Save& s : Saves()) {
        dosMajor = major;
        SCOPED_TRACE("DOS " + std::to_string(major));
        int olds = 0, news = 0;
        bool completed = false;
        for (int n = 0; n < 40 && !completed; ++n) {
            SCOPED_TRACE(std::string(s.label) + ", power cut after DOS call " + std::to_string(n));
            TempDir here;
            Prepare(here, s);
            std::vector<std::string> before = here.List();
            Outcome o = SaveWith(here, {}, s.save, n);
            completed = !o.faultUsed;
            EXPECT_EQ(o.status, completed ? 0 : sim::kPowerCut) << o.console;
            StartAgain(here);
            (ExpectOldOrNew(here, s, before) ? news : olds)++;
            if (completed) { EXPECT_TRUE(SameBytes(here.Read(s.file), s.fresh)); }
        }
        SCOPED_TRACE(s.label);
        EXPECT_TRUE(completed);
        // Stopped before the journal was complete the old record stays; after
        // that the start completes the save.
        EXPECT_GE(olds, 2);
        EXPECT_GE(news, 3);
    }
    dosMajor = 5;
}

TEST(SaveStopped, OpeningThePrinterConfigurationCompletesItsSave) {
    const Save s = Saves()[2];
    // The power cut right after a write that stopped part-way through the
    // file: it is half new, with its journal.
    const sim::Fault halfWrite = {sim::FileOp::Write, 0, "EPSON.DRV", 0, 800, true};
    int cut = CallsToWholeJournal(s);
    for (;; ++cut) {
        TempDir scratch;
        Prepare(scratch, s);
        ASSERT_EQ(SaveWith(scratch, {halfWrite}, s.save, cut).status, sim::kPowerCut) << "the save never wrote its file";
        if (!SameBytes(scratch.Read("EPSON.DRV"), s.old)) break;
    }
    TempDir here;
    Prepare(here, s);
    ASSERT_EQ(SaveWith(here, {halfWrite}, s.save, cut).status, sim::kPowerCut);
    ASSERT_FALSE(SameBytes(here.Read("EPSON.DRV"), s.old));
    ASSERT_FALSE(SameBytes(here.Read("EPSON.DRV"), s.fresh));
    sim::Machine m;
    m.MapDrive('C', here.path());
    m.SetCurrentDrive('C');
    EXPECT_EQ(sim::Run([] { return OpenPrinterConfig("EPSON") == kConfigOpened ? 0 : 1; }), 0);
    EXPECT_TRUE(SameBytes(std::string(reinterpret_cast<char*>(printerConfig.bytes), 1613), s.fresh.substr(0, 1613)));
    EXPECT_TRUE(SameBytes(here.Read("EPSON.DRV"), s.fresh));
    EXPECT_EQ(here.List(), (std::vector<std::string>{"EPSON.DRV", "OTHER.DRV", "PRNTSCRN.SPL", "QV.EXE", "QV.QUE"}));
}

TEST(SaveStopped, ARepairStoppedAfterAnyDosCallIsDoneByTheNextStart) {
    // The save stopped after each of its DOS calls; then the start that
    // repairs it is stopped too, after each of its DOS calls in turn.  Once
    // the save's journal was complete, the start that runs to its end
    // finishes the save.
    for (const Save& s : Saves()) {
        int complete = 0;
        bool saveCompleted = false;
        for (int saveCut = 0; saveCut < 40 && !saveCompleted; ++saveCut) {
            bool startCompleted = false;
            for (int n = 0; n < 80 && !startCompleted; ++n) {
                SCOPED_TRACE(std::string(s.label) + ", save cut after call " + std::to_string(saveCut) +
                             ", start cut after call " + std::to_string(n));
                TempDir here;
                Prepare(here, s);
                std::vector<std::string> before = here.List();
                saveCompleted = !SaveWith(here, {}, s.save, saveCut).faultUsed;
                bool journalComplete = HasWholeJournal(here, s);
                if (n == 0 && journalComplete) ++complete;
                startCompleted = StartAgain(here, n);
                StartAgain(here);
                bool isNew = ExpectOldOrNew(here, s, before);
                if (journalComplete || saveCompleted) { EXPECT_TRUE(isNew); }
            }
            EXPECT_TRUE(startCompleted) << s.label;
        }
        EXPECT_TRUE(saveCompleted) << s.label;
        EXPECT_GE(complete, 2) << s.label;
    }
}

// The directory's names in capitals, as DOS has them, sorted.
std::vector<std::string> DosNames(const TempDir& here) {
    std::vector<std::string> names;
    for (std::string n : here.List()) {
        for (char& c : n) c = char(std::toupper(uint8_t(c)));
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}
bool HasDosName(const TempDir& here, const std::string& name) {
    std::vector<std::string> names = DosNames(here);
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(SaveRepair, AJournalLeftByAnEarlierStartNeverComesBackOverALaterSave) {
    // A complete journal the start could not write into its file (the
    // file could not be created then), or one whose removal failed: the
    // save that follows supersedes it, and the next start keeps that save.
    const std::string first = Pattern(186, 21), second = Pattern(186, 22);
    struct Case {
        const char* label;
        std::function<void(const TempDir&)> leaveJournal;
    } cases[] = {
        {"the start could not create the file",
         [&](const TempDir& here) {
             const Save firstSave = {"first", "QUORVEX.CFG", false, "", first,
                                     [&] { SetMainRecord(first), SaveMainConfig(); }};
             SaveWith(here, {}, firstSave.save, CallsToWholeJournal(firstSave));
             ASSERT_TRUE(HasWholeJournal(here, firstSave));
             // The start, its creation of Quorvex.CFG failing once, runs on
             // the defaults and keeps the journal (claimed, QUORVEX.$K0).
             SaveWith(here, {{sim::FileOp::Create, 0, "Quorvex.CFG", pc::kDosAccessDenied, -1, true}},
                      [] { RepairInterruptedSaves(); });
             ASSERT_FALSE(HasDosName(here, "QUORVEX.CFG"));
             ASSERT_TRUE(HasWholeJournal(here, firstSave));
         }},
        {"the journal's removal failed",
         [&](const TempDir& here) {
             Outcome o = SaveWith(here, {{sim::FileOp::Delete, 0, ".$J", pc::kDosAccessDenied, -1, true}},
                                  [&] { SetMainRecord(first), SaveMainConfig(); });
             ASSERT_TRUE(o.faultUsed);
             ASSERT_EQ(o.status, 0);
             ASSERT_TRUE(HasDosName(here, "QUORVEX.$J0"));
         }},
    };
    for (const Case& c : cases) {
        for (int major : {5, 2}) {
            dosMajor = major;
            SCOPED_TRACE(std::string(c.label) + ", DOS " + std::to_string(major));
            TempDir here;
            MakeSpoolerDirectory(here);
            c.leaveJournal(here);
            Outcome o = SaveWith(here, {}, [&] { SetMainRecord(second), SaveMainConfig(); });
            EXPECT_EQ(o.status, 0) << o.console;
            StartAgain(here);
            EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), second));
            EXPECT_EQ(DosNames(here), (std::vector<std::string>{"PRNTSCRN.SPL", "QUORVEX.CFG", "QV.EXE", "QV.QUE"}));
        }
    }
    dosMajor = 5;
}

// ---- a failing operation

const sim::FileOp kOps[] = {sim::FileOp::Open, sim::FileOp::Create, sim::FileOp::Read, sim::FileOp::Write,
                            sim::FileOp::Close, sim::FileOp::Delete};

std::string Describe(const sim::Fault& f) {
    static const char* const names[] = {"open", "create", "read", "write", "close", "delete"};
    std::string s = "?";
    for (size_t i = 0; i < sizeof kOps / sizeof kOps[0]; ++i)
        if (kOps[i] == f.op) s = names[i];
    if (f.shortBy >= 0) s = f.once ? "short write" : "every write short";
    return s + " #" + std::to_string(f.skip + 1);
}

TEST(SaveFaults, AFailingOperationEndsWithTheFatalErrorOrSucceedsAndTheNextStartSettlesIt) {
    for (const Save& s : Saves()) {
        int failed = 0;
        std::vector<sim::Fault> faults;
        for (sim::FileOp op : kOps)
            for (int skip = 0; skip < 4; ++skip) faults.push_back({op, skip, "", pc::kDosAccessDenied, -1, true});
        for (int skip = 0; skip < 3; ++skip) {
            faults.push_back({sim::FileOp::Write, skip, "", 0, 1, true});
            faults.push_back({sim::FileOp::Write, skip, "", 0, 1L << 20, false});
        }
        for (const sim::Fault& fault : faults) {
            SCOPED_TRACE(std::string(s.label) + ": " + Describe(fault));
            TempDir here;
            Prepare(here, s);
            std::vector<std::string> before = here.List();
            Outcome o = SaveWith(here, {fault}, s.save);
            if (!o.faultUsed && fault.once) continue;
            bool printer = std::strcmp(s.file, "EPSON.DRV") == 0;
            if (o.status == 1) {
                ++failed;
                EXPECT_EQ(o.console, FatalText(printer ? 10 : 9));
            } else {
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.console, "");
                EXPECT_TRUE(SameBytes(here.Read(s.file), s.fresh));
            }
            StartAgain(here);
            bool isNew = ExpectOldOrNew(here, s, before);
            if (o.status == 0) { EXPECT_TRUE(isNew); }
        }
        // Only the file's own open, write and close can make a save fail.
        EXPECT_GE(failed, 3) << s.label;
    }
}

// ---- a full disk

TEST(SaveFullDisk, BothSavesRewriteTheirFileWhenNoJournalFits) {
    // A full disk: files can still be created while the directory has room,
    // but a write that needs a new cluster stores nothing; or the directory
    // is full too.  Rewriting the existing file needs no new cluster.
    const std::vector<sim::Fault> fullDisks[] = {
        {{sim::FileOp::Write, 0, ".$J", 0, 1L << 20, false}},
        {{sim::FileOp::Create, 0, ".$J", pc::kDosAccessDenied, -1, false}},
    };
    for (const auto& full : fullDisks) {
        SCOPED_TRACE(full[0].op == sim::FileOp::Write ? "no free cluster" : "no free cluster nor entry");
        // Save & Exit over an existing configuration.
        {
            TempDir here;
            MakeSpoolerDirectory(here);
            here.Write("EPS_RMFX.DRV", PlainDrv(1));
            here.Write("QUORVEX.CFG", app_test::App::DefaultRecord());
            sim::Machine m;
            m.MapDrive('C', here.path());
            m.SetCurrentDrive('C');
            for (const sim::Fault& f : full) m.InjectFault(f);
            m.QueueKeys("s");
            const char* args[] = {"QVSETUP"};
            EXPECT_EQ(sim::Run([&] { return QvSetupMain(1, args); }), 0) << m.console;
            std::string expected = app_test::App::DefaultRecord();
            std::memcpy(&expected[100], "EPS_RMFX", 8);
            EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), expected));
            EXPECT_EQ(here.List(), (std::vector<std::string>{"EPS_RMFX.DRV", "PRNTSCRN.SPL", "QUORVEX.CFG", "QV.EXE", "QV.QUE"}));
        }
        // The printer configuration's Exit, with a location repaired on
        // loading so that the record saved differs from the file.
        {
            TempDir here;
            MakeSpoolerDirectory(here);
            std::string old = PlainDrv(9);
            old[12] = 1;
            old[14] = 5;
            here.Write("EPSON.DRV", old + "tail");
            sim::Machine m;
            m.MapDrive('C', here.path());
            m.SetCurrentDrive('C');
            for (const sim::Fault& f : full) m.InjectFault(f);
            m.QueueKeys("pepson");
            m.QueueKey(28, 13);
            m.QueueKeys("E");
            m.QueueKey(1, 27);
            m.QueueKeys("Y");
            const char* args[] = {"QVSETUP"};
            EXPECT_EQ(sim::Run([&] { return QvSetupMain(1, args); }), 0) << m.console;
            std::string expected = old;
            expected[14] = 0;
            EXPECT_TRUE(SameBytes(here.Read("EPSON.DRV"), expected + "tail"));
            EXPECT_EQ(here.List(), (std::vector<std::string>{"EPSON.DRV", "PRNTSCRN.SPL", "QV.EXE", "QV.QUE"}));
        }
    }
}

// ---- files that are not ours

TEST(SaveStrangers, FilesOfOtherPeopleAreNeitherTouchedNorInTheWay) {
    const std::string mine = "the user's own file, not a journal";
    for (int major : {5, 2})
    for (const Save& s : Saves()) {
        dosMajor = major;
        SCOPED_TRACE(std::string(s.label) + ", DOS " + std::to_string(major));
        std::string base = std::strcmp(s.file, "EPSON.DRV") == 0 ? "EPSON" : "QUORVEX";
        TempDir here;
        Prepare(here, s);
        // Names of the old way of saving and of journals, a read-only one and
        // a directory among them.
        for (const char* ext : {".$$$", ".$$B", ".$J0", ".$J2"}) here.Write(base + ext, mine + ext);
        here.Write(base + ".$J1", mine);
        chmod((here / (base + ".$J1")).c_str(), 0444);
        here.MakeDirectory(base + ".$J3");
        std::vector<std::string> before = here.List();
        Outcome o = SaveWith(here, {}, s.save);
        EXPECT_EQ(o.status, 0) << o.console;
        EXPECT_TRUE(SameBytes(here.Read(s.file), s.fresh));
        StartAgain(here);
        EXPECT_TRUE(SameBytes(here.Read(s.file), s.fresh));
        if (!s.hadFile) {
            before.push_back(s.file);
            std::sort(before.begin(), before.end());
        }
        EXPECT_EQ(here.List(), before);
        for (const char* ext : {".$$$", ".$$B", ".$J0", ".$J2"}) EXPECT_EQ(here.Read(base + ext), mine + ext);
        EXPECT_EQ(here.Read(base + ".$J1"), mine);
    }
    dosMajor = 5;
}

// A journal is never written under a digit whose claimed name is taken, by
// a file or by a directory: it could not be claimed, and a save stopped
// after it was written would never be finished.  Stopped after any DOS
// call, the next start leaves the old record or the new, the strangers as
// they were.
TEST(SaveStrangers, AJournalIsNeverWrittenWhereItCouldNotBeClaimed) {
    const std::string mine = "the user's own file, not a journal";
    for (int major : {5, 2})
    for (const Save& s : Saves()) {
        dosMajor = major;
        std::string base = std::strcmp(s.file, "EPSON.DRV") == 0 ? "EPSON" : "QUORVEX";
        bool completed = false;
        int news = 0;
        for (int n = 0; n < 40 && !completed; ++n) {
            SCOPED_TRACE(std::string(s.label) + ", DOS " + std::to_string(major) + ", power cut after DOS call " +
                         std::to_string(n));
            TempDir here;
            Prepare(here, s);
            here.MakeDirectory(base + ".$K0");
            here.Write(base + ".$K1", mine);
            std::vector<std::string> before = here.List();
            Outcome o = SaveWith(here, {}, s.save, n);
            completed = !o.faultUsed;
            StartAgain(here);
            if (ExpectOldOrNew(here, s, before)) ++news;
            EXPECT_EQ(here.Read(base + ".$K1"), mine);
        }
        EXPECT_TRUE(completed) << s.label;
        EXPECT_GE(news, 3) << s.label;
    }
    dosMajor = 5;
}

TEST(SaveStrangers, EveryJournalNameTakenStillSaves) {
    TempDir here;
    MakeSpoolerDirectory(here);
    here.Write("QUORVEX.CFG", Pattern(186, 1));
    for (int d = 0; d < 10; ++d) here.Write("QUORVEX.$J" + std::to_string(d), "taken");
    std::vector<std::string> before = here.List();
    const std::string record = Pattern(186, 4);
    Outcome o = SaveWith(here, {}, [&] { SetMainRecord(record), SaveMainConfig(); });
    EXPECT_EQ(o.status, 0);
    StartAgain(here);
    EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), record));
    EXPECT_EQ(here.List(), before);
}

TEST(SaveRepair, AJournalIsOursOnlyWhenItBeginsWithOurMark) {
    // A whole journal is replayed; one cut short is dropped; one damaged, or
    // naming another file, is left (and told of); anything else of such a
    // name is left alone.
    TempDir source;
    MakeSpoolerDirectory(source);
    source.Write("QUORVEX.CFG", Pattern(186, 1));
    const std::string record = Pattern(186, 6);
    const Save save = {"save", "QUORVEX.CFG", true, Pattern(186, 1), record, [&] { SetMainRecord(record), SaveMainConfig(); }};
    SaveWith(source, {}, save.save, CallsToWholeJournal(save));
    // Named as DOS stores names, in capitals.
    ASSERT_TRUE(source.Exists("QUORVEX.$J0"));
    const std::string journal = source.Read("QUORVEX.$J0");
    ASSERT_EQ(journal.size(), JournalBytes(save));

    // The journal with another name for its file, its checksum made anew
    // (Adler-32 of everything before it).
    auto naming = [&journal](const std::string& name) {
        std::string j = journal;
        for (size_t k = 0; k < 13; ++k) j[8 + k] = k < name.size() ? name[k] : '\0';
        uint32_t a = 1, b = 0;
        for (size_t k = 0; k + 4 < j.size(); ++k) {
            a = (a + uint8_t(j[k])) % 65521;
            b = (b + a) % 65521;
        }
        for (int k = 0; k < 4; ++k) j[j.size() - 4 + size_t(k)] = char((b << 16 | a) >> (8 * k));
        return j;
    };
    std::string badSum = journal;
    badSum.back() ^= 1;
    std::string hugeSize = journal;
    hugeSize[32] = hugeSize[33] = hugeSize[34] = char(0xFF);  // a span of 16 MB said to follow
    struct Case {
        const char* label;
        std::string content;
        bool replayed, kept;
    } cases[] = {
        {"complete", journal, true, false},
        {"empty", "", false, false},
        {"half the mark", journal.substr(0, 4), false, false},
        {"cut short", journal.substr(0, journal.size() - 1), false, false},
        {"wrong checksum", badSum, false, true},
        {"a size beyond any record", hugeSize, false, true},
        {"longer", journal + "x", false, true},
        {"not ours", "QVSAVEX" + journal.substr(7), false, true},
        {"the same name in another case", naming("Quorvex.Cfg"), true, false},
        {"naming another file", naming("OTHER.DRV"), false, true},
        {"naming a file elsewhere", naming("..\\QUORVEX.CFG"), false, true},
        {"naming a journal", naming("QUORVEX.$J1"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir here;
        MakeSpoolerDirectory(here);
        here.Write("OTHER.DRV", PlainDrv(2));
        here.Write("QUORVEX.CFG", Pattern(186, 1));
        here.Write("QUORVEX.$J0", c.content);
        here.Write("QUORVEX.$J1", "a file of the user's");
        StartAgain(here);
        EXPECT_EQ(here.Read("QUORVEX.$J1"), "a file of the user's");
        EXPECT_TRUE(SameBytes(here.Read("OTHER.DRV"), PlainDrv(2)));
        EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), c.replayed ? record : Pattern(186, 1)));
        EXPECT_EQ(here.Exists("QUORVEX.$J0"), c.kept);
        if (c.kept) { EXPECT_EQ(here.Read("QUORVEX.$J0"), c.content); }
    }
}

TEST(SaveRepair, APrinterConfigurationsJournalFollowsWhatBecameOfTheFile) {
    // The save stopped with its journal complete; then the file was removed,
    // made read-only or left as it was.  A file removed since is not made
    // again, and one read-only is not written: the journal stays.
    const Save s = Saves()[2];
    struct Case {
        const char* label;
        std::function<void(const TempDir&)> change;
        bool fileThere, replayed, journalKept;
    } cases[] = {
        {"left as it was", [](const TempDir&) {}, true, true, false},
        {"removed", [](const TempDir& d) { std::remove((d / "EPSON.DRV").c_str()); }, false, false, true},
        {"read-only", [](const TempDir& d) { chmod((d / "EPSON.DRV").c_str(), 0444); }, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir here;
        Prepare(here, s);
        SaveWith(here, {}, s.save, CallsToWholeJournal(s));
        ASSERT_TRUE(here.Exists("EPSON.$J0"));
        ASSERT_TRUE(SameBytes(here.Read("EPSON.DRV"), s.old));
        c.change(here);
        StartAgain(here);
        EXPECT_EQ(here.Exists("EPSON.DRV"), c.fileThere);
        if (c.fileThere) {
            EXPECT_TRUE(SameBytes(here.Read("EPSON.DRV"), c.replayed ? s.fresh : s.old));
        }
        EXPECT_EQ(here.Exists("EPSON.$J0"), c.journalKept);
    }
}

// ---- what the user set on the file

struct HostCase {
    const char* label;
    std::function<void(const TempDir&)> prepare;  // the file's old content is already there
    std::function<void(const TempDir&)> check;    // after the save
};

TEST(SaveKeeps, WhatTheUserSetOnTheFile) {
    const std::string record = Pattern(186, 8);
    const std::string drv = PlainDrv(7);
    const HostCase cases[] = {
        {"permissions 0600", [](const TempDir& d) { chmod((d / "QUORVEX.CFG").c_str(), 0600); },
         [](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(stat((d / "QUORVEX.CFG").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
         }},
        {"owner", [](const TempDir& d) { (void)!chown((d / "QUORVEX.CFG").c_str(), 4321, 4321); },
         [](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(stat((d / "QUORVEX.CFG").c_str(), &st), 0);
             if (geteuid() == 0) { EXPECT_EQ(st.st_uid, 4321u); }
         }},
        {"hard link", [](const TempDir& d) { ASSERT_EQ(link((d / "QUORVEX.CFG").c_str(), (d / "LINK.CFG").c_str()), 0); },
         [&](const TempDir& d) {
             EXPECT_TRUE(SameBytes(d.Read("LINK.CFG"), record));
             struct stat st;
             ASSERT_EQ(stat((d / "QUORVEX.CFG").c_str(), &st), 0);
             EXPECT_EQ(st.st_nlink, 2u);
         }},
        {"symlink inside the drive",
         [](const TempDir& d) {
             d.MakeDirectory("KEEP");
             ASSERT_EQ(rename((d / "QUORVEX.CFG").c_str(), (d / "KEEP/REAL.CFG").c_str()), 0);
             ASSERT_EQ(symlink("KEEP/REAL.CFG", (d / "QUORVEX.CFG").c_str()), 0);
         },
         [&](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(lstat((d / "QUORVEX.CFG").c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode));
             EXPECT_TRUE(SameBytes(d.Read("KEEP/REAL.CFG"), record));
         }},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir here;
        MakeSpoolerDirectory(here);
        here.Write("QUORVEX.CFG", Pattern(186, 1));
        c.prepare(here);
        Outcome o = SaveWith(here, {}, [&] { SetMainRecord(record), SaveMainConfig(); });
        EXPECT_EQ(o.status, 0) << o.console;
        EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), record));
        c.check(here);
    }

    // A sparse printer configuration of 1 GB stays sparse.
    TempDir here;
    MakeSpoolerDirectory(here);
    here.Write("HUGE.DRV", PlainDrv(3));
    ASSERT_EQ(truncate((here / "HUGE.DRV").c_str(), 1L << 30), 0);
    Outcome o = SaveWith(here, {}, [&] { SetPrinterRecord("HUGE.DRV", drv), SavePrinterConfig(); });
    EXPECT_EQ(o.status, 0) << o.console;
    struct stat st;
    ASSERT_EQ(stat((here / "HUGE.DRV").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1L << 30);
    EXPECT_LT(st.st_blocks * 512, 1L << 20);
    std::string start(1613, '\0');
    FILE* f = fopen((here / "HUGE.DRV").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fread(&start[0], 1, 1613, f), 1613u);
    fclose(f);
    EXPECT_TRUE(SameBytes(start, drv));
}

}  // namespace
