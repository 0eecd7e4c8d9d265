#include "setup/safe_save.h"

#include "pc/pc.h"

namespace {

enum : uint16_t {
    kReadOnly = 0x01,
    kDirectory = 0x10,
    kTailPiece = 512,  // the bytes beyond the record are copied in pieces of this size
};

uint8_t tailBuffer[kTailPiece];

// The name's base (up to its dot, at most 8 characters) with another extension.
void SideName(const char* name, const char* extension, char* out13) {
    int16_t n = 0;
    while (name[n] && name[n] != '.' && n < 8) {
        out13[n] = name[n];
        ++n;
    }
    out13[n++] = '.';
    for (int16_t k = 0; extension[k] && k < 3; ++k) out13[n++] = extension[k];
    out13[n] = 0;
}

bool WriteWhole(uint16_t handle, const uint8_t* bytes, uint16_t size) {
    pc::DosResult written = pc::DosWrite(handle, bytes, size);
    return written.ok && written.value == size;
}

// Appends to handle what the file `name` holds beyond its first `skip` bytes.
bool CopyTail(const char* name, uint16_t skip, uint16_t handle) {
    pc::DosResult opened = pc::DosOpen(name, 0);
    if (!opened.ok) return false;
    bool ok = pc::DosSeek(opened.value, 0, skip, nullptr).ok;
    while (ok) {
        pc::DosResult read = pc::DosRead(opened.value, tailBuffer, kTailPiece);
        if (!read.ok) {
            ok = false;
            break;
        }
        if (read.value && !WriteWhole(handle, tailBuffer, read.value)) ok = false;
        if (read.value < kTailPiece) break;
    }
    // A close that fails is a failure like any other: the save then stops
    // with the old file in place.
    if (!pc::DosClose(opened.value).ok) ok = false;
    return ok;
}

}  // namespace

bool ReplaceRecordFile(const char* name, const uint8_t* record, uint16_t size, bool keepTail) {
    char fresh[13];
    char aside[13];
    SideName(name, "$$$", fresh);
    SideName(name, "$$B", aside);

    pc::DosResult attributes = pc::DosGetAttributes(name);
    bool exists = attributes.ok;
    if (exists && (attributes.value & (kReadOnly | kDirectory))) return false;
    if (keepTail && !exists) return false;

    // The new file, complete, beside the old one.
    pc::DosResult created = pc::DosCreate(fresh, 0);
    if (!created.ok) return false;
    bool ok = WriteWhole(created.value, record, size);
    if (ok && keepTail) ok = CopyTail(name, size, created.value);
    if (!pc::DosClose(created.value).ok) ok = false;
    if (!ok) {
        pc::DosDelete(fresh);
        return false;
    }

    // The old file aside, the new one in its place, the old one gone.
    if (exists) {
        pc::DosDelete(aside);  // left by a run that ended half-way
        if (!pc::DosRename(name, aside).ok) {
            pc::DosDelete(fresh);
            return false;
        }
    }
    if (!pc::DosRename(fresh, name).ok) {
        if (exists) pc::DosRename(aside, name);
        pc::DosDelete(fresh);
        return false;
    }
    if (exists) pc::DosDelete(aside);
    return true;
}
