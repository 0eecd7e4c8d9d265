"""The DOS executables in headless DOSBox.

Usage: test_dos.py BUILD_DIR [unittest arguments]
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

import dosbox

BUILD = None


def dos_file(*parts):
    return os.path.join(BUILD, "dos", *parts)


class DosTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvex-dos-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class Kelvan(DosTest):
    def test_report_on_the_real_arena(self):
        dosbox.run(self.dir, ["SPOOLER.COM", "ZINDLE.COM", "KELVAN.EXE > K.TXT", "MEM > M.TXT"],
                   helpers=[dos_file("KELVAN.EXE"), dos_file("testing", "SPOOLER.COM"),
                            dos_file("testing", "ZINDLE.COM")])
        report = self.read("K.TXT").decode("cp437")
        # A DOS text stream: every line ends in CR LF.
        self.assertEqual(report.count("\n"), report.count("\r\n"))
        report = report.replace("\r\n", "\n")
        self.assertIn("\nDos Version - 5.0\n", report)
        width = dosbox.kelvan_name_width(report)

        def name(text):
            return dosbox.kelvan_name(text, width)

        self.assertIn("\n" + "Program Name".ljust(width) + "  Location   Size             Interrupt Vectors Used\n",
                      report)
        self.assertIn("\n" + "─" * width + "  " + "─" * 8 + "  " + "─" * 6 + "  " + "─" * 44 + "\n", report)
        self.assertRegex(report, r"\n" + name("CONFIG.SYS") + r"0008 +\d+  ")
        self.assertRegex(report, r"\n" + name("COMMAND.COM") + r"[0-9A-F]{4} +\d+  ")
        self.assertRegex(report, r"\n" + name("QV.EXE") + r"[0-9A-F]{4} +\d+  (.. )*17 ")
        self.assertRegex(report, r"\n" + name("Zindle # 1") + r"[0-9A-F]{4} +\d+  (.. )*60 ")
        self.assertRegex(report, r"\n─{%d}\n" % (width + 64) + name("Free memory") + r"[0-9A-F]{4} +\d+  ")
        self.assertIn("\n* Expanded Memory Usage *   (EMS Version - 4.0 / Page Frame Segment - E000h)", report)
        total = re.search(r"\n< Total > - +(\d+) +(\d+)k\n$", report)
        self.assertIsNotNone(total, report)
        self.assertEqual((int(total.group(1)), int(total.group(2))), (1024, 16384))
        available = re.search(r"\nAvailable - +(\d+) +(\d+)k", report)
        mem = self.read("M.TXT").decode("cp437")
        free_kb = re.search(r"(\d+) Kb free expanded memory", mem)
        self.assertIsNotNone(free_kb, mem)
        self.assertEqual(int(available.group(1)) * 16, int(free_kb.group(1)))
        self.assertEqual(int(available.group(2)), int(free_kb.group(1)))


class Install(DosTest):
    def image(self):
        return dosbox.product_floppy(BUILD, self)

    def test_enter_at_both_prompts_installs_every_file(self):
        keys = dosbox.Keys().key(*dosbox.ENTER).key(*dosbox.ENTER)
        dosbox.run(self.dir, ["A:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT") + ["CD > C:\\CWD.TXT"],
                   keys=keys, helpers=[dos_file("testing", "FEEDER.COM")], floppy=self.image())
        self.assertEqual(self.read("RC.TXT").strip(), b"0")
        self.assertEqual(self.read("CWD.TXT").strip(), b"C:\\QV")  # the installer's last step
        dist = os.path.join(BUILD, "dist")
        expected = sorted(n for n in os.listdir(dist) if not n.startswith(".") and n != "INSTALL.EXE")
        installed = sorted(n.upper() for n in os.listdir(self.path("QV")))
        self.assertEqual(installed, expected)
        for name in expected:
            target = [n for n in os.listdir(self.path("QV")) if n.upper() == name][0]
            with open(os.path.join(dist, name), "rb") as a, open(os.path.join(self.path("QV"), target), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_esc_at_the_drive_prompt_ends_with_errorlevel_4(self):
        keys = dosbox.Keys().key(*dosbox.ESC)
        dosbox.run(self.dir, ["A:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("testing", "FEEDER.COM")], floppy=self.image())
        self.assertEqual(self.read("RC.TXT").strip(), b"4")
        self.assertFalse(os.path.exists(self.path("QV")))


class QvSetup(DosTest):
    """The DOS build and the host build, given the same keys, write the same
    files and show the same screens."""

    def script(self):
        k = dosbox.Keys()
        k.dump(10)                                   # the main screen
        k.text("p").text("epson").key(*dosbox.ENTER)
        k.dump(10)                                   # the printer configuration screen
        k.text("s").text("BOLD").key(*dosbox.TAB).text("\\027E").key(*dosbox.F10)
        k.key(*dosbox.F1)
        k.dump(10)                                   # the menu help pop-up
        k.text(" ").text("e")
        k.dump(10)                                   # the main screen again, EPSON listed
        k.text("s")
        return k

    def test_help_text_and_a_fatal_error_on_the_console(self):
        dosbox.run(self.dir, ["QVSETUP.EXE /h > H.TXT", "QVSETUP.EXE > F.TXT"] + dosbox.errorlevel_lines("RC.TXT"),
                   helpers=[dos_file("QVSETUP.EXE")])
        import subprocess
        host = subprocess.run([os.path.join(BUILD, "bin", "qvsetup"), "/h"], capture_output=True, cwd=self.dir,
                              timeout=30).stdout
        # The same text, each line feed written as CR LF as on any DOS text stream.
        self.assertEqual(self.read("H.TXT"), host.replace(b"\n", b"\r\n"))
        self.assertTrue(self.read("F.TXT").endswith(
            b"\r\n\aError: Must be run in directory containing Quorvex program (QV.EXE)."), self.read("F.TXT"))
        self.assertEqual(self.read("RC.TXT").strip(), b"1")

    def test_same_files_and_screens_as_the_host_build(self):
        keys = self.script()
        host = tempfile.mkdtemp(prefix="quorvex-host-")
        self.addCleanup(shutil.rmtree, host, True)
        for d in (self.dir, host):
            shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), d)
        with open(os.path.join(host, "KEYS.BIN"), "wb") as f:
            f.write(keys.data())
        import subprocess
        subprocess.run([os.path.join(BUILD, "tests", "qvsetup_replay"), os.path.join(host, "KEYS.BIN"), host],
                       check=True, stdout=subprocess.DEVNULL, timeout=60)
        dosbox.run(self.dir, ["QVSETUP.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("QVSETUP.EXE"), dos_file("testing", "FEEDER.COM")])
        self.assertEqual(self.read("RC.TXT").strip(), b"0")

        def files(d):
            skip = {"KEYS.BIN", "T.BAT", "RC.TXT", "FEEDER.COM", "QVSETUP.EXE"}
            out = {}
            for n in os.listdir(d):
                if n.upper() in skip or n.upper().startswith("SCREEN"):
                    continue
                with open(os.path.join(d, n), "rb") as f:
                    out[n.upper()] = f.read()
            return out

        dos_files, host_files = files(self.dir), files(host)
        self.assertEqual(sorted(dos_files), sorted(host_files))
        self.assertIn("EPSON.DRV", dos_files)
        self.assertEqual(len(dos_files["QUORVEX.CFG"]), 186)
        for name in host_files:
            self.assertEqual(dos_files[name], host_files[name], name)
        for n in range(4):
            name = "SCREEN%d.BIN" % n
            with open(os.path.join(host, name), "rb") as f:
                expected = f.read()
            got = self.read(name)
            if got != expected:
                rows_got, cur_got = dosbox.screen_rows(got)
                rows_exp, cur_exp = dosbox.screen_rows(expected)
                self.fail("%s differs\nDOS (cursor %s):\n%s\nhost (cursor %s):\n%s" % (
                    name, cur_got, "\n".join(rows_got), cur_exp, "\n".join(rows_exp)))


def main():
    global BUILD
    BUILD = os.path.abspath(sys.argv[1])
    if not dosbox.dosbox_path():
        if os.environ.get("CI") == "true":
            print("dosbox is not installed", file=sys.stderr)
            return 1
        print("dosbox is not installed: skipped")
        return 77
    prog = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
