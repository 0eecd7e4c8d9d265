// Whole runs of the installer: first installation, update, the banner, Esc
// and the ends of the run with their exit codes.
#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

using testing_support::AttrRow;

// Rows in screen order, compared with Row(), which trims the blanks at the end, so an entry must
// carry no trailing spaces. The empty entry stands for the blank row before the last line.
const char* const kClosing[] = {
    "Be sure to read the file README.DOC for the most up to date information !",
    "To run the setup program, type QVSETUP and press [Enter].",
    "To load Quorvex, type QV and press [Enter].",
    "",
    "Quorvex installation complete.",
};

// These rows come above kClosing after an update. The empty last entry is the separating row: the
// seven entries fill rows 0 to 6, so kClosing then starts at row 7.
const char* const kUpdate[] = {
    "If you are UPDATING Quorvex Version 1.2 or before, you need to:",
    "  - Run QvSetup to reset your active printers and update your customized",
    "    printer configurations. You will notice each printer configuration",
    "    can now have up to 20 escape sequences of up to 55 codes each.",
    "  - Use the Configuration/Specifications function within Quorvex's",
    "    Main Menu to reset the default print parameters.",
    "",
};

// The first Enter takes the offered drive C:, the second the offered directory, which gives C:\QV.
TEST_F(InstallTest, EnterAtBothPromptsInstallsIntoCQv) {
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    ExpectInstalled(c / "QV");
    // An exact list, so a stray file or second directory in the root of C: would fail here too.
    EXPECT_EQ(c.List(), std::vector<std::string>{"QV"});

    // The closing screen of a first installation, bright white on blue.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Row(r), kClosing[r]) << testing_support::ScreenDump(m);
    // Blank rows below the notes show that the banner, prompts and progress names were cleared
    // before the notes were written.
    for (int r = 5; r < 25; ++r) EXPECT_EQ(Row(r), "") << r;
    // AttrRow gives two hex digits per cell with a blank between them. The first cell stands
    // outside the loop because no blank precedes it: 1 + 79 = 80 cells.
    std::string blue = "1F";
    for (int col = 1; col < 80; ++col) blue += " 1F";
    for (int r = 0; r < 25; ++r) EXPECT_EQ(AttrRow(m, r), blue) << r;
    // The last note is on row 4 and ends with CR LF, which leaves the cursor at the start of row
    // 5.
    EXPECT_EQ(m.CursorRow(), 5);
    EXPECT_EQ(m.CursorColumn(), 0);
    EXPECT_EQ(Count("Directory already exists."), 0);
    EXPECT_NE(m.console.find("\r\nCopying files to C:\\QV\\\r\n"), std::string::npos);
    // The bell before the last line, and the progress names written over each other.
    EXPECT_NE(m.console.find("\r\n\n\x07Quorvex installation complete.\r\n"), std::string::npos);
    // CR only moves back to column 0, so the blanks after a short name must cover what the longer
    // one before it left. "QV.EXE" has 6 characters and 5 blanks, enough for the 11 of
    // "QVSETUP.EXE". The driver names are padded to 13.
    EXPECT_NE(m.console.find("README.DOC \rQVSETUP.EXE\rQV.EXE     \rQV.QUE     \rKELVAN.EXE \r"
                             "COLLATE.EXE\rEPSON.DRV    \rLASERJET.DRV \rPRNTSCRN.SPL\r"),
              std::string::npos);

    // Drive C: is now in the new directory; the current drive stays A:.
    EXPECT_EQ(m.CurrentDirectory('C'), "QV");
    EXPECT_EQ(m.CurrentDrive(), 'A');
    EXPECT_TRUE(BufferGivenBack());
}

// A directory that already exists makes the run an update: product files are replaced, while the
// spool file and files unknown to the installation disk stay as they were.
TEST_F(InstallTest, UpdateReplacesQueueAndDriversAndKeepsTheSpoolFile) {
    c.MakeDirectory("QV");
    // The old text is longer than the 40 bytes of the new QV.QUE. If the target were overwritten
    // without being cut to length, its tail would remain and the comparison below would fail.
    testing_support::WriteFile(c / "QV/QV.QUE", "old queue, much longer than the new one .........................");
    testing_support::WriteFile(c / "QV/EPSON.DRV", "old driver");
    testing_support::WriteFile(c / "QV/PRNTSCRN.SPL", "spooled pages of the user");
    // The drivers to copy are found on the installation disk, so a driver that exists only in the
    // target is left untouched.
    testing_support::WriteFile(c / "QV/MY.DRV", "the user's own printer");
    testing_support::WriteFile(c / "QV/QUORVEX.CFG", "configuration");
    // The spool file need not be on the installation disk for an update.
    ASSERT_EQ(unlink((a / "PRNTSCRN.SPL").c_str()), 0);

    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    // PRNTSCRN.SPL is left out because it was removed from the source above; its kept content is
    // checked separately.
    for (const char* name : {"README.DOC", "QVSETUP.EXE", "QV.EXE", "QV.QUE", "KELVAN.EXE", "COLLATE.EXE",
                             "EPSON.DRV", "LASERJET.DRV"})
        EXPECT_EQ(testing_support::ReadFile(c / "QV/" + name), a.Read(name)) << name;
    EXPECT_EQ(testing_support::ReadFile(c / "QV/PRNTSCRN.SPL"), "spooled pages of the user");
    EXPECT_EQ(testing_support::ReadFile(c / "QV/MY.DRV"), "the user's own printer");
    EXPECT_EQ(testing_support::ReadFile(c / "QV/QUORVEX.CFG"), "configuration");

    EXPECT_EQ(Count("\r\nDirectory already exists.\r\n\r\nCopying files to C:\\QV\\\r\n"), 1);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(Row(r), kUpdate[r]) << testing_support::ScreenDump(m);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Row(7 + r), kClosing[r]);
    EXPECT_EQ(Row(12), "");
    EXPECT_EQ(m.CurrentDirectory('C'), "QV");
}

// Esc at the first prompt ends the run with code 4 before anything is written to the hard disk,
// and the copy buffer is still released.
TEST_F(InstallTest, BannerPromptAndEscAtTheDrivePrompt) {
    m.QueueKeys("\x1b");
    EXPECT_EQ(RunInstall(), 4);
    // Expected rows are in the screen helper's characters, while m.console holds the raw code page
    // 437 bytes. The leading blank of row 1 counts, since only blanks at the end are trimmed.
    const char* const banner[] = {
        "",
        " ╓─► Quorvex Version 1.3a Hard Disk Installation ◄───────────────╖",
        "░║ Quorvex printer spooler and utilities                         ║",
        "░║ Copyright (C) The Quorvex Developers                          ║",
        "░║ All rights reserved                                           ║",
        "░╙───────────────────────────────────────────────────────────────╜",
        "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
        "",
        "",
        "Type in the DRIVE LETTER or press [Enter] to use: [C:]",
        "Quorvex installation program aborted by user request.",
        "",
    };
    for (int r = 0; r < 12; ++r) EXPECT_EQ(Row(r), banner[r]) << testing_support::ScreenDump(m);
    EXPECT_EQ(m.CellAttr(9, 0), 0x1F);
    // The bell comes straight after the prompt, and CR LF then moves the message from row 9 to row
    // 10.
    EXPECT_TRUE(ConsoleEndsWith("[C:]\x07\r\nQuorvex installation program aborted by user request.\r\n"));
    EXPECT_TRUE(BufferGivenBack());
    EXPECT_TRUE(c.List().empty());
    EXPECT_EQ(m.CurrentDirectory('C'), "");
}

TEST_F(InstallTest, EscAtTheDirectoryPromptCreatesNothing) {
    // Enter accepts the drive, then a name is typed but not confirmed. The lower case letters
    // appear as XYZ in the field, in place of the offered directory.
    m.QueueKeys("\rxyz\x1b");
    EXPECT_EQ(RunInstall(), 4);
    EXPECT_TRUE(ConsoleEndsWith("\x07\r\nQuorvex installation program aborted by user request.\r\n"));
    EXPECT_TRUE(ScreenHas("[XYZ                                                           ]"));
    EXPECT_TRUE(BufferGivenBack());
    EXPECT_TRUE(c.List().empty());
}

TEST_F(InstallTest, StartedFromAnotherDriveReadsItsOwnDirectory) {
    // As A:INSTALL typed on drive C:, in a directory that holds other files.
    c.MakeDirectory("WORK");
    testing_support::WriteFile(c / "WORK/README.DOC", "not the product's");
    m.SetCurrentDrive('C');
    m.SetCurrentDirectory('C', "WORK");
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    EXPECT_STREQ(sourcePath, "A:\\");
    ExpectInstalled(c / "QV");
    EXPECT_EQ(m.CurrentDrive(), 'C');
    // The offered directory is taken from the root, so the current directory of C: goes from WORK
    // to QV, not to WORK\QV.
    EXPECT_EQ(m.CurrentDirectory('C'), "QV");
}

// ---- failures that end the run

struct MemoryCase {
    const char* what;
    sim::FileOp op;
    // "\r\r" also marks the case that gets through the copy, which the check for QV.EXE relies on.
    const char* keys;
    const char* message;
    // Tells whether the failure comes after the screen was set up: attribute 1F in the top left
    // cell if so, otherwise the 07 it had before.
    bool screenCleared;
};

TEST_F(InstallTest, MemoryFailuresEndWithCodeOne) {
    const MemoryCase cases[] = {
        {"resize", sim::FileOp::Resize, "", "Adjusting program memory", false},
        {"allocate", sim::FileOp::Allocate, "", "Insufficient memory", false},
        {"free at the end", sim::FileOp::Free, "\r\r", "Releasing allocated memory", true},
        {"free on Esc", sim::FileOp::Free, "\x1b", "Releasing allocated memory", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        testing_support::TempDir disk;
        // A new machine and disk per case, so that console text, memory blocks and copied files of
        // one case cannot affect the next.
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', disk.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.FailNext(k.op);
        fresh.QueueKeys(k.keys);
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 1);
        // The 10 extra bytes are bell, CR and LF (3) and "Error: " (7). For "Insufficient memory",
        // 19 characters, the last 29 bytes are compared, so nothing may follow the message.
        EXPECT_EQ(fresh.console.substr(fresh.console.size() - std::string(k.message).size() - 10),
                  std::string("\x07\r\nError: ") + k.message);
        EXPECT_EQ(fresh.CellAttr(0, 0), k.screenCleared ? 0x1F : 0x07);
        // A failure after the copy leaves the files; there are no closing notes.
        EXPECT_EQ(testing_support::FileExists(disk / "QV/QV.EXE"), std::string(k.keys) == "\r\r");
        EXPECT_EQ(fresh.console.find("installation complete"), std::string::npos);
    }
}

// No fault is injected here: the allocation itself runs out. 0x9000 + 0x1000 paragraphs are
// 0xA000, the whole 640 KB of conventional memory, even before counting what lies below the
// program.
TEST_F(InstallTest, TooLittleMemoryForTheBuffer) {
    // A program so large that 4096 paragraphs do not remain after it.
    m.SetProgramParagraphs(0x9000);
    EXPECT_EQ(RunInstall(), 1);
    EXPECT_TRUE(ConsoleEndsWith("\x07\r\nError: Insufficient memory"));
}

TEST_F(InstallTest, MissingProductFileEndsWithCodeTwo) {
    // Both drivers are removed in the last case, because the search is for *.DRV and one remaining
    // driver would satisfy it.
    struct Case {
        std::vector<std::string> remove;
        std::string tail;
    } cases[] = {
        {{"README.DOC"}, "Error: System file not found - README.DOC "},
        {{"KELVAN.EXE"}, "Error: System file not found - KELVAN.EXE "},
        {{"QV.QUE"}, "Error: System file not found - QV.QUE     "},
        {{"EPSON.DRV", "LASERJET.DRV"}, "Error: System file not found - *.DRV"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tail);
        testing_support::TempDir disk;
        sim::Machine fresh;
        // No hard disk and no keys are needed, since the product files are checked before the
        // drive prompt. The directory named disk is the installation disk here.
        qvinstall::SetUpMachine(fresh, disk.path(), qvinstall::Options());
        for (const auto& f : ProductFiles()) disk.Write(f.name, f.content);
        for (const auto& name : k.remove) ASSERT_EQ(unlink((disk / name).c_str()), 0);
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 2);
        EXPECT_EQ(fresh.console.substr(fresh.console.size() - k.tail.size() - 3), "\x07\r\n" + k.tail);
        // Right after the banner, the cursor right after the name.
        EXPECT_EQ(testing_support::Trimmed(testing_support::ScreenRow(fresh, 9)), testing_support::Trimmed(k.tail));
        EXPECT_EQ(fresh.CursorRow(), 9);
        // The padding after the name moves the cursor too: 31 characters of text and "QV.QUE"
        // padded to 11 give column 42. The row comparison above trims both sides and cannot show
        // this.
        EXPECT_EQ(fresh.CursorColumn(), int(k.tail.size()));
    }
}

// The check before the prompts does not cover the spool file, so its absence shows only during the
// copy and gives code 3, not 2.
TEST_F(InstallTest, SpoolFileMissingFromSourceAndTarget) {
    ASSERT_EQ(unlink((a / "PRNTSCRN.SPL").c_str()), 0);
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 3);
    EXPECT_TRUE(ConsoleEndsWith("LASERJET.DRV \rPRNTSCRN.SPL\x07\r\nError: Opening PRNTSCRN.SPL")) << m.console;
    // Everything before it was copied and stays.
    EXPECT_EQ(testing_support::ReadFile(c / "QV/LASERJET.DRV"), a.Read("LASERJET.DRV"));
    // The source is opened before the target is created, so a failed open leaves no empty file
    // behind.
    EXPECT_FALSE(c.Exists("QV/PRNTSCRN.SPL"));
}

TEST_F(InstallTest, EachFailingCopyStepEndsWithCodeThree) {
    struct Case {
        // Plain fields, not a sim::Fault with its std::string: GCC 12 at -O3
        // takes the strings of an array of such aggregates for uninitialized.
        const char* what;
        sim::FileOp op;
        // Matching calls let through before the fault. QV.QUE is closed twice, target first and
        // then source, so 0 hits the target and 1 the source.
        int skip;
        const char* name;
        uint16_t error;
        // The short write reports error 0 and stores one byte too few, so the installer must
        // compare the count written and not rely on the error alone.
        long shortBy;
        const char* tail;
    } cases[] = {
        {"open", sim::FileOp::Open, 0, "QV.EXE", 5, -1, "Error: Opening QV.EXE     "},
        {"create", sim::FileOp::Create, 0, "KELVAN", 5, -1, "Error: Creating KELVAN.EXE "},
        {"read", sim::FileOp::Read, 0, "README", 5, -1, "Error: Reading README.DOC "},
        {"write", sim::FileOp::Write, 0, "EPSON", 5, -1, "Error: Writing EPSON.DRV    "},
        {"short write", sim::FileOp::Write, 0, "COLLATE", 0, 1, "Error: Writing COLLATE.EXE"},
        {"close target", sim::FileOp::Close, 0, "QV.QUE", 5, -1, "Error: Closing QV.QUE     "},
        {"close source", sim::FileOp::Close, 1, "QV.QUE", 5, -1, "Error: Closing QV.QUE     "},
        {"create spool", sim::FileOp::Create, 0, "PRNTSCRN", 5, -1, "Error: Creating PRNTSCRN.SPL"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        testing_support::TempDir disk;
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', disk.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.InjectFault({k.op, k.skip, k.name, k.error, k.shortBy, true});
        fresh.QueueKeys("\r\r");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 3);
        const std::string tail = k.tail;
        EXPECT_EQ(fresh.console.substr(fresh.console.size() - tail.size()), tail);
        EXPECT_EQ(fresh.console.substr(fresh.console.size() - tail.size() - 3, 3), "\x07\r\n");
        EXPECT_EQ(fresh.console.find("installation complete"), std::string::npos);
    }
}

TEST_F(InstallTest, FilesCopiedBeforeAFailureStay) {
    // KELVAN.EXE is fifth in the copy order, so the four files before it are complete when the
    // write fails.
    m.FailNext(sim::FileOp::Write, "KELVAN");
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 3);
    for (const char* name : {"README.DOC", "QVSETUP.EXE", "QV.EXE", "QV.QUE"})
        EXPECT_EQ(testing_support::ReadFile(c / "QV/" + name), a.Read(name)) << name;
    // The file being written when the copy failed is removed: a part of a
    // file is no product file.
    EXPECT_FALSE(c.Exists("QV/KELVAN.EXE"));
    // COLLATE.EXE comes after KELVAN.EXE, so its absence shows that the copy stopped at the
    // failure instead of going on.
    EXPECT_FALSE(c.Exists("QV/COLLATE.EXE"));
}

}  // namespace
}  // namespace install_test
