// Start-up of the setup utility: the main configuration record and the
// spooler's working files, the command line, the directory check and the
// fatal-error ending.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/startup.h"
#include "tests/setup/app_fixture.h"
#include "tests/support/drive.h"
#include "tests/support/screen.h"
#include "tui/globals.h"
#include "tui/video.h"

using testing_support::TempDir;

namespace {

// The record a new configuration holds, byte for byte.
using app_test::App;
// Forwards to the App fixture's record, so these tests and the App-based ones compare against the
// same default bytes.
std::string DefaultRecord() { return App::DefaultRecord(); }

// A record with every byte different from its neighbours and from the defaults.
std::string PatternRecord(size_t size) {
    // Starts at 201 and steps by 37 modulo 256: 201, 238, then 275 - 256 = 19. Because 37 is odd,
    // no value repeats within 256 bytes, so a shifted or swapped byte shows. A byte depends only
    // on its index, which makes PatternRecord(186) the exact beginning of PatternRecord(400).
    std::string r(size, '\0');
    for (size_t i = 0; i < size; ++i) r[i] = char(uint8_t(i * 37 + 201));
    return r;
}

// The length is passed explicitly because the record holds zero bytes; built as a C string, the
// copy would end at the first of them.
std::string Record() { return std::string(reinterpret_cast<const char*>(mainConfig.bytes), kMainConfigSize); }

// Gives each test its own simulated machine and a temporary directory mapped as drive C. Many
// tests build a further machine named fresh, which is the current one while it lives, so its
// console and armed failures belong to that case alone.
struct Startup : ::testing::Test {
    sim::Machine m;
    TempDir dir;
    void SetUp() override {
        // The record, the mode flags and the buffer pointers are globals that outlive a test, so
        // they are reset here; otherwise one test's switches or loaded record would leak into the
        // next.
        std::memset(&mainConfig, 0, sizeof mainConfig);
        monochromeMode = 0;
        ledgerlyNotation = 0;
        imageBuffer = saveBuffer = nullptr;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        // The directory check looks for this file by name. Without it a whole run would end in
        // fatal error 1 before reaching what most tests look at.
        dir.Write("QV.EXE", "MZ");
    }
    // Runs the whole program with the given arguments; the keys leave the
    // main menu through "Exit WITHOUT SAVING" should it come that far.
    static int RunProgram(std::vector<const char*> args = {}) {
        // The program name takes the place of argv[0], so the caller's list begins at argv[1]. The
        // vector is passed by value and the caller's copy stays unchanged.
        args.insert(args.begin(), "QVSETUP");
        // Esc and then "y" are queued on the current machine, not on m, so this also works inside
        // a test that has made a fresh one. A run that ends early leaves them unread.
        sim::Machine::Current().QueueKey(1, 27);
        sim::Machine::Current().QueueKeys("y");
        return sim::Run([&] { return QvSetupMain(int(args.size()), args.data()); });
    }
    // Builds the expected console text from the program's own message table; n is the same index
    // that FatalError takes.
    static std::string FatalText(int n) { return std::string("\n\aError: ") + kFatalMessages[n]; }
};

TEST_F(Startup, NewRecordHoldsTheDefaultsAndSavesAsExactly186Bytes) {
    SetDefaultMainConfig();
    EXPECT_EQ(Record(), DefaultRecord());
    EXPECT_FALSE(dir.Exists("QUORVEX.CFG"));  // defaults reach no disk by themselves
    // sim::Run returns the lambda's 0 if the call comes back, and 1 if FatalError ends the program
    // inside it. The status therefore tells whether the save succeeded, here and in the tests
    // below.
    EXPECT_EQ(sim::Run([] {
                  SaveMainConfig();
                  return 0;
              }),
              0);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), DefaultRecord());
}

// The pattern is no sensible configuration, so a load or save that corrected or normalised a field
// would change some byte and be noticed.
TEST_F(Startup, LoadedRecordIsWrittenBackBitForBit) {
    dir.Write("QUORVEX.CFG", PatternRecord(186));
    EXPECT_EQ(sim::Run([] {
                  LoadMainConfig();
                  SaveMainConfig();
                  return 0;
              }),
              0);
    EXPECT_EQ(Record(), PatternRecord(186));
    // The same file (DOS names have no case; rewritten in place, it keeps
    // its own spelling) now holds the same bytes.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"QUORVEX.CFG", "QV.EXE"}));
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), PatternRecord(186));
}

TEST_F(Startup, LongerFileGivesItsFirst186BytesAndSavingShortensIt) {
    // The save has to cut the file as well as overwrite its start: otherwise the last 400 - 186 =
    // 214 bytes would stay behind.
    dir.Write("QUORVEX.CFG", PatternRecord(400));
    EXPECT_EQ(sim::Run([] {
                  LoadMainConfig();
                  SaveMainConfig();
                  return 0;
              }),
              0);
    EXPECT_EQ(Record(), PatternRecord(186));
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), PatternRecord(186));
}

TEST_F(Startup, ShortOrUnreadableConfigurationIsFatalError8) {
    // 185 is one byte short of a record, and 0 is a file that exists but is empty. Neither may be
    // taken for a file that isn't there, which would be no error.
    for (size_t size : {185u, 1u, 0u}) {
        sim::Machine fresh;
        fresh.MapDrive('C', dir.path());
        fresh.SetCurrentDrive('C');
        dir.Write("QUORVEX.CFG", PatternRecord(size));
        EXPECT_EQ(sim::Run([] {
                      LoadMainConfig();
                      return 0;
                  }),
                  1)
            << size;
        EXPECT_EQ(fresh.console, FatalText(8)) << size;
        EXPECT_EQ(dir.Read("QUORVEX.CFG"), PatternRecord(size)) << "the file is left as it was";
    }
    // With a full-sized record on disk, only the armed open or read failure can cause the error.
    // Both runs use m, current again now that the loop's machines are gone, so its console
    // collects two messages.
    dir.Write("QUORVEX.CFG", PatternRecord(186));
    m.FailNext(sim::FileOp::Open, "QUORVEX.CFG");
    EXPECT_EQ(sim::Run([] {
                  LoadMainConfig();
                  return 0;
              }),
              1);
    m.FailNext(sim::FileOp::Read, "QUORVEX.CFG");
    EXPECT_EQ(sim::Run([] {
                  LoadMainConfig();
                  return 0;
              }),
              1);
    EXPECT_EQ(m.console, FatalText(8) + FatalText(8));
}

TEST_F(Startup, TheWholeRunStopsAtAShortConfiguration) {
    // One byte short, to prove that the error of LoadMainConfig also ends the complete program and
    // not just a direct call.
    dir.Write("QUORVEX.CFG", PatternRecord(185));
    EXPECT_EQ(RunProgram(), 1);
    EXPECT_EQ(m.console, FatalText(8));
    // The working files were created before the record was read, and stay.
    EXPECT_EQ(dir.Read("PRNTSCRN.SPL"), std::string(256, '\0'));
    EXPECT_EQ(dir.Read("QV.QUE"), std::string(2304, '\0'));
}

TEST_F(Startup, MissingWorkingFilesAreCreatedWithZeroBytes) {
    // Starts as true so that the expected false must come from the call. The return value concerns
    // only QUORVEX.CFG, which the function reports on but does not create.
    bool configExists = true;
    EXPECT_EQ(sim::Run([&] {
                  configExists = CreateMissingSpoolFiles();
                  return 0;
              }),
              0);
    EXPECT_FALSE(configExists);
    EXPECT_EQ(dir.Read("PRNTSCRN.SPL"), std::string(256, '\0'));
    EXPECT_EQ(dir.Read("QV.QUE"), std::string(2304, '\0'));
    EXPECT_FALSE(dir.Exists("QUORVEX.CFG"));

    dir.Write("QUORVEX.CFG", DefaultRecord());
    // The two working files exist by now, so this second call differs from the first only in
    // finding the configuration, and the result turns to true.
    EXPECT_EQ(sim::Run([&] {
                  configExists = CreateMissingSpoolFiles();
                  return 0;
              }),
              0);
    EXPECT_TRUE(configExists);
}

TEST_F(Startup, ExistingWorkingFilesOfAnySizeAreLeftAlone) {
    // Presence alone decides whether a file is created: an empty one counts as existing, and
    // neither a short nor an overlong one is resized or cleared.
    struct Case {
        std::string spool, queue;
    } cases[] = {{"", ""}, {"x", std::string(5000, 'q')}, {std::string(256, '\x55'), ""}};
    for (const auto& c : cases) {
        sim::Machine fresh;
        fresh.MapDrive('C', dir.path());
        fresh.SetCurrentDrive('C');
        dir.Write("PRNTSCRN.SPL", c.spool);
        dir.Write("qv.que", c.queue);
        // Either would fail if it were created again.
        fresh.FailNext(sim::FileOp::Create, "PrntScrn");
        fresh.FailNext(sim::FileOp::Create, "QV.QUE");
        EXPECT_EQ(sim::Run([] {
                      CreateMissingSpoolFiles();
                      return 0;
                  }),
                  0);
        EXPECT_EQ(dir.Read("PRNTSCRN.SPL"), c.spool);
        EXPECT_EQ(dir.Read("qv.que"), c.queue);
        // The queue file was written in lower case and must still be listed so. An extra QV.QUE
        // here would mean that the lookup had missed it because of its case.
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"PRNTSCRN.SPL", "QV.EXE", "qv.que"}));
    }
}

TEST_F(Startup, WorkingFileFailuresAreFatalErrors4To7) {
    // The failures are armed on the .$C names, under which the working files are first written; a
    // failed one must leave no PRNTSCRN.SPL. The spool file comes before the queue file, so errors
    // 6 and 7 find it already complete. A short write counts as a write error.
    struct Case {
        sim::FileOp op;
        const char* name;
        bool shortWrite;
        int error;
        bool spoolKept;  // the spool file stays when the queue file fails
    } cases[] = {
        {sim::FileOp::Create, "PRNTSCRN.$C", false, 4, false},
        {sim::FileOp::Write, "PRNTSCRN.$C", false, 5, false},
        {sim::FileOp::Write, "PRNTSCRN.$C", true, 5, false},
        {sim::FileOp::Create, "QV.$C", false, 6, true},
        {sim::FileOp::Write, "QV.$C", false, 7, true},
        {sim::FileOp::Write, "QV.$C", true, 7, true},
    };
    for (const auto& c : cases) {
        // Each case needs an empty directory: a spool file kept from an earlier case would be
        // found as existing, and its creation, with the armed failure, would be skipped.
        TempDir here;
        here.Write("QV.EXE", "MZ");
        sim::Machine fresh;
        fresh.MapDrive('C', here.path());
        fresh.SetCurrentDrive('C');
        if (c.shortWrite) fresh.ShortWrite(c.name, 1);
        else fresh.FailNext(c.op, c.name);
        EXPECT_EQ(sim::Run([] {
                      CreateMissingSpoolFiles();
                      return 0;
                  }),
                  1)
            << c.error;
        EXPECT_EQ(fresh.console, FatalText(c.error));
        EXPECT_EQ(here.Exists("PRNTSCRN.SPL"), c.spoolKept) << c.error;
        EXPECT_FALSE(here.Exists("QUORVEX.CFG"));
    }
}

TEST_F(Startup, SaveFailuresAreFatalError9) {
    // Creation failure, short write and write failure must all end in message 9. All three runs
    // share m, so the messages add up on one console.
    SetDefaultMainConfig();
    // The file itself: a save fails only when the file cannot be written
    // (its journal is another file, "QUORVEX.$J0").
    m.FailNext(sim::FileOp::Create, "QUORVEX.CFG");
    EXPECT_EQ(sim::Run([] {
                  SaveMainConfig();
                  return 0;
              }),
              1);
    m.ShortWrite("QUORVEX.CFG", 1);
    EXPECT_EQ(sim::Run([] {
                  SaveMainConfig();
                  return 0;
              }),
              1);
    m.FailNext(sim::FileOp::Write, "QUORVEX.CFG");
    EXPECT_EQ(sim::Run([] {
                  SaveMainConfig();
                  return 0;
              }),
              1);
    EXPECT_EQ(m.console, FatalText(9) + FatalText(9) + FatalText(9));
}

TEST_F(Startup, CommandLineSwitches) {
    // Letters are handled one at a time, in either case, and slashes and dashes are skipped. "/BX"
    // sets mono to 255 at B, then stops at X, keeping what was set. In "/b", "/f1", "/q" the 1
    // ends the reading, so /q adds no second message. In "/ b" the blank is itself an invalid
    // switch, and b is not reached.
    struct Case {
        std::vector<const char*> args;
        uint8_t mono, ledgerly;
        bool goesOn;
        std::string console;
    } cases[] = {
        {{"/b/f"}, 255, 1, true, ""},
        {{"-BF"}, 255, 1, true, ""},
        {{"bf"}, 255, 1, true, ""},
        {{"/B", "-f"}, 255, 1, true, ""},
        {{"//--b"}, 255, 0, true, ""},
        {{"F"}, 0, 1, true, ""},
        {{""}, 0, 0, true, ""},
        {{"/", "-", "/-/"}, 0, 0, true, ""},
        {{}, 0, 0, true, ""},
        {{"/x"}, 0, 0, false, "\n\aError: Invalid command line switch - X."},
        {{"/BX"}, 255, 0, false, "\n\aError: Invalid command line switch - X."},
        {{"/b", "/f1", "/q"}, 255, 1, false, "\n\aError: Invalid command line switch - 1."},
        {{"/ b"}, 0, 0, false, "\n\aError: Invalid command line switch -  ."},
    };
    for (const auto& c : cases) {
        sim::Machine fresh;
        // The expected zeros hold only if both flags start clear, since the case before may have
        // set them.
        monochromeMode = ledgerlyNotation = 0;
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "QVSETUP");
        std::string shown = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(ReadCommandLine(int(argv.size()), argv.data()), c.goesOn) << shown;
        EXPECT_EQ(monochromeMode, c.mono) << shown;
        EXPECT_EQ(ledgerlyNotation, c.ledgerly) << shown;
        EXPECT_EQ(fresh.console, c.console) << shown;
    }
}

const char kHelpText[] =
    "\nQuorvex Setup Utility V 1.2"
    "\nCopyright (C) Quorvex Software. All rights reserved."
    "\nThe valid options are:"
    "\n/B - B)lack and White display mode (color card w/mono. monitor."
    "\n/F - Enter escape code sequences in L)edgerly format."
    "\n/H - Display this H)elp information."
    "\n";

TEST_F(Startup, HelpSwitchPrintsTheHelpAndExaminesNoFurtherArgument) {
    // Help ends the reading at once: "b?x" sets mono to 255 at b, prints the help at the question
    // mark and never complains about x. With "/h", "/b" the second argument is not reached, so
    // mono stays 0.
    struct Case {
        std::vector<const char*> args;
        uint8_t mono;
    } cases[] = {
        {{"/?"}, 0}, {{"/h"}, 0}, {{"-H", "/x"}, 0}, {{"b?x"}, 255}, {{"/h", "/b"}, 0}, {{"f", "h", "q"}, 0},
    };
    for (const auto& c : cases) {
        TempDir here;
        here.Write("QV.EXE", "MZ");
        sim::Machine fresh;
        fresh.MapDrive('C', here.path());
        fresh.SetCurrentDrive('C');
        fresh.Write16(0xB800, 0, 0x4F41);  // a cell that clearing the screen would change
        monochromeMode = ledgerlyNotation = 0;
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "QVSETUP");
        EXPECT_EQ(sim::Run([&] { return QvSetupMain(int(argv.size()), argv.data()); }), 0) << argv[1];
        EXPECT_EQ(fresh.console, kHelpText) << argv[1];
        EXPECT_EQ(monochromeMode, c.mono) << argv[1];
        // Nothing was drawn and no file was made.
        EXPECT_EQ(fresh.Cell(0, 0), 0x4F41);
        EXPECT_EQ(here.List(), std::vector<std::string>{"QV.EXE"});
    }
}

TEST_F(Startup, InvalidSwitchEndsWithStatus0BeforeAnythingElse) {
    // A marked cell shows whether the screen was touched: it would become 0x0720 if the program
    // had cleared it.
    m.Write16(0xB800, 0, 0x4F41);
    // Status 0 sets a bad switch apart from a fatal error, which ends with 1.
    EXPECT_EQ(RunProgram({"/BX"}), 0);
    EXPECT_EQ(m.console, "\n\aError: Invalid command line switch - X.");
    EXPECT_EQ(m.Cell(0, 0), 0x4F41);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"QV.EXE"});
}

TEST_F(Startup, ProgramMustRunBesideTheSpooler) {
    TempDir other;
    other.Write("QVSETUP.EXE", "MZ");
    // Maps C to a directory without QV.EXE in place of the one from SetUp. The listing at the end
    // proves that the check comes before the working files are made.
    m.MapDrive('C', other.path());
    EXPECT_EQ(RunProgram(), 1);
    EXPECT_EQ(m.console, FatalText(1));
    EXPECT_EQ(other.List(), std::vector<std::string>{"QVSETUP.EXE"});
}

TEST_F(Startup, MemoryFailureComesBeforeTheDirectoryCheck) {
    // Neither zero nor one successful allocation is enough for the program. As QV.EXE is absent
    // too, message 1 would appear here instead of message 0 if the directory were checked first.
    for (int allowed : {0, 1}) {
        TempDir other;  // no QV.EXE here either
        sim::Machine fresh;
        fresh.MapDrive('C', other.path());
        fresh.SetCurrentDrive('C');
        fresh.FailHeapAfter(allowed);
        EXPECT_EQ(RunProgram(), 1) << allowed;
        EXPECT_EQ(fresh.console, FatalText(0)) << allowed;
    }
}

TEST_F(Startup, ACurrentPathDosCannotGiveIsFatalError2) {
    // The empty name goes with a request for the current directory, which concerns no file; the
    // DOS error code is what the program gets back.
    m.FailNext(sim::FileOp::CurrentDirectory, "", pc::kDosInvalidDrive);
    EXPECT_EQ(sim::Run([] {
                  CheckSpoolerDirectory();
                  return 0;
              }),
              1);
    EXPECT_EQ(m.console, FatalText(2));
}

// The drive prefix counts towards the limit: 3 for C:\, then 8 + 1 + 8 + 1 + 7 makes 28, and an
// eighth letter in the last name makes 29.
TEST_F(Startup, CurrentPathOfAtMost28Characters) {
    // C:\ABCDEFGH\ABCDEFGH\ABCDEFG is 28 characters; one more letter is 29.
    dir.MakeDirectory("ABCDEFGH");
    dir.MakeDirectory("ABCDEFGH/ABCDEFGH");
    dir.MakeDirectory("ABCDEFGH/ABCDEFGH/ABCDEFG");
    dir.MakeDirectory("ABCDEFGH/ABCDEFGH/ABCDEFGH");
    // QV.EXE lies in both directories, so the length of the path is the only difference between
    // the run that passes and the one that fails.
    dir.Write("ABCDEFGH/ABCDEFGH/ABCDEFG/QV.EXE", "MZ");
    dir.Write("ABCDEFGH/ABCDEFGH/ABCDEFGH/QV.EXE", "MZ");
    m.SetCurrentDirectory('C', "ABCDEFGH\\ABCDEFGH\\ABCDEFG");
    EXPECT_EQ(sim::Run([] {
                  CheckSpoolerDirectory();
                  return 0;
              }),
              0);
    EXPECT_EQ(m.console, "");
    m.SetCurrentDirectory('C', "ABCDEFGH\\ABCDEFGH\\ABCDEFGH");
    EXPECT_EQ(sim::Run([] {
                  CheckSpoolerDirectory();
                  return 0;
              }),
              1);
    EXPECT_EQ(m.console, FatalText(3));
    // The root passes.
    m.console.clear();
    m.SetCurrentDirectory('C', "");
    EXPECT_EQ(sim::Run([] {
                  CheckSpoolerDirectory();
                  return 0;
              }),
              0);
    EXPECT_EQ(m.console, "");
}

TEST_F(Startup, FatalErrorClearsTheScreenAndPrintsTheMessage) {
    // The texts are spelled out again because FatalText reads the program's own table: comparing
    // with that alone would not notice a changed message.
    const char* const messages[11] = {
        "Insufficient system memory.",
        "Must be run in directory containing Quorvex program (QV.EXE).",
        "Cannot access system path name.",
        "Path name cannot exceed 28 chars.",
        "Creating PrntScrn.Spl.",
        "Writing to PrntScrn.Spl.",
        "Creating Qv.Que.",
        "Writing to Qv.Que.",
        "Opening/reading Quorvex.Cfg.",
        "Creating/writing Quorvex.Cfg.",
        "Opening/writing current printer configuration (*.Drv) file.",
    };
    for (int n = 0; n < 11; ++n) {
        sim::Machine fresh;
        InitVideo();
        // Fills the whole screen, 160 bytes to a row, up to offset 24 * 160 + 158 = 3998, so any
        // cell that FatalError leaves uncleared keeps 0x4F58 and fails the check below.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) fresh.Write16(0xB800, uint16_t(r * 160 + c * 2), 0x4F58);
        SetCursor(12, 40);
        SetCursorShape(0, 0, 7);
        EXPECT_EQ(sim::Run([n] {
                      FatalError(int16_t(n));
                      return 0;
                  }),
                  1);
        // The message has no line break after it.
        EXPECT_EQ(fresh.console, FatalText(n));
        EXPECT_EQ(fresh.console, std::string("\n\aError: ") + messages[n]);
        // 0x0720 is a blank in light grey on black. The message does not appear among the cells
        // because the simulated machine records console output separately from video memory.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) ASSERT_EQ(fresh.Cell(r, c), 0x0720) << n << " " << r << "," << c;
        EXPECT_EQ(fresh.CursorRow(), 0);
        EXPECT_EQ(fresh.CursorColumn(), 0);
        EXPECT_EQ(fresh.cursorStart(), 6);
        EXPECT_EQ(fresh.cursorEnd(), 7);
    }
    EXPECT_STREQ(kFatalMessages[1], "Must be run in directory containing Quorvex program (QV.EXE).");
    EXPECT_STREQ(kFatalMessages[10], "Opening/writing current printer configuration (*.Drv) file.");
}

TEST_F(Startup, NormalRunCreatesTheWorkingFilesAndEndsOnAClearScreen) {
    // RunProgram's keys leave through the exit prompt without saving, which is why the working
    // files exist afterwards but QUORVEX.CFG does not.
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(m.console, "");
    EXPECT_EQ(dir.Read("PRNTSCRN.SPL"), std::string(256, '\0'));
    EXPECT_EQ(dir.Read("QV.QUE"), std::string(2304, '\0'));
    EXPECT_FALSE(dir.Exists("QUORVEX.CFG"));
    // Both buffer pointers must be null once the run is over, so nothing later can use memory from
    // a finished run.
    EXPECT_EQ(imageBuffer, nullptr);
    EXPECT_EQ(saveBuffer, nullptr);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(m.Cell(r, c), 0x0720) << r << "," << c;
    EXPECT_EQ(m.CursorRow(), 0);
    EXPECT_EQ(m.CursorColumn(), 0);
}

}  // namespace
