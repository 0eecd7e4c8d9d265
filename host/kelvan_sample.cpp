// The sample PC kelvan reports on when it is given no memory dump.
#include "host/kelvan_host.h"
#include "pc/sim/builder.h"

namespace kelvan_host {

void BuildSamplePc(sim::Machine& m) {
    sim::MachineBuilder b(m, 0x0253, 640);
    b.Dos(5, 0);

    // The BIOS's own handlers.
    b.Hook(0x10, 0xF000, 0xF065);
    b.Hook(0x11, 0xF000, 0xF84D);
    b.Hook(0x12, 0xF000, 0xF841);
    b.Hook(0x15, 0xF000, 0xF859);
    b.Hook(0x1A, 0xF000, 0xFE6E);
    // DOS: the BIOS part (0070h) and the kernel (0116h), below the arena.
    b.Hook(0x13, 0x0070, 0x0C10);
    b.Hook(0x19, 0x0070, 0x0D00);
    b.Hook(0x20, 0x0116, 0x0108);
    b.Hook(0x21, 0x0116, 0x0140);
    b.Hook(0x25, 0x0116, 0x0180);
    b.Hook(0x26, 0x0116, 0x01C0);
    b.Hook(0x27, 0x0116, 0x0200);
    b.Hook(0x29, 0x0116, 0x0240);
    b.Iret(0x2A, 0x0116, 0x0290);  // does nothing: never listed

    // The system's block: device drivers of CONFIG.SYS (the EMS driver among
    // them), buffers and files.
    b.Block(0x0008, 0x01A0);
    const std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PROMPT=$P$G",
                                                  "PATH=C:\\DOS;C:\\QV"};

    // The shell, its environment after it.
    sim::BuiltProgram shell = b.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, environment);
    b.Hook(0x22, shell.psp, 0x0312);
    b.Hook(0x23, shell.psp, 0x0128);
    b.Hook(0x24, shell.psp, 0x0860);
    b.Hook(0x2E, shell.psp, 0x0470);

    // The resident spooler: environment released, its product name in its PSP.
    sim::BuiltProgram spooler = b.Resident(0x0180);
    b.SpoolerMark(spooler.psp);
    b.Hook(0x05, spooler.psp, 0x0412);
    b.Hook(0x08, spooler.psp, 0x0380);
    b.Hook(0x17, spooler.psp, 0x04C0);
    b.Hook(0x28, spooler.psp, 0x0530);

    // Zindle and one module of its table, both without their environments.
    sim::BuiltProgram zindle = b.Resident(0x0400);
    b.Hook(0x1C, zindle.psp, 0x0240);
    b.Hook(0x2F, zindle.psp, 0x0290);
    sim::BuiltProgram module = b.Resident(0x0120);
    b.Hook(0x60, module.psp, 0x0110);
    b.ZindleMark(zindle.psp, {zindle.psp, module.psp});

    // Two ordinary resident programs.
    sim::BuiltProgram mouse = b.Program("C:\\DOS\\MOUSE.COM", 0x0360, environment);
    b.Hook(0x33, mouse.psp, 0x0120);
    b.Hook(0x74, mouse.psp, 0x0300);
    sim::BuiltProgram keyboard = b.Program("C:\\DOS\\KEYB.COM", 0x0180, environment);
    b.Hook(0x09, keyboard.psp, 0x0400);
    b.Hook(0x16, keyboard.psp, 0x0460);
    b.Iret(0x1B, keyboard.psp, 0x01A0);  // points into KEYB, but at an IRET

    // The memory map utility itself, last, and the free memory above it.
    sim::BuiltProgram kelvan = b.Program("C:\\QV\\KELVAN.EXE", 0x0600, environment);
    b.Hook(0x00, kelvan.psp, 0x0A20);
    b.End();

    // Expanded memory: 2 MiB, two handles (the spooler's and Zindle's).
    b.Ems(0x0300, 0x40, 0xE000, 128, 64, {{0x0001, 24}, {0x0002, 40}});
}

}  // namespace kelvan_host
