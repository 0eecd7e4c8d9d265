// Far reads and writes through handles that the copy from file to file must
// treat exactly as the plain read and write do: a second handle on a file
// being written, handles opened for one direction only, a file copied onto
// itself, and a write that the disk takes only part of.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

namespace {

constexpr uint16_t kBuffer = 0x3000;  // free conventional memory
constexpr uint16_t kOther = 0x5000;

class FarCopyHandles : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    sim::Machine m;
    FarCopyHandles() {
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
    }
    uint16_t Open(const char* name, uint8_t mode) {
        pc::DosResult r = pc::DosOpen(name, mode);
        EXPECT_TRUE(r.ok) << name;
        return r.value;
    }
    std::string Memory(uint16_t segment, uint16_t bytes) {
        std::string s(bytes, '\0');
        pc::CopyFromFar(&s[0], segment, 0, bytes);
        return s;
    }
};

TEST_F(FarCopyHandles, SecondHandleReadsWhatTheFirstHasWritten) {
    dir.Write("A.BIN", "abcdefgh");
    dir.Write("B.BIN", "");
    uint16_t from = Open("A.BIN", 0);
    uint16_t writer = Open("B.BIN", 1);
    uint16_t reader = Open("B.BIN", 0);
    ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 100).value, 8);
    ASSERT_EQ(pc::DosWriteFar(writer, kBuffer, 0, 8).value, 8);
    // B holds eight bytes now, whichever handle looks at it.
    pc::DosResult r = pc::DosReadFar(reader, kOther, 0, 100);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, 8);
    EXPECT_EQ(Memory(kOther, 8), "abcdefgh");
}

TEST_F(FarCopyHandles, OneDirectionHandlesRefuseTheOtherAsPlainCallsDo) {
    dir.Write("A.BIN", "abcdefgh");
    dir.Write("B.BIN", "12345678");
    // A handle opened for writing only gives nothing to a far read.
    uint16_t writeOnly = Open("B.BIN", 1);
    char bytes[4];
    pc::DosResult plain = pc::DosRead(writeOnly, bytes, 4);
    pc::DosResult far = pc::DosReadFar(writeOnly, kOther, 0, 4);
    EXPECT_EQ(far.ok, plain.ok);
    EXPECT_EQ(far.value, plain.value);
    pc::DosClose(writeOnly);

    // A handle opened for reading only stores nothing of a far write.
    uint16_t from = Open("A.BIN", 0);
    uint16_t readOnly = Open("B.BIN", 0);
    ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 100).value, 8);
    pc::DosResult written = pc::DosWriteFar(readOnly, kBuffer, 0, 8);
    pc::DosResult plainWrite = pc::DosWrite(readOnly, "x", 1);
    EXPECT_EQ(written.ok, plainWrite.ok);
    EXPECT_EQ(written.value, plainWrite.value);
    EXPECT_EQ(written.value, pc::kDosAccessDenied);
    EXPECT_TRUE(pc::DosClose(readOnly).ok);
    EXPECT_EQ(dir.Read("B.BIN"), "12345678");
}

// A far read's bytes written through another handle of the same file, at
// positions that overlap what was read or lie beyond it: the file becomes
// what the memory's bytes written there make of it.
TEST_F(FarCopyHandles, AFileCopiedOntoItself) {
    const struct {
        uint32_t at;
        std::string after;
    } cases[] = {
        {0, "abcdefgh"},
        {2, "ababcdefgh"},
        {7, "abcdefgabcdefgh"},
        {8, "abcdefghabcdefgh"},
        {12, std::string("abcdefgh\0\0\0\0abcdefgh", 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        dir.Write("A.BIN", "abcdefgh");
        uint16_t from = Open("A.BIN", 0);
        uint16_t to = Open("A.BIN", 1);
        uint32_t position = 0;
        ASSERT_TRUE(pc::DosSeek(to, 0, int32_t(c.at), &position).ok);
        ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 100).value, 8);
        EXPECT_EQ(pc::DosWriteFar(to, kBuffer, 0, 8).value, 8);
        ASSERT_TRUE(pc::DosSeek(to, 1, 0, &position).ok);
        EXPECT_EQ(position, c.at + 8);
        EXPECT_TRUE(pc::DosClose(to).ok);
        EXPECT_TRUE(pc::DosClose(from).ok);
        EXPECT_EQ(Memory(kBuffer, 8), "abcdefgh");
        EXPECT_EQ(dir.Read("A.BIN"), c.after);
    }
}

// The host takes only part of a write (here the file size limit, as a full
// disk would): the far write stores and reports what fits, as the plain
// write does, and the handle's position moves on by that much.
TEST_F(FarCopyHandles, AWriteThatOnlyPartFitsReportsWhatWasStored) {
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    dir.Write("A.BIN", bytes);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (bool far : {true, false}) {
        SCOPED_TRACE(far ? "far" : "plain");
        const char* name = far ? "FAR.BIN" : "PLAIN.BIN";
        uint16_t from = Open("A.BIN", 0);
        uint16_t to = pc::DosCreate(name, 0).value;
        ASSERT_EQ(pc::DosReadFar(from, kBuffer, 0, 65535).value, 3000);
        pc::DosResult w = far ? pc::DosWriteFar(to, kBuffer, 0, 3000)
                              : pc::DosWrite(to, m.memory() + kBuffer * 16, 3000);
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.value, 1000);
        uint32_t position = 0;
        EXPECT_TRUE(pc::DosSeek(to, 1, 0, &position).ok);
        EXPECT_EQ(position, 1000u);
        // Nothing more fits.
        EXPECT_EQ(pc::DosWriteFar(to, kBuffer, 0, 10).value, 0);
        EXPECT_TRUE(pc::DosClose(to).ok);
        EXPECT_TRUE(pc::DosClose(from).ok);
        EXPECT_EQ(dir.Read(name), bytes.substr(0, 1000));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
}

}  // namespace
