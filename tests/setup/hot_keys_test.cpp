// The hot key editor: raw scan codes captured through a temporary keyboard
// interrupt handler, the two combinations and their rules.
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/setup/app_fixture.h"

using namespace app_test;

namespace {

std::vector<int> HotKeyBytes() {
    return {mainConfig.shiftKey(0), mainConfig.secondKey(0), mainConfig.shiftKey(1), mainConfig.secondKey(1)};
}

struct HotKeys : App {
    // "Change Hot Keys" chosen on a fresh machine and the given bytes sent from
    // the keyboard controller; the editor must end back in the main menu with the
    // combinations expected, then the case's own checks look at the machine.
    template <typename Check>
    void CaptureOnFreshMachine(const char* what, const std::vector<int>& bytes, const std::vector<int>& hotKeys,
                               Check check) {
        OnFreshMachine(
            [&](sim::Machine& fresh, const testing_support::TempDir&) {
                fresh.QueueKeys("c");
                for (int b : bytes) fresh.QueueScanCode(uint8_t(b));
            },
            [&](sim::Machine& fresh, const testing_support::TempDir&, int status) {
                EXPECT_EQ(status, -1) << what << ": back in the main menu";
                EXPECT_EQ(HotKeyBytes(), hotKeys) << what;
                check(fresh);
            });
    }
};

TEST_F(HotKeys, EditorTable) {
    // Raw bytes from the keyboard after "Change Hot Keys" was chosen; the
    // combinations start as Alt+BackSpace and Ctrl+BackSpace.
    struct Case {
        const char* what;
        std::vector<int> bytes;
        std::vector<int> result;
        int errorBeeps;
    } cases[] = {
        {"Ctrl, then Ctrl again refused as its own second key", {29, 29, 30, 68}, {29, 30, 29, 14}, 1},
        {"two shift keys make a combination", {56, 29, 68}, {56, 29, 29, 14}, 0},
        {"a copy of the other combination is refused", {15, 56, 14, 45, 68}, {56, 14, 56, 45}, 1},
        {"a changed shift key still needs a second key", {29, 14, 68, 68}, {29, 68, 29, 14}, 1},
        {"Escape is an ordinary second key", {56, 1, 68}, {56, 1, 29, 14}, 0},
        {"Tab and Enter are ordinary second keys", {42, 15, 54, 28, 68}, {54, 28, 29, 14}, 0},
        {"releases and the E0 prefix are skipped", {29, 0x9D, 0xE0, 0x48, 0xE0, 0xC8, 68}, {29, 72, 29, 14}, 0},
        {"F11 and F12 are refused in both fields", {87, 29, 88, 30, 68}, {29, 30, 29, 14}, 2},
        {"0 and 128 are refused, releases above 128 skipped", {0, 128, 129, 255, 56, 184, 0, 30, 68},
         {56, 30, 29, 14}, 3},
        {"83 (Delete) is the last second key, 84 (SysReq) the first refused", {29, 84, 83, 68}, {29, 83, 29, 14}, 1},
        {"1 (Escape) is the first second key", {42, 1, 68}, {42, 1, 29, 14}, 0},
        {"Escape in the shift field brings back all four bytes", {29, 30, 15, 56, 48, 1}, {56, 14, 29, 14}, 0},
        {"F10 keeps both combinations", {29, 30, 15, 56, 48, 68}, {29, 30, 56, 48}, 0},
        {"Enter, Up and Down switch combination", {28, 42, 44, 72, 54, 45, 80, 68}, {54, 45, 42, 44}, 0},
        {"other keys in the shift field are refused", {30, 14, 57, 2, 68}, {56, 14, 29, 14}, 4},
        // Keys of more than one byte are taken whole.
        {"Pause (E1 1D 45, E1 9D C5) is refused whole: its 1D is no Ctrl",
         {42, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 30, 68}, {42, 30, 29, 14}, 1},
        {"Pause in the shift field is refused whole", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 68}, {56, 14, 29, 14}, 1},
        {"Print Screen (E0 2A E0 37) is PrtScr: its fake shift is no LeftShift",
         {29, 0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA, 68}, {29, 55, 29, 14}, 0},
        {"Print Screen with a shift key held (E0 37 alone)", {42, 0xE0, 0x37, 0xE0, 0xB7, 68}, {42, 55, 29, 14}, 0},
        {"right Ctrl and right Alt (E0 1D, E0 38) are Ctrl and Alt", {0xE0, 0x1D, 0xE0, 0x38, 68}, {29, 56, 29, 14}, 0},
        {"the gray Insert in the shift field is refused, in the second key field taken",
         {0xE0, 0x52, 29, 0xE0, 0x52, 68}, {29, 82, 29, 14}, 1},
        {"Ctrl+Break (E0 46) is ScrollLock by its base code", {29, 0xE0, 0x46, 0xE0, 0xC6, 68}, {29, 70, 29, 14}, 0},
        {"E0 keys above 83 (the Windows keys) are refused", {29, 0xE0, 0x5B, 0xE0, 0xDB, 30, 68}, {29, 30, 29, 14}, 1},
    };
    for (const auto& c : cases) {
        CaptureOnFreshMachine(c.what, c.bytes, c.result, [&](sim::Machine& fresh) {
            int beeps = 0;
            for (const auto& t : fresh.tones()) beeps += t.divisor == 2386 && t.endTicks - t.startTicks <= 2.5;
            EXPECT_EQ(beeps, c.errorBeeps) << c.what;
            EXPECT_FALSE(fresh.KeyboardHooked()) << c.what;
            EXPECT_EQ(testing_support::AttrRow(fresh, 1, 44, 61), Same("70", 17)) << c.what << ": the menu bar";
        });
    }
}

TEST_F(HotKeys, FieldsAreMarkedWhileAKeyIsAwaited) {
    Type("c");
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(m.KeyboardHooked()) << "the capture handler waits";
    EXPECT_EQ(Row(9, 52, 64), "[   Alt    ]") << Dump();
    EXPECT_EQ(Attrs(9, 52, 64), "4F " + Same("70", 10) + " 4F");
    EXPECT_EQ(m.CursorRow(), 9);
    EXPECT_EQ(m.CursorColumn(), 53);
    EXPECT_EQ(m.cursorStart(), 0);
    EXPECT_EQ(m.cursorEnd(), 7);
    EXPECT_EQ(helpTopic, kHelpHotKeys);

    sim::Machine fresh;
    fresh.MapDrive('C', dir.path());
    fresh.SetCurrentDrive('C');
    Type("c");
    Raw({29});
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Row(9, 52, 77), "    Ctrl    +[BackSpace ]") << Dump();
    EXPECT_EQ(Attrs(9, 52, 64), Same("4F", 12));
    EXPECT_EQ(Attrs(9, 65, 77), "4F " + Same("70", 10) + " 4F");
    EXPECT_EQ(M().CursorColumn(), 66);
}

TEST_F(HotKeys, NamesAreRedrawnCentredWhenTheEditorEnds) {
    Type("c");
    Raw({29, 0xE0, 0x48, 15, 42, 83, 68});
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Row(9, 52, 77), "    Ctrl    +  UpArrow   ") << Dump();
    EXPECT_EQ(Row(10, 52, 77), " LeftShift  +   Delete   ");
    EXPECT_EQ(Attrs(9, 52, 77), Same("4F", 25));
    EXPECT_EQ(Attrs(10, 52, 77), Same("4F", 25));
}

TEST_F(HotKeys, F1ShowsTheHotKeysHelpReadThroughTheBios) {
    Type("c");
    Raw({59});
    EXPECT_EQ(Run(), -1);
    EXPECT_NE(Row(11, 20, 60).find("Hot Keys Entry Help"), std::string::npos) << Dump();
    EXPECT_FALSE(m.KeyboardHooked()) << "the pop-up waits for its key through the BIOS";

    helpBusy = 0;  // the first run stopped with the pop-up showing
    sim::Machine fresh;
    fresh.MapDrive('C', dir.path());
    fresh.SetCurrentDrive('C');
    Type("c");
    Raw({59});
    Press(kEsc);  // closes the pop-up
    Raw({56, 45, 68});
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(HotKeyBytes(), (std::vector<int>{56, 45, 29, 14}));
    EXPECT_EQ(fresh.tones().size(), 0u);
    EXPECT_EQ(testing_support::Trimmed(Row(13)), "") << "the pop-up is gone" << Dump();
    EXPECT_EQ(Row(12, 0, 29), testing_support::Cp437("\xD3" + std::string(27, '\xC4') + "\xBD"));
}

TEST_F(HotKeys, ChangesReachTheFileThroughSaveAndExit) {
    Type("c");
    Raw({54, 57, 68});
    Type("s");
    EXPECT_EQ(Run(), 0);
    std::string saved = dir.Read("QUORVEX.CFG");
    EXPECT_EQ(saved.substr(9, 4), std::string("\x36\x39\x1D\x0E", 4));
    std::string expected = DefaultRecord();
    expected.replace(9, 4, std::string("\x36\x39\x1D\x0E", 4));
    expected[100] = ' ';
    EXPECT_EQ(saved, expected);
}

TEST(CaptureScanCode, ShiftFlagsFollowTheKeysTheCaptureTook) {
    // The BIOS flags as the BIOS left them when the capture began (0017,
    // 0018, 0096 and the keyboard lamps 0097), the bytes the capture handler
    // took, and the flags the BIOS finds when it gets the keyboard back.
    struct Case {
        const char* what;
        int before[4];
        std::vector<int> bytes;
        int after[4];
    } cases[] = {
        {"Alt held before, released during the capture", {0x08, 0x02, 0}, {0xB8, 30}, {0, 0, 0}},
        {"Alt on a BIOS that keeps only 0017", {0x08, 0, 0}, {0xB8, 30}, {0, 0, 0}},
        {"right Alt released (E0 B8)", {0x08, 0, 0x08}, {0xE0, 0xB8, 30}, {0, 0, 0}},
        {"left Ctrl released, right Ctrl still down", {0x04, 0x01, 0x04}, {0x9D, 30}, {0x04, 0, 0x04}},
        {"both shifts released", {0x03, 0, 0}, {0xAA, 0xB6, 30}, {0, 0, 0}},
        {"a fake shift (E0 AA) changes nothing", {0x02, 0, 0}, {0xE0, 0xAA, 0xE0, 0x48}, {0x02, 0, 0}},
        {"Ctrl pressed and held during the capture", {0, 0, 0}, {29}, {0x04, 0x01, 0}},
        {"Caps Lock and Num Lock bits are left alone", {0x68, 0, 0}, {0x38, 0xB8, 30}, {0x60, 0, 0}},
        // A lock key held down has its bit in 0018: released during the
        // capture, the bit goes (or the BIOS takes its next press for a
        // repeat and does not toggle); its state and lamp stay.
        {"Caps Lock held before, released during", {0x40, 0x40, 0, 0x04}, {0xBA, 30}, {0x40, 0, 0, 0x04}},
        {"Num Lock held before, released during", {0x20, 0x20, 0, 0x02}, {0xC5, 30}, {0x20, 0, 0, 0x02}},
        {"Scroll Lock held before, released during", {0x10, 0x10, 0, 0x01}, {0xC6, 30}, {0x10, 0, 0, 0x01}},
        {"gray Insert held before, released during", {0x80, 0x80, 0}, {0xE0, 0xD2, 30}, {0x80, 0, 0}},
        {"Caps Lock with Alt, both released during", {0x48, 0x42, 0, 0x04}, {0xBA, 0xB8}, {0x40, 0, 0, 0x04}},
        {"Caps Lock pressed during, released after: held, not toggled", {0, 0, 0}, {0x3A}, {0, 0x40, 0}},
        {"System Request held before, released during", {0x08, 0x06, 0}, {0xD4, 0xB8}, {0, 0, 0}},
        // A key's E0 and its code split between the BIOS and the capture.
        {"the BIOS took E0, the capture right Ctrl's release", {0x04, 0, 0x06}, {0x9D}, {0, 0, 0}},
        {"the capture took E0, the BIOS is to take the code", {0, 0, 0}, {0x1D, 0xE0}, {0x04, 0x01, 0x02}},
        {"Ctrl+Break (E0 46 E0 C6) is not Scroll Lock", {0x14, 0x11, 0}, {0xE0, 0x46, 0xE0, 0xC6, 0x9D},
         {0x10, 0x10, 0}},
        {"Num Lock pressed and released during: no toggle, no lamp", {0x20, 0, 0, 0x02}, {0x45, 0xC5},
         {0x20, 0, 0, 0x02}},
    };
    for (const auto& c : cases) {
        sim::Machine m;
        const uint16_t offsets[4] = {0x17, 0x18, 0x96, 0x97};
        for (int i = 0; i < 4; ++i) m.Write8(0x40, offsets[i], uint8_t(c.before[i]));
        for (int b : c.bytes) m.QueueScanCode(uint8_t(b));
        // One capture a whole key; a sequence left open keeps the last one
        // waiting for its end.
        try {
            while (m.PendingKeys() > 0) CaptureScanCode();
        } catch (const sim::OutOfKeys&) {
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.Read8(0x40, offsets[i]), c.after[i]) << c.what << ": 0040:" << std::hex << offsets[i];
    }
}

// After the editor, the BIOS flags are as the keys last left them, whichever
// handler took each byte: the capture's, or the BIOS's between captures and
// on the main menu.
TEST_F(HotKeys, BiosFlagsAfterMultiByteKeysAreAsTheKeysLeftThem) {
    struct Case {
        const char* what;
        std::vector<int> bytes;  // after "Change Hot Keys"
        std::vector<int> hotKeys;
        int flags[3];  // 0040:0017, 0018, 0096
    } cases[] = {
        {"Left Shift held, Pause, A, all let go", {0x2A, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 30, 0x9E, 0xAA, 68},
         {42, 30, 29, 14}, {0, 0, 0}},
        {"Ctrl held over Pause and F10, let go on the main menu", {29, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 30, 68, 0x9D},
         {29, 30, 29, 14}, {0, 0, 0}},
        {"Ctrl still held at the end", {29, 30, 68}, {29, 30, 29, 14}, {0x04, 0x01, 0}},
        {"right Ctrl held, Print Screen, all let go",
         {0xE0, 0x1D, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0x9D, 68}, {29, 55, 29, 14}, {0, 0, 0}},
        {"right Alt held at the end", {0xE0, 0x38, 48, 68}, {56, 48, 29, 14}, {0x08, 0, 0x08}},
        {"Pause's bytes split: the BIOS takes them on the main menu", {68, 0xE1, 0x1D, 0x45}, {56, 14, 29, 14}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        CaptureOnFreshMachine(c.what, c.bytes, c.hotKeys, [&](sim::Machine& fresh) {
            const uint16_t offsets[3] = {0x17, 0x18, 0x96};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(fresh.Read8(0x40, offsets[i]), c.flags[i]) << c.what << ": 0040:" << std::hex << offsets[i];
        });
    }
}

TEST_F(HotKeys, AltReleasedAfterTheHelpPopUpIsNotLeftHeld) {
    // F1 for the pop-up, Alt held and X pressed to close it (the BIOS saw the
    // Alt press), Alt released while the capture waits, then Ctrl+F6 and F10.
    Type("c");
    Raw({59});
    m.Write8(0x40, 0x17, 0x08);
    m.Write8(0x40, 0x18, 0x02);
    Press(Key{45, 0});  // Alt+X
    Raw({0xB8, 29, 0x9D, 64, 0xC0, 68});
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(HotKeyBytes(), (std::vector<int>{29, 64, 29, 14}));
    EXPECT_EQ(m.Read8(0x40, 0x17), 0);
    EXPECT_EQ(m.Read8(0x40, 0x18), 0);
}

TEST(CaptureScanCode, HandlerStoresTheFirstByteAndAcknowledges) {
    sim::Machine m;
    pc::FarPtr before = pc::DosGetVector(9);
    m.QueueScanCode(0xE0);
    m.QueueKey(30, 'a');  // while hooked, its scan code arrives as the byte
    m.QueueScanCode(0x9E);
    uint8_t prefix = 0xFF;
    EXPECT_EQ(CaptureScanCode(&prefix), 30) << "the prefix and its key are one capture";
    EXPECT_EQ(prefix, 0xE0);
    EXPECT_EQ(CaptureScanCode(&prefix), 0x9E);
    EXPECT_EQ(prefix, 0);
    pc::FarPtr after = pc::DosGetVector(9);
    EXPECT_EQ(after.segment, before.segment);
    EXPECT_EQ(after.offset, before.offset);
    EXPECT_FALSE(m.KeyboardHooked());
    // The key reached neither the BIOS buffer nor anything else.
    EXPECT_EQ(m.PendingKeys(), 0u);
    // Acknowledging leaves the speaker bits alone.
    pc::OutPort(0x61, 0x03);
    KeyboardAcknowledge();
    EXPECT_EQ(pc::InPort(0x61), 0x03);
}

}  // namespace
