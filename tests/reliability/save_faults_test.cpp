// QVSETUP's two saves, "Save & Exit" (SaveMainConfig) and the printer
// configuration's "Exit" (SavePrinterConfig), with every file operation
// failing in turn, short writes, a failing close and a full disk.
//
// A save writes the new record beside the old file and puts it in the old
// one's place only once it is complete.  So a save that fails ends the
// program with its fatal error and leaves the old file exactly as it was
// (and nothing else in the directory); one that returns has written the
// whole record: "QUORVEX.CFG" holds exactly the 186 bytes, NAME.DRV the 1613
// bytes followed by whatever the old file held beyond them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/printer/printer_config.h"
#include "setup/startup.h"
#include "tests/setup/app_fixture.h"
#include "tests/support/drive.h"

namespace {

const sim::FileOp kOps[] = {sim::FileOp::Open,  sim::FileOp::Create, sim::FileOp::Read,  sim::FileOp::Write,
                            sim::FileOp::Close, sim::FileOp::Rename, sim::FileOp::Delete};

const char* OpName(sim::FileOp op) {
    switch (op) {
        case sim::FileOp::Open: return "open";
        case sim::FileOp::Create: return "create";
        case sim::FileOp::Read: return "read";
        case sim::FileOp::Write: return "write";
        case sim::FileOp::Close: return "close";
        case sim::FileOp::Rename: return "rename";
        case sim::FileOp::Delete: return "delete";
        default: return "?";
    }
}

// Equal bytes, or where they first differ (the records are too long to show).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at byte " << at;
}

std::string FatalText(int n) { return std::string("\n\aError: ") + kFatalMessages[n]; }

// Bytes 0, 1, 2 ... of the given length, offset so that two patterns differ.
std::string Pattern(size_t size, int start) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char((i * 7 + size_t(start)) & 0xFF);
    return s;
}

// One save on a fresh machine over the directory: the fault injected, the
// save run; whether the fault was used, the status and the console.
struct Outcome {
    bool used;
    int status;
    std::string console;
};

template <class Save>
Outcome SaveWith(const testing_support::TempDir& dir, const sim::Fault& fault, Save save) {
    sim::Machine m;
    m.MapDrive('C', dir.path());
    m.SetCurrentDrive('C');
    m.InjectFault(fault);
    int status = sim::Run([&] {
        save();
        return 0;
    });
    return {!fault.once || m.faults_.empty(), status, m.console};
}

// Every fault of the table in turn: each operation failing at its first,
// second ... call while the save makes that many; a short write of each
// write; a full disk from each write on.
std::vector<sim::Fault> EveryFault(int writes) {
    std::vector<sim::Fault> faults;
    for (sim::FileOp op : kOps)
        for (int skip = 0; skip < 6; ++skip) faults.push_back({op, skip, "", pc::kDosAccessDenied, -1, true});
    for (int skip = 0; skip < writes; ++skip) {
        faults.push_back({sim::FileOp::Write, skip, "", 0, 1, true});
        faults.push_back({sim::FileOp::Write, skip, "", 0, 1L << 20, false});
    }
    return faults;
}

std::string Describe(const sim::Fault& f) {
    std::string s = OpName(f.op);
    if (f.shortBy >= 0) s = f.once ? "short write" : "full disk";
    return s + " #" + std::to_string(f.skip + 1);
}

// ---- "Save & Exit"

struct MainSave : app_test::App {
    std::string newRecord = Pattern(186, 3);
    void SetRecord() { std::memcpy(mainConfig.bytes, newRecord.data(), 186); }
};

TEST_F(MainSave, EveryFaultEndsWithError9AndLeavesTheOldFile) {
    // An old file longer than the record, and no old file at all.
    for (bool hadFile : {true, false}) {
        int failed = 0;
        for (const sim::Fault& fault : EveryFault(2)) {
            SCOPED_TRACE(std::string(hadFile ? "over an old file: " : "first save: ") + Describe(fault));
            testing_support::TempDir here;
            here.Write("QV.EXE", "MZ");
            std::string old = Pattern(200, 11);
            if (hadFile) here.Write("QUORVEX.CFG", old);
            std::vector<std::string> before = here.List();
            SetRecord();
            Outcome o = SaveWith(here, fault, [] { SaveMainConfig(); });
            if (!o.used) continue;
            if (o.status == 1) {
                ++failed;
                EXPECT_EQ(o.console, FatalText(9));
                EXPECT_EQ(here.List(), before);
                if (hadFile) {
                    EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), old));
                }
            } else {
                // The fault hit a step whose failure costs nothing (removing
                // what is no longer needed): the save is complete.
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.console, "");
                EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), newRecord));
            }
        }
        // Creating, writing (failing, short, full) and closing at least.
        EXPECT_GE(failed, 5);
    }
}

TEST_F(MainSave, ASuccessfulSaveLeavesExactlyTheRecord) {
    const size_t oldSizes[] = {0, 185, 186, 200, 5000};
    for (size_t size : oldSizes) {
        SCOPED_TRACE(size);
        testing_support::TempDir here;
        here.Write("QUORVEX.CFG", Pattern(size, 1));
        SetRecord();
        Outcome o = SaveWith(here, {sim::FileOp::Heap, 0, "never", 0, -1, true}, [] { SaveMainConfig(); });
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), newRecord));
        EXPECT_EQ(here.List(), std::vector<std::string>{"QUORVEX.CFG"});
    }
}

TEST_F(MainSave, FilesLeftByASaveThatStoppedHalfWayAreReplaced) {
    // A machine switched off in the middle of a save leaves the new file, or
    // the old one moved aside, under the names a save uses.
    testing_support::TempDir here;
    here.Write("QUORVEX.CFG", Pattern(186, 1));
    here.Write("QUORVEX.$$$", "half a record");
    here.Write("QUORVEX.$$B", Pattern(186, 2));
    SetRecord();
    Outcome o = SaveWith(here, {sim::FileOp::Heap, 0, "never", 0, -1, true}, [] { SaveMainConfig(); });
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(SameBytes(here.Read("QUORVEX.CFG"), newRecord));
    EXPECT_EQ(here.List(), std::vector<std::string>{"QUORVEX.CFG"});
}

TEST_F(MainSave, SaveAndExitOnAFullDiskKeepsTheUsersConfiguration) {
    std::string old = WriteConfig([](std::string& r) { r[0] = 'u'; });
    AddConfig("EPS_RMFX.DRV");
    dir.Write("PRNTSCRN.SPL", std::string(256, '\0'));
    dir.Write("QV.QUE", std::string(2304, '\0'));
    m.InjectFault({sim::FileOp::Write, 0, "", 0, 1L << 20, false});
    Type("s");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(m.console, FatalText(9));
    EXPECT_EQ(testing_support::Trimmed(Row(0)), "");  // the screen cleared
    EXPECT_TRUE(SameBytes(dir.Read("QUORVEX.CFG"), old));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"EPS_RMFX.DRV", "PRNTSCRN.SPL", "QUORVEX.CFG", "QV.EXE", "QV.QUE"}));
}

// ---- the printer configuration's "Exit"

struct PrinterSave : app_test::App {
    std::string newRecord = Pattern(1613, 5);
    void Open(const char* path) {
        std::memcpy(printerConfig.bytes, newRecord.data(), 1613);
        std::strcpy(configPath, path);
        createdHere = false;
    }
};

TEST_F(PrinterSave, EveryFaultEndsWithError10AndLeavesTheOldFile) {
    const std::string tail = "bytes of the spooler's beyond the record";
    for (bool longer : {true, false}) {
        int failed = 0;
        for (const sim::Fault& fault : EveryFault(3)) {
            SCOPED_TRACE(std::string(longer ? "file with a tail: " : "empty file: ") + Describe(fault));
            testing_support::TempDir here;
            std::string old = longer ? Pattern(1613, 9) + tail : "";
            here.Write("EPSON.DRV", old);
            here.Write("OTHER.DRV", Pattern(1613, 2));
            std::vector<std::string> before = here.List();
            Open("EPSON.DRV");
            Outcome o = SaveWith(here, fault, [] { SavePrinterConfig(); });
            if (!o.used) continue;
            if (o.status == 1) {
                ++failed;
                EXPECT_EQ(o.console, FatalText(10));
                EXPECT_EQ(here.List(), before);
                EXPECT_TRUE(SameBytes(here.Read("EPSON.DRV"), old));
            } else {
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.console, "");
                EXPECT_TRUE(SameBytes(here.Read("EPSON.DRV"), newRecord + (longer ? tail : "")));
            }
            EXPECT_TRUE(SameBytes(here.Read("OTHER.DRV"), Pattern(1613, 2)));
        }
        EXPECT_GE(failed, 5);
    }
}

TEST_F(PrinterSave, ASuccessfulSaveKeepsWhatTheFileHeldBeyondTheRecord) {
    struct Case {
        size_t oldSize;
        std::string expectedTail;
    };
    std::string big = Pattern(70000, 4);  // a tail longer than any one transfer
    const Case cases[] = {{0, ""}, {100, ""}, {1613, ""}, {1614, big.substr(1613, 1)}, {70000, big.substr(1613)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldSize);
        testing_support::TempDir here;
        here.Write("EPSON.DRV", big.substr(0, c.oldSize));
        Open("EPSON.DRV");
        Outcome o = SaveWith(here, {sim::FileOp::Heap, 0, "never", 0, -1, true}, [] { SavePrinterConfig(); });
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(SameBytes(here.Read("EPSON.DRV"), newRecord + c.expectedTail));
        EXPECT_EQ(here.List(), std::vector<std::string>{"EPSON.DRV"});
    }
}

TEST_F(PrinterSave, ExitOnADiskThatFillsUpKeepsTheConfiguration) {
    std::string old = Pattern(1613, 9);
    old[12] = 1;  // Lpt2 with a location of 5: repaired to Local on loading, so
    old[13] = 0;  // the record to save differs from the file
    old[14] = 5;
    for (int i = 0; i < 20; ++i) old[size_t(493 + 56 * i)] = 0;
    for (int i = 0; i < 20; ++i) old[size_t(271 + 11 * i + 10)] = 0;
    dir.Write("EPSON.DRV", old);
    dir.Write("PRNTSCRN.SPL", std::string(256, '\0'));
    dir.Write("QV.QUE", std::string(2304, '\0'));
    // The disk fills up one byte before the end of the record.
    m.InjectFault({sim::FileOp::Write, 0, "EPSON", 0, 1, false});
    Type("pepson");
    Press(app_test::kEnter);
    Type("E");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(m.console, FatalText(10));
    EXPECT_TRUE(SameBytes(dir.Read("EPSON.DRV"), old));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"EPSON.DRV", "PRNTSCRN.SPL", "QV.EXE", "QV.QUE"}));
}

}  // namespace
