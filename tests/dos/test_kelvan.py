"""KELVAN.EXE in headless DOSBox, and kelvan --image on dumps of the same memory.

Usage: test_kelvan.py BUILD_DIR [unittest arguments]

Each state of DOS (expanded memory on or off, upper memory blocks absent,
apart or linked into the chain, programs loaded high, another DOS version) is
set up in one DOSBox run with the two resident stand-ins and a dozen other
resident programs loaded.  KELVAN.EXE reports, and right after it DUMP.COM,
cut to KELVAN.EXE's size and started under the same path length and name,
writes the first megabyte.  The host program must print KELVAN.EXE's program
table from the dump without being told where the arena starts.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

import dosbox

BUILD = None

# A dozen resident programs: (name, vector hooked, environment released, loaded high).
# Those loaded high are MZ programs, so that they fit an upper memory block.
RESIDENTS = [("NETBIOS.COM", 0x61, False, False), ("CACHE.COM", 0x62, True, False),
             ("PRINT2.EXE", 0x63, False, True), ("CLOCKX.COM", 0x64, False, False),
             ("SHARE2.EXE", 0x65, True, True), ("ANSI2.COM", 0x66, False, False),
             ("DOSKEY2.EXE", 0x68, False, True), ("APPEND2.COM", 0x69, True, False),
             ("NLSFUNC2.COM", 0x6A, False, False), ("GRAPH2.EXE", 0x6B, False, True),
             ("POWERX.COM", 0x6C, True, False), ("ASSIGNX.COM", 0x6D, False, False)]

# States: name, [dos] settings of DOSBox, lines before the programs, whether
# upper memory is linked into the chain.
STATES = [
    ("ems_on_umbs_apart", "ems=true\nxms=true\numb=true\n", [], False),
    ("ems_off", "ems=false\nxms=true\numb=true\n", [], False),
    ("no_umbs", "ems=true\nxms=true\numb=false\n", [], False),
    ("umbs_linked", "ems=true\nxms=true\numb=true\n", ["C:\\T\\RESIDENT.COM L"], True),
    ("dos_3_30", "ems=false\nxms=true\numb=true\n", ["VER SET 3 30"], False),
]


def dos_file(*parts):
    return os.path.join(BUILD, "dos", *parts)


def block_paragraphs(exe):
    """The block DOSBox gives an MZ program: its PSP, its image and the
    header's minimum (KELVAN.EXE asks for no more than that).  DOSBox counts
    the image in whole pages of 512 bytes: it leaves out the header but not
    the unused end of the last page."""
    with open(exe, "rb") as f:
        header = f.read(28)
    _, _, pages, _, header_paras, minimum, maximum = struct.unpack("<7H", header[:14])
    assert minimum == maximum, "KELVAN.EXE asks for a block of one size"
    image = pages * 512 - header_paras * 16
    return (image + 15) // 16 + minimum + 0x10


def exe_of_com(com, stack_paragraphs=0x40):
    """A COM program as an MZ program of its own size: a COM asks DOSBox for
    64 KiB and so never fits an upper memory block.  CS and SS are FFF0h
    relative to the load segment, that is the PSP, and IP is 100h, so the
    code runs as it does in a COM."""
    image = com + b"\0" * (-len(com) % 16)
    size = 32 + len(image)
    sp = 0x100 + len(image) + stack_paragraphs * 16 - 2
    header = struct.pack("<14H", 0x5A4D, size % 512, (size + 511) // 512, 0, 2, stack_paragraphs,
                         stack_paragraphs, 0xFFF0, sp, 0, 0x100, 0xFFF0, 0x1C, 0)
    return header + b"\0" * (32 - len(header)) + image


def table(report):
    """The report up to the end of its program table (the DOS version line
    included); what follows is the expanded memory part."""
    end = re.search(r"\n(?=\n\* Expanded|\nError reading)", report)
    return report[:end.end()] if end else report


def run_state(directory, dos_settings, before):
    """One DOSBox run in directory: the residents, KELVAN.EXE, the dump."""
    os.makedirs(os.path.join(directory, "K"))
    os.makedirs(os.path.join(directory, "D"))
    os.makedirs(os.path.join(directory, "T"))
    shutil.copy(dos_file("KELVAN.EXE"), os.path.join(directory, "K", "KELVAN.EXE"))
    # A COM file runs as one whatever its extension: the dump tool stands
    # under the same name, at a path as long as KELVAN.EXE's, so that DOS
    # gives it an environment of the same size and the same row name.
    shutil.copy(dos_file("testing", "DUMP.COM"), os.path.join(directory, "D", "KELVAN.EXE"))
    shutil.copy(dos_file("testing", "RESIDENT.COM"), os.path.join(directory, "T", "RESIDENT.COM"))
    lines = list(before) + ["C:\\T\\SPOOLER.COM", "C:\\T\\ZINDLE.COM"]
    for helper in ("SPOOLER.COM", "ZINDLE.COM"):
        shutil.copy(dos_file("testing", helper), os.path.join(directory, "T", helper))
    with open(dos_file("testing", "RESIDENT.COM"), "rb") as f:
        resident = f.read()
    for name, vector, release, high in RESIDENTS:
        with open(os.path.join(directory, "T", name), "wb") as f:
            f.write(exe_of_com(resident) if high else resident)
        lines.append("%sC:\\T\\%s %02X%s" % ("LH " if high else "", name, vector, " F" if release else ""))
    lines += ["C:\\K\\KELVAN.EXE > C:\\K.TXT",
              "C:\\D\\KELVAN.EXE %X C:\\M.BIN" % block_paragraphs(dos_file("KELVAN.EXE"))]
    lines += dosbox.errorlevel_lines("RC.TXT", 1)
    conf = dosbox.CONF.replace("ems=true\nxms=true\n", dos_settings)
    dosbox.run(directory, lines, config=conf)


class KelvanDumps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="quorvex-kelvan-")
        with ThreadPoolExecutor(max_workers=len(STATES)) as pool:
            runs = [pool.submit(run_state, os.path.join(cls.root, name), settings, before)
                    for name, settings, before, _ in STATES]
            for r in runs:
                r.result()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def read(self, state, name):
        with open(os.path.join(self.root, state, name), "rb") as f:
            return f.read()

    def kelvan(self, *args):
        return subprocess.run([os.path.join(BUILD, "bin", "kelvan")] + list(args), capture_output=True,
                              timeout=60)

    def test_the_dump_gives_kelvan_exe_table_without_first_mcb(self):
        for name, settings, _, linked in STATES:
            with self.subTest(state=name):
                self.assertEqual(self.read(name, "RC.TXT").strip(), b"0", "the dump was not written")
                dos = self.read(name, "K.TXT").replace(b"\r\n", b"\n").decode("cp437")
                version = re.search(r"\nDos Version - (\d+\.\d+)\n", dos).group(1)
                host = self.kelvan("--image", os.path.join(self.root, name, "M.BIN"), "--dos-version", version,
                                   "--charset=dos")
                self.assertEqual(host.returncode, 0, host.stderr)
                # KELVAN.EXE's bytes, its lines ended by CR LF as DOS ends them.
                self.assertNotIn(b"\n", host.stdout.replace(b"\r\n", b""), "a line not ended by CR LF")
                out = host.stdout.replace(b"\r\n", b"\n").decode("cp437")
                self.assertEqual(table(out), table(dos))
                self.assertNotIn("--first-mcb", host.stderr.decode())
                # Every resident program in conventional memory has its row,
                # under its name or, with its environment released, as "Not
                # avail.".
                width = len(re.search("\n(─+)  ─", dos).group(1))  # the name column's
                rows = re.findall(r"\n(.{%d,}?)    ([0-9A-F]{4}) +\d+  " % width, table(dos))
                names = [r[0].rstrip() for r in rows]
                for resident, _, release, high in RESIDENTS:
                    if not release and not high:
                        self.assertIn(resident, names)
                self.assertIn("QV.EXE", names)
                self.assertIn("Zindle # 1", names)
                # Programs loaded high stand in the chain when upper memory
                # is linked into it, or low when there is none.
                seen = [r for r in RESIDENTS if not r[3] or linked or "umb=false" in settings]
                self.assertEqual(names.count("Not avail."), sum(1 for r in seen if r[2]))
                # Upper memory linked into the chain: the table goes on past
                # conventional memory.
                self.assertEqual(any(int(r[1], 16) >= 0xA000 for r in rows), linked, names)
                # The dump cannot answer the EMS driver: the error line
                # stands for KELVAN.EXE's report, as it says on stderr.
                ems = "\n* Expanded Memory Usage *" in dos
                self.assertEqual(ems, "ems=true" in settings)
                self.assertEqual(out[len(table(out)):],
                                 "\nError reading statistics from EMS memory manager.\n" if ems else "")

    def test_a_dump_of_conventional_memory_only_gives_the_table_or_says_why(self):
        # Cut to 640 KiB, a dump still holds the whole arena when upper memory
        # is apart from the chain or absent; linked, DOS's chain goes on
        # beyond the dump, and the stale headers left in conventional memory
        # must not stand in for it: one line and status 2, not an empty table.
        for name, settings, _, linked in STATES:
            with self.subTest(state=name):
                cut = os.path.join(self.root, name, "CUT.BIN")
                with open(cut, "wb") as f:
                    f.write(self.read(name, "M.BIN")[:640 * 1024])
                dos = self.read(name, "K.TXT").replace(b"\r\n", b"\n").decode("cp437")
                version = re.search(r"\nDos Version - (\d+\.\d+)\n", dos).group(1)
                host = self.kelvan("--image", cut, "--dos-version", version, "--charset=dos")
                if linked:
                    self.assertEqual(host.returncode, 2, host.stdout)
                    self.assertEqual(host.stdout, b"")
                    self.assertRegex(host.stderr.decode(), r"^kelvan: .*goes on at [0-9A-F]{4}h beyond it[^\n]*\n$")
                else:
                    self.assertEqual(host.returncode, 0, host.stderr)
                    self.assertEqual(table(host.stdout.replace(b"\r\n", b"\n").decode("cp437")), table(dos))

    def test_programs_loaded_high_stand_above_conventional_memory(self):
        # With upper memory apart from the chain, KELVAN.EXE does not see the
        # programs loaded high; linked, it does (the last one in the chain is
        # the "Free memory" row), and so does the dump, as compared above.
        apart = self.read("ems_on_umbs_apart", "K.TXT").decode("cp437")
        linked = self.read("umbs_linked", "K.TXT").decode("cp437")
        high = [name for name, _, release, loaded_high in RESIDENTS if loaded_high and not release]
        for name in high:
            self.assertNotIn("\n" + name + " ", apart)
        for name in high[:-1]:
            self.assertRegex(linked, r"\n%s +[A-F][0-9A-F]{3} " % re.escape(name))


if __name__ == "__main__":
    sys.exit(dosbox.test_main(sys.modules[__name__]))
