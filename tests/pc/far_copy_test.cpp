// Far reads and writes of files: the put-off read and the joined copy must
// look exactly like reading into memory and writing it out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

namespace {

using testing_support::TempDir;

// The same seed gives the same bytes on each run, because the standard fixes the output of
// std::mt19937, so a failed comparison can be repeated. The cast keeps the low eight bits of each
// draw.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(g());
    return s;
}

constexpr uint16_t kBuffer = 0x3000;  // a segment of free conventional memory

// Members are destroyed in reverse order, so the machine goes before the directory its drive C: is
// mapped to; keep dir declared first.
class FarCopy : public ::testing::Test {
protected:
    TempDir dir;
    sim::Machine m;
    FarCopy() {
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
    }
    // Modes are those of DOS: 0 reads, 1 writes, 2 does both. The check is EXPECT_TRUE because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    uint16_t Open(const char* name, uint8_t mode = 0) {
        pc::DosResult r = pc::DosOpen(name, mode);
        EXPECT_TRUE(r.ok) << name;
        return r.value;
    }
    uint16_t Create(const char* name) {
        pc::DosResult r = pc::DosCreate(name, 0);
        EXPECT_TRUE(r.ok) << name;
        return r.value;
    }
    // CopyFromFar looks at the far memory, so bytes of a read that was put off must be there by
    // then.
    std::string Memory(uint16_t offset, uint16_t bytes) {
        std::string s(bytes, '\0');
        pc::CopyFromFar(&s[0], kBuffer, offset, bytes);
        return s;
    }
    // Copies in pieces through the buffer, as an installer does.
    void Copy(uint16_t from, uint16_t to) {
        // A read shorter than 65535 bytes ends the loop. 200000 bytes take three full reads and
        // one of 3395; a length that divides evenly by 65535 takes one more pass, which reads and
        // writes nothing.
        for (;;) {
            pc::DosResult r = pc::DosReadFar(from, kBuffer, 0, 65535);
            ASSERT_TRUE(r.ok);
            pc::DosResult w = pc::DosWriteFar(to, kBuffer, 0, r.value);
            ASSERT_TRUE(w.ok);
            ASSERT_EQ(w.value, r.value);
            if (r.value < 65535) break;
        }
    }
};

TEST_F(FarCopy, ReadBytesAreInMemoryWhenLookedAt) {
    std::string a = RandomBytes(1000, 1);
    dir.Write("A.BIN", a);
    uint16_t h = Open("A.BIN");
    EXPECT_EQ(pc::DosReadFar(h, kBuffer, 16, 600).value, 600);
    EXPECT_EQ(pc::PeekByte(kBuffer, 16 + 5), uint8_t(a[5]));
    EXPECT_EQ(Memory(16, 600), a.substr(0, 600));
    // The file position moved on as with any read; the rest comes next.
    uint32_t position = 0;
    // Moving by 0 from the current position (method 1) only reports where the handle stands.
    EXPECT_TRUE(pc::DosSeek(h, 1, 0, &position).ok);
    EXPECT_EQ(position, 600u);
    // Of 1000 bytes 600 are gone, so 400 are left, and the read after that gets 0 at the end of
    // the file.
    EXPECT_EQ(pc::DosReadFar(h, kBuffer, 16, 600).value, 400);
    EXPECT_EQ(pc::DosReadFar(h, kBuffer, 16, 600).value, 0);
    // A shorter read leaves the bytes after it as they were.
    EXPECT_EQ(Memory(16, 600), a.substr(600, 400) + a.substr(400, 200));
    pc::DosClose(h);
}

TEST_F(FarCopy, PiecesJoinIntoACompleteCopy) {
    // 196622 bytes: three full pieces and a last one of 17, so the copy has to join pieces and
    // also end on a short one.
    std::string a = RandomBytes(3 * 65535 + 17, 2);
    dir.Write("A.BIN", a);
    uint16_t from = Open("A.BIN"), to = Create("B.BIN");
    Copy(from, to);
    // Any other service sees the whole copy: its size, its bytes.
    uint32_t size = 0;
    // Method 2 seeks from the end and so yields the size. The handle is still open here, so the
    // pieces have to count before any close.
    EXPECT_TRUE(pc::DosSeek(to, 2, 0, &size).ok);
    EXPECT_EQ(size, a.size());
    uint16_t check = Open("B.BIN");
    std::string back(100, '\0');
    EXPECT_EQ(pc::DosRead(check, &back[0], 100).value, 100);
    EXPECT_EQ(back, a.substr(0, 100));
    // The last read put its 17 bytes at offset 0, over the start of the third piece.
    EXPECT_EQ(Memory(0, 17), a.substr(3 * 65535, 17));
    EXPECT_TRUE(pc::DosClose(to).ok);
    EXPECT_TRUE(pc::DosClose(from).ok);
    EXPECT_EQ(dir.Read("B.BIN"), a);
}

TEST_F(FarCopy, FilesAreCompleteWhenTheProgramEndsWithoutClosing) {
    std::string a = RandomBytes(200000, 3);
    dir.Write("A.BIN", a);
    // The lambda names its return type because it has no return statement; DosExit ends the
    // program inside Copy's caller, with both handles open, and Run hands back its code 3.
    EXPECT_EQ(sim::Run([this]() -> int {
                  uint16_t from = Open("A.BIN"), to = Create("B.BIN");
                  Copy(from, to);
                  pc::DosExit(3);
              }),
              3);
    EXPECT_EQ(dir.Read("B.BIN"), a);
}

TEST_F(FarCopy, MemoryChangedBeforeTheWriteIsWhatIsWritten) {
    dir.Write("A.BIN", "abcdefgh");
    uint16_t from = Open("A.BIN"), to = Create("B.BIN");
    EXPECT_EQ(pc::DosReadFar(from, kBuffer, 0, 100).value, 8);
    // The poke falls between the read and the write, so copying straight from A.BIN would lose the
    // X.
    pc::PokeByte(kBuffer, 2, 'X');
    EXPECT_EQ(pc::DosWriteFar(to, kBuffer, 0, 8).value, 8);
    pc::DosClose(to);
    EXPECT_EQ(dir.Read("B.BIN"), "abXdefgh");
}

TEST_F(FarCopy, ASourceChangedAfterTheReadDoesNotChangeWhatWasRead) {
    dir.Write("A.BIN", "original");
    uint16_t from = Open("A.BIN"), to = Create("B.BIN");
    EXPECT_EQ(pc::DosReadFar(from, kBuffer, 0, 100).value, 8);
    EXPECT_EQ(pc::DosWriteFar(to, kBuffer, 0, 8).value, 8);
    // The source changes only after the far read and write, and before anything has looked at the
    // buffer or at B.BIN. Both must still give the old bytes.
    uint16_t again = Open("A.BIN", 1);
    EXPECT_EQ(pc::DosWrite(again, "CHANGED!", 8).value, 8);
    pc::DosClose(again);
    EXPECT_EQ(Memory(0, 8), "original");
    pc::DosClose(to);
    EXPECT_EQ(dir.Read("B.BIN"), "original");
    // Written over, a file becomes what was written last.
    from = Open("A.BIN");
    // Mode 2 opens without cutting the file short. The far write puts CHAN over the first four
    // bytes, the plain write must follow at position 4 with ++, and the last two bytes of
    // "original" stay.
    to = Open("B.BIN", 2);
    EXPECT_EQ(pc::DosReadFar(from, kBuffer, 0, 100).value, 8);
    EXPECT_EQ(pc::DosWriteFar(to, kBuffer, 0, 4).value, 4);
    EXPECT_EQ(pc::DosWrite(to, "++", 2).value, 2);
    pc::DosClose(to);
    EXPECT_EQ(dir.Read("B.BIN"), "CHAN++al");
}

// The bytes of a far read stay what the file held then, whatever DOS does
// to the file afterwards, with its handle still open or closed: the memory
// is filled in from the file before anything changes it.
TEST_F(FarCopy, WhatWasReadStaysInMemoryWhateverIsDoneToTheFileAfter) {
    struct Case {
        const char* what;
        bool closeFirst;
        std::function<void()> after;
    } cases[] = {
        {"emptied by a create", true, [&] { pc::DosClose(Create("A.BIN")); }},
        {"emptied by a create, still open", false, [&] { pc::DosClose(Create("A.BIN")); }},
        {"written over through another handle", true,
         [&] {
             uint16_t h = Open("A.BIN", 1);
             EXPECT_EQ(pc::DosWrite(h, "CHANGED!", 8).value, 8);
             pc::DosClose(h);
         }},
        {"removed and made again", true,
         [&] {
             EXPECT_TRUE(pc::DosDelete("A.BIN").ok);
             uint16_t h = pc::DosCreateNew("A.BIN", 0).value;
             EXPECT_EQ(pc::DosWrite(h, "CHANGED!", 8).value, 8);
             pc::DosClose(h);
         }},
        {"renamed, then emptied under its new name", true,
         [&] {
             EXPECT_TRUE(pc::DosRename("A.BIN", "C.BIN").ok);
             pc::DosClose(Create("C.BIN"));
         }},
        {"removed by the host", true, [&] { unlink((dir / "A.BIN").c_str()); }},
    };
    for (const auto& c : cases) {
        std::string bytes = RandomBytes(100, 7);
        dir.Write("A.BIN", bytes);
        uint16_t from = Open("A.BIN");
        ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 65535).value, 100) << c.what;
        if (c.closeFirst) {
            EXPECT_TRUE(pc::DosClose(from).ok) << c.what;
        }
        c.after();
        EXPECT_EQ(Memory(0, 100), bytes) << c.what;
        if (!c.closeFirst) pc::DosClose(from);
        unlink((dir / "A.BIN").c_str());
        unlink((dir / "C.BIN").c_str());
    }
}

// A find whose data lies in the memory a far read is to fill: the find's
// answer is what is there after it, the read's bytes around it.
TEST_F(FarCopy, FindDataOverTheBytesOfAFarRead) {
    std::string bytes = RandomBytes(100, 9);
    dir.Write("A.BIN", bytes);
    pc::DosSetFindData(m.memory() + kBuffer * 16 + 10);
    uint16_t from = Open("A.BIN");
    ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 65535).value, 100);
    pc::DosClose(from);
    ASSERT_TRUE(pc::DosFindFirst("A.BIN", 0).ok);
    EXPECT_EQ(Memory(10 + pc::kFindName, 6), std::string("A.BIN\0", 6));
    EXPECT_EQ(Memory(0, 10), bytes.substr(0, 10));
    EXPECT_EQ(Memory(10 + pc::kFindDataSize, 100 - 10 - pc::kFindDataSize), bytes.substr(10 + pc::kFindDataSize));
    // A read over the find data: a find next finds the file's bytes there,
    // no search, as DOS would.
    dir.Write("B.BIN", "b");
    ASSERT_TRUE(pc::DosFindFirst("*.BIN", 0).ok);
    from = Open("A.BIN");
    ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 65535).value, 100);
    pc::DosClose(from);
    EXPECT_FALSE(pc::DosFindNext().ok);
    EXPECT_EQ(Memory(0, 100), bytes);
    pc::DosSetFindData(nullptr);
}

}  // namespace
