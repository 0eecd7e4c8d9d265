// INSTALL's run: memory, banner, the drive and directory dialogues with their
// field editor, the messages and exit codes, and the closing screen.
//
// Every text goes to DOS handle 2 (it reaches the screen even when standard
// output is redirected); single characters (echo, backspace, beep) go
// through DOS direct console output; keys come from the BIOS, so DOS line
// editing plays no part.
#include "install/install.h"

#include "pc/pc.h"

uint16_t CopyBuffer = 0;
char DriveField[3];
char DirectoryField[kDirectoryLength + 1];
bool directoryExisted = false;

const char kMsgAdjustingMemory[] = "Adjusting program memory";
const char kMsgInsufficientMemory[] = "Insufficient memory";
const char kMsgReleasingMemory[] = "Releasing allocated memory";
const char kMsgSystemFileNotFound[] = "System file not found - ";
const char kMsgInvalidDrive[] = "Invalid hard disk specified.\r\n";
const char kMsgNotEnoughSpace[] = "Not enough space on drive for all files\r\n";
const char kMsgInvalidDirectory[] = "Invalid directory path.\r\n";
const char kMsgSameDirectory[] = "The directory to copy FROM cannot be same as the directory to copy TO.\r\n";

namespace {

enum : uint16_t { kKeyEnter = 0x1C0D, kKeyEsc = 0x011B, kKeyBackspace = 0x0E08, kKeyCtrlBreak = 0x0000 };
enum : uint8_t { kBel = 0x07, kBackspace = 0x08, kCtrlC = 0x03 };

const char kDrivePrompt[] = "\r\nType in the DRIVE LETTER or press [Enter] to use: ";
const char kDirectoryPrompt[] = "\r\nType in the DIRECTORY NAME or press [Enter] to use:\n\r";
const char kDirectoryExists[] = "\r\nDirectory already exists.\r\n";
const char kAborted[] = "\x07\r\nQuorvex installation program aborted by user request.\r\n";

// The banner box, 66 columns wide with its shadow of light shade down the
// left edge and along the bottom; code page 437.  Its lines, blanks and
// shadow are runs (RUN: kRun, the count and the character), expanded as it is
// written (WriteBanner).
enum : char { kRun = 0x01 };
#define RUN(count, character) "\x01" count character
constexpr char kBanner[] =
    "\r\n"
    " \xD6\xC4\x10 Quorvex Version 1.3a Hard Disk Installation \x11" RUN("\x0F", "\xC4") "\xB7\r\n"
    "\xB0\xBA Quorvex printer spooler and utilities" RUN("\x19", " ") "\xBA\r\n"
    "\xB0\xBA Copyright (C) The Quorvex Developers" RUN("\x1A", " ") "\xBA\r\n"
    "\xB0\xBA All rights reserved" RUN("\x2B", " ") "\xBA\r\n"
    "\xB0\xD3" RUN("\x3F", "\xC4") "\xBD\r\n"
    RUN("\x40", "\xB0") "\r\n\n";
#undef RUN

// The banner's length with its runs expanded.
constexpr uint16_t ExpandedLength(const char* text) {
    uint16_t length = 0;
    for (; *text; ++text) {
        if (*text == kRun) {
            length = uint16_t(length + uint8_t(text[1]));
            text += 2;
        } else {
            ++length;
        }
    }
    return length;
}
constexpr uint16_t kBannerLength = ExpandedLength(kBanner);
static_assert(kBannerLength == 409, "the banner box: 7 lines of 66 columns and fewer, CR LF ended");

const char kUpdateNotes[] =
    "If you are UPDATING Quorvex Version 1.2 or before, you need to:\r\n"
    "  - Run QvSetup to reset your active printers and update your customized\r\n"
    "    printer configurations. You will notice each printer configuration\r\n"
    "    can now have up to 20 escape sequences of up to 55 codes each.\r\n"
    "  - Use the Configuration/Specifications function within Quorvex's\r\n"
    "    Main Menu to reset the default print parameters.\r\n"
    "\n";

const char kClosingNotes[] =
    "Be sure to read the file README.DOC for the most up to date information !\r\n"
    "To run the setup program, type QVSETUP and press [Enter].\r\n"
    "To load Quorvex, type QV and press [Enter].\r\n"
    "\n"
    "\x07Quorvex installation complete.\r\n";

void Beep() { WriteChar(kBel); }

// Cuts the trailing spaces; a text of spaces only becomes empty.
void CutTrailingSpaces(char* text) {
    uint16_t end = TextLength(text);
    while (end > 0 && text[end - 1] == ' ') --end;
    text[end] = 0;
}

void DriveDialogue() {
    for (;;) {
        WriteText(kDrivePrompt);
        TextCopy(DriveField, "C:");
        EditPromptField(DriveField, 1);
        NewLine();
        const char* error = CheckTargetDrive(uint8_t(DriveField[0]));
        if (!error) return;
        ReportError(error);
    }
}

void DirectoryDialogue() {
    for (;;) {
        WriteText(kDirectoryPrompt);
        TextCopy(DirectoryField, "\\QV");
        TextFit(DirectoryField, kDirectoryLength);
        EditPromptField(DirectoryField, kDirectoryLength);
        NewLine();
        targetPath[0] = DriveField[0];
        targetPath[1] = ':';
        TextCopy(targetPath + 2, DirectoryField);
        const char* error = MakeTargetDirectory(targetPath);
        if (!error) break;
        ReportError(error);
    }
    if (directoryExisted) WriteText(kDirectoryExists);
}

void ClosingScreen() {
    // The user's own display, given back, is cleared by its mode set.
    if (!RestoreInstallDisplay()) ClearInstallScreen();
    if (directoryExisted) WriteText(kUpdateNotes);
    WriteText(kClosingNotes);
    // The target drive's current directory becomes the new directory (the
    // current drive stays); the installation is complete whatever the answer.
    char directory[kTargetPathSize];
    TextCopy(directory, targetPath);
    uint16_t length = TextLength(directory);
    if (length > 0 && directory[length - 1] == '\\') directory[length - 1] = 0;
    pc::DosChangeDirectory(directory);
}

}  // namespace

void WriteText(const char* text) { pc::DosWrite(pc::kStdErr, text, TextLength(text)); }

// Out of line: each of its many calls is then a near call, not the loads of
// the DOS call's registers.
__attribute__((noinline)) void WriteChar(uint8_t character) { pc::DosDirectConsoleOutput(character); }

namespace {

// Writes the banner with its runs expanded, in one piece, as the text itself
// would be written.
void WriteBanner() {
    char expanded[kBannerLength + 1];
    char* out = expanded;
    for (const char* text = kBanner; *text; ++text) {
        uint8_t count = 1;
        if (*text == kRun) {
            count = uint8_t(text[1]);
            text += 2;
        }
        __builtin_memset(out, *text, count);
        out += count;
    }
    *out = 0;
    WriteText(expanded);
}

}  // namespace

void NewLine() { WriteText("\r\n"); }

void ClearInstallScreen() {
    pc::BiosScrollUp(0, 0x1F, 0, 0, 24, 79);
    pc::BiosSetCursorPosition(0, 0, 0);
}

void ReportError(const char* message) {
    WriteText("\x07\r\nError: ");
    WriteText(message);
}

void ReleaseCopyBuffer() {
    if (!pc::DosFree(CopyBuffer).ok) {
        RestoreInstallDisplay();
        ReportError(kMsgReleasingMemory);
        pc::DosExit(kInstallMemoryFailed);
    }
    CopyBuffer = 0;
}

enum : uint16_t { kBiosData = 0x40, kBiosBreakFlag = 0x71 };
enum : uint8_t { kBreakPressed = 0x80 };

namespace {
bool breakSeen = false;  // a break came during the run
}  // namespace

bool BreakRequested() {
    bool reported = pc::TakeBreaks() != 0;
    uint8_t flag = pc::PeekByte(kBiosData, kBiosBreakFlag);
    if (flag & kBreakPressed) pc::PokeByte(kBiosData, kBiosBreakFlag, uint8_t(flag & ~kBreakPressed));
    if (reported || (flag & kBreakPressed) != 0) breakSeen = true;
    return reported || (flag & kBreakPressed) != 0;
}

// After a break, the 0000h Ctrl-Break left in the key buffer goes at the
// end, so that the shell does not take it for a key.  (Without one the
// buffer is not looked at: keys typed ahead are the shell's.)
void DropBreakKeys() {
    if (!BreakRequested() && !breakSeen) return;
    uint16_t key;
    while (pc::BiosKeyReady(&key) && key == 0) pc::BiosReadKey();
}

void AbortInstallation() {
    DropBreakKeys();
    ReleaseCopyBuffer();
    RestoreInstallDisplay();
    WriteText(kAborted);
    pc::DosExit(kInstallAborted);
}

void EditPromptField(char* field, uint8_t length) {
    WriteText("[");
    uint8_t row, column;
    pc::BiosGetCursorPosition(0, &row, &column);
    WriteText(field);
    WriteText("]");
    pc::BiosSetCursorPosition(0, row, column);

    uint8_t position = 0;
    const uint8_t last = uint8_t(length - 1);
    for (;;) {
        // A break since the last key (DOS found it at a call, or the BIOS
        // noted it) is the abort before the next key is read.
        if (BreakRequested()) AbortInstallation();
        uint16_t key = pc::BiosReadKey();
        if (key == kKeyEnter) {
            CutTrailingSpaces(field);
            return;
        }
        // Ctrl-Break reaches the key buffer as 0000h, Ctrl-C as character 3:
        // both are the user's abort, as Esc is.
        if (key == kKeyCtrlBreak || uint8_t(key) == kCtrlC) breakSeen = true;
        if (key == kKeyEsc || key == kKeyCtrlBreak || uint8_t(key) == kCtrlC) AbortInstallation();
        if (key == kKeyBackspace) {
            if (position == 0) {
                Beep();
                continue;
            }
            if (position == last) {
                // Blank the character under the cursor first.
                WriteChar(' ');
                field[position] = ' ';
                WriteChar(kBackspace);
            }
            WriteChar(kBackspace);
            WriteChar(' ');
            WriteChar(kBackspace);
            --position;
            field[position] = ' ';
            continue;
        }
        uint8_t c = uint8_t(key);
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
        if (c < 0x21 || c > 0x7D) {
            Beep();
            continue;
        }
        field[position] = char(c);
        WriteChar(c);
        if (++position > last) {
            // The cursor stays on the last character; the next one replaces it.
            position = last;
            WriteChar(kBackspace);
        }
    }
}

int InstallMain() {
    CopyBuffer = 0;
    directoryExisted = false;
    // From here on a break is the installer's to answer; one pressed before
    // it started is not this run's.
    pc::HoldBreaks(true);
    pc::TakeBreaks();
    breakSeen = false;
    pc::PokeByte(kBiosData, kBiosBreakFlag, uint8_t(pc::PeekByte(kBiosData, kBiosBreakFlag) & ~kBreakPressed));
    if (!pc::DosResize(pc::ProgramPsp(), pc::ProgramParagraphs()).ok) {
        ReportError(kMsgAdjustingMemory);
        pc::DosExit(kInstallMemoryFailed);
    }
    pc::DosResult buffer = pc::DosAllocate(kCopyBufferParagraphs);
    if (!buffer.ok) {
        ReportError(kMsgInsufficientMemory);
        pc::DosExit(kInstallMemoryFailed);
    }
    CopyBuffer = buffer.value;

    FindSourceDirectory();
    PrepareInstallDisplay();
    ClearInstallScreen();
    WriteBanner();
    CheckSystemFiles();
    DriveDialogue();
    DirectoryDialogue();
    CopyAllFiles();
    ReleaseCopyBuffer();
    ClosingScreen();
    DropBreakKeys();
    pc::DosExit(kInstallComplete);
}
