// Every service of pc/pc.h by its address.  This file is linked with each
// backend (the simulated PC and DOS) into a small program of its own, built
// with every build: a service declared in pc/pc.h that a backend does not
// define fails that link, not the first program that happens to call it.
// A new service in pc/pc.h belongs in this table too (the build_rules tests
// compare the two).
#include "pc/pc.h"

namespace {

typedef void (*AnyService)();

template <typename Function>
AnyService Service(Function* function) {
    return reinterpret_cast<AnyService>(function);
}

}  // namespace

int ProgramMain(int, const char* const*) {
    // Volatile: the stores, and so the references to every service, stay.
    AnyService volatile services[] = {
        Service(&pc::PeekByte),
        Service(&pc::PeekWord),
        Service(&pc::PokeByte),
        Service(&pc::PokeWord),
        Service(&pc::CopyFromFar),
        Service(&pc::CopyToFar),
        Service(&pc::InPort),
        Service(&pc::OutPort),
        Service(&pc::DisableInterrupts),
        Service(&pc::EnableInterrupts),
        Service(&pc::WaitPass),
        Service(&pc::RetraceWrite),
        Service(&pc::RetraceRead),
        Service(&pc::BiosSetCursorShape),
        Service(&pc::BiosSetCursorPosition),
        Service(&pc::BiosGetCursorPosition),
        Service(&pc::BiosScrollUp),
        Service(&pc::BiosGetVideoMode),
        Service(&pc::BiosSetVideoMode),
        Service(&pc::BiosSelectPage),
        Service(&pc::BiosLoad8x8Font),
        Service(&pc::BiosLoad8x14Font),
        Service(&pc::BiosEquipment),
        Service(&pc::BiosReadKey),
        Service(&pc::BiosKeyReady),
        Service(&pc::BiosTicks),
        Service(&pc::DosVersion),
        Service(&pc::DosListOfLists),
        Service(&pc::DosGetAttributes),
        Service(&pc::DosCreate),
        Service(&pc::DosSetAttributes),
        Service(&pc::DosCreateNew),
        Service(&pc::DosCreateTemporary),
        Service(&pc::DosOpen),
        Service(&pc::DosRead),
        Service(&pc::DosWrite),
        Service(&pc::DosWriteText),
        Service(&pc::DosReadFar),
        Service(&pc::DosWriteFar),
        Service(&pc::DosClose),
        Service(&pc::DosDelete),
        Service(&pc::DosRename),
        Service(&pc::DosSeek),
        Service(&pc::DosCommit),
        Service(&pc::SetFileToRemoveOnSignal),
        Service(&pc::DosGetCurrentDrive),
        Service(&pc::DosGetCurrentDirectory),
        Service(&pc::DosMakeDirectory),
        Service(&pc::DosRemoveDirectory),
        Service(&pc::DosChangeDirectory),
        Service(&pc::DosSetFindData),
        Service(&pc::DosFindFirst),
        Service(&pc::DosFindNext),
        Service(&pc::DosGetFreeSpace),
        Service(static_cast<pc::DosResult (*)(uint16_t)>(&pc::DosAllocate)),
        Service(static_cast<pc::DosResult (*)(uint16_t, uint16_t*)>(&pc::DosAllocate)),
        Service(&pc::DosFree),
        Service(&pc::DosResize),
        Service(&pc::DosGetVector),
        Service(&pc::DosSetVector),
        Service(&pc::DosDirectConsoleOutput),
        Service(&pc::DosExit),
        Service(&pc::HoldBreaks),
        Service(&pc::TakeBreaks),
        Service(&pc::ReleaseBreaks),
        Service(&pc::ProgramPsp),
        Service(&pc::ProgramParagraphs),
        Service(&pc::ArgumentCount),
        Service(&pc::Argument),
        Service(&pc::HeapAllocate),
        Service(&pc::HeapFree),
        Service(&pc::InterruptEntry),
        Service(&pc::EmsGetPageFrame),
        Service(&pc::EmsGetPageCounts),
        Service(&pc::EmsGetVersion),
        Service(&pc::EmsGetHandleCount),
        Service(&pc::EmsGetAllHandlePages),
    };
    int missing = 0;
    for (AnyService s : services)
        if (!s) ++missing;
    return missing;
}
