// The F1 help pop-ups: which box shows where, and the screen put back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/screen.h"
#include "tui/cells.h"
#include "tui/globals.h"
#include "tui/help.h"
#include "tui/image.h"
#include "tui/keyboard.h"
#include "tui/video.h"

using testing_support::ScreenDump;

namespace {

// Drives the help pop-ups through a simulated machine and compares the screen before, during and
// after each one. A test queues F1 and calls GetKey; when the pop-up then waits for a key, the
// watcher copies the screen and supplies the closing key, so control returns to the test with a
// picture to check. The tests share the program's global buffers and mode flags, which the fixture
// resets before each of them.
typedef std::vector<uint16_t> Cells;

// Watches the key waits: while a pop-up is up and no key is left, it takes a
// picture of the screen and types the next closing key.
struct PopupWatcher : sim::Host {
    sim::Machine* m = nullptr;
    std::vector<std::pair<uint8_t, uint8_t>> closingKeys;  // scan, character
    size_t next = 0;
    std::vector<Cells> pictures;
    // Called while the program waits. A non-zero helpBusy is what tells a pop-up's wait from an
    // ordinary one, and keys still pending mean the wait can finish without help.
    bool Idle(sim::Wait what) override {
        if (what != sim::Wait::Key || m->PendingKeys() != 0) return true;
        // next is not reset between pop-ups, so a test that presses F1 several times uses up
        // closingKeys in order.
        if (!helpBusy || next == closingKeys.size()) return false;  // nothing more will come
        Cells cells(2000);
        for (int i = 0; i < 2000; ++i) cells[i] = m->Cell(i / 80, i % 80);
        pictures.push_back(cells);
        m->QueueKey(closingKeys[next].first, closingKeys[next].second);
        ++next;
        return true;
    }
};

// These outlive each test because imageBuffer and saveBuffer point at them, hence the clearing in
// SetUp.
uint16_t imageCells[2000];
uint16_t saveCells[2000];

struct HelpPopup : ::testing::Test {
    sim::Machine m;
    PopupWatcher watcher;
    void SetUp() override {
        monochromeMode = 0;
        helpTopic = kHelpMenu;
        helpBusy = 0;
        imageBuffer = imageCells;
        saveBuffer = saveCells;
        for (uint16_t& c : imageCells) c = 0;
        for (uint16_t& c : saveCells) c = 0;
        // Reset first so that InitVideo starts without state left by an earlier test.
        videoState = VideoState{};
        InitVideo();
        watcher.m = &m;
        m.host = &watcher;
        // A screen where every cell differs.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                m.Write16(0xB800, uint16_t(r * 160 + c * 2), uint16_t((r * 3 + c) % 128 << 8 | ('0' + (r + c) % 64)));
        SetCursor(3, 4);
        SetCursorShape(0, 6, 7);
    }
    // watcher is declared after m and so is destroyed before it; without this, m would be left
    // pointing at a dead host.
    void TearDown() override { m.host = nullptr; }
    Cells Screen() const {
        Cells cells(2000);
        for (int i = 0; i < 2000; ++i) cells[i] = m.Cell(i / 80, i % 80);
        return cells;
    }
    // Presses F1 (through GetKey) and closes the pop-up with the given key.
    KeyCode PressF1(uint8_t closeScan = 0x1E, uint8_t closeCharacter = 'a') {
        // The closing key goes to the watcher, not straight into the queue: with a key already
        // pending, Idle would return early and take no picture.
        watcher.closingKeys.push_back({closeScan, closeCharacter});
        m.QueueKey(0x3B, 0);
        // A value GetKey is not expected to give, so a result of 0 shows that the call returned.
        KeyCode key = 99;
        EXPECT_EQ(sim::Run([&] {
                      key = GetKey();
                      return 0;
                  }),
                  0);
        return key;
    }
};

// Both column limits are inclusive. The cast keeps the low byte, the character, and drops the
// attribute.
std::string Row(const Cells& cells, int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += sim::Cp437ToUtf8(uint8_t(cells[row * 80 + c]));
    return s;
}

// The edges are screen rows and columns, all inclusive: 9 to 14 is six rows.
struct Topic {
    uint8_t topic;
    int top, left, bottom, right;
    const ScreenImage* const* image;
    const char* title;
};
// The first three entries must stay in the order of HelpWindows, since a later test pairs them by
// index. Topics 3 and 255 expect the same box as 2.
const Topic kTopics[] = {
    {0, 9, 20, 14, 59, &menuHelpPopup, "╓─► Menu Help ◄────────────────────────╖"},
    {1, 11, 20, 19, 59, &hotKeysHelpPopup, "╓─► Hot Keys Entry Help ◄──────────────╖"},
    {2, 6, 21, 18, 58, &fieldHelpPopup, "╓─► Field Entry Help ◄───────────────╖"},
    {3, 6, 21, 18, 58, &fieldHelpPopup, "╓─► Field Entry Help ◄───────────────╖"},
    {255, 6, 21, 18, 58, &fieldHelpPopup, "╓─► Field Entry Help ◄───────────────╖"},
};

TEST_F(HelpPopup, EachTopicShowsItsBoxAndPutsTheScreenBack) {
    for (const Topic& t : kTopics) {
        SCOPED_TRACE("helpTopic " + std::to_string(t.topic));
        helpTopic = t.topic;
        Cells before = Screen();
        // Pictures pile up over the loop, so the count is compared with its value before this F1.
        size_t shown = watcher.pictures.size();
        EXPECT_EQ(PressF1(), 0);
        ASSERT_EQ(watcher.pictures.size(), shown + 1) << "one pop-up per F1";
        const Cells& popup = watcher.pictures.back();

        Cells box(2000);
        ASSERT_EQ(DecodeImage(box.data(), *t.image), 0);
        EXPECT_EQ(Row(popup, t.top, t.left, t.right), t.title);
        EXPECT_EQ(Row(popup, t.bottom, t.left, t.left + 1), "╙─");
        EXPECT_EQ(Row(popup, t.bottom, t.right, t.right), "╜");
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                bool inside = r >= t.top && r <= t.bottom && c >= t.left && c <= t.right;
                // The box sits in the top left corner of an 80-column image. For topic 0, screen
                // cell (10, 25) must equal box[1 * 80 + 5], which is box[85].
                uint16_t expected = inside ? box[(r - t.top) * 80 + (c - t.left)] : before[r * 80 + c];
                ASSERT_EQ(popup[r * 80 + c], expected) << r << "," << c;
                if (inside) {
                    ASSERT_EQ(popup[r * 80 + c] >> 8, 0x3F) << r << "," << c;
                }
            }

        EXPECT_TRUE(Screen() == before) << "the screen is put back" << ScreenDump(m);
        EXPECT_EQ(helpBusy, 0);
        EXPECT_EQ(m.CursorRow(), 3);
        EXPECT_EQ(m.CursorColumn(), 4);
        EXPECT_EQ(m.cursorStart(), 6);
        EXPECT_EQ(m.cursorEnd(), 7);
    }
}

TEST_F(HelpPopup, ShowHelpTableMatchesTheBoxes) {
    const HelpWindow* windows[] = {&HelpWindows[0], &HelpWindows[1], &HelpWindows[2]};
    for (int i = 0; i < 3; ++i) {
        const Topic& t = kTopics[i];
        EXPECT_EQ(windows[i]->top, t.top);
        EXPECT_EQ(windows[i]->left, t.left);
        EXPECT_EQ(windows[i]->bottom, t.bottom);
        EXPECT_EQ(windows[i]->right, t.right);
        // Compares the address of the image pointer, not the image's words.
        EXPECT_EQ(windows[i]->image, t.image);
    }
}

TEST_F(HelpPopup, F1OverAPopupOpensNoSecondOne) {
    Cells before = Screen();
    // Goes in ahead of the 'a' that PressF1 adds. If this F1 opened a second pop-up, the watcher
    // would photograph it too and close it with that 'a', giving two pictures.
    watcher.closingKeys.push_back({0x3B, 0});  // F1 again closes it
    EXPECT_EQ(PressF1(), 0);
    EXPECT_EQ(watcher.pictures.size(), 1u) << "the second F1 opens nothing and waits for nothing";
    EXPECT_TRUE(Screen() == before) << ScreenDump(m);
    EXPECT_TRUE(m.tones().empty());

    // Directly: a busy pop-up gives 0 at once and reads no key.
    helpBusy = 1;
    m.QueueKeys("z");
    KeyCode key = 55;
    ShowHelp(&key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(m.PendingKeys(), 1u);
    EXPECT_TRUE(Screen() == before);
}

TEST_F(HelpPopup, ClosingKeyIsDroppedButARefusedOneStillBeeps) {
    Cells before = Screen();
    EXPECT_EQ(PressF1(0x01, 27), 0);  // Esc closes it and is not handed on
    EXPECT_TRUE(m.tones().empty());
    EXPECT_EQ(PressF1(0x00, 1), 0);  // a refused character closes it with the beep
    // Tones accumulate, and there were none after Esc, so this one belongs to the second pop-up.
    ASSERT_EQ(m.tones().size(), 1u);
    EXPECT_EQ(m.tones()[0].divisor, 2386);
    EXPECT_TRUE(Screen() == before) << ScreenDump(m);
    m.QueueKeys("q");
    // An ordinary key still comes through GetKey once the pop-ups are gone.
    EXPECT_EQ(sim::Run([] { return int(GetKey()); }), 'q');
}

TEST_F(HelpPopup, BuffersAndColours) {
    for (int i = 0; i < 1000; ++i) saveCells[i] = uint16_t(0xA500 + i);  // a caller's own data
    monochromeMode = 255;                                               // pop-ups keep their colours
    m.SetEgaByte(0);                                                    // on a CGA, through the retrace copies
    // SetUp has already run this once, before the EGA byte was changed.
    InitVideo();
    helpTopic = kHelpField;
    Cells before = Screen();
    EXPECT_EQ(PressF1(), 0);
    ASSERT_EQ(watcher.pictures.size(), 1u);
    // Cell 501 is the top left corner of the field box.
    EXPECT_EQ(watcher.pictures[0][6 * 80 + 21], 0x3F00 | 0xD6) << "╓ white on cyan";
    EXPECT_EQ(watcher.pictures[0][18 * 80 + 58], 0x3F00 | 0xBD) << "╜ white on cyan";
    EXPECT_TRUE(Screen() == before) << ScreenDump(m);
    // Only the first 1000 cells of saveBuffer have to survive; the second half is not checked.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(saveCells[i], uint16_t(0xA500 + i)) << "cell " << i;
    // Decoding starts at cell 0 of the buffer, not at the box's place on the screen.
    EXPECT_EQ(imageCells[0], 0x3F00 | 0xD6) << "the pop-up was decoded into imageBuffer";
}

}  // namespace
