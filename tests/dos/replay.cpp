// qvsetup_replay [--monochrome | --cga] SCRIPT DIR [ARGS...]: runs the setup
// utility on the simulated PC in DIR (as C:\) with the keys of a FEEDER.COM
// script, and writes the
// screen dumps the script asks for as SCREENn.BIN (4000 bytes of video memory
// and the cursor position word), as the key feeder does in DOSBox.  The PC is
// a colour one with an EGA, or a monochrome one, or a CGA (no EGA byte: every
// screen write waits for the retrace).  A dump is
// taken when the program waits for a key and has taken every key before it:
// the state in which the feeder, in DOSBox, finds the keyboard buffer empty.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "setup/startup.h"

namespace {

class Replay : public sim::Host {
public:
    Replay(sim::Machine& m, std::vector<uint16_t> words, std::string dir)
        : m_(m), words_(std::move(words)), dir_(std::move(dir)) {}

    bool Idle(sim::Wait what) override {
        if (what != sim::Wait::Key || m_.PendingKeys() != 0) return true;
        while (next_ < words_.size()) {
            uint16_t w = words_[next_++];
            if (w == 0) break;
            if (w == 0xFFFE) {
                ++next_;  // a pause: nothing to wait for here
            } else if (w == 0xFFFF) {
                Dump();
            } else {
                m_.QueueKey(uint8_t(w >> 8), uint8_t(w));
                return true;
            }
        }
        return false;  // the script is done
    }

private:
    void Dump() {
        std::string name = dir_ + "/SCREEN" + std::to_string(dumps_++) + ".BIN";
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(m_.memory() + uint32_t(m_.VideoSegment()) * 16), 4000);
        uint16_t cursor = m_.Read16(0x40, 0x50);
        f.put(char(cursor & 0xFF));
        f.put(char(cursor >> 8));
    }

    sim::Machine& m_;
    std::vector<uint16_t> words_;
    std::string dir_;
    size_t next_ = 0;
    int dumps_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string display = argc > 1 ? argv[1] : "";
    bool monochrome = display == "--monochrome", cga = display == "--cga";
    if (monochrome || cga) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvsetup_replay [--monochrome | --cga] SCRIPT DIR [ARGS...]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint16_t> words;
    for (int lo, hi; (lo = in.get()) != EOF && (hi = in.get()) != EOF;) words.push_back(uint16_t(lo | hi << 8));
    sim::Machine m;
    if (monochrome) m.SetMonochromeDisplay();
    if (cga) m.SetEgaByte(0);
    m.MapDrive('C', argv[2]);
    m.SetCurrentDrive('C');
    Replay replay(m, words, argv[2]);
    m.host = &replay;
    std::vector<const char*> args = {"QVSETUP"};
    for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
    int status = sim::Run([&] { return QvSetupMain(int(args.size()), args.data()); });
    std::fwrite(m.console.data(), 1, m.console.size(), stdout);
    return status;
}
