// Prints the coded size of each stored screen image: words and bytes in the
// program, and the 4000 bytes a screen of cells would take instead.
#include <cstdio>

#include "tui/image.h"

namespace {

// Words of a ScreenImage up to and including its end marker.
unsigned Length(const ScreenImage* image) {
    unsigned n = 1;
    for (;;) {
        ScreenImage w = image[n++];
        if (w == kImageMarker) return n;
        if (w == kImageRun) n += 2;
    }
}

}  // namespace

int main() {
    struct {
        const char* name;
        const ScreenImage* image;
    } images[] = {
        {"mainScreen", mainScreen},           {"printerConfigScreen", printerConfigScreen},
        {"translationScreen", translationScreen}, {"menuHelpPopup", menuHelpPopup},
        {"hotKeysHelpPopup", hotKeysHelpPopup}, {"fieldHelpPopup", fieldHelpPopup},
    };
    unsigned total = 0;
    std::printf("%-20s %6s %6s\n", "image", "words", "bytes");
    for (const auto& i : images) {
        unsigned n = Length(i.image);
        total += n;
        std::printf("%-20s %6u %6u\n", i.name, n, 2 * n);
    }
    std::printf("%-20s %6u %6u  (uncoded: %u bytes)\n", "all six", total, 2 * total, 6 * 4000u);
    return 0;
}
