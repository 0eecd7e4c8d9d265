// Bytes the terminal front end sends for a full first paint and for typical
// keys of QVSETUP, next to the bytes of a full repaint.
//
// QVSETUP runs on the simulated PC in a fresh directory; its screen goes to
// the terminal side of a pseudo terminal through the front end's Screen, and
// each key is typed as the terminal's bytes (decoded as the front end decodes
// them).  After each key the screen is brought up to date once, as the front
// end does when the program waits for the next key, and the bytes are
// counted.  Each figure stands next to the fewest bytes that draw the same
// change on an xterm of 16 colours (a cursor move and one colour code for
// each changed run, the repeat code for a glyph sent again and the erase
// code for blanks where shorter, a clear in one colour where that is
// shorter), with the ratio; whole-screen changes should stay within 1.3
// times it.  Prints figures; it is not a test.
//
//   term_bytes [TERM]     (default xterm-256color)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "pc/term/keys.h"
#include "pc/term/screen.h"
#include "setup/startup.h"
#include "tests/term/pty.h"

namespace {

struct Step {
    const char* what;
    std::string bytes;  // what the terminal sends
    int target;         // bytes it should stay under (0: none)
    bool whole = false;  // a change of the whole screen (within 1.3 times the fewest)
};

const Step kSteps[] = {
    {"menu bar: Right", "\x1b[C", 200},
    {"menu bar: Right", "\x1b[C", 200},
    {"menu bar: Left", "\x1b[D", 200},
    {"help pop-up: F1 (show)", "\x1bOP", 0, true},
    {"help pop-up: Esc (close)", "\x1b", 0, true},
    {"menu letter P: name prompt", "P", 0},
    {"typing one character: e", "e", 40},
    {"typing one character: p", "p", 40},
    {"typing one character: s", "s", 40},
    {"Backspace", "\x7f", 40},
    {"typing one character: s", "s", 40},
    {"Enter: printer configuration screen", "\r", 0, true},
    {"submenu: Right", "\x1b[C", 200},
    {"submenu letter S: style codes", "S", 0},
    {"style page: PgDn", "\x1b[6~", 0},
    {"style page: PgUp", "\x1b[5~", 0},
    {"typing one character in a style name: x", "x", 40},
    {"style codes: Esc", "\x1b", 0},
    {"submenu: Esc (exit prompt)", "\x1b", 0},
    {"exit prompt: Y, main screen again", "Y", 0, true},
    {"main menu: Esc (exit prompt)", "\x1b", 0},
    {"exit prompt: Y", "Y", 0},
};
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

struct Figure {
    std::string what;
    size_t bytes;
    int target;
    size_t fewest;
    bool whole;
};

// The PC's screen as a terminal shows it; blank: the terminal's own blank
// screen (before the first paint).
struct Cells {
    uint16_t cell[25][80] = {};
    bool blank = true;
};

Cells CellsOf(const sim::Machine& m) {
    Cells c;
    c.blank = false;
    for (int r = 0; r < 25; ++r)
        for (int col = 0; col < 80; ++col) c.cell[r][col] = m.Cell(r, col);
    return c;
}

size_t Digits(int n) { return std::to_string(n).size(); }

size_t GlyphSize(uint8_t c) {
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(buffer, term::GlyphOf(c), &state);
    return n == size_t(-1) ? 1 : n;
}

bool Blank(uint16_t cell) { return uint8_t(cell) == ' ' || uint8_t(cell) == 0 || uint8_t(cell) == 0xFF; }

// Cells that look alike: the same glyph (any blank) in the same colours.
bool Alike(uint16_t a, uint16_t b) {
    if (Blank(a) && Blank(b)) return (a & 0x7000) == (b & 0x7000);
    return a == b;
}

// The colour code of an attribute on an xterm of 16 colours: CSI fg;bg m,
// with ;5 for blinking.
size_t ColourCode(uint16_t cell) { return 2 + 2 + 1 + 2 + ((cell & 0x8000) ? 2 : 0) + 1; }

// The fewest bytes that change `from` into `to` (see the top of the file).
size_t FewestOver(const Cells& from, const Cells& to) {
    size_t bytes = 0;
    int pen = -1;  // the attribute of now; -1: not known
    for (int r = 0; r < 25; ++r) {
        int at = -1;  // where the cursor stands in this row (-1: elsewhere)
        for (int c = 0; c < 80;) {
            uint16_t want = to.cell[r][c];
            if (!from.blank && Alike(from.cell[r][c], want)) {
                ++c;
                continue;
            }
            if (at != c) bytes += at >= 0 ? 3 + Digits(c + 1) : 4 + Digits(r + 1) + Digits(c + 1);
            if (pen != (want >> 8)) {
                bytes += ColourCode(want);
                pen = want >> 8;
            }
            int k = 1;
            while (c + k < 80 && to.cell[r][c + k] == want && (from.blank || !Alike(from.cell[r][c + k], want))) ++k;
            size_t glyph = GlyphSize(uint8_t(want));
            size_t plain = glyph * size_t(k);
            size_t repeat = k > 1 ? glyph + 3 + Digits(k - 1) : plain;
            size_t erase = Blank(want) && k > 1 ? 3 + Digits(k) + (c + k < 80 ? 4 : 0) : plain;
            bytes += std::min(plain, std::min(repeat, erase));
            at = erase < std::min(plain, repeat) ? -1 : c + k;
            c += k;
        }
    }
    return bytes;
}

size_t Fewest(const Cells& from, const Cells& to) {
    size_t over = FewestOver(from, to);
    // Or a clear in the colours of the most common blank, then the rest.
    std::map<uint16_t, int> blanks;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (Blank(to.cell[r][c])) ++blanks[uint16_t((to.cell[r][c] & 0xFF00) | ' ')];
    Cells cleared;
    cleared.blank = false;
    uint16_t most = ' ';
    int count = -1;
    for (const auto& b : blanks)
        if (b.second > count) {
            most = b.first;
            count = b.second;
        }
    for (auto& row : cleared.cell)
        for (auto& cell : row) cell = most;
    size_t fresh = ColourCode(most) + 7 + FewestOver(cleared, to);
    return std::min(over, fresh);
}

class Bench : public sim::Host {
public:
    Bench(sim::Machine& m, term::Screen& screen, term_testing::Pty& pty) : m_(m), screen_(screen), pty_(pty) {}

    bool Idle(sim::Wait what) override {
        if (what != sim::Wait::Key || m_.PendingKeys() != 0) return true;
        // The program waits for the next key: bring the screen up to date.
        screen_.Paint(m_);
        std::string sent = pty_.Take();
        size_t bytes = sent.size();
        Cells now = CellsOf(m_);
        size_t fewest = Fewest(shown_, now);
        shown_ = now;
        if (std::getenv("TERM_BYTES_DUMP") && next_ > 0) Dump(kSteps[next_ - 1].what, sent);
        if (next_ == 0) {
            figures.push_back({"first paint (main screen)", bytes, 0, fewest, true});
            screen_.Invalidate();
            screen_.Paint(m_);
            full = pty_.Take().size();
            figures.push_back({"full repaint of the main screen", full, 0, fewest, true});
        } else {
            figures.push_back({kSteps[next_ - 1].what, bytes, kSteps[next_ - 1].target, fewest, kSteps[next_ - 1].whole});
        }
        if (next_ == kStepCount) return false;
        Type(kSteps[next_++].bytes);
        return true;
    }

    // The program has ended: what its last key drew.
    void Last() {
        screen_.Paint(m_);
        Cells now = CellsOf(m_);
        size_t fewest = Fewest(shown_, now);
        if (next_ > 0)
            figures.push_back({kSteps[next_ - 1].what, pty_.Take().size(), kSteps[next_ - 1].target, fewest,
                               kSteps[next_ - 1].whole});
    }

    std::vector<Figure> figures;
    size_t full = 0;

private:
    static void Dump(const char* what, const std::string& sent) {
        std::fprintf(stderr, "%s:\n  ", what);
        for (unsigned char c : sent) {
            if (c == 0x1b) std::fputs("\\e", stderr);
            else if (c < 0x20 || c >= 0x7F) std::fprintf(stderr, "\\x%02x", c);
            else std::fputc(c, stderr);
        }
        std::fputc('\n', stderr);
    }

    void Type(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            term::Decoded d = term::DecodeInput(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                                bytes.size() - at, true);
            at += d.length ? d.length : 1;
            if (d.what == term::Input::Key && d.key.buffered) m_.QueueKey(d.key.scan, d.key.character);
        }
    }

    sim::Machine& m_;
    term::Screen& screen_;
    term_testing::Pty& pty_;
    size_t next_ = 0;
    Cells shown_;  // what the terminal showed after the last step
};

}  // namespace

int main(int argc, char** argv) {
    const char* termType = argc > 1 ? argv[1] : "xterm-256color";
    setenv("TERM", termType, 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");

    char dirTemplate[] = "/tmp/qv-term-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("term_bytes: temporary directory");
        return 1;
    }
    std::string dir = dirTemplate;
    auto writeFile = [&](const char* name, size_t size) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::string bytes(size, '\0');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    writeFile("QV.EXE", 100);
    writeFile("EPS_RMFX.DRV", 1613);
    writeFile("HPLASER.DRV", 1613);
    writeFile("OKI92.DRV", 1613);

    term_testing::Pty pty;
    sim::Machine m;
    m.MapDrive('C', dir);
    m.SetCurrentDrive('C');
    m.SetProgram("C:\\QVSETUP.EXE");
    term::Screen screen(pty.out, pty.in, nullptr);
    if (!screen.ok()) {
        std::fprintf(stderr, "term_bytes: %s\n", screen.error().c_str());
        return 1;
    }
    Bench bench(m, screen, pty);
    m.host = &bench;
    const char* args[] = {"QVSETUP"};
    int status = sim::Run([&] { return QvSetupMain(1, args); });
    m.host = nullptr;
    bench.Last();
    screen.Leave();
    pty.Take();

    std::printf("Bytes the terminal front end sends (TERM=%s, 80 x 25, %d colours); QVSETUP exit status %d\n",
                termType, screen.colours(), status);
    std::printf("%-44s %8s %10s %8s %8s %7s\n", "", "bytes", "of a full", "target", "fewest", "ratio");
    for (const Figure& f : bench.figures) {
        char target[16] = "";
        if (f.target) std::snprintf(target, sizeof target, "< %d%s", f.target, int(f.bytes) < f.target ? "" : " !");
        if (f.whole) std::snprintf(target, sizeof target, "1.3x%s", f.bytes <= 1.3 * double(f.fewest) ? "" : " !");
        std::printf("%-44s %8zu %9.1f%% %8s %8zu %6.2fx\n", f.what.c_str(), f.bytes,
                    bench.full ? 100.0 * f.bytes / bench.full : 0.0, target, f.fewest,
                    f.fewest ? double(f.bytes) / double(f.fewest) : 0.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
