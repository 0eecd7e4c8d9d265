// The common part of the picture tools: see tools/pictures.h.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/sim/machine.h"
#include "tools/pictures.h"

namespace fs = std::filesystem;

namespace pictures {
namespace {

// Runs a program on the simulated machine with scripted keys, keeps chosen text screens and turns
// them into PNG files or compares them with existing ones. Main reads the options, loads the fonts
// and merges them into one glyph table, then calls the tool's run function on a scratch copy of
// the input directory. That function normally goes through RunScript, whose host object takes a
// screen before it queues a step's keys. Draw turns a screen into palette indices, which WritePng
// stores or Main checks against the RGB pixels of an existing file.
constexpr int kColumns = 80, kRows = 25, kCellWidth = 8, kCellHeight = 16;
// 640 by 400 pixels.
constexpr int kWidth = kColumns * kCellWidth, kHeight = kRows * kCellHeight;

// The colour card's 16 colours (brown as the monitors show colour 6).
constexpr uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// ---- fonts

struct Font {
    std::string name;
    int height = 0;
    std::vector<std::vector<uint8_t>> glyphs;       // one byte per scan line (8 pixels wide)
    // A glyph may appear under several code points. Find searches in table order and returns the
    // first match.
    std::vector<std::pair<uint32_t, int>> unicode;  // code point, glyph
    int Find(uint32_t u) const {
        for (const auto& e : unicode)
            if (e.first == u) return e.second;
        return -1;
    }
};

// Appends the unpacked data to out. gzread passes a file without a gzip header through unchanged,
// so uncompressed fonts load too.
bool ReadGzip(const std::string& path, std::vector<uint8_t>* out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out->insert(out->end(), buffer, buffer + n);
    gzclose(f);
    // gzread ends with 0 at the end of the data and a negative value on an error, so a damaged
    // file fails even if part of it was read.
    return n == 0;
}

// Decodes one UTF-8 character at p (within end); advances p.
uint32_t NextUtf8(const uint8_t*& p, const uint8_t* end) {
    // The caller must make sure that p is before end, as the first byte is read unchecked.
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte. For E2 96 BA, more is 2 and the mask 0x0F leaves 2;
    // the next bytes add 0x16 and 0x3A, giving 0x25BA.
    if (more) c &= 0x3F >> more;
    for (; more > 0 && p < end; --more) c = c << 6 | (*p++ & 0x3F);
    return c;
}

// Reads a PSF1 or PSF2 font of 8-pixel-wide glyphs with its Unicode table;
// sequences (several code points for one glyph) are skipped.
bool LoadFont(const std::string& path, Font* font, std::string* error) {
    std::vector<uint8_t> d;
    if (!ReadGzip(path, &d)) {
        *error = "cannot read " + path;
        return false;
    }
    font->name = fs::path(path).filename().string();
    // Little-endian. The top byte is widened before the shift so that it does not run into the
    // sign bit of an int.
    auto u32 = [&](size_t at) { return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24); };
    // The size test comes first because the eight header fields take 32 bytes.
    if (d.size() > 32 && u32(0) == 0x864AB572) {
        uint32_t header = u32(8), flags = u32(12), count = u32(16), bytes = u32(20), height = u32(24), width = u32(28);
        // With 8-pixel rows a scan line is one byte, so the glyph size must equal the height. Bit
        // 0 of the flags announces the Unicode table. The last test keeps the glyph copies below
        // inside the data.
        if (width != 8 || bytes != height || !(flags & 1) || header + size_t(count) * bytes > d.size()) {
            *error = path + ": not an 8-pixel-wide PSF2 font with a Unicode table";
            return false;
        }
        font->height = int(height);
        for (uint32_t g = 0; g < count; ++g)
            font->glyphs.emplace_back(d.begin() + header + g * bytes, d.begin() + header + (g + 1) * bytes);
        const uint8_t* p = d.data() + header + size_t(count) * bytes;
        const uint8_t* end = d.data() + d.size();
        // The table follows the bitmaps, with one list per glyph in glyph order, each closed by
        // 0xFF.
        for (uint32_t g = 0; g < count && p < end; ++g) {
            bool sequence = false;
            while (p < end && *p != 0xFF) {
                if (*p == 0xFE) {
                    // From 0xFE to the end of the list the characters belong to sequences. They
                    // are still decoded, so that p stays on character boundaries, but not
                    // recorded.
                    sequence = true;
                    ++p;
                    continue;
                }
                uint32_t u = NextUtf8(p, end);
                if (!sequence) font->unicode.emplace_back(u, int(g));
            }
            // Steps over the closing 0xFF to the next glyph's list.
            ++p;
        }
        return true;
    }
    if (d.size() > 4 && d[0] == 0x36 && d[1] == 0x04) {
        // Bit 0 of the mode byte selects 512 glyphs instead of 256, and bit 1, tested next, says
        // that a Unicode table follows.
        int count = (d[2] & 1) ? 512 : 256, height = d[3];
        if (!(d[2] & 2) || 4 + size_t(count) * height > d.size()) {
            *error = path + ": a PSF1 font without a Unicode table";
            return false;
        }
        font->height = height;
        for (int g = 0; g < count; ++g)
            font->glyphs.emplace_back(d.begin() + 4 + g * height, d.begin() + 4 + (g + 1) * height);
        size_t at = 4 + size_t(count) * height;
        for (int g = 0; g < count && at + 1 < d.size(); ++g) {
            bool sequence = false;
            for (;;) {
                // The PSF1 table holds 16-bit units: 0xFFFF closes a glyph's list and 0xFFFE
                // starts a sequence.
                uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
                at += 2;
                // The position has already moved past this unit, so the bound check protects the
                // next two-byte read.
                if (u == 0xFFFF || at + 1 >= d.size()) break;
                if (u == 0xFFFE) sequence = true;
                else if (!sequence) font->unicode.emplace_back(u, g);
            }
        }
        return true;
    }
    *error = path + ": not a PSF font";
    return false;
}

// The 256 glyphs of code page 437, 16 scan lines each.
struct Glyphs {
    // Indexed by character code, then scan line; bit 7 of a row is its leftmost pixel.
    uint8_t rows[256][kCellHeight];
};

// Code points a font may hold in place of the code page's own.
uint32_t Equivalent(uint32_t u) {
    switch (u) {
    case 0x25BA: return 0x25B6;  // black right-pointing pointer / triangle
    case 0x25C4: return 0x25C0;  // black left-pointing pointer / triangle
    case 0x00A0: return 0x0020;  // no-break space
    default: return u;
    }
}

// Looks through the fonts in the order given on the command line. Characters without a glyph are
// gathered first, so that the error names them all at once.
bool BuildGlyphs(const std::vector<Font>& fonts, Glyphs* out, std::string* error) {
    std::string missing;
    for (int c = 0; c < 256; ++c) {
        // Character 0 is drawn as a space.
        uint32_t u = c == 0 ? 0x20 : pc::kCodePage437[c];
        const Font* from = nullptr;
        int g = -1;
        for (const Font& f : fonts) {
            // The copy below takes exactly 16 bytes, so fonts of another height are passed over.
            if (f.height != kCellHeight) continue;
            g = f.Find(u);
            // Both code points are tried in one font before the next is opened to the search, so
            // an earlier font's equivalent wins over a later font's exact glyph.
            if (g < 0) g = f.Find(Equivalent(u));
            if (g >= 0) {
                from = &f;
                break;
            }
        }
        if (!from) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " %02X", c);
            missing += hex;
            continue;
        }
        std::memcpy(out->rows[c], from->glyphs[size_t(g)].data(), kCellHeight);
    }
    if (!missing.empty()) {
        *error = "no glyph in the fonts given for the code page 437 characters" + missing;
        return false;
    }
    return true;
}

// ---- the screen and its picture

Screen TakeScreen(const sim::Machine& m) {
    // Copies everything the picture needs, so it stays valid when the program goes on or the
    // machine is gone.
    Screen s{};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) s.cells[r][c] = m.Cell(r, c);
    s.cursorShown = !m.CursorHidden();
    s.cursorRow = m.CursorRow();
    s.cursorColumn = m.CursorColumn();
    s.cursorStart = m.cursorStart() & 0x1F;
    s.cursorEnd = m.cursorEnd() & 0x1F;
    return s;
}

// The picture as palette indices, one byte per pixel.
std::vector<uint8_t> Draw(const Screen& s, const Glyphs& glyphs) {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // The low byte is the character and the high byte the attribute: 0x1E4E is an N in
            // colour 14 on colour 1.
            uint8_t ch = uint8_t(s.cells[r][c]), attr = uint8_t(s.cells[r][c] >> 8);
            uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;  // bit 7: blink, shown steady
            for (int y = 0; y < kCellHeight; ++y) {
                uint8_t bits = glyphs.rows[ch][y];
                // The first pixel of this scan line within the cell; a full picture row is kWidth
                // bytes.
                uint8_t* line = &px[size_t(r * kCellHeight + y) * kWidth + c * kCellWidth];
                for (int x = 0; x < kCellWidth; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
    // The cursor: the scan lines set for an 8-line cell (as a colour card's
    // BIOS takes them) doubled for the 16-line cell; a start past the end
    // shows nothing, as on the card.
    if (s.cursorShown && s.cursorRow >= 0 && s.cursorRow < kRows && s.cursorColumn >= 0 &&
        s.cursorColumn < kColumns) {
        int start = s.cursorStart, end = s.cursorEnd;
        int scale = end < 8 && start < 8 ? 2 : 1;
        // The cursor takes the foreground colour of the cell it stands on and covers the glyph's
        // pixels there.
        uint8_t fg = uint8_t(s.cells[s.cursorRow][s.cursorColumn] >> 8) & 0x0F;
        // The added scale - 1 includes the second half of a doubled last line. The limit on y
        // keeps the cursor inside its cell.
        for (int y = start * scale; y <= end * scale + scale - 1 && y < kCellHeight; ++y) {
            uint8_t* line = &px[size_t(s.cursorRow * kCellHeight + y) * kWidth + s.cursorColumn * kCellWidth];
            for (int x = 0; x < kCellWidth; ++x) line[x] = fg;
        }
    }
    return px;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& px) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must stand before the calls that write.
    // Both libpng structures and the file are released on that path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Four bits per pixel are enough for 16 palette entries.
    png_set_IHDR(png, info, kWidth, kHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {kPalette[i][0], kPalette[i][1], kPalette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Lets the rows be passed with one byte per pixel; libpng packs two pixels into a byte.
    png_set_packing(png);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, &px[size_t(y) * kWidth]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered data, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

// Reads a PNG as 8-bit RGB; false when it cannot be read.
bool ReadPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
    png_image image;
    // libpng's simplified reader needs a zeroed structure with the version filled in.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // The size is known once the header has been read: three bytes per pixel here. The format must
    // be set before it is computed.
    rgb->resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
    *width = int(image.width);
    *height = int(image.height);
    png_image_free(&image);
    return ok;
}

// ---- running the programs with scripted keys

}  // namespace

// A first value of 0 marks a plain character, which Script queues as text; Enter is given as a
// scan code and a character. Text("a", true) gives (0, 'a') and (0x1C, 0x0D).
std::vector<std::pair<uint8_t, uint8_t>> Text(const std::string& text, bool enter) {
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    for (char c : text) keys.emplace_back(0, uint8_t(c));
    if (enter) keys.emplace_back(0x1C, 0x0D);
    return keys;
}

namespace {

// Plays the steps one at a time, moving on when the program waits for a key and none is queued.
class Script : public sim::Host {
public:
    Script(sim::Machine& m, std::vector<Step> steps) : m_(m), steps_(std::move(steps)) {}
    std::vector<std::pair<std::string, Screen>> pictures;

    bool Idle(sim::Wait what) override {
        if (what != sim::Wait::Key || m_.PendingKeys() != 0) return true;
        // Returning false ends the run, as the program would otherwise wait for a key that never
        // comes.
        if (next_ >= steps_.size()) return false;
        const Step& step = steps_[next_++];
        // The picture is taken before the step's keys are queued, so it shows the screen that
        // those keys answer. A step with a picture and no keys lets the next wait move on to the
        // following step.
        if (!step.picture.empty()) pictures.emplace_back(step.picture, TakeScreen(m_));
        for (const auto& k : step.keys) {
            if (k.first == 0) m_.QueueKeys(std::string(1, char(k.second)));
            else m_.QueueKey(k.first, k.second);
        }
        return true;
    }

private:
    // A reference, so the machine must outlive the script.
    sim::Machine& m_;
    std::vector<Step> steps_;
    size_t next_ = 0;
};

}  // namespace

// The result of sim::Run is dropped, because a run may well end with the program still waiting.
// Main notices a run that stopped early by the number of pictures.
Pictures RunScript(sim::Machine& m, std::vector<Step> steps, const std::function<int()>& entry) {
    Script script(m, std::move(steps));
    m.host = &script;
    sim::Run(entry);
    // script is local, so the machine must not keep a pointer to it.
    m.host = nullptr;
    return script.pictures;
}

// Copies the regular files at the top level whose names do not start with a dot, and returns the
// new directory. The program then works on the copy and cannot change the source.
std::string CopyTo(const std::string& from, const std::string& scratch, const char* name) {
    fs::path to = fs::path(scratch) / name;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
    return to.string();
}

// Returns 0 on success, 1 when something fails or a checked picture differs, and 2 for wrong
// options.
int Main(int argc, char** argv, const char* tool, size_t count,
         const std::function<Pictures(const std::string& from, const std::string& scratch)>& run) {
    auto usage = [&] {
        std::fprintf(stderr, "usage: %s --from DIR --font FILE... (--out DIR | --check DIR)\n", tool);
        return 2;
    };
    std::string from, out, check;
    std::vector<std::string> fontPaths;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Options take a value, so a last argument standing alone is an error.
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--from") from = v;
        else if (a == "--font") fontPaths.push_back(v);
        else if (a == "--out") out = v;
        else if (a == "--check") check = v;
        else return usage();
    }
    // The comparison of the two tests rejects both --out and --check together as well as neither.
    if (from.empty() || fontPaths.empty() || out.empty() == check.empty()) return usage();

    std::vector<Font> fonts(fontPaths.size());
    std::string error;
    Glyphs glyphs;
    for (size_t i = 0; i < fontPaths.size(); ++i) {
        if (!LoadFont(fontPaths[i], &fonts[i], &error)) {
            std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
            return 1;
        }
    }
    if (!BuildGlyphs(fonts, &glyphs, &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return 1;
    }

    // The process number keeps tools running at the same time apart; a directory left under the
    // same name is removed first.
    fs::path scratch = fs::temp_directory_path() / (std::string(tool) + "." + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    Pictures pictures = run(CopyTo(from, scratch.string(), "from"), scratch.string());
    // The pictures hold their own cells, so the scratch files can go before anything is drawn.
    fs::remove_all(scratch);
    if (pictures.size() != count) {
        std::fprintf(stderr, "%s: the program gave %zu of the %zu pictures\n", tool, pictures.size(), count);
        return 1;
    }

    int status = 0;
    for (const auto& p : pictures) {
        std::vector<uint8_t> px = Draw(p.second, glyphs);
        if (!out.empty()) {
            fs::create_directories(out);
            std::string path = (fs::path(out) / (p.first + ".png")).string();
            if (!WritePng(path, px)) {
                std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
            continue;
        }
        std::string path = (fs::path(check) / (p.first + ".png")).string();
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        if (!ReadPngRgb(path, &w, &h, &rgb)) {
            std::printf("%s: missing or unreadable\n", path.c_str());
            status = 1;
            continue;
        }
        // Checked before the pixels, since the loop below indexes rgb by the size of the new
        // picture.
        if (w != kWidth || h != kHeight) {
            std::printf("%s: %d x %d, drawn now %d x %d\n", path.c_str(), w, h, kWidth, kHeight);
            status = 1;
            continue;
        }
        // Colours are compared, not file bytes, so a file with other compression or another
        // palette order still matches.
        long differ = 0;
        for (size_t i = 0; i < px.size(); ++i)
            if (std::memcmp(&rgb[i * 3], kPalette[px[i]], 3) != 0) ++differ;
        if (differ) {
            std::printf("%s: %ld pixels differ from what is drawn now (rebuild the target pictures)\n", path.c_str(),
                        differ);
            // The loop goes on after a difference, so one run reports on all the pictures.
            status = 1;
        } else {
            std::printf("%s: as drawn now\n", path.c_str());
        }
    }
    return status;
}

}  // namespace pictures
