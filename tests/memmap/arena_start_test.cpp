// Where kelvan finds the arena in a memory dump: DOS's list of lists when the
// dump holds it, else the chain that covers conventional memory, on the
// layouts DOS leaves (upper memory apart or linked, DOS high, EMS, DOS 2 and
// 3.0 lists).
#include <algorithm>

#include "host/kelvan_host.h"
#include "tests/memmap/kelvan_fixture.h"
#include "tests/support/drive.h"

namespace kelvan_test {
namespace {

using testing_support::TempDir;

constexpr uint32_t kListOfLists = sim::MachineBuilder::kListOfListsSegment * 16u + sim::MachineBuilder::kListOfListsOffset;
constexpr uint16_t kUpperMemory = 0xC800;  // the first upper memory block

// A NUL device header at linear address a, as DOS keeps one in its list of
// lists: a pointer to the next device, attribute 8004h, two entry offsets
// and the name.
void NulDevice(sim::Machine& m, uint32_t a) {
    const uint8_t header[18] = {0x00, 0x00, 0xA0, 0x00, 0x04, 0x80, 0x00, 0x00, 0x00, 0x00,
                                'N',  'U',  'L',  ' ',  ' ',  ' ',  ' ',  ' '};
    for (uint32_t i = 0; i < sizeof header; ++i) m.Byte(a + i) = header[i];
}

struct Layout {
    const char* name;
    int nulOffset;      // where the list of lists holds the NUL device; -1: no list in the dump
    bool upperMemory;   // a link header one paragraph below the top, then upper memory blocks
    bool linked;        // ... linked into the chain
    uint16_t firstMcb;  // low when DOS is loaded high
    bool ems;
    uint8_t dosMajor, dosMinor;
};

const Layout kLayouts[] = {
    {"DOS 5 without upper memory", 0x22, false, false, 0x0253, false, 5, 0},
    {"DOS=UMB, upper memory apart (as DOSBox)", 0x22, true, false, 0x016F, true, 5, 0},
    {"DOS=UMB, upper memory linked", 0x22, true, true, 0x016F, true, 6, 22},
    {"DOS high, EMS driver, upper memory apart", 0x22, true, false, 0x00C0, true, 6, 22},
    {"DOS high, no EMS, upper memory linked", 0x22, true, true, 0x00C0, false, 5, 0},
    {"DOS 3.0 list", 0x28, false, false, 0x0253, false, 3, 0},
    {"DOS 2 list", 0x17, false, false, 0x0253, false, 2, 11},
    {"no list, upper memory apart", -1, true, false, 0x016F, true, 5, 0},
    {"no list, upper memory linked", -1, true, true, 0x016F, false, 5, 0},
};

// Builds a machine in that layout: the system's block, the shell, the
// spooler, a program; then free memory to the top (or to the link header),
// upper memory with a program loaded high, and KELVAN last.
void Build(sim::MachineBuilder& b, const Layout& l) {
    sim::Machine& m = b.machine();
    b.Dos(l.dosMajor, l.dosMinor);
    if (l.nulOffset >= 0) NulDevice(m, kListOfLists + uint32_t(l.nulOffset));
    b.Block(0x0008, 0x0100);
    auto shell = b.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, {"COMSPEC=C:\\COMMAND.COM"});
    b.Hook(0x2E, shell.psp, 0x0200);
    auto qv = b.Resident(0x0180);
    b.SpoolerMark(qv.psp);
    b.Hook(0x17, qv.psp, 0x0300);
    auto tool = b.Program("C:\\UTIL\\TOOL.EXE", 0x0300, {"PATH=C:\\"});
    b.Hook(0x1C, tool.psp, 0x0010);
    if (l.ems) b.Ems(0x0300, 0x40, 0xE000, 64, 32, {{1, 32}});
    if (!l.upperMemory) {
        b.Program("C:\\QV\\KELVAN.EXE", 0x0400);
        b.End();
        return;
    }
    b.Program("C:\\QV\\KELVAN.EXE", 0x0400);
    uint16_t lastLow = b.Free(uint16_t(b.Top() - 1 - b.Next() - 1));
    b.Block(0x0008, uint16_t(kUpperMemory - b.Next() - 1));  // the link header, "SC"
    m.WriteString(uint16_t(b.Top() - 1), 8, "SC");
    auto high = b.Program("C:\\DOS\\HIGHTSR.COM", 0x0200, {"PATH=C:\\"});
    b.Hook(0x61, high.psp, 0x0010);
    b.End(0, 0x1000);
    if (!l.linked) m.Write8(lastLow, 0, 'Z');
}

// The report up to the end of its program table.
std::string Table(const std::string& report) {
    size_t end = report.find("\n\n* Expanded");
    if (end != std::string::npos) return report.substr(0, end + 1);
    end = report.find("\nError reading");
    return end == std::string::npos ? report : report.substr(0, end);
}

TEST(ArenaStart, FoundInEveryLayoutWithTheReportOfTheLiveMachine) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        TempDir dir;
        std::string live;
        {
            sim::Machine m;
            sim::MachineBuilder b(m, l.firstMcb);
            Build(b, l);
            ResetKelvan();
            sim::Run([] { return KelvanMain(); });
            live = m.console;
            ASSERT_TRUE(b.WriteImage(dir / "dump.img", 0x100000));
        }
        // Upper memory shows in the table only when it is linked: the
        // program loaded high is then the last row.
        EXPECT_EQ(live.find("\n" + Padded("Free memory", kNameWidth) + "    C8") != std::string::npos, l.linked)
            << live;

        sim::Machine m;
        std::vector<uint8_t> image(0x100000);
        std::string bytes = dir.Read("dump.img");
        std::copy(bytes.begin(), bytes.end(), image.begin());
        ASSERT_EQ(kelvan_host::LoadImage(m, image), "");
        kelvan_host::ArenaStart start = kelvan_host::FindArenaStart(m);
        EXPECT_EQ(start.firstMcb, l.firstMcb);
        EXPECT_EQ(start.listOfLists, l.nulOffset >= 0 ? kListOfLists : 0u);
        EXPECT_TRUE(start.others.empty());

        char version[8];
        std::snprintf(version, sizeof version, "%u.%u", l.dosMajor, l.dosMinor);
        std::string out, err;
        EXPECT_EQ(kelvan_host::Run({"--image", dir / "dump.img", "--dos-version", version}, out, err), 0);
        EXPECT_EQ(Table(out), Table(live));
        EXPECT_EQ(err.find("plausible"), std::string::npos) << err;

        // Not told the version: DOS 2's and DOS 3.0's lists tell theirs (the
        // names of DOS 2 are "Not avail."), any other is taken as DOS 5.0.
        out.clear();
        EXPECT_EQ(kelvan_host::Run({"--image", dir / "dump.img"}, out, err), 0);
        const char* assumed = l.nulOffset == 0x17 ? "2.0" : l.nulOffset == 0x28 ? "3.0" : "5.0";
        EXPECT_NE(out.find(std::string("\nDos Version - ") + assumed + "\n"), std::string::npos) << out;
        auto programs = [](const std::string& report) { return Table(report).substr(report.find("\nProgram Name")); };
        EXPECT_EQ(programs(out), programs(live));
    }
}

TEST(ArenaStart, DosAnswerWinsOverAChainThatStartsLower) {
    // DOSBox puts the shell's blocks below the first header DOS gives, in a
    // chain that leads into it: the lowest chain is not the arena DOS walks.
    TempDir dir;
    sim::Machine live;
    sim::MachineBuilder b(live, 0x0117);
    NulDevice(live, kListOfLists + 0x22);
    auto shell = b.ProgramEnvironmentAfter("Z:\\COMMAND.COM", 0x0012, {"COMSPEC=Z:\\COMMAND.COM"});
    b.Block(shell.psp, 0x0044 - 0x0003);
    uint16_t first = b.Block(0x0008, 0x0001);
    live.Write16(sim::MachineBuilder::kListOfListsSegment, sim::MachineBuilder::kListOfListsOffset - 2, first);
    b.Free(0x0004);
    b.Block(0x0040, 0x0010);
    b.Program("C:\\TOOL.COM", 0x0100);
    b.Program("C:\\KELVAN.EXE", 0x0400);
    b.End();
    ResetKelvan();
    live.console.clear();
    sim::Run([] { return KelvanMain(); });
    ASSERT_TRUE(b.WriteImage(dir / "dump.img", 0x100000));

    sim::Machine m;
    ASSERT_EQ(kelvan_host::LoadImage(m, b.Image(0x100000)), "");
    EXPECT_EQ(kelvan_host::FindFirstMcb(m), 0x0117);
    kelvan_host::ArenaStart start = kelvan_host::FindArenaStart(m);
    EXPECT_EQ(start.firstMcb, first);
    EXPECT_TRUE(start.others.empty());
    std::string out, err;
    EXPECT_EQ(kelvan_host::Run({"--image", dir / "dump.img"}, out, err), 0);
    EXPECT_SAME_TEXT(out, live.console);
    EXPECT_EQ(err, "");
}

// A machine of the DOSBox layout, with the extra bytes a test puts in it,
// dumped and loaded back.
struct Dump {
    sim::Machine live;
    sim::MachineBuilder b{live, 0x016F};
    sim::Machine m;

    explicit Dump(int nulOffset) { Build(b, {"", nulOffset, true, false, 0x016F, false, 5, 0}); }
    kelvan_host::ArenaStart Find() {
        std::vector<uint8_t> image = b.Image(0x100000);
        EXPECT_EQ(kelvan_host::LoadImage(m, image), "");
        return kelvan_host::FindArenaStart(m);
    }
    // The header segment of the n-th self-owned block.
    uint16_t MainBlock(int n) {
        for (uint16_t s = 0x016F;;) {
            if (live.Read16(s, 1) == s + 1 && n-- == 0) return s;
            s = uint16_t(s + live.Read16(s, 3) + 1);
        }
    }
    // A copy of the list of lists in the tool's memory, its word below it
    // firstMcb; returns its address.
    uint32_t CopyOfTheList(uint16_t firstMcb) {
        uint32_t copy = (MainBlock(2) + 0x20u) * 16u;
        NulDevice(live, copy + 0x22);
        live.Byte(copy - 2) = uint8_t(firstMcb);
        live.Byte(copy - 1) = uint8_t(firstMcb >> 8);
        return copy;
    }
};

TEST(ArenaStart, StaleCopiesOfTheListOfListsArePassedOverOrNamed) {
    {
        // A copy whose word starts no chain, in the tool's memory.
        Dump d(0x22);
        d.CopyOfTheList(0x1234);
        kelvan_host::ArenaStart start = d.Find();
        EXPECT_EQ(start.firstMcb, 0x016F);
        EXPECT_EQ(start.listOfLists, kListOfLists);
        EXPECT_TRUE(start.others.empty());
    }
    {
        // A copy whose word is the shell's header: a whole chain too, named
        // as another; DOS's own list comes first in memory and is taken.
        Dump d(0x22);
        uint16_t shell = d.MainBlock(0);
        d.CopyOfTheList(shell);
        kelvan_host::ArenaStart start = d.Find();
        EXPECT_EQ(start.firstMcb, 0x016F);
        EXPECT_EQ(start.others, std::vector<uint16_t>{shell});
    }
    {
        // DOS's own list pointing at a chain that stops short of the top
        // (a 'Z' too early) loses to a copy whose chain covers memory.
        Dump d(0x22);
        uint16_t shortChain = 0x0100;
        for (uint16_t block : {0x0100, 0x0104}) {
            d.live.Write8(block, 0, 'M');
            d.live.Write16(block, 3, 0x0003);
        }
        d.live.Write8(0x0108, 0, 'Z');
        d.live.Write16(0x0108, 3, 0x0007);
        d.live.Write16(sim::MachineBuilder::kListOfListsSegment, sim::MachineBuilder::kListOfListsOffset - 2,
                       shortChain);
        uint32_t copy = d.CopyOfTheList(0x016F);
        kelvan_host::ArenaStart start = d.Find();
        EXPECT_EQ(start.firstMcb, 0x016F);
        EXPECT_EQ(start.listOfLists, copy);
        EXPECT_EQ(start.others, std::vector<uint16_t>{shortChain});
    }
}

TEST(ArenaStart, WithoutAListTheLowestChainIsTakenAndTheOthersNamed) {
    Dump d(-1);
    // A stray 'M' header in the tool's memory whose size lands on the next
    // real header: a second chain that covers memory, joining the first.
    uint16_t tool = d.MainBlock(2);
    uint16_t next = uint16_t(tool + d.live.Read16(tool, 3) + 1);
    uint16_t stray = uint16_t(tool + 0x40);
    d.live.Write8(stray, 0, 'M');
    d.live.Write16(stray, 3, uint16_t(next - stray - 1));
    kelvan_host::ArenaStart start = d.Find();
    EXPECT_EQ(start.firstMcb, 0x016F);
    EXPECT_EQ(start.listOfLists, 0u);
    EXPECT_EQ(start.others, std::vector<uint16_t>{stray});

    TempDir dir;
    ASSERT_TRUE(d.b.WriteImage(dir / "dump.img", 0x100000));
    std::string out, err;
    EXPECT_EQ(kelvan_host::Run({"--image", dir / "dump.img"}, out, err), 0);
    // The note stands apart from the report, on one line.
    EXPECT_NE(err.find("took the arena from 016Fh"), std::string::npos) << err;
    char other[16];
    std::snprintf(other, sizeof other, "%04Xh", stray);
    EXPECT_NE(err.find("other plausible chains start at " + std::string(other) + " "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::string given;
    err.clear();
    kelvan_host::Run({"--image", dir / "dump.img", "--first-mcb", "16F"}, given, err);
    EXPECT_EQ(out, given);
    EXPECT_EQ(err, "");

    // A stray header in every one of many blocks: the note names a few.
    Dump many(-1);
    uint16_t program = many.MainBlock(2);
    uint16_t after = uint16_t(program + many.live.Read16(program, 3) + 1);
    for (uint16_t stray = uint16_t(program + 0x10); stray + 0x10 < after; stray = uint16_t(stray + 0x10)) {
        many.live.Write8(stray, 0, 'M');
        many.live.Write16(stray, 3, uint16_t(after - stray - 1));
    }
    ASSERT_TRUE(many.b.WriteImage(dir / "many.img", 0x100000));
    err.clear();
    EXPECT_EQ(kelvan_host::Run({"--image", dir / "many.img"}, out, err), 0);
    EXPECT_NE(err.find("h and "), std::string::npos) << err;
    EXPECT_NE(err.find(" more (give --first-mcb SEG"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A dump cut short, or with a stale header left in a program's memory: the
// report is the whole dump's table or one line saying why there is none,
// never a table without its rows reported as done.
TEST(ArenaStart, ADumpCutShortOrWithStaleHeadersGivesTheTableOrSaysWhy) {
    struct Case {
        const char* name;
        bool linked;        // upper memory linked into the chain
        size_t bytes;       // the dump's length
        bool staleZ;        // a lone 'Z' header ending at the top, in the tool's memory
        const char* error;  // a part of the message; nullptr: the whole dump's table
    };
    const Case cases[] = {
        {"upper memory apart, conventional memory only", false, 640 * 1024, false, nullptr},
        {"upper memory apart, stale 'Z' too", false, 640 * 1024, true, nullptr},
        {"upper memory linked, conventional memory only", true, 640 * 1024, false, "goes on at C800h beyond it"},
        {"upper memory linked, stale 'Z' too", true, 640 * 1024, true, "goes on at C800h beyond it"},
        {"upper memory linked, cut inside upper memory", true, 0xC8100, true, "beyond it (give a dump of the first megabyte"},
        {"upper memory linked, whole", true, 0x100000, true, nullptr},
        {"upper memory apart, whole", false, 0x100000, true, nullptr},
    };
    // Lists of lists whose words start no chain, one of them pointing
    // outside a short dump, which is no chain cut off: the chain is found.
    {
        Dump d(0x22);
        d.live.Write16(sim::MachineBuilder::kListOfListsSegment, sim::MachineBuilder::kListOfListsOffset - 2, 0x1234);
        d.CopyOfTheList(0xB000);
        std::vector<uint8_t> image = d.b.Image(640 * 1024);
        ASSERT_EQ(kelvan_host::LoadImage(d.m, image), "");
        kelvan_host::ArenaStart start = kelvan_host::FindArenaStart(d.m, uint32_t(image.size()));
        EXPECT_EQ(start.firstMcb, 0x016F);
        EXPECT_EQ(start.listOfLists, 0u);
        EXPECT_EQ(start.cutAt, -1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Machine live;
        sim::MachineBuilder b(live, 0x016F);
        Build(b, {"", 0x22, true, c.linked, 0x016F, false, 5, 0});
        std::string whole;
        {
            ResetKelvan();
            sim::Run([] { return KelvanMain(); });
            whole = live.console;
        }
        if (c.staleZ) {
            // Left by a program that ran there and ended: its header, from the
            // tool's block up to the top, as the last free block once was.
            uint16_t tool = 0;
            for (uint16_t s = 0x016F, n = 0;; s = uint16_t(s + live.Read16(s, 3) + 1))
                if (live.Read16(s, 1) == s + 1 && n++ == 2) {
                    tool = s;
                    break;
                }
            uint16_t stale = uint16_t(tool + 0x20);
            live.Write8(stale, 0, 'Z');
            live.Write16(stale, 1, 0);
            live.Write16(stale, 3, uint16_t(b.Top() - stale - 1));
        }
        TempDir dir;
        ASSERT_TRUE(b.WriteImage(dir / "dump.img", c.bytes));
        std::string out, err;
        int status = kelvan_host::Run({"--image", dir / "dump.img"}, out, err);
        if (c.error) {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(out, "");
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(Table(out), Table(whole));
            EXPECT_NE(out.find("\n" + Padded("COMMAND.COM", kNameWidth)), std::string::npos) << out;
        }
    }
}

}  // namespace
}  // namespace kelvan_test
