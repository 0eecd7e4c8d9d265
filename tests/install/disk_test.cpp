// The source directory and the copy of files of any size through the 64 KB
// buffer.
#include <random>

#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

std::string Source() { return std::string(sourcePath, sourceLength); }

TEST_F(InstallTest, SourceIsTheInstallersOwnDirectory) {
    struct Case {
        const char* program;
        std::vector<std::string> environment;
        std::string source;
    } cases[] = {
        {"A:\\INSTALL.EXE", {}, "A:\\"},
        {"A:\\INSTALL.EXE", {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\BIN"}, "A:\\"},
        {"C:\\DISKS\\QV13\\INSTALL.EXE", {"PROMPT=$P$G"}, "C:\\DISKS\\QV13\\"},
        // No '\' in the path: the current directory instead.
        {"INSTALL.EXE", {}, "C:\\TOOLS\\"},
    };
    m.SetCurrentDrive('C');
    m.SetCurrentDirectory('C', "TOOLS");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.program);
        m.SetProgram(k.program, k.environment);
        FindSourceDirectory();
        EXPECT_EQ(Source(), k.source);
        EXPECT_EQ(std::string(sourcePath), k.source);
    }
}

TEST_F(InstallTest, WithoutAProgramPathTheSourceIsTheCurrentDirectory) {
    m.SetCurrentDrive('C');
    // DOS 2 keeps no program path in the environment.
    m.SetDosVersion(2, 11);
    m.SetCurrentDirectory('C', "");
    FindSourceDirectory();
    EXPECT_EQ(Source(), "C:\\");
    m.SetCurrentDirectory('C', "UTIL\\QV");
    FindSourceDirectory();
    EXPECT_EQ(Source(), "C:\\UTIL\\QV\\");

    // No two NUL bytes in a row within 16,384 bytes of the environment.
    m.SetDosVersion(5, 0);
    m.Write16(m.psp(), 0x2C, 0x5000);
    for (uint32_t i = 0; i < 16384; ++i) m.Write8(0x5000, uint16_t(i), i % 2 ? 'X' : 0);
    FindSourceDirectory();
    EXPECT_EQ(Source(), "C:\\UTIL\\QV\\");
    // Two NULs in the last two bytes searched still count.
    m.Write8(0x5000, 16383, 0);
    m.WriteString(0x5000, 16384, std::string("\x01\x00" "D:\\SET\\INSTALL.EXE", 20));
    m.Write8(0x5000, 16404, 0);
    FindSourceDirectory();
    EXPECT_EQ(Source(), "D:\\SET\\");
}

TEST_F(InstallTest, DosTwoInstallsFromTheCurrentDirectory) {
    m.SetDosVersion(2, 11);
    m.SetProgram("C:\\ELSEWHERE\\INSTALL.EXE");
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;  // A: is current
    ExpectInstalled(c / "QV");
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& ch : s) ch = char(g());
    return s;
}

TEST_F(InstallTest, FilesOfAnySizeCopyByteForByte) {
    a.Write("README.DOC", "");
    a.Write("QVSETUP.EXE", RandomBytes(2 * 65535, 1));   // an exact multiple of the piece
    a.Write("QV.EXE", RandomBytes(65535, 2));
    a.Write("KELVAN.EXE", RandomBytes(65536, 3));        // one byte more than a piece
    a.Write("COLLATE.EXE", RandomBytes(300001, 4));      // larger than the buffer
    a.Write("PRNTSCRN.SPL", RandomBytes(65534, 5));
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    ExpectInstalled(c / "QV");
}

TEST_F(InstallTest, AnExactMultipleOfThePieceEndsWithAReadOfNothing) {
    a.Write("QVSETUP.EXE", RandomBytes(2 * 65535, 6));
    // Two full pieces, then a third read that gives 0 bytes: a fault on the
    // third read of the file shows that it happens.
    m.InjectFault({sim::FileOp::Read, 2, "QVSETUP", 5, -1, true});
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 3);
    EXPECT_TRUE(ConsoleEndsWith("Error: Reading QVSETUP.EXE"));
    // And there is no fourth.
    testing_support::TempDir disk;
    sim::Machine fresh;
    qvinstall::Options options;
    options.drives = {{'C', disk.path()}};
    qvinstall::SetUpMachine(fresh, a.path(), options);
    fresh.InjectFault({sim::FileOp::Read, 3, "QVSETUP", 5, -1, true});
    fresh.QueueKeys("\r\r");
    EXPECT_EQ(sim::Run([] { return InstallMain(); }), 0) << fresh.console;
    EXPECT_EQ(testing_support::ReadFile(disk / "QV/QVSETUP.EXE"), a.Read("QVSETUP.EXE"));
}

TEST_F(InstallTest, ADiskThatFillsUpIsAWriteFailure) {
    a.Write("QV.EXE", RandomBytes(100000, 7));
    // The second piece of QV.EXE is stored only in part.
    m.ShortWrite("QV.EXE", 1000, 1);
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 3);
    EXPECT_TRUE(ConsoleEndsWith("QV.EXE     \x07\r\nError: Writing QV.EXE     "));
    EXPECT_EQ(m.console.find("installation complete"), std::string::npos);
}

}  // namespace
}  // namespace install_test
