// The host program kelvan: the sample PC, memory dumps and the command line.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/kelvan_host.h"
#include "tests/memmap/kelvan_fixture.h"
#include "tests/support/drive.h"

namespace kelvan_test {
namespace {

using testing_support::TempDir;

// What one run of kelvan gave back. RunKelvan fills it from a call inside the test process, and
// the last test fills it from the real program, so both kinds of run are checked in the same way.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Run gets its two strings from a new Result, so text from an earlier run cannot slip into a later
// check.
Result RunKelvan(const std::vector<std::string>& args) {
    Result r;
    r.status = kelvan_host::Run(args, r.out, r.err);
    return r;
}

// The report of the sample PC, as the program prints it without arguments.
std::string SampleReport() {
    // Segments and sizes fit together as an arena does: the first block starts at 0254h, one past
    // its header, and its 6656 bytes are 1A0h paragraphs, so the next header lies at 03F4h. The
    // free block starts at 1042h and its 588768 bytes are 8FBEh paragraphs, which ends it at
    // A000h, the 640 KiB mark. Changing one row means recomputing its neighbours.
    return Opening() + TableTop() + Row("CONFIG.SYS", 0x0008, 6656, "13 19 20 21 25 26 27 29") +
           "\n" + Row("COMMAND.COM", 0x03F5, 2640, "22 23 24 2E") +
           "\n" + Row("QV.EXE", 0x04A1, 6144, "05 08 17 28") +
           "\n" + Row("Zindle # 1", 0x0627, 16384, "1C 2F") +
           "\n" + Row("Zindle # 2", 0x0A2D, 4608, "60") +
           "\n" + Row("MOUSE.COM", 0x0B54, 13904, "33 74") +
           "\n" + Row("KEYB.COM", 0x0EBB, 6224, "09 16") + LastRule() +
           "\n" + Row("Free memory", 0x1042, 588768, "00") + "\n";
}

std::string SampleEms() {
    // A page is 16 KiB, so 24 pages are 384k. The handles add up to 24 + 40 = 64 pages used, and
    // 128 - 64 leaves 64 available.
    return "\n* Expanded Memory Usage *   (EMS Version - 4.0 / Page Frame Segment - E000h)"
           "\nHandle #  # Pages  # Bytes"
           "\n" + Rule(8) + "  " + Rule(7) + "  " + Rule(7) +
           "\n    0        24      384k"
           "\n    1        40      640k"
           "\n" + Rule(26) +
           "\nUsed      -  64     1024k"
           "\nAvailable -  64     1024k"
           "\n< Total > - 128     2048k\n";
}

// Stands in place of SampleEms() when the report comes from a dump that holds an EMS driver.
const std::string kEmsError = "\nError reading statistics from EMS memory manager.\n";

TEST(KelvanHost, SamplePcReport) {
    Result r = RunKelvan({});
    EXPECT_EQ(r.status, 0);
    EXPECT_SAME_TEXT(r.out, SampleReport() + SampleEms());
    EXPECT_EQ(r.err, "");
}

TEST(KelvanHost, SamplePcWrittenAsImageGivesTheSameTable) {
    TempDir dir;
    {
        sim::Machine m;
        kelvan_host::BuildSamplePc(m);
        ASSERT_TRUE(sim::WriteMemoryImage(m, dir / "sample.img"));
    }
    Result r = RunKelvan({"--image", dir / "sample.img"});
    EXPECT_EQ(r.status, 0);
    // The dump cannot answer the EMS driver it holds.
    EXPECT_SAME_TEXT(r.out, SampleReport() + kEmsError);
    EXPECT_NE(r.err.find("EMS driver"), std::string::npos) << r.err;
    // The first newline is also the last character, so the note is exactly one line. An empty
    // string would pass this too, as both sides would be npos, but the check above rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(KelvanHost, BuiltImageReadBackGivesTheSameReport) {
    TempDir dir;
    std::string live;
    {
        sim::Machine m;
        // The first header is at 0300h and conventional memory is 512 KiB, the smallest size an
        // image may have.
        sim::MachineBuilder b(m, 0x0300, 512);
        b.Dos(6, 22);
        b.Block(0x0008, 0x0180);
        auto shell = b.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, {"COMSPEC=C:\\COMMAND.COM"});
        b.Hook(0x2E, shell.psp, 0x0200);
        auto qv = b.Resident(0x0180);
        b.SpoolerMark(qv.psp);
        b.Hook(0x17, qv.psp, 0x0300);
        auto tool = b.Program("C:\\UTIL\\tool.exe", 0x0300, {"PATH=C:\\"});
        b.Hook(0x1C, tool.psp, 0x0010);
        b.Iret(0x1B, tool.psp, 0x0020);
        b.Program("C:\\QV\\KELVAN.EXE", 0x0400);
        b.End();
        ResetKelvan();
        sim::Run([] { return KelvanMain(); });
        // The live report is what the images written below must reproduce, so it is taken from
        // this same machine.
        live = m.console;
        ASSERT_TRUE(b.WriteImage(dir / "full.img"));
        ASSERT_TRUE(b.WriteImage(dir / "small.img", 640 * 1024));
        // The machine's 512 KiB of conventional memory and no more.
        ASSERT_TRUE(b.WriteImage(dir / "conventional.img", 512 * 1024));
        // One paragraph less, 524288 - 16 = 524272 bytes, falls below the minimum and must be
        // refused.
        ASSERT_TRUE(b.WriteImage(dir / "cut.img", 512 * 1024 - 16));
    }
    // Resident() was given no name above, yet the row must carry one.
    EXPECT_NE(live.find("\nQV.EXE  "), std::string::npos) << live;
    // The path was given in lower case, and the table shows the name in capitals.
    EXPECT_NE(live.find("\nTOOL.EXE  "), std::string::npos) << live;
    Result cut = RunKelvan({"--image", dir / "cut.img"});
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.err.find("too small for a memory image (at least 512 KiB"), std::string::npos) << cut.err;
    for (const char* name : {"full.img", "small.img", "conventional.img"}) {
        // The version matches b.Dos(6, 22) above. Without the option this dump would be reported
        // under another version and differ from the live text.
        Result r = RunKelvan({"--image", dir / name, "--dos-version", "6.22"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, live) << name;
        EXPECT_EQ(r.err, "") << name;
    }
}

TEST(KelvanHost, FirstMcbGivenOrFound) {
    TempDir dir;
    {
        sim::Machine m;
        kelvan_host::BuildSamplePc(m);
        // A stray chain lower down that ends short of the top of memory.
        m.Write8(0x0100, 0, 'M');
        // The next header is at 0100h + 0010h + 1 = 0111h. The 'Z' there has size 0020h and so
        // ends the chain at 0132h, far below the top, which is why the search must pass it over
        // although it comes first.
        m.Write16(0x0100, 3, 0x0010);
        m.Write8(0x0111, 0, 'Z');
        m.Write16(0x0111, 3, 0x0020);
        EXPECT_EQ(kelvan_host::FindFirstMcb(m), 0x0253);
        ASSERT_TRUE(sim::WriteMemoryImage(m, dir / "sample.img"));
    }
    std::string found = RunKelvan({"--image", dir / "sample.img"}).out;
    // The value is read as hexadecimal with or without a prefix or suffix, and each spelling must
    // lead to the arena that the search finds by itself.
    for (const char* seg : {"253", "0x0253", "0253h", "0253H"})
        EXPECT_EQ(RunKelvan({"--image", dir / "sample.img", std::string("--first-mcb=") + seg}).out, found) << seg;
    // Starting at the shell's header: the shell is the first row and its
    // environment the second.
    Result r = RunKelvan({"--image", dir / "sample.img", "--first-mcb", "3F4"});
    EXPECT_EQ(r.status, 0);
    // The block at 03F5h was COMMAND.COM in the full report and is CONFIG.SYS here: the names of
    // the first two rows follow their position in the chain, not the block's contents.
    EXPECT_NE(r.out.find(TableTop() + Row("CONFIG.SYS", 0x03F5, 2640, "22 23 24 2E") + "\n" +
                         Row("COMMAND.COM", 0x03F5, 2640) + "\nQV.EXE "),
              std::string::npos)
        << r.out;
}

TEST(KelvanHost, DosVersionOption) {
    Result r = RunKelvan({"--dos-version", "2.11"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nDos Version - 2.11\n"), std::string::npos);
    // Under DOS 2 the first two names remain, and the six rows after them have none to show.
    EXPECT_EQ(Names(r.out), (std::vector<std::string>{"CONFIG.SYS", "COMMAND.COM", "Not avail.", "Not avail.",
                                                      "Not avail.", "Not avail.", "Not avail.", "Not avail."}));
    EXPECT_NE(RunKelvan({"--dos-version=3.30"}).out.find("\nDos Version - 3.30\n"), std::string::npos);
    // A major number alone gets minor 0.
    EXPECT_NE(RunKelvan({"--dos-version", "4"}).out.find("\nDos Version - 4.0\n"), std::string::npos);
    EXPECT_NE(RunKelvan({"--dos-version", "4", "--"}).out.find("\nDos Version - 4.0\n"), std::string::npos);
}

#ifdef QUORVEX_VERSION
TEST(KelvanHost, VersionIsTheProjects) {
    Result r = RunKelvan({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kelvan " QUORVEX_VERSION "\n");
    EXPECT_EQ(r.err, "");
}
#endif

TEST(KelvanHost, Help) {
    Result r = RunKelvan({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the whole text.
    EXPECT_EQ(r.out.rfind("Usage: kelvan", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--image FILE"), std::string::npos);
    EXPECT_NE(r.out.find("EMS"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(KelvanHost, BadUseIsOneLineOnStandardErrorAndStatusTwo) {
    TempDir dir;
    dir.Write("short.img", 640 * 1024 - 1, 0);
    // One byte more than 1 MiB plus 64 KiB.
    dir.Write("long.img", 0x110001, 0);
    dir.Write("zero.img", 1024 * 1024, 0);  // no arena in it
    dir.MakeDirectory("folder");
    const std::vector<std::vector<std::string>> cases = {
        {"--verbose"},
        {"extra"},
        {"--image"},
        {"--image", ""},
        {"--dos-version"},
        {"--dos-version", "five"},
        {"--dos-version", "5.0.1"},
        {"--dos-version", "256.0"},
        {"--dos-version", "-5.0"},
        {"--first-mcb", "253"},  // without --image
        {"--image", dir / "zero.img", "--first-mcb", "12345"},
        {"--image", dir / "zero.img", "--first-mcb", "xyz"},
        {"--image", dir / "missing.img"},
        {"--image", dir / "folder"},
        {"--image", dir / "short.img"},
        {"--image", dir / "long.img"},
        {"--image", dir / "zero.img"},
        {"--help=yes"},
        {"--version=2"},
        {"--charset"},
        {"--charset", "utf8"},
        {"--charset="},
        {"--", "--help"},  // after "--" nothing is an option, and kelvan takes no other argument
        {"--", "extra"},
    };
    for (const auto& args : cases) {
        // The arguments joined together, so that a failure names its case.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        Result r = RunKelvan(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("kelvan: ", 0), 0u) << shown << r.err;
        // One line saying what is wrong; a wrong use of the command line is
        // followed by the pointer to --help that every host program gives.
        std::string first = r.err.substr(0, r.err.find('\n') + 1);
        // Were there no newline, npos + 1 would wrap to 0, leaving first empty and the whole
        // message in rest, so an unfinished line fails the check below.
        std::string rest = r.err.substr(first.size());
        EXPECT_TRUE(rest.empty() || rest == "Try 'kelvan --help'.\n") << shown << r.err;
    }
}

#ifdef KELVAN_BINARY
// The program itself: the report reaches standard output byte for byte.
TEST(KelvanHost, ProgramWritesTheReportToStandardOutput) {
    TempDir dir;
    {
        sim::Machine m;
        kelvan_host::BuildSamplePc(m);
        ASSERT_TRUE(sim::WriteMemoryImage(m, dir / "sample.img"));
    }
    // Runs the binary through the shell with both streams sent to files. The locale is fixed
    // because the form of the output depends on it, and the quotes keep paths with spaces whole.
    auto run = [&](const std::string& args) {
        std::string command = std::string("LC_ALL=C.UTF-8 '") + KELVAN_BINARY + "' " + args + " >'" +
                              (dir / "out") + "' 2>'" + (dir / "err") + "'";
        int raw = std::system(command.c_str());
        Result r;
        // system() returns a wait status, not an exit code. A run that did not exit normally
        // becomes -1, which no check here expects.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = dir.Read("out");
        r.err = dir.Read("err");
        return r;
    };
    Result sample = run("");
    EXPECT_EQ(sample.status, 0);
    // In a file as in the locale (UTF-8 here), the report as text.
    EXPECT_SAME_TEXT(sample.out, kelvan_host::ForTerminal(SampleReport() + SampleEms(), true));
    EXPECT_EQ(sample.err, "");
    Result image = run("--image '" + (dir / "sample.img") + "'");
    EXPECT_EQ(image.status, 0);
    EXPECT_SAME_TEXT(image.out, kelvan_host::ForTerminal(SampleReport() + kEmsError, true));
    EXPECT_NE(image.err.find("EMS driver"), std::string::npos);
    Result bad = run("--image '" + (dir / "none.img") + "'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("cannot read"), std::string::npos) << bad.err;
    // A report that cannot be written is no success.
    if (::access("/dev/full", W_OK) == 0) {
        // The report, the help and the version text must each notice the failed write.
        for (const char* args : {"", "--help", "--version"}) {
            std::string command = std::string("'") + KELVAN_BINARY + "' " + args + " >/dev/full 2>'" + (dir / "err") + "'";
            int raw = std::system(command.c_str());
            EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args;
            // An exact match: one message, with nothing before or after it.
            EXPECT_EQ(dir.Read("err"), "kelvan: standard output: No space left on device\n") << args;
        }
    }
}
#endif

}  // namespace
}  // namespace kelvan_test
