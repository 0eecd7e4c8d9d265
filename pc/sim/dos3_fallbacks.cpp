// Create-new (5Bh), the unique temporary file (5Ah) and set attributes
// (4301h) on the simulated PC, built from the services the simulated DOS
// already has.  The definitions are weak: the simulated drive layer's own
// ones, when it has them, take their place.
#include <cstdio>
#include <string>

#include "pc/pc.h"

namespace pc {

__attribute__((weak)) DosResult DosSetAttributes(const char* path, uint16_t attributes) {
    (void)attributes;
    DosResult now = DosGetAttributes(path);
    return now.ok ? DosResult{true, 0} : now;
}

__attribute__((weak)) DosResult DosCreateNew(const char* path, uint16_t attributes) {
    if (DosGetAttributes(path).ok) return {false, kDosFileExists};
    return DosCreate(path, attributes);
}

__attribute__((weak)) DosResult DosCreateTemporary(char* path, uint16_t attributes) {
    const std::string directory = path;
    static unsigned next = 0x1A2B;
    for (int tries = 0; tries < 1000; ++tries) {
        char name[13];
        next = next * 1103515245u + 12345u;
        std::snprintf(name, sizeof name, "%08X", next & 0x7FFFFFFFu);
        std::string full = directory + name;
        DosResult made = DosCreateNew(full.c_str(), attributes);
        if (made.ok) std::snprintf(path + directory.size(), 13, "%s", name);
        if (made.ok || made.value != kDosFileExists) return made;
    }
    return {false, kDosAccessDenied};
}

}  // namespace pc
