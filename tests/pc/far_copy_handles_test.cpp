// Far reads and writes through handles that the put-off copy must treat
// exactly as the plain read and write do: a second handle on a file being
// written, and handles opened for one direction only.
#include <gtest/gtest.h>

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

}  // namespace
