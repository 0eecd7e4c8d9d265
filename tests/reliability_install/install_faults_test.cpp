// INSTALL's copy with every file operation failing in turn: for each product
// file, each opening, creation, read, write (failing, short, on a full disk)
// and closing of it.  Each ends the run with exit code 3 and the report of
// that step with the file's name, and nothing is reported as done that was
// not: no closing notes, no file after the failing one in the target, every
// file before it complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/install/install_fixture.h"

namespace {

using install_test::ProductFiles;
using testing_support::FileExists;
using testing_support::ReadFile;

// The names in the order of the copy, as the progress line and the error
// report write them.
struct CopiedFile {
    std::string name;     // the file's name
    std::string written;  // as the report writes it
};
std::vector<CopiedFile> CopyOrder() {
    return {
        {"README.DOC", "README.DOC "}, {"QVSETUP.EXE", "QVSETUP.EXE"}, {"QV.EXE", "QV.EXE     "},
        {"QV.QUE", "QV.QUE     "},     {"KELVAN.EXE", "KELVAN.EXE "},   {"COLLATE.EXE", "COLLATE.EXE"},
        {"EPSON.DRV", "EPSON.DRV    "}, {"LASERJET.DRV", "LASERJET.DRV "}, {"PRNTSCRN.SPL", "PRNTSCRN.SPL"},
    };
}

const char* StepText(sim::FileOp op) {
    switch (op) {
        case sim::FileOp::Open: return "Opening ";
        case sim::FileOp::Create: return "Creating ";
        case sim::FileOp::Read: return "Reading ";
        case sim::FileOp::Write: return "Writing ";
        default: return "Closing ";
    }
}

class InstallFaults : public install_test::InstallTest {
protected:
    // One installation into a fresh C: with the fault; true when the fault
    // was used (the copy came to that operation).
    struct Outcome {
        bool used;
        int status;
        std::string console;
    };
    Outcome RunWith(const sim::Fault& fault, testing_support::TempDir& disk) {
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', disk.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.InjectFault(fault);
        fresh.QueueKeys("\r\r");
        CopyBuffer = 0;
        directoryExisted = false;
        int status = sim::Run([] { return InstallMain(); });
        bool used = !fresh.OneOffFaultPending() || !fault.once;
        return {used, status, fresh.console};
    }

    // The run ended at file k of the copy with the step's report.
    void ExpectStoppedAt(const Outcome& o, size_t k, const char* step, testing_support::TempDir& disk) {
        std::vector<CopiedFile> order = CopyOrder();
        EXPECT_EQ(o.status, 3);
        std::string tail = std::string("\x07\r\nError: ") + step + order[k].written;
        ASSERT_GE(o.console.size(), tail.size());
        EXPECT_EQ(o.console.substr(o.console.size() - tail.size()), tail);
        EXPECT_EQ(o.console.find("installation complete"), std::string::npos);
        for (size_t j = 0; j < k; ++j)
            EXPECT_EQ(ReadFile(disk / ("QV/" + order[j].name)), a.Read(order[j].name)) << order[j].name;
        for (size_t j = k + 1; j < order.size(); ++j) EXPECT_FALSE(disk.Exists("QV/" + order[j].name)) << order[j].name;
    }
};

TEST_F(InstallFaults, EveryFileOperationOfTheCopyFailingInTurn) {
    std::vector<CopiedFile> order = CopyOrder();
    const sim::FileOp ops[] = {sim::FileOp::Open, sim::FileOp::Create, sim::FileOp::Read, sim::FileOp::Write,
                               sim::FileOp::Close};
    int failures = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        for (sim::FileOp op : ops) {
            for (int skip = 0;; ++skip) {
                SCOPED_TRACE(order[k].name + " " + StepText(op) + "#" + std::to_string(skip));
                testing_support::TempDir disk;
                Outcome o = RunWith({op, skip, order[k].name, pc::kDosAccessDenied, -1, true}, disk);
                if (!o.used) break;
                if (order[k].name == "PRNTSCRN.SPL" && op == sim::FileOp::Open && skip == 0) {
                    // The look for a spool file in the target: one that
                    // cannot be opened is taken as missing, and copied.
                    EXPECT_EQ(o.status, 0);
                    EXPECT_TRUE(disk.Exists("QV/PRNTSCRN.SPL"));
                    continue;
                }
                ExpectStoppedAt(o, k, StepText(op), disk);
                ++failures;
            }
        }
    }
    // Open, create, read, write, close twice for each, the empty spool file
    // with its one read and write of nothing.
    EXPECT_EQ(failures, 9 * 6);
}

TEST_F(InstallFaults, ShortWritesAndAFullDisk) {
    std::vector<CopiedFile> order = CopyOrder();
    for (size_t k = 0; k + 1 < order.size(); ++k) {  // the spool file is empty: nothing to cut short
        SCOPED_TRACE(order[k].name);
        {
            testing_support::TempDir disk;
            ExpectStoppedAt(RunWith({sim::FileOp::Write, 0, order[k].name, 0, 1, true}, disk), k, "Writing ", disk);
        }
        {
            // The disk fills up at this file: it and every write after it
            // store nothing.
            testing_support::TempDir disk;
            sim::Fault full{sim::FileOp::Write, int(k), "\\QV\\", 0, 1L << 20, false};
            ExpectStoppedAt(RunWith(full, disk), k, "Writing ", disk);
        }
    }
}

}  // namespace
