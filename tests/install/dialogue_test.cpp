// The drive and directory dialogues: drive letters, free space, the target
// directory and its refusals, and the field editor behind both prompts.
#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

const std::string kDrivePrompt = "\r\nType in the DRIVE LETTER or press [Enter] to use: ";
const std::string kDirectoryPrompt = "\r\nType in the DIRECTORY NAME or press [Enter] to use:\n\r";
const std::string kDefaultDirectory = "[\\QV" + std::string(59, ' ') + "]";

TEST_F(InstallTest, TypedDriveLetterIsACapitalAndSelectsTheDrive) {
    m.QueueKeys("d\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    ExpectInstalled(d / "QV");
    EXPECT_TRUE(c.List().empty());
    EXPECT_NE(m.console.find(kDrivePrompt + "[C:]D\b\r\n"), std::string::npos);
    EXPECT_NE(m.console.find("Copying files to D:\\QV\\"), std::string::npos);
    EXPECT_EQ(m.CurrentDirectory('D'), "QV");
    // Z, the last letter, is a drive like any other.
    testing_support::TempDir one, last;
    sim::Machine fresh;
    qvinstall::Options options;
    options.drives = {{'C', one.path()}, {'Z', last.path()}};
    qvinstall::SetUpMachine(fresh, a.path(), options);
    fresh.QueueKeys("z\r\r");
    EXPECT_EQ(sim::Run([] { return InstallMain(); }), 0) << fresh.console;
    ExpectInstalled(last / "QV");
    EXPECT_NE(fresh.console.find("Copying files to Z:\\QV\\"), std::string::npos) << fresh.console;
}

TEST_F(InstallTest, InvalidDrivesPromptAgainWithTheDefault) {
    // A and B are no hard disks; E and Z are not there; digits and the
    // characters after Z are no drives.
    m.QueueKeys("a\rb\re\rz\r1\r[\r`\r\x1b");
    EXPECT_EQ(RunInstall(), 4);
    EXPECT_EQ(Count("\x07\r\nError: Invalid hard disk specified.\r\n" + kDrivePrompt + "[C:]"), 7);
    EXPECT_EQ(Count(kDirectoryPrompt), 0);
    EXPECT_TRUE(c.List().empty());
    EXPECT_TRUE(d.List().empty());
}

TEST_F(InstallTest, ExactlyEnoughClustersAreEnoughAndOneFewerIsNot) {
    // Every file takes whole clusters, and the new directory's entries (its
    // files, "." and "..") take clusters too; with one-byte clusters that is
    // the byte count plus 32 bytes an entry.
    for (uint16_t clusterBytes : {1, 512, 2048, 32768}) {
        SCOPED_TRACE(clusterBytes);
        uint32_t needed = 0, entries = 2;
        for (const auto& f : ProductFiles()) {
            needed += uint32_t((f.content.size() + clusterBytes - 1) / clusterBytes);
            ++entries;
        }
        needed += (entries * 32 + clusterBytes - 1) / clusterBytes;
        testing_support::TempDir one, two;
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', one.path()}, {'D', two.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.SetDiskSpace('C', {1, uint16_t(needed - 1), clusterBytes, 65535});
        fresh.SetDiskSpace('D', {1, uint16_t(needed), clusterBytes, 65535});
        fresh.QueueKeys("\rd\r\r");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 0) << fresh.console;
        std::string refusal = "\x07\r\nError: Not enough space on drive for all files\r\n" + kDrivePrompt + "[C:]D";
        EXPECT_NE(fresh.console.find(refusal), std::string::npos);
        EXPECT_TRUE(one.List().empty());
        EXPECT_EQ(testing_support::ReadFile(two / "QV/EPSON.DRV"), a.Read("EPSON.DRV"));
    }
}

TEST_F(InstallTest, CheckTargetDriveComparesTheExactFreeSpace) {
    struct Case {
        uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
        uint32_t total;
        bool accepted;
    } cases[] = {
        {64, 100, 512, 64u * 512 * 100, true},        // exactly enough
        {64, 100, 512, 64u * 512 * 100 + 1, false},   // one byte short
        {64, 0, 512, 1, false},                       // a full disk
        {0x8000, 4, 0x8000, 0xFFFFFFFFu, true},       // 2^32 bytes: the low 32 bits are 0
        {128, 0xFFFF, 0x8000, 0xFFFFFFFFu, true},     // far beyond 32 bits
        {0x8000, 3, 0x8000, 0xC0000001u, false},      // 3 * 2^30 fits 32 bits and is compared
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.total);
        m.SetDiskSpace('C', {k.sectorsPerCluster, k.freeClusters, k.bytesPerSector, 0xFFFF});
        totalBytes = k.total;
        EXPECT_EQ(CheckTargetDrive('C'), k.accepted ? nullptr : kMsgNotEnoughSpace);
    }
    totalBytes = 0;
    EXPECT_EQ(CheckTargetDrive('B'), kMsgInvalidDrive);
    EXPECT_EQ(CheckTargetDrive('E'), kMsgInvalidDrive);
    EXPECT_EQ(CheckTargetDrive('}'), kMsgInvalidDrive);
    EXPECT_EQ(CheckTargetDrive('D'), nullptr);
    // Below C no drive is a hard disk, even one that is there.
    m.MapDrive('B', d.path());
    m.MapDrive('Z', d.path());
    EXPECT_EQ(CheckTargetDrive('B'), kMsgInvalidDrive);
    EXPECT_EQ(CheckTargetDrive('Z'), nullptr);
}

TEST(Multiply32x32, ExactProducts) {
    struct Case {
        uint32_t a, b;
        uint64_t product;
    } cases[] = {
        {0, 0xFFFFFFFFu, 0},
        {1, 0xFFFFFFFFu, 0xFFFFFFFFull},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFE00000001ull},
        {0x10000u, 0x10000u, 0x100000000ull},
        {0x0000FFFFu, 0xFFFF0000u, 0x0000FFFE00010000ull},
        {0x12345678u, 0x9ABCDEF0u, 0x0B00EA4E242D2080ull},
        {0x40000000u, 4, 0x100000000ull},
    };
    for (const auto& k : cases) EXPECT_EQ(Multiply32x32(k.a, k.b), k.product) << std::hex << k.a << " " << k.b;
}

TEST_F(InstallTest, SourceDirectoryRefusedThenANewDirectoryIsNew) {
    c.MakeDirectory("QV");
    for (const auto& f : ProductFiles()) c.Write(std::string("QV/") + f.name, f.content);
    m.SetProgram("C:\\QV\\INSTALL.EXE");
    m.QueueKeys("\r\r\\NEW\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    EXPECT_EQ(Count("\x07\r\nError: The directory to copy FROM cannot be same as the directory to copy TO.\r\n" +
                    kDirectoryPrompt + kDefaultDirectory),
              1);
    EXPECT_EQ(Count("Directory already exists."), 0);
    EXPECT_NE(m.console.find("Copying files to C:\\NEW\\\r\n"), std::string::npos);
    for (const auto& f : ProductFiles()) EXPECT_EQ(c.Read(std::string("NEW/") + f.name), f.content) << f.name;
    // The notes of a first installation.
    EXPECT_EQ(Row(0), "Be sure to read the file README.DOC for the most up to date information !");
    EXPECT_EQ(m.CurrentDirectory('C'), "NEW");
}

TEST_F(InstallTest, SourceDirectoryIsRecognisedInAnyForm) {
    // Copying the source onto itself would empty every product file: each
    // file is created (emptied) before it is read.  The installer runs from
    // C:\QV; every text below names that directory.
    struct Case {
        const char* program;     // as DOS stored it in the environment
        const char* currentDir;  // drive C:'s current directory
        const char* keys;        // typed over the default \QV
    } cases[] = {
        {"C:\\QV\\INSTALL.EXE", "", "QVX\b\r"},        // C:QV, relative to the root
        {"C:\\QV\\INSTALL.EXE", "WORK", "..\\QV\r"},   // C:..\QV
        {"C:\\QV\\INSTALL.EXE", "", "\\QV\\..\\QV\r"},  // C:\QV\..\QV
        {"C:\\QV\\INSTALL.EXE", "", "/QV\r"},           // C:/QV
        {"C:\\QV\\INSTALL.EXE", "QV", ".XY\b\b\r"},    // C:. with C:\QV current
        {"c:\\qv\\INSTALL.EXE", "", "\r"},             // a source path in small letters
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        testing_support::TempDir disk;
        disk.MakeDirectory("QV");
        disk.MakeDirectory("WORK");
        for (const auto& f : ProductFiles()) disk.Write(std::string("QV/") + f.name, f.content);
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', disk.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.SetProgram(k.program);
        fresh.SetCurrentDirectory('C', k.currentDir);
        fresh.QueueKeys(std::string("\r") + k.keys + "\x1b");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 4) << fresh.console;
        EXPECT_NE(fresh.console.find("\x07\r\nError: The directory to copy FROM cannot be same as the directory to "
                                     "copy TO.\r\n"),
                  std::string::npos)
            << fresh.console;
        for (const auto& f : ProductFiles()) EXPECT_EQ(disk.Read(std::string("QV/") + f.name), f.content) << f.name;
        // The drive's current directory is as it was.
        EXPECT_EQ(fresh.CurrentDirectory('C'), k.currentDir);
    }
}

TEST_F(InstallTest, AnotherDirectoryOfTheSourceDriveIsNotTheSource) {
    // The source C:\QV\SUB and an existing C:\QV: related, not the same.
    c.MakeDirectory("QV");
    c.MakeDirectory("QV/SUB");
    for (const auto& f : ProductFiles()) c.Write(std::string("QV/SUB/") + f.name, f.content);
    m.SetProgram("C:\\QV\\SUB\\INSTALL.EXE");
    m.SetCurrentDirectory('C', "QV");
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    EXPECT_EQ(Count("\r\nDirectory already exists.\r\n"), 1);
    for (const auto& f : ProductFiles()) EXPECT_EQ(c.Read(std::string("QV/") + f.name), f.content) << f.name;
}

TEST_F(InstallTest, DriveStaysAfterARefusedDirectory) {
    d.MakeDirectory("QV");
    for (const auto& f : ProductFiles()) d.Write(std::string("QV/") + f.name, f.content);
    m.SetProgram("D:\\QV\\INSTALL.EXE");
    // \X typed over the default gives \XV.
    m.QueueKeys("d\r\r\\X\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    EXPECT_NE(m.console.find("Copying files to D:\\XV\\\r\n"), std::string::npos);
    EXPECT_EQ(d.List(), (std::vector<std::string>{"QV", "XV"}));
    EXPECT_TRUE(c.List().empty());
}

TEST_F(InstallTest, RootAndUnusableDirectoriesAreInvalid) {
    testing_support::WriteFile(c / "KEEP.TXT", "x");
    // The root (\QV with Q and V blanked), a directory under one that does
    // not exist, a name DOS cannot hold, and a field blanked completely.
    m.QueueKeys("\r\\QV\b\b\r\\NO\\QV\r\\A*B\r\\QV\b\b\b\r\x1b");
    EXPECT_EQ(RunInstall(), 4);
    EXPECT_EQ(Count("\x07\r\nError: Invalid directory path.\r\n" + kDirectoryPrompt + kDefaultDirectory), 4);
    EXPECT_EQ(c.List(), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_TRUE(BufferGivenBack());
}

TEST_F(InstallTest, RootIsRefusedEvenWhenDosTakesItForAnExistingDirectory) {
    // DOS answers the creation of "C:\" and of "C:" (the field blanked) as
    // that of a directory that exists; the files would land in the root.
    for (const char* keys : {"\r\\QV\b\b\r\x1b", "\r\\QV\b\b\b\r\x1b"}) {
        SCOPED_TRACE(keys);
        testing_support::TempDir disk;
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', disk.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.FailNext(sim::FileOp::MakeDirectory, "", pc::kDosAccessDenied);
        fresh.QueueKeys(keys);
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 4);
        EXPECT_NE(fresh.console.find("\x07\r\nError: Invalid directory path.\r\n"), std::string::npos);
        EXPECT_TRUE(disk.List().empty());
    }
}

// ---- the field editor

class PromptTest : public InstallTest {
protected:
    PromptTest() {
        pc::DosResize(pc::ProgramPsp(), pc::ProgramParagraphs());
        CopyBuffer = pc::DosAllocate(kCopyBufferParagraphs).value;
    }
    // Edits field from text; -1 when the keys ran out while the editor waited.
    int Edit(char* field, const char* text, uint8_t length, const std::string& keys) {
        TextCopy(field, text);
        pc::BiosSetCursorPosition(0, 3, 10);
        m.QueueKeys(keys);
        return sim::Run([&] {
            EditPromptField(field, length);
            return 0;
        });
    }
    int Beeps() const { return int(std::count(m.console.begin(), m.console.end(), '\x07')); }
    static std::string Directory(const std::string& text) { return text + std::string(62 - text.size(), ' '); }
};

TEST_F(PromptTest, DirectoryFieldEditing) {
    // echo: what the editor writes after showing the field: the accepted
    // characters, "\b \b" for each Backspace and a BEL for each beep.
    struct Case {
        std::string keys;
        std::string result;
        int beeps;
        std::string echo;
    } cases[] = {
        {"\r", "\\QV", 0, ""},
        {"\\AB\r", "\\AB", 0, "\\AB"},
        {"\\X\r", "\\XV", 0, "\\X"},
        {"\\XV\b\r", "\\X", 0, "\\XV\b \b"},                 // V blanked from the position after it
        {"\\\b\b\r", " QV", 1, "\\\b \b\x07"},                 // back to the first position, then a beep
        {"\\QV\b\b\b\r", "", 0, "\\QV\b \b\b \b\b \b"},          // all blanked: empty
        {"abc\r", "ABC", 0, "ABC"},                          // capitals, echoed as capitals
        {"\\ ~\x01\r", "\\QV", 3, "\\\x07\x07\x07"},             // space, 7Eh and control characters beep
        {"}!\r", "}!V", 0, "}!"},                            // 7Dh and 21h are the ends of the accepted range
    };
    const std::string shown = "[" + Directory("\\QV") + "]";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        m.console.clear();
        char field[63];
        ASSERT_EQ(Edit(field, Directory("\\QV").c_str(), 62, k.keys), 0);
        EXPECT_EQ(std::string(field), k.result);
        EXPECT_EQ(Beeps(), k.beeps);
        EXPECT_EQ(m.console, shown + k.echo);
    }
    // Keys that give no character, and Ctrl-H (not the Backspace key), beep.
    m.console.clear();
    char field[63];
    TextCopy(field, Directory("\\QV").c_str());
    m.QueueKey(0x3B, 0);     // F1
    m.QueueKey(0x23, 0x08);  // Ctrl-H
    m.QueueKey(0x1C, 0x0D);
    EXPECT_EQ(sim::Run([&] {
                  EditPromptField(field, 62);
                  return 0;
              }),
              0);
    EXPECT_EQ(std::string(field), "\\QV");
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(PromptTest, FieldIsShownInBracketsWithTheCursorOnItsFirstCharacter) {
    char field[63];
    EXPECT_EQ(Edit(field, Directory("\\QV").c_str(), 62, ""), -1);
    EXPECT_EQ(Row(3), std::string(10, ' ') + "[\\QV" + std::string(59, ' ') + "]");
    EXPECT_EQ(m.CursorRow(), 3);
    EXPECT_EQ(m.CursorColumn(), 11);
    EXPECT_EQ(Edit(field, Directory("\\QV").c_str(), 62, "\\AB"), -1);
    EXPECT_EQ(m.CursorColumn(), 14);
}

TEST_F(PromptTest, SixtyTwoCharacters) {
    const std::string a62(62, 'A');
    char field[63];
    // The cursor stays on the 62nd character; the next one replaces it.
    EXPECT_EQ(Edit(field, Directory("\\QV").c_str(), 62, a62 + "B"), -1);
    EXPECT_EQ(std::string(field), std::string(61, 'A') + "B");
    EXPECT_EQ(Row(3), std::string(10, ' ') + "[" + std::string(61, 'A') + "B]");
    EXPECT_EQ(m.CursorColumn(), 11 + 61);
    // Backspace there blanks both the 62nd and the 61st character.
    m.console.clear();
    EXPECT_EQ(Edit(field, Directory("\\QV").c_str(), 62, a62 + "\b"), -1);
    EXPECT_EQ(std::string(field), std::string(60, 'A') + "  ");
    // The 62nd blanked under the cursor first, then the 61st as everywhere.
    EXPECT_EQ(m.console, "[" + Directory("\\QV") + "]" + a62 + "\b" + " \b" + "\b \b");
    EXPECT_EQ(Row(3), std::string(10, ' ') + "[" + std::string(60, 'A') + "  ]");
    EXPECT_EQ(m.CursorColumn(), 11 + 60);
    EXPECT_EQ(Edit(field, Directory("\\QV").c_str(), 62, a62 + "\b\r"), 0);
    EXPECT_EQ(std::string(field), std::string(60, 'A'));
}

TEST_F(PromptTest, DriveFieldEditsOnlyTheLetter) {
    struct Case {
        std::string keys;
        std::string result;
        int beeps;
    } cases[] = {
        {"\r", "C:", 0},
        {"d\r", "D:", 0},
        {"dx\r", "X:", 0},   // the letter is replaced
        {"\b\r", "C:", 1},   // Backspace always beeps here
        {"d\b\r", "D:", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        m.console.clear();
        char field[3];
        ASSERT_EQ(Edit(field, "C:", 1, k.keys), 0);
        EXPECT_EQ(std::string(field), k.result);
        EXPECT_EQ(Beeps(), k.beeps);
    }
    char field[3];
    EXPECT_EQ(Edit(field, "C:", 1, "e"), -1);
    EXPECT_EQ(m.CursorColumn(), 11);  // on the letter, which shows its colon
    EXPECT_EQ(testing_support::ScreenRow(m, 3, 10, 14), "[E:]");
}

}  // namespace
}  // namespace install_test
