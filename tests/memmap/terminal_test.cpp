// kelvan on a terminal: the report in the terminal's character set, so that
// no control byte from a dump reaches the terminal; redirected, the DOS bytes
// unchanged.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/kelvan_host.h"
#include "tests/memmap/kelvan_fixture.h"
#include "tests/support/drive.h"

namespace kelvan_test {
namespace {

using testing_support::TempDir;

TEST(KelvanTerminal, EachByteAsTheTerminalShowsIt) {
    struct Case {
        std::string dos, utf8, ascii;
    };
    const Case cases[] = {
        {"Name  0008\n", "Name  0008\n", "Name  0008\n"},
        {"\xC4\xC4", "\u2500\u2500", "--"},        // the rule: box drawing
        {"\x1B(0", "\u2190(0", "?(0"},             // ESC ( 0 would switch to line drawing
        {"\r\t\x07\x7F", "\u266A\u25CB\u2022\u2302", "????"},  // CR, TAB, BEL and DEL as glyphs
        {"\x01\x1F", "\u263A\u25BC", "??"},
        {"\x80\xE1\xFF", "\u00C7\u00DF\u00A0", "???"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelvan_host::ForTerminal(c.dos, true), c.utf8) << c.dos;
        EXPECT_EQ(kelvan_host::ForTerminal(c.dos, false), c.ascii) << c.dos;
    }
    EXPECT_EQ(kelvan_host::MessageForTerminal("kelvan: cannot read a\x1B[31m\x7F\tb: No such file\n"),
              "kelvan: cannot read a\\x1B[31m\\x7F\\x09b: No such file\n");
    // The C1 controls are commands too (9Bh, in UTF-8 U+009B, is a CSI), and
    // in UTF-8 so may be a byte of no character; other characters stay.
    struct Message {
        std::string name, utf8, other;
    };
    const Message messages[] = {
        {"a\xC2\x9B" "2Jb", "a\\xC2\\x9B2Jb", "a\xC2\\x9B2Jb"},
        {"a\x9B" "2Jb", "a\\x9B2Jb", "a\\x9B2Jb"},
        {"\xC2\x85\xC2\x80\xC2\x9F", "\\xC2\\x85\\xC2\\x80\\xC2\\x9F", "\xC2\\x85\xC2\\x80\xC2\\x9F"},
        {"caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\\x94\\x80 \xF0\\x9F\\x98\\x80"},
        {"\xC3(\xE2\x94\xC0\x80\xED\xA0\x80\xFF", "\\xC3(\\xE2\\x94\\xC0\\x80\\xED\\xA0\\x80\\xFF",
         "\xC3(\xE2\\x94\xC0\\x80\xED\xA0\\x80\xFF"},
    };
    for (const Message& m : messages) {
        EXPECT_EQ(kelvan_host::MessageForTerminal(m.name, true), m.utf8) << m.name;
        EXPECT_EQ(kelvan_host::MessageForTerminal(m.name, false), m.other) << m.name;
    }
}

// A dump whose program names hold every control byte, 7Fh, ESC ( 0 and
// bytes above 7Fh.
void WriteDumpOfControlBytes(const std::string& path) {
    sim::Machine m;
    sim::MachineBuilder b(m);
    b.Block(0x0008, 0x0100);
    b.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, {"COMSPEC=C:\\COMMAND.COM"});
    std::string bytes;
    for (int c = 1; c < 0x20; ++c) bytes += char(c);
    bytes += "\x7F\x1B(0\x1B[2J\x9B\xC4\xFF";
    for (size_t i = 0; i < bytes.size(); i += 12) b.Program("C:\\" + bytes.substr(i, 12), 0x0040);
    b.Program("C:\\QV\\KELVAN.EXE", 0x0400);
    b.End();
    ASSERT_TRUE(b.WriteImage(path, 0x100000));
}

struct Output {
    int status = -1;
    std::string bytes;
};

#ifdef KELVAN_BINARY
// Runs kelvan with its standard output and error on a new terminal in the
// given locale, and reads what the terminal received.
Output OnTerminal(const std::vector<std::string>& args, const char* locale) {
    Output result;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("LC_ALL", locale, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KELVAN_BINARY));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KELVAN_BINARY, argv.data());
        _exit(127);
    }
    if (child < 0) return result;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0) result.bytes.append(chunk, size_t(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO: the child has closed the terminal
    }
    close(master);
    int raw = 0;
    waitpid(child, &raw, 0);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// Runs kelvan in the given locale with its output and error in a file, or
// in a pipe (to cat, which writes the file).
Output Redirected(const TempDir& dir, const std::string& args, const char* locale = "C", bool pipe = false) {
    std::string command = std::string("LC_ALL=") + locale + " '" + KELVAN_BINARY + "' " + args +
                          (pipe ? " 2>&1 | cat >'" + (dir / "out") + "'" : " >'" + (dir / "out") + "' 2>&1");
    int raw = std::system(command.c_str());
    Output result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.bytes = dir.Read("out");
    return result;
}

// What a terminal must never receive from a dump.
size_t FirstControlByte(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t c = uint8_t(bytes[i]);
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F) return i;
    }
    return std::string::npos;
}

std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// The report is host text in the locale's character set on a terminal, in
// a pipe and in a file alike (code page 437 glyphs in UTF-8 where the
// codeset is UTF-8, ASCII stand-ins otherwise), so that no control byte from
// a dump reaches a terminal, a pager or a file read later; --charset dos
// gives KELVAN.EXE's bytes, its lines ended by CR LF as DOS ends them.
TEST(KelvanTerminal, TheReportFollowsTheLocaleWhereverItGoes) {
    TempDir dir;
    WriteDumpOfControlBytes(dir / "control.img");
    std::string dos, err;
    ASSERT_EQ(kelvan_host::Run({"--image", dir / "control.img"}, dos, err), 0);
    ASSERT_NE(dos.find("\x1B(0"), std::string::npos) << "the dump's names must reach the report";
    ASSERT_NE(FirstControlByte(dos), std::string::npos);

    struct Locale {
        const char* name;
        bool utf8;
    };
    const std::string image = "--image '" + (dir / "control.img") + "'";
    for (Locale locale : {Locale{"C.UTF-8", true}, Locale{"C", false}, Locale{"POSIX", false}}) {
        SCOPED_TRACE(locale.name);
        const std::string text = kelvan_host::ForTerminal(dos, locale.utf8);
        Output shown = OnTerminal({"--image", dir / "control.img"}, locale.name);
        EXPECT_EQ(shown.status, 0);
        // The terminal shows the report, byte for glyph (its line feeds as
        // CR LF, as a terminal does).
        EXPECT_EQ(WithoutCarriageReturns(shown.bytes), text);
        Output file = Redirected(dir, image, locale.name);
        EXPECT_EQ(file.status, 0);
        EXPECT_EQ(file.bytes, text) << "in a file";
        EXPECT_EQ(Redirected(dir, image, locale.name, true).bytes, text) << "in a pipe";
        EXPECT_EQ(Redirected(dir, "--charset locale " + image, locale.name).bytes, text);
        EXPECT_EQ(Redirected(dir, "--charset=terminal " + image, locale.name).bytes, text);
        for (const std::string& bytes : {shown.bytes, file.bytes}) {
            size_t bad = FirstControlByte(bytes);
            EXPECT_EQ(bad, std::string::npos) << "byte " << int(uint8_t(bytes[bad])) << " at " << bad;
            if (!locale.utf8) {
                for (char c : bytes) ASSERT_LT(uint8_t(c), 0x80) << "ASCII only";
            }
        }
    }

    // KELVAN.EXE's bytes, in a file or a pipe, whatever the locale.
    std::string crlf;
    for (char c : dos) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const char* locale : {"C.UTF-8", "C"})
        for (bool pipe : {false, true})
            EXPECT_EQ(Redirected(dir, "--charset dos " + image, locale, pipe).bytes, crlf) << locale << pipe;
}

TEST(KelvanTerminal, FileNamesInMessagesReachTheTerminalEscaped) {
    const std::string name = "/nowhere/a\x1B]0;title\x07\x1B[2J\xC2\x9B" "2Jb.img";
    Output shown = OnTerminal({"--image", name}, "C.UTF-8");
    EXPECT_EQ(shown.status, 2);
    EXPECT_EQ(FirstControlByte(shown.bytes), std::string::npos) << shown.bytes;
    EXPECT_NE(shown.bytes.find("a\\x1B]0;title\\x07\\x1B[2J\\xC2\\x9B2Jb.img"), std::string::npos) << shown.bytes;
    // Redirected, the message keeps the name as it was given.
    TempDir dir;
    Output file = Redirected(dir, "--image '" + name + "'");
    EXPECT_EQ(file.status, 2);
    EXPECT_NE(file.bytes.find(name), std::string::npos) << file.bytes;
}
#endif

}  // namespace
}  // namespace kelvan_test
