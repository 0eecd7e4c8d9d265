// Prints one of QVSETUP's full-screen images as text: its 25 rows of code
// page 437 characters in UTF-8, trailing blanks removed.  The end-to-end
// tests draw the screen they expect on this, so that they follow the
// program's own drawing rather than a copy of it.
//
//   screen_image main|printer|translation
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/sim/machine.h"
#include "tui/image.h"

int main(int argc, char** argv) {
    const struct {
        const char* name;
        const ScreenImage* image;
    } images[] = {
        {"main", mainScreen},
        {"printer", printerConfigScreen},
        {"translation", translationScreen},
    };
    const ScreenImage* image = nullptr;
    for (const auto& i : images) {
        if (argc == 2 && std::strcmp(argv[1], i.name) == 0) image = i.image;
    }
    if (image == nullptr) {
        std::fprintf(stderr, "usage: screen_image main|printer|translation\n");
        return 2;
    }
    uint16_t cells[80 * 25] = {};
    if (DecodeImage(cells, image) != 0) {
        std::fprintf(stderr, "screen_image: %s is no coded image\n", argv[1]);
        return 1;
    }
    for (int row = 0; row < 25; ++row) {
        std::string text;
        int end = 80;
        while (end > 0 && (cells[row * 80 + end - 1] & 0xFF) == ' ') --end;
        for (int col = 0; col < end; ++col) text += sim::Cp437ToUtf8(uint8_t(cells[row * 80 + col]));
        std::printf("%s\n", text.c_str());
    }
    return 0;
}
