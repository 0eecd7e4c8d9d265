// The key reader, its key codes and refusals, and the speaker sounds.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tui/globals.h"
#include "tui/help.h"
#include "tui/keyboard.h"
#include "tui/video.h"

namespace {

struct KeyReader : ::testing::Test {
    sim::Machine m;
    // The settings below are globals that outlive a single test, so each is put back to a known
    // value here, with the video state cleared before InitVideo fills it.
    void SetUp() override {
        monochromeMode = 0;
        helpTopic = kHelpMenu;
        helpBusy = 0;
        videoState = VideoState{};
        InitVideo();
    }
    // The key code GetKey gives for one BIOS key.
    KeyCode Key(uint8_t scan, uint8_t character) {
        m.QueueKey(scan, character);
        // A value no caller expects, so a GetKey that never came back cannot pass for a right
        // answer.
        KeyCode k = 99;
        EXPECT_EQ(sim::Run([&] {
                      k = GetKey();
                      return 0;
                  }),
                  0);
        return k;
    }
};

// Ordinary keys give their character. Keys without one give their scan code negated: Home is scan
// 0x47, which is 71, so its code is -71. Ctrl-C and Ctrl-Break both give -3, although the first
// arrives as character 3 and the second as zeros.
TEST_F(KeyReader, KeyCodes) {
    struct Case {
        const char* name;
        uint8_t scan, character;
        KeyCode code;
    } cases[] = {
        {"Backspace", 0x0E, 8, 8},    {"Tab", 0x0F, 9, 9},           {"Ctrl-Enter", 0x1C, 10, 10},
        {"Enter", 0x1C, 13, 13},      {"Esc", 0x01, 27, 27},         {"Space", 0x39, ' ', 32},
        {"-", 0x0C, '-', 45},         {"N", 0x31, 'N', 78},          {"n", 0x31, 'n', 110},
        {"Y", 0x15, 'Y', 89},         {"y", 0x15, 'y', 121},         {"0", 0x0B, '0', '0'},
        {"~", 0x29, '~', 126},        {"!", 0x02, '!', '!'},         {"Ctrl-C", 0x2E, 3, -3},
        {"Ctrl-Break", 0x00, 0, -3},  {"Shift-Tab", 0x0F, 0, -15},   {"Alt-A", 0x1E, 0, -30},
        {"F2", 0x3C, 0, -60},         {"F9", 0x43, 0, -67},          {"F10", 0x44, 0, -68},
        {"Home", 0x47, 0, -71},       {"Up", 0x48, 0, -72},          {"PgUp", 0x49, 0, -73},
        {"Left", 0x4B, 0, -75},       {"Right", 0x4D, 0, -77},       {"End", 0x4F, 0, -79},
        {"Down", 0x50, 0, -80},       {"PgDn", 0x51, 0, -81},        {"Ins", 0x52, 0, -82},
        {"Del", 0x53, 0, -83},        {"Ctrl-Left", 0x73, 0, -115},  {"Ctrl-Right", 0x74, 0, -116},
        {"Ctrl-End", 0x75, 0, -117},  {"Ctrl-PgDn", 0x76, 0, -118},  {"Ctrl-Home", 0x77, 0, -119},
        {"Ctrl-PgUp", 0x84, 0, -132},
    };
    for (const auto& c : cases) EXPECT_EQ(Key(c.scan, c.character), c.code) << c.name;
    // All the cases run on the same machine and its tone list keeps growing, so this single check
    // covers the whole table.
    EXPECT_TRUE(m.tones().empty()) << "no key of the table is refused";
    // Key codes are signed 16-bit values: 0xFFB0 is 65456, and less 65536 that is -80, the code of
    // Down. In the same way 0xFFE2 is -30, the code of Alt-A.
    EXPECT_EQ(KeyCode(0xFFB0), kKeyDown);
    EXPECT_EQ(KeyCode(0xFFE2), -30);
}

TEST_F(KeyReader, ControlAndHighCharactersAreRefusedWithABeep) {
    // Control characters that have no code in the table above, then 127 and samples from the upper
    // half up to 255.
    const uint8_t refused[] = {1, 2, 4, 5, 6, 7, 14, 20, 26, 28, 31, 127, 128, 176, 224, 255};
    size_t beeps = 0;
    for (uint8_t c : refused) {
        EXPECT_EQ(Key(0x00, c), 0) << "character " << int(c);
        // Exactly one new tone for each character. This is an assertion because the lines below
        // look at the last tone, which would be an old one, or none at all, if no beep had come.
        ASSERT_EQ(m.tones().size(), ++beeps) << "character " << int(c);
        const sim::Tone& t = m.tones().back();
        // The timer runs at about 1193180 Hz, so a tone of 500 Hz needs the divisor 1193180 / 500,
        // cut to 2386.
        EXPECT_EQ(t.divisor, 2386);
        EXPECT_GT(t.endTicks - t.startTicks, 3.0) << "the refusal beep lasts four ticks, the first partial";
        EXPECT_LE(t.endTicks - t.startTicks, 4.05);
    }
    EXPECT_FALSE(m.speakerOn());
}

TEST_F(KeyReader, KeysStayInTheBufferUntilRead) {
    m.QueueKeys("ab");
    int16_t value = 0;
    EXPECT_EQ(sim::Run([&] {
                  // Asked twice to show that looking for a key does not take it out. Only the two
                  // reads below empty the buffer, one key each and in the order typed.
                  EXPECT_EQ(KeyWaiting(), 1);
                  EXPECT_EQ(KeyWaiting(), 1);
                  EXPECT_EQ(ReadRawKey(&value), 0);
                  EXPECT_EQ(value, 'a');
                  EXPECT_EQ(GetKey(), 'b');
                  return 0;
              }),
              0);
    EXPECT_EQ(m.PendingKeys(), 0u);
}

TEST_F(KeyReader, ReadRawKeyTellsExtendedKeys) {
    struct Case {
        // The expected return is 1 for a key without a character, whose value is then its scan
        // code. Character 3 and the all-zero key also return 1, both with the value 3. 0xE0 passes
        // as an ordinary character here, while GetKey refuses it.
        uint8_t scan, character;
        int16_t extended, value;
    } cases[] = {{0x1E, 'a', 0, 'a'}, {0x44, 0, 1, 0x44}, {0x2E, 3, 1, 3}, {0x00, 0, 1, 3}, {0x00, 0xE0, 0, 0xE0}};
    for (const auto& c : cases) {
        m.QueueKey(c.scan, c.character);
        int16_t value = -1, extended = -1;
        sim::Run([&] {
            extended = ReadRawKey(&value);
            return 0;
        });
        EXPECT_EQ(extended, c.extended) << int(c.scan) << "/" << int(c.character);
        EXPECT_EQ(value, c.value) << int(c.scan) << "/" << int(c.character);
    }
}

TEST_F(KeyReader, GetKeyWaitsForAKey) {
    // With no key queued the program would wait for ever, so the simulator ends the run with -1.
    // The tests built on key scripts rely on this result too.
    EXPECT_EQ(sim::Run([] { return int(GetKey()); }), -1);  // no key will come
}

TEST(Speaker, SoundProgramsTheTimerAndLastsItsTicks) {
    sim::Machine m;
    m.AdvanceTicks(0.5);  // halfway through a tick: the first tick is partial
    Sound(500, 4);
    ASSERT_EQ(m.tones().size(), 1u);
    EXPECT_EQ(m.tones()[0].divisor, 2386);
    // The wait counts tick changes: the first comes after the remaining half tick and three whole
    // ones follow, which makes 3.5.
    EXPECT_NEAR(m.tones()[0].endTicks - m.tones()[0].startTicks, 3.5, 0.05);
    EXPECT_FALSE(m.speakerOn());

    double start = m.ticks();
    ErrorBeep();
    ASSERT_EQ(m.tones().size(), 2u);
    EXPECT_EQ(m.tones()[1].divisor, 2386);
    EXPECT_GT(m.tones()[1].endTicks - m.tones()[1].startTicks, 1.0);
    EXPECT_LE(m.tones()[1].endTicks - m.tones()[1].startTicks, 2.05);
    // The clock has moved on by the time ErrorBeep returns, so it waits for its tone to end rather
    // than leaving it playing.
    EXPECT_GT(m.ticks() - start, 1.0);

    Sound(1000, 0);  // on and at once off again
    ASSERT_EQ(m.tones().size(), 3u);
    EXPECT_EQ(m.tones()[2].divisor, 1193);
    EXPECT_LT(m.tones()[2].endTicks - m.tones()[2].startTicks, 0.1);
    EXPECT_FALSE(m.speakerOn());
}

TEST(Speaker, FrequencyZeroIsASilentPause) {
    sim::Machine m;
    double start = m.ticks();
    Sound(0, 3);
    EXPECT_TRUE(m.tones().empty());
    // Without a frequency the wait still takes its full three ticks, although no tone is recorded.
    EXPECT_GE(m.ticks() - start, 3.0);
    EXPECT_LT(m.ticks() - start, 3.1);
    EXPECT_FALSE(m.speakerOn());
}

TEST(Speaker, SpeakerToneKeepsTheOtherGateBits) {
    sim::Machine m;
    // The two lowest bits of port 0x61 switch the speaker and the rest belong to other hardware.
    // Starting from 0x30, the tone must give 0x33 and silence must give 0x30 again.
    pc::OutPort(0x61, 0x30);
    SpeakerTone(2386);
    EXPECT_TRUE(m.speakerOn());
    EXPECT_EQ(m.speakerDivisor(), 2386);
    EXPECT_EQ(pc::InPort(0x61), 0x33);
    SpeakerTone(0);
    EXPECT_FALSE(m.speakerOn());
    EXPECT_EQ(pc::InPort(0x61), 0x30);
    RefuseBeep();
    // The tone switched on and off by hand above is the first, and the refusal beep is the second.
    ASSERT_EQ(m.tones().size(), 2u);
    EXPECT_EQ(pc::InPort(0x61), 0x30);
}

}  // namespace
