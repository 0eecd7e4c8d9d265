"""The DOS executables on other displays and DOS versions, in headless DOSBox.

QVSETUP started in display modes other than 80 x 25 text runs in text mode and
gives the user's display back; on a Hercules card (screen at B000) and on a CGA
(the EGA byte cleared, so that every write waits for the retrace) it shows the
same screens and writes the same files as the host build; KELVAN, INSTALL and
QVSETUP take their DOS 2 and DOS 3 paths under VER SET.

Usage: test_screens.py BUILD_DIR [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import dosbox
import test_dos

BUILD = None


def dos_file(*parts):
    return os.path.join(BUILD, "dos", *parts)


def video_lines(text):
    """VIDEO.TXT's lines: (mode, columns, rows less one, page, equipment, EGA byte, shift flags 0017 and
    0018, page size, page offset, cursor shape) in hex."""
    return [tuple(line.split()) for line in text.decode("ascii").splitlines() if line.strip()]


class ScreensTest(test_dos.DosTest):
    def main_screen_keys(self, runs):
        """For each run of QVSETUP: a dump of the main screen, then Save & Exit."""
        k = dosbox.Keys()
        for _ in range(runs):
            k.dump(10).text("s")
        return k

    def host_replay(self, keys, flags=()):
        host = tempfile.mkdtemp(prefix="quorvex-host-")
        self.addCleanup(shutil.rmtree, host, True)
        shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), host)
        with open(os.path.join(host, "KEYS.BIN"), "wb") as f:
            f.write(keys.data())
        subprocess.run([os.path.join(BUILD, "tests", "qvsetup_replay")] + list(flags) +
                       [os.path.join(host, "KEYS.BIN"), host], check=True, stdout=subprocess.DEVNULL, timeout=60)
        return host

    def assertSameScreen(self, got, expected, what):
        if got != expected:
            rows_got, cur_got = dosbox.screen_rows(got)
            rows_exp, cur_exp = dosbox.screen_rows(expected)
            self.fail("%s differs\nDOS (cursor %s):\n%s\nhost (cursor %s):\n%s" % (
                what, cur_got, "\n".join(rows_got), cur_exp, "\n".join(rows_exp)))

    def compare_with_host(self, conf, batch_before=(), replay_flags=(), dumps=4):
        """The full session of test_dos.py on this machine: same files, same screens."""
        keys = test_dos.QvSetup.script(self)
        host = self.host_replay(keys, replay_flags)
        shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), self.dir)
        dosbox.run(self.dir, list(batch_before) + ["QVSETUP.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("QVSETUP.EXE"), dos_file("testing", "FEEDER.COM"),
                            dos_file("testing", "VIDEO.COM")], config=dosbox.CONF + conf)
        self.assertEqual(self.read("RC.TXT").strip(), b"0")
        def files(d):
            out = {}
            for n in os.listdir(d):
                if n.upper() in ("QUORVEX.CFG", "EPSON.DRV", "PRNTSCRN.SPL", "QV.QUE"):
                    with open(os.path.join(d, n), "rb") as f:
                        out[n.upper()] = f.read()
            return out

        dos_files, host_files = files(self.dir), files(host)
        self.assertEqual(sorted(dos_files), ["EPSON.DRV", "PRNTSCRN.SPL", "QUORVEX.CFG", "QV.QUE"])
        self.assertEqual(dos_files, host_files)
        for n in range(dumps):
            name = "SCREEN%d.BIN" % n
            with open(os.path.join(host, name), "rb") as f:
                self.assertSameScreen(self.read(name), f.read(), name)


class DisplayModes(ScreensTest):
    # Batch lines that put DOSBox's display into the user's state, the machine
    # type, and VIDEO.TXT's line for that state.
    CASES = [
        ("40 columns", ["VIDEO M 1"], "vga", ("01", "28", "18", "00")),
        ("50 lines", ["VIDEO M 3", "VIDEO F"], "vga", ("03", "50", "31", "00")),
        ("43 lines on an EGA", ["VIDEO M 3", "VIDEO F"], "ega", ("03", "50", "2A", "00")),
        ("28 lines on a VGA", ["VIDEO M 3", "VIDEO T"], "vga", ("03", "50", "1B", "00")),
        ("display page 1", ["VIDEO P 1"], "vga", ("03", "50", "18", "01")),
        ("graphics mode 13h", ["VIDEO M 13"], "vga", ("13", "28", "18", "00")),
        ("VGA mode 7 with the colour equipment bits", ["VIDEO M 7"], "vga", ("07", "50", "18", "00")),
        ("50 lines on display page 3", ["VIDEO M 3", "VIDEO F", "VIDEO P 3"], "vga", ("03", "50", "31", "03")),
        ("CGA graphics mode 6", ["VIDEO M 6"], "cga", ("06", "50", "18", "00")),
        ("80 x 25 text", [], "vga", ("03", "50", "18", "00")),
    ]

    def test_text_mode_while_running_and_the_users_display_after(self):
        host = self.host_replay(self.main_screen_keys(1))
        with open(os.path.join(host, "SCREEN0.BIN"), "rb") as f:
            main_screen = f.read()
        for what, setup, machine, state in self.CASES:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), self.dir)
                dosbox.run(self.dir, setup + ["VIDEO S", "QVSETUP.EXE", "VIDEO S"], keys=self.main_screen_keys(1),
                           helpers=[dos_file("QVSETUP.EXE"), dos_file("testing", "FEEDER.COM"),
                                    dos_file("testing", "VIDEO.COM")], config=dosbox.CONF + "[dosbox]\nmachine=%s\n" % machine,
                           timeout=60)
                before, after = video_lines(self.read("VIDEO.TXT"))
                self.assertEqual(before[:4], state)
                self.assertEqual(after, before)
                self.assertSameScreen(self.read("SCREEN0.BIN"), main_screen, what)

    def test_a_fatal_error_prints_its_message_on_the_users_display(self):
        dosbox.run(self.dir, ["VIDEO M 1", "VIDEO S", "QVSETUP.EXE > F.TXT", "VIDEO S"],
                   helpers=[dos_file("QVSETUP.EXE"), dos_file("testing", "VIDEO.COM")], timeout=60)
        before, after = video_lines(self.read("VIDEO.TXT"))
        self.assertEqual(after, before)
        self.assertTrue(self.read("F.TXT").endswith(b"Error: Must be run in directory containing Quorvex program (QV.EXE)."))

    def test_install_shows_its_screen_in_80_by_25_and_ends_on_the_users_display(self):
        # Esc at the drive prompt: the abort message must be on the user's
        # screen, read from video memory right after the installer ends.
        for what, setup, state in (("40 columns", ["VIDEO M 1"], ("01", "28", "18", "00")),
                                   ("50 lines", ["VIDEO M 3", "VIDEO F"], ("03", "50", "31", "00"))):
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                image = test_dos.Install.image(self)
                dosbox.run(self.dir, setup + ["VIDEO S", "A:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT") +
                           ["C:\\DUMP.COM 1000 C:\\M.BIN", "VIDEO S"],
                           keys=dosbox.Keys().dump(10).key(*dosbox.ESC),
                           helpers=[dos_file("testing", "FEEDER.COM"), dos_file("testing", "VIDEO.COM"),
                                    dos_file("testing", "DUMP.COM")],
                           floppy=image, timeout=60)
                self.assertEqual(self.read("RC.TXT").strip(), b"4")
                rows, _ = dosbox.screen_rows(self.read("SCREEN0.BIN"))
                self.assertIn("Hard Disk Installation", rows[1])
                before, after = video_lines(self.read("VIDEO.TXT"))
                self.assertEqual(before[:4], state)
                self.assertEqual(after[:4], state)
                text = self.read("M.BIN")[0xB8000:0xC0000:2]
                # Only a verdict: a failure would print the whole 16 KB.
                self.assertTrue(b"Quorvex installation program aborted by user request." in text,
                                "the abort message is not on the user's screen")
                self.assertFalse(b"Hard Disk Installation" in text, "the installer's screen was not cleared")


class Adapters(ScreensTest):
    def test_hercules_screens_from_b000_match_the_host_build(self):
        self.compare_with_host("[dosbox]\nmachine=hercules\n", replay_flags=["--monochrome"])

    def test_cga_retrace_path_matches_the_host_build(self):
        self.compare_with_host("[dosbox]\nmachine=cga\n", batch_before=["VIDEO E"], replay_flags=["--cga"])


class DosVersions(ScreensTest):
    def kelvan(self, version):
        dosbox.run(self.dir, ["VER SET %s" % version, "SPOOLER.COM", "KELVAN.EXE > K.TXT"],
                   helpers=[dos_file("KELVAN.EXE"), dos_file("testing", "SPOOLER.COM")], timeout=60)
        return self.read("K.TXT").decode("cp437").replace("\r\n", "\n")

    def test_kelvan_names_programs_from_dos_3_on(self):
        report = self.kelvan("2 11")
        self.assertIn("\nDos Version - 2.11\n", report)
        width = dosbox.kelvan_name_width(report)

        def name(text):
            return dosbox.kelvan_name(text, width)

        self.assertRegex(report, r"\n" + name("Not avail.") + r"[0-9A-F]{4} +\d+  (.. )*17 ")  # the spooler
        self.assertRegex(report, r"\n─{%d}\n" % (width + 64) + name("Not avail.") + r"[0-9A-F]{4} +\d+")  # free memory
        self.assertNotIn("QV.EXE", report)
        self.tearDown()
        self.setUp()
        report = self.kelvan("3 30")
        self.assertIn("\nDos Version - 3.30\n", report)
        self.assertRegex(report, r"\n" + name("QV.EXE") + r"[0-9A-F]{4} +\d+  (.. )*17 ")
        self.assertRegex(report, r"\n─{%d}\n" % (width + 64) + name("Free memory") + r"[0-9A-F]{4} +\d+")

    def test_install_takes_its_source_by_dos_version(self):
        # Started as C:\SRC\INSTALL.EXE with the current directory C:\OTHER:
        # DOS 3 finds the product files beside the program (its path in the
        # environment), DOS 2 looks in the current directory, where none are.
        dist = os.path.join(BUILD, "dist")
        os.mkdir(self.path("SRC"))
        os.mkdir(self.path("OTHER"))
        for n in os.listdir(dist):
            if not n.startswith("."):
                shutil.copy(os.path.join(dist, n), self.path("SRC"))
        for version, expected in (("3 30", b"4"), ("2 11", b"2")):
            with self.subTest(version):
                for name in ("RC.TXT", "E.TXT"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                dosbox.run(self.dir, ["VER SET %s" % version, "CD \\OTHER", "C:\\SRC\\INSTALL.EXE 2> C:\\E.TXT"] +
                           dosbox.errorlevel_lines("RC.TXT"), keys=dosbox.Keys().key(*dosbox.ESC),
                           helpers=[dos_file("testing", "FEEDER.COM")], timeout=60)
                self.assertEqual(self.read("RC.TXT").strip(), expected, self.read("E.TXT"))

    def test_qvsetup_under_dos_2_and_3(self):
        for version in ("2 11", "3 30"):
            with self.subTest(version):
                self.tearDown()
                self.setUp()
                self.compare_with_host("", batch_before=["VER SET %s" % version])


def main():
    test_dos.BUILD = os.path.abspath(sys.argv[1])
    return dosbox.test_main(sys.modules[__name__])


if __name__ == "__main__":
    sys.exit(main())
