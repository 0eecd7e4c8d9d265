// INSTALL, the hard-disk installer: copies the Quorvex product files from the
// directory the installer was started from into a directory on a hard disk.
//
// flow.cpp holds the run as a whole: the screen and console output, the field
// editor of the two prompts, the dialogues, the closing screen, the messages
// and the exit codes.  disk.cpp holds the checks and the copy that the
// dialogue calls: source directory, product files, drive and free space,
// target directory, and the file copy through the one 64 KB buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The whole run; it ends through pc::DosExit with one of the exit codes.
int InstallMain();

// ---- exit codes
enum : uint8_t {
    kInstallComplete = 0,
    kInstallMemoryFailed = 1,   // resizing the program, obtaining or giving back CopyBuffer
    kInstallFileMissing = 2,    // a product file is missing from the source directory
    kInstallCopyFailed = 3,     // opening, creating, reading, writing or closing a file
    kInstallAborted = 4,        // Esc at a prompt, Ctrl-Break or Ctrl-C at a prompt or during the copy
};

// ---- state of the run

// Segment of the 4096-paragraph (65,536-byte) copy buffer; 0 while none is held.
extern uint16_t CopyBuffer;
enum : uint16_t { kCopyBufferParagraphs = 4096, kCopyPiece = 65535 };

// The two prompt fields: the drive ("C:", only the letter editable) and the
// directory (62 editable characters).
enum : uint8_t { kDirectoryLength = 62 };
extern char DriveField[3];
extern char DirectoryField[kDirectoryLength + 1];

// Set when the target directory was already there: the closing screen then
// shows the update notes.
extern bool directoryExisted;

// The source directory, ending in '\'; one file name at a time is put after
// its sourceLength characters.
enum : uint16_t { kSourcePathSize = 128, kNameRoom = 14 };
extern char sourcePath[kSourcePathSize];
extern uint16_t sourceLength;
// The target: drive letter, ':', the directory text and, once accepted, '\';
// one file name at a time is put after its targetLength characters.
enum : uint16_t { kTargetPathSize = 79 };
extern char targetPath[kTargetPathSize];
extern uint16_t targetLength;

// Sum of the sizes of the SystemFileList files and every *.DRV file.
extern uint32_t totalBytes;

// The find-file data area in DOS's 43-byte layout.
extern uint8_t findData[43];

// The product files that must be present, each an 11-character DOS name
// padded with spaces (so that each name on the progress line covers the one
// before); the list ends with an empty field.
extern const char SystemFileList[][12];

// ---- messages
extern const char kMsgAdjustingMemory[];
extern const char kMsgInsufficientMemory[];
extern const char kMsgReleasingMemory[];
extern const char kMsgSystemFileNotFound[];
extern const char kMsgInvalidDrive[];
extern const char kMsgNotEnoughSpace[];
extern const char kMsgInvalidDirectory[];
extern const char kMsgSameDirectory[];

// ---- the display (display.cpp)
// The installer's screen is 80 x 25 text on page 0.  PrepareInstallDisplay
// sets the adapter's text mode where that screen would be garbled and notes
// the user's display; RestoreInstallDisplay gives back the user's mode, rows
// and page, once, and is true when it did.  Every end that changed the
// display calls it before its last text (the closing notes, the error or the
// abort message), since a mode set clears the screen.  In 80 x 25 text on
// page 0 neither does anything.
void PrepareInstallDisplay();
bool RestoreInstallDisplay();

// ---- console and screen (flow.cpp)
void WriteText(const char* text);   // through DOS handle 2
void WriteChar(uint8_t character);  // DOS direct console output
void NewLine();
void ClearInstallScreen();          // bright white on blue, cursor to the top left
// BEL, "\r\nError: " and the message; a caller with a file name writes it next.
void ReportError(const char* message);
// Lets the user change field in place over its first length characters;
// Enter cuts the trailing spaces and returns, Esc ends the program (exit 4).
void EditPromptField(char* field, uint8_t length);
// Gives CopyBuffer back; a failure ends the program (exit 1).
void ReleaseCopyBuffer();

// ---- Ctrl-Break and Ctrl-C (flow.cpp): the user's abort, as Esc at a prompt.
// The run holds breaks (pc::HoldBreaks, DOS checking at every call) from its
// start, so that DOS never ends it in the middle of a step.
// True once for a Ctrl-Break or Ctrl-C since the last call: one DOS reported
// through INT 23h, or one the BIOS noted (0040:0071 bit 7) where DOS does
// not report it.
bool BreakRequested();
// The abort: CopyBuffer given back, the user's display, BEL and "Quorvex
// installation program aborted by user request.", exit 4.
[[noreturn]] void AbortInstallation();
// Takes out of the key buffer the 0000h keys Ctrl-Break left at its head.
void DropBreakKeys();

// ---- disk, directory and copy (disk.cpp)
void FindSourceDirectory();
// Finds every product file and sets totalBytes; a missing one ends the program (exit 2).
void CheckSystemFiles();
// Null when the drive is accepted (its free clusters hold every file in
// whole clusters and the new directory's entries), otherwise the message to
// report.
const char* CheckTargetDrive(uint8_t letter);
// Takes the target path (drive, ':', directory text without trailing spaces,
// with room for a '\' and a name); null when accepted, with '\' appended and
// directoryExisted set for an existing directory; otherwise the message.  The
// root, however written, and a directory in which QVSETUP would not run are
// invalid; the source directory, however reached, is refused.
const char* MakeTargetDirectory(char* path);
// Copy everything, or one file of the source directory; a failure ends the
// program (exit 3), a break aborts it (exit 4).  A file the target already
// holds under the name is replaced only once its new copy is whole: a failed
// or stopped copy leaves it as it was.
void CopyAllFiles();
void CopyFile(const char* name);
// The exact 64-bit product of two 32-bit numbers.
uint64_t Multiply32x32(uint32_t a, uint32_t b);

// ---- text routines on NUL-terminated byte strings
uint16_t TextLength(const char* text);
void TextCopy(char* to, const char* from);  // the terminator included
// 0 when equal, otherwise the sign of the first differing byte (unsigned).
int TextCompare(const char* a, const char* b);
// Pads with spaces or cuts so that the text is exactly width characters.
void TextFit(char* text, uint16_t width);
void TextUpper(char* text);  // a to z into capitals
