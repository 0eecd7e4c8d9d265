// The README's pictures of the programs' screens, drawn from the simulated
// PC's video memory: one tool per program (the programs share no code, so
// they are linked apart), each with its key script, on this common part.
//
//   setup_pictures   --from DEMO_DIR --font FILE... (--out DIR | --check DIR)
//   install_pictures --from DIST_DIR --font FILE... (--out DIR | --check DIR)
//
// The tool runs its program in a scratch copy of the directory, on its own
// simulated PC with scripted keys, and draws the screen where the script
// says: 80 x 25 cells of 8 x 16 pixels (640 x 400), the 16 colours of a
// colour card, a blinking cell in its steady colours (attribute bit 7 is
// blink, so the background has eight colours), the cursor in the foreground
// colour of its cell over the scan lines the program set.  The glyphs come
// from PSF console fonts in the order given; each code page 437 character
// is taken from the first font whose Unicode table holds it.  --out writes
// NAME.png (palette PNG, no time stamp); --check decodes the PNGs in DIR and
// reports every picture whose pixels differ from what is drawn now (exit
// status 1).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/sim/machine.h"

namespace pictures {

struct Screen {
    uint16_t cells[25][80];
    bool cursorShown;
    int cursorRow, cursorColumn, cursorStart, cursorEnd;
};
using Pictures = std::vector<std::pair<std::string, Screen>>;

// One step of a script: a picture to take when the program first waits for
// a key with every earlier key taken (none when the name is empty), then
// keys to type: (0, character) is typed with its US scan code.
struct Step {
    std::string picture;
    std::vector<std::pair<uint8_t, uint8_t>> keys;
};
std::vector<std::pair<uint8_t, uint8_t>> Text(const std::string& text, bool enter);

// Runs entry on machine m with the script; returns the pictures taken.
Pictures RunScript(sim::Machine& m, std::vector<Step> steps, const std::function<int()>& entry);

// Copies the files of from into scratch/name; returns the copy's path.
std::string CopyTo(const std::string& from, const std::string& scratch, const char* name);

// The tool's main: reads the options, calls run(copy of --from, scratch
// directory) and writes or checks the pictures it returns (count of them
// expected).
int Main(int argc, char** argv, const char* tool, size_t count,
         const std::function<Pictures(const std::string& from, const std::string& scratch)>& run);

}  // namespace pictures
