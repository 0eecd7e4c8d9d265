#include "setup/startup.h"

#include "pc/pc.h"
#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "setup/safe_save.h"
#include "product/spooler_path.h"
#include "tui/globals.h"
#include "tui/text.h"
#include "tui/video.h"

// The position is the number passed to FatalError, so the order must stay. The 28 in entry 3
// repeats kMaxSpoolerPathLength and has to change with it.
const char* const kFatalMessages[11] = {
    "Insufficient system memory.",
    "Must be run in directory containing Quorvex program (QV.EXE).",
    "Cannot access system path name.",
    "Path name cannot exceed 28 chars.",
    "Creating PrntScrn.Spl.",
    "Writing to PrntScrn.Spl.",
    "Creating Qv.Que.",
    "Writing to Qv.Que.",
    "Opening/reading Quorvex.Cfg.",
    "Creating/writing Quorvex.Cfg.",
    "Opening/writing current printer configuration (*.Drv) file.",
};

// The program's title and copyright, then the options.
static const char* const kHelpText[] = {
    "\nQuorvex Setup Utility V 1.2",
    "\nCopyright (C) Quorvex Software. All rights reserved.",
    "\nThe valid options are:",
    "\n/B - B)lack and White display mode (color card w/mono. monitor.",
    "\n/F - Enter escape code sequences in L)edgerly format.",
    "\n/H - Display this H)elp information.",
    "\n",
};

void PrintConsole(const char* text) { pc::DosWriteText(pc::kStdOut, text, uint16_t(TextLength(text))); }

// Each journal of a stopped save that the start left as it was, with where
// it is and why, once.
static void TellLeftJournals() {
    int16_t count = SaveNoteCount();
    for (int16_t i = 0; i < count; ++i) {
        char path[80];
        path[0] = char('A' + pc::DosGetCurrentDrive());
        path[1] = ':';
        path[2] = '\\';
        if (!pc::DosGetCurrentDirectory(0, path + 3).ok) path[3] = 0;
        path[66] = 0;
        int16_t n = int16_t(TextLength(path));
        if (n > 3) path[n++] = '\\';
        CopyText(path + n, SaveNoteJournal(i));
        PrintConsole("\nNote: ");
        PrintConsole(path);
        PrintConsole(" holds a save that was stopped part-way; it was left as it is, ");
        PrintConsole(SaveNoteReason(i));
        PrintConsole(".");
    }
    if (count) PrintConsole("\n");
}

// A Ctrl-Break after the last key read (during the save, say) leaves its key
// 0000h in the BIOS key buffer, where the shell would take it for a break of
// its own ("^C", its next PAUSE ended): the 0000h keys at the head go.  Without
// a break the buffer is not looked at: keys typed ahead are the next program's.
static void DropBreakKeys() {
    if (pc::TakeBreaks() == 0) return;
    uint16_t key;
    while (pc::BiosKeyReady(&key) && key == 0) pc::BiosReadKey();
}

void FatalError(int16_t n) {
    // A file this run created and could not finish goes.
    RemoveUnfinishedFile();
    ClearScreen();
    RestoreDisplay();
    PrintConsole("\n\aError: ");
    if (n >= 0 && n < 11) PrintConsole(kFatalMessages[n]);
    TellLeftJournals();
    NormalCursor();
    DropBreakKeys();
    pc::DosExit(1);
}

void CheckSpoolerDirectory() {
    if (!FileExists("QV.EXE")) FatalError(1);
    char path[67];  // drive, colon, '\' and the 64 bytes DOS gives
    // Drives count from 0 here, so 2 gives 'C'.
    path[0] = char('A' + pc::DosGetCurrentDrive());
    path[1] = ':';
    path[2] = '\\';
    // DOS returns the directory without drive or leading '\', hence the offset of 3; in the root
    // the path is just "C:\", length 3.
    if (!pc::DosGetCurrentDirectory(0, path + 3).ok) FatalError(2);
    path[66] = 0;
    if (TextLength(path) > kMaxSpoolerPathLength) FatalError(3);
}

bool ReadCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // Each character counts as a switch by itself, so "/BF", "/b-f" and "BF" all set both
        // flags.
        for (const char* p = argv[i]; *p; ++p) {
            char c = *p;
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c == '/' || c == '-') continue;
            if (c == '?' || c == 'H') {
                for (const char* piece : kHelpText) PrintConsole(piece);
                return false;
            }
            if (c == 'B') {
                monochromeMode = 255;
            } else if (c == 'F') {
                ledgerlyNotation = 1;
            } else {
                char message[] = "\n\aError: Invalid command line switch - ?.";
                // The '?' is second from the end, before the full stop; the letter shown is the
                // capital form.
                message[TextLength(message) - 2] = c;
                PrintConsole(message);
                return false;
            }
        }
    }
    return true;
}

int QvSetupMain(int argc, const char* const* argv) {
    ForgetSaveNotes();
    // Ctrl-Break and Ctrl-C are keys of the program's own (GetKey's -3): DOS
    // checks for them only at console output for the run, and then does not
    // end the program (pc::DosExit gives the user's setting back).
    pc::HoldBreaks(false);
    if (!ReadCommandLine(argc, argv)) {
        DropBreakKeys();
        return 0;
    }
    PrepareDisplay();
    InitVideo();
    ClearScreen();
    imageBuffer = static_cast<uint16_t*>(pc::HeapAllocate(kScreenBytes));
    if (!imageBuffer) FatalError(0);
    saveBuffer = static_cast<uint16_t*>(pc::HeapAllocate(kScreenBytes));
    if (!saveBuffer) FatalError(0);
    CheckSpoolerDirectory();
    // What a save stopped part-way left is settled before anything is read.
    RepairInterruptedSaves();
    if (CreateMissingSpoolFiles()) LoadMainConfig();
    else SetDefaultMainConfig();
    MainMenuLoop();
    pc::HeapFree(saveBuffer);
    pc::HeapFree(imageBuffer);
    saveBuffer = imageBuffer = nullptr;
    ClearScreen();
    RestoreDisplay();
    TellLeftJournals();
    DropBreakKeys();
    return 0;
}
