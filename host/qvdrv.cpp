// qvdrv: printer configurations (NAME.DRV) and the main configuration
// (Quorvex.CFG) as text, and back.
//
//   qvdrv [--ledgerly] dump FILE         the text of FILE on standard output
//   qvdrv [--ledgerly] build TEXT FILE   FILE from the text (TEXT "-": standard input)
//
// Exit status 0; 1 when a text is refused or a file is not a record or cannot
// be read or written (nothing is written then); 2 for a wrong use.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/qvdrv_save.h"
#include "host/qvdrv_text.h"
#include "host/terminal_text.h"

#ifndef QUORVEX_VERSION
#define QUORVEX_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "Usage: qvdrv [--ledgerly] dump FILE\n"
    "       qvdrv [--ledgerly] build TEXT FILE\n"
    "       qvdrv --help | --version\n"
    "\n"
    "Shows a printer configuration (NAME.DRV) or the main configuration (Quorvex.CFG)\n"
    "as a text a person can read and edit, and writes the exact bytes back from it.\n"
    "\n"
    "  dump FILE         write the text of FILE to standard output; it writes no\n"
    "                    file: a stopped build's journal beside FILE is only told\n"
    "                    of, one named BASE.$Jn or BASE.$Kn with BASE in capitals,\n"
    "                    in small letters or spelt as in FILE (one spelt in other\n"
    "                    mixed case is not, unless the file system ignores case)\n"
    "  build TEXT FILE   write FILE from the text TEXT (\"-\": standard input);\n"
    "                    a text with a fault is refused (TEXT:LINE:COLUMN: why)\n"
    "                    and FILE is left as it was; a printer configuration's\n"
    "                    text goes only into a .DRV, the main configuration's\n"
    "                    only into a .CFG;\n"
    "                    FILE is saved as QVSETUP saves (a journal BASE.$J0 beside\n"
    "                    it with the new bytes and the old, then FILE rewritten in\n"
    "                    place: the same file, its permissions and links kept); a\n"
    "                    stopped build is finished by the next QVSETUP start or\n"
    "                    qvdrv build in that directory while FILE is still as the\n"
    "                    build left it (dump only tells of it); a text without\n"
    "                    tail lines keeps what FILE holds beyond its record;\n"
    "                    FILE's name must be one DOS can have (8.3): a new FILE\n"
    "                    is made under the name as typed, an existing file of\n"
    "                    that name in another case is written where it is;\n"
    "                    a read-only FILE is not replaced\n"
    "  --ledgerly        escape sequences in the Ledgerly notation (dump), or the\n"
    "                    notation of a text that does not name its own (build);\n"
    "                    otherwise the 1-2-3 notation\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "A text is UTF-8: a character outside ASCII in a name or a sequence stands for\n"
    "its byte in code page 437 (as QVSETUP shows the byte); so does a FILE name.\n"
    "\n"
    "A text is held to what QVSETUP writes: names of at most 8 (configurations)\n"
    "or 10 (styles) characters and their terminating zero, of the characters\n"
    "QVSETUP takes; the ports and settings it offers; hot keys its editor stores;\n"
    "the active list from slot 1 without gaps or repeats, the current printer its\n"
    "first name.  Other values, which dump writes for a record that holds them,\n"
    "are taken only from a line that begins with \"carry\".\n"
    "\n"
    "Exit status: 0 done, 1 a refused text or a file that is not a record or cannot\n"
    "be read or written, 2 a wrong use.\n";

std::string Reason() { return std::strerror(errno); }

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes, std::string* err) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        *err = "qvdrv: " + path + ": " + Reason() + "\n";
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    if (!ok) *err = "qvdrv: " + path + ": " + Reason() + "\n";
    if (f != stdin) std::fclose(f);
    return ok;
}

int Dump(const std::string& file, bool ledgerly, std::string* out, std::string* err) {
    // A read writes nothing: a save stopped part-way is only told of.
    if (file != "-") *err += qvdrv::UnfinishedSavesBeside(file);
    std::vector<uint8_t> bytes;
    if (!ReadAll(file, &bytes, err)) return 1;
    if (!qvdrv::IsRecordSize(bytes.size())) {
        *err = "qvdrv: " + file + ": " + std::to_string(bytes.size()) +
               " bytes: neither a main configuration (186 bytes) nor a printer configuration (1613 bytes or more)\n";
        return 1;
    }
    *out = qvdrv::Dump(bytes, ledgerly);
    return 0;
}

// The record a file holds, by its extension in any case: the main
// configuration in a .CFG (Quorvex.CFG), a printer configuration in a .DRV.
bool KindOfFile(const std::string& file, qvdrv::Kind* kind) {
    std::string name = file.substr(file.rfind('/') + 1);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (extension == "CFG") *kind = qvdrv::Kind::kMain;
    else if (extension == "DRV") *kind = qvdrv::Kind::kPrinter;
    else return false;
    return true;
}

int Build(const std::string& textFile, const std::string& file, bool ledgerly, std::string* err) {
    qvdrv::Kind kind;
    if (!KindOfFile(file, &kind)) {
        *err = "qvdrv: " + file + ": neither a printer configuration (NAME.DRV) nor the main configuration "
               "(a .CFG: Quorvex.CFG); not written\n";
        return 1;
    }
    std::vector<uint8_t> raw;
    if (!ReadAll(textFile, &raw, err)) return 1;
    std::string text(raw.begin(), raw.end());
    std::vector<uint8_t> bytes;
    std::vector<qvdrv::Fault> faults;
    if (!qvdrv::Build(text, ledgerly, &bytes, &faults, kind)) {
        for (const auto& f : faults)
            *err += textFile + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.message + "\n";
        return 1;
    }
    // What is written must come back from its own text.
    std::vector<uint8_t> again;
    if (!qvdrv::Build(qvdrv::Dump(bytes, false), false, &again, &faults) || again != bytes) {
        *err = "qvdrv: " + textFile + ": the record built does not read back the same; " + file + " not written\n";
        return 1;
    }
    return qvdrv::SaveRecordFile(file, bytes, err) ? 0 : 1;
}

// Writes messages to standard error; on a terminal, a control byte from a
// file name or a text (C1 controls too) is written out as \\xNN.
void Complain(const std::string& err) {
    std::string text = host_text::ForStandardError(err);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Writes a fixed text to standard output: status 0, or 1 when it cannot.
int Say(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    Complain("qvdrv: standard output: " + Reason() + "\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A write beyond a file size limit is a failed write (EFBIG), reported as
    // such, not a signal that kills qvdrv part-way through a save.
    std::signal(SIGXFSZ, SIG_IGN);
    bool ledgerly = false;
    std::vector<std::string> words;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--ledgerly") {
            ledgerly = true;
        } else if (options && (a == "--help" || a == "-h")) {
            return Say(kUsage);
        } else if (options && a == "--version") {
            return Say("qvdrv " QUORVEX_VERSION "\n");
        } else if (options && a.size() > 1 && a[0] == '-') {
            Complain("qvdrv: unknown option '" + a + "'\nTry 'qvdrv --help'.\n");
            return 2;
        } else {
            words.push_back(a);
        }
    }
    std::string out, err;
    int status;
    if (words.size() == 2 && words[0] == "dump") {
        status = Dump(words[1], ledgerly, &out, &err);
    } else if (words.size() == 3 && words[0] == "build") {
        status = Build(words[1], words[2], ledgerly, &err);
    } else {
        Complain(std::string("qvdrv: ") + (words.empty() ? "no command given" : "wrong use of '" + words[0] + "'") +
                 "\nUsage: qvdrv [--ledgerly] dump FILE | build TEXT FILE\nTry 'qvdrv --help'.\n");
        return 2;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        err += "qvdrv: standard output: " + Reason() + "\n";
        status = 1;
    }
    Complain(err);
    return status;
}
