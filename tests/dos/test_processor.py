"""The processor check at the start of each DOS executable, run on older processors.

DOSBox emulates a 386 or later only, so the check's refusal path is run here on
a small 8086 interpreter: it knows only 8086 instructions, and its FLAGS behave
as on an 8086/8088/80186 (bits 12-15 always set), on an 80286 in real mode (bits
12-15 always clear) or on an 80386 (NT and IOPL writable).  The program's own
bytes are loaded from the MZ file as DOS loads them.

Usage: test_processor.py BUILD_DIR [unittest arguments]
"""
import os
import struct
import sys
import unittest

BUILD = None
MESSAGE = b"This program needs an 80386 or later processor.\r\n"
REFUSAL_STATUS = {"QVSETUP.EXE": 1, "INSTALL.EXE": 1, "KELVAN.EXE": 0}

# What POPF can change on each processor, and the bits that read back set.
FLAGS = {
    "8086": (0x0FD5, 0xF002),
    "80186": (0x0FD5, 0xF002),
    "80286": (0x0FD5, 0x0002),
    "80386": (0x7FD5, 0x0002),
}

AX, CX, DX, BX, SP, BP, SI, DI = range(8)
ES, CS, SS, DS = range(4)


class Stopped(Exception):
    pass


class Cpu:
    """Enough of an 8086 for a program's first instructions."""

    def __init__(self, model, image, load_segment, header):
        self.writable, self.fixed = FLAGS[model]
        self.mem = bytearray(0x100000)
        self.mem[load_segment * 16:load_segment * 16 + len(image)] = image
        psp = load_segment - 0x10
        ss, sp, ip, cs = struct.unpack_from("<HHHH", header, 0x0E)
        self.seg = [psp, load_segment + cs, load_segment + ss, psp]
        self.reg = [0] * 8
        self.reg[SP] = sp
        self.ip = ip
        self.flags = self.fixed | 0x0200  # interrupts enabled
        self.start_flags = self.flags
        self.start_sp = sp
        self.calls = []  # (AH, AL) of each INT 21h
        self.output = b""
        self.exit_status = None

    def byte(self, seg, off):
        return self.mem[(seg * 16 + (off & 0xFFFF)) & 0xFFFFF]

    def word(self, seg, off):
        return self.byte(seg, off) | self.byte(seg, off + 1) << 8

    def fetch(self):
        b = self.byte(self.seg[CS], self.ip)
        self.ip = (self.ip + 1) & 0xFFFF
        return b

    def fetch16(self):
        lo = self.fetch()
        return lo | self.fetch() << 8

    def push(self, v):
        self.reg[SP] = (self.reg[SP] - 2) & 0xFFFF
        a = self.seg[SS] * 16 + self.reg[SP]
        self.mem[a] = v & 0xFF
        self.mem[a + 1] = v >> 8 & 0xFF

    def pop(self):
        v = self.word(self.seg[SS], self.reg[SP])
        self.reg[SP] = (self.reg[SP] + 2) & 0xFFFF
        return v

    def logic(self, v):
        """Flags of AND, OR and TEST: CF = OF = 0, ZF and SF from the result."""
        self.flags &= ~(0x0001 | 0x0040 | 0x0080 | 0x0800)
        if v == 0:
            self.flags |= 0x0040
        if v & 0x8000:
            self.flags |= 0x0080
        return v

    def compare(self, a, b):
        d = (a - b) & 0xFFFF
        self.logic(d)
        if a < b:
            self.flags |= 0x0001

    def modrm_register(self):
        m = self.fetch()
        if m >> 6 != 3:
            raise Stopped("memory operand at %04X" % self.ip)
        return m >> 3 & 7, m & 7

    def step(self):
        at = self.ip
        op = self.fetch()
        override = None
        if op in (0x26, 0x2E, 0x36, 0x3E):
            override = (op >> 3) & 3
            op = self.fetch()
        r = self.reg
        if op == 0x9C:
            self.push(self.flags)
        elif op == 0x9D:
            self.flags = (self.pop() & self.writable) | self.fixed
        elif 0x50 <= op <= 0x57:
            self.push(r[op - 0x50])
        elif 0x58 <= op <= 0x5F:
            r[op - 0x58] = self.pop()
        elif op in (0x06, 0x0E, 0x16, 0x1E):
            self.push(self.seg[op >> 3])
        elif op in (0x07, 0x17, 0x1F):
            self.seg[op >> 3] = self.pop()
        elif op == 0x89:
            src, dst = self.modrm_register()
            r[dst] = r[src]
        elif op == 0x8B:
            dst, src = self.modrm_register()
            r[dst] = r[src]
        elif op == 0x25:
            r[AX] = self.logic(r[AX] & self.fetch16())
        elif op == 0x0D:
            r[AX] = self.logic(r[AX] | self.fetch16())
        elif op == 0xA9:
            self.logic(r[AX] & self.fetch16())
        elif op == 0x3D:
            self.compare(r[AX], self.fetch16())
        elif op == 0x81:
            kind, reg = self.modrm_register()
            imm = self.fetch16()
            if kind == 1:
                r[reg] = self.logic(r[reg] | imm)
            elif kind == 4:
                r[reg] = self.logic(r[reg] & imm)
            elif kind == 7:
                self.compare(r[reg], imm)
            else:
                raise Stopped("81 /%d at %04X" % (kind, at))
        elif 0xB8 <= op <= 0xBF:
            r[op - 0xB8] = self.fetch16()
        elif 0xB0 <= op <= 0xB7:
            v = self.fetch()
            i = op - 0xB0
            if i < 4:
                r[i] = (r[i] & 0xFF00) | v
            else:
                r[i - 4] = (r[i - 4] & 0x00FF) | v << 8
        elif op == 0xA0:
            r[AX] = (r[AX] & 0xFF00) | self.byte(self.seg[DS if override is None else override], self.fetch16())
        elif op in (0x74, 0x75, 0xEB):
            d = self.fetch()
            d = d - 256 if d > 127 else d
            zero = bool(self.flags & 0x0040)
            if op == 0xEB or (op == 0x74) == zero:
                self.ip = (self.ip + d) & 0xFFFF
        elif op == 0xE9:
            d = self.fetch16()
            self.ip = (self.ip + d) & 0xFFFF
        elif op == 0xCD:
            self.interrupt(self.fetch())
        else:
            self.ip = at
            raise Stopped("opcode %02X at %04X" % (op, at))

    def interrupt(self, n):
        ah, al = self.reg[AX] >> 8, self.reg[AX] & 0xFF
        if n != 0x21:
            raise Stopped("INT %02Xh" % n)
        self.calls.append((ah, al))
        if ah == 0x09:
            out = bytearray()
            off = self.reg[DX]
            while self.byte(self.seg[DS], off) != ord("$") and len(out) < 1000:
                out.append(self.byte(self.seg[DS], off))
                off += 1
            self.output += bytes(out)
        elif ah == 0x4C:
            self.exit_status = al
            raise Stopped("exit")
        else:
            raise Stopped("INT 21h function %02Xh" % ah)

    def run(self, limit=200):
        try:
            for _ in range(limit):
                self.step()
        except Stopped as s:
            return str(s)
        return "still running"


def start(name, model):
    with open(os.path.join(BUILD, "dos", name), "rb") as f:
        data = f.read()
    assert data[:2] == b"MZ"
    header_bytes = struct.unpack_from("<H", data, 8)[0] * 16
    return Cpu(model, data[header_bytes:], 0x1000, data[:0x20])


class ProcessorCheck(unittest.TestCase):
    def test_older_processors_are_refused_with_one_line(self):
        for name, status in sorted(REFUSAL_STATUS.items()):
            for model in ("8086", "80186", "80286"):
                with self.subTest(program=name, processor=model):
                    cpu = start(name, model)
                    self.assertEqual(cpu.run(), "exit")
                    self.assertEqual(cpu.output, MESSAGE)
                    self.assertEqual(cpu.exit_status, status)
                    # Nothing but the message and the end: no video mode,
                    # vector or file call before it.
                    self.assertEqual([ah for ah, _ in cpu.calls], [0x09, 0x4C])

    def test_an_80386_goes_on_to_the_start_up_with_the_flags_it_had(self):
        for name in sorted(REFUSAL_STATUS):
            with self.subTest(program=name):
                cpu = start(name, "80386")
                stop = cpu.run()
                # The interpreter stops at the first 386 instruction of the
                # start-up code, having called nothing.
                self.assertTrue(stop.startswith("opcode"), stop)
                self.assertEqual(cpu.calls, [])
                self.assertEqual(cpu.reg[SP], cpu.start_sp)
                self.assertEqual(cpu.flags, cpu.start_flags)
                self.assertEqual(cpu.seg[DS], cpu.seg[ES], "DS and ES still hold the PSP")


def main():
    global BUILD
    BUILD = os.path.abspath(sys.argv[1])
    prog = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
