"""Saves and installs in headless DOSBox: QVSETUP's two saves on a floppy with
no room for a second copy, INSTALL started through a second drive letter on
its own directory, and the root written in other ways.

Usage: test_saves.py BUILD_DIR [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import dosbox

BUILD = None
CLUSTER = 512  # a 1.44 MB floppy


def dos_file(*parts):
    return os.path.join(BUILD, "dos", *parts)


def free_bytes(image):
    text = mtools("mdir", "-i", image, "::").decode()
    m = re.search(r"([\d ]+) bytes free", text)
    if m is None:
        raise AssertionError("no free space in: " + text)
    return int(m.group(1).replace(" ", ""))


def mtools(*args):
    return subprocess.run(args, check=True, capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout


class DosTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvex-saves-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def contents(self, directory):
        out = {}
        for n in os.listdir(self.path(directory)):
            with open(self.path(directory, n), "rb") as f:
                out[n] = f.read()
        return out

    def screen(self, n):
        rows, _ = dosbox.screen_rows(self.read("SCREEN%d.BIN" % n))
        return "\n".join(rows)


class SavesOnAFullFloppy(DosTest):
    """The printer configuration's Exit and Save & Exit on a floppy with 0 to 3
    free clusters: too few for the journal of a printer configuration (four
    clusters), or for any journal; the files are rewritten in place."""

    def edit_script(self):
        k = dosbox.Keys()
        k.text("p").text("epson").key(*dosbox.ENTER)
        k.text("s").text("BOLD").key(*dosbox.TAB).text("\\027E").key(*dosbox.F10)
        k.text("e")      # Exit: saves EPSON.DRV
        k.dump(10)
        k.text("s")      # Save & Exit: saves QUORVEX.CFG
        return k

    def host_run(self, directory, keys):
        with open(os.path.join(directory, "KEYS.BIN"), "wb") as f:
            f.write(keys.data())
        subprocess.run([os.path.join(BUILD, "tests", "qvsetup_replay"), os.path.join(directory, "KEYS.BIN"),
                        directory], check=True, stdout=subprocess.DEVNULL, timeout=60)
        os.remove(os.path.join(directory, "KEYS.BIN"))
        for n in os.listdir(directory):
            if n.upper().startswith("SCREEN"):
                os.remove(os.path.join(directory, n))

    def files(self, directory):
        out = {}
        for n in os.listdir(directory):
            with open(os.path.join(directory, n), "rb") as f:
                out[n.upper()] = f.read()
        return out

    def expected_files(self, start):
        """The files the edit script leaves when run on the host over a copy
        of the directory start."""
        expected_dir = tempfile.mkdtemp(prefix="quorvex-expected-")
        self.addCleanup(shutil.rmtree, expected_dir, True)
        for n in os.listdir(start):
            shutil.copy(os.path.join(start, n), expected_dir)
        self.host_run(expected_dir, self.edit_script())
        return self.files(expected_dir)

    def expect_saved(self, image, names, expected):
        """The image holds the names with QVSETUP and the filler, nothing
        else, and the two saved files as expected."""
        listing = mtools("mdir", "-i", image, "-b", "-a", "::").decode().split()
        got = sorted(n.split("/")[-1].upper() for n in listing)
        self.assertEqual(got, sorted(names + ["QVSETUP.EXE", "FILLER.BIN"]))
        out = tempfile.mkdtemp(prefix="quorvex-out-")
        self.addCleanup(shutil.rmtree, out, True)
        for name in ("EPSON.DRV", "QUORVEX.CFG"):
            mtools("mcopy", "-i", image, "::" + name, os.path.join(out, name))
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), expected[name], name)

    def floppy(self, name, files, free, attributes=()):
        """A 1.44 MB image holding the files of a host directory and QVSETUP,
        filled up so that free clusters are left; attributes are mattrib
        arguments applied before the filler."""
        image = self.path(name)
        mtools("mformat", "-i", image, "-C", "-f", "1440", "::")
        for n in os.listdir(files):
            mtools("mcopy", "-i", image, os.path.join(files, n), "::" + n.upper())
        mtools("mcopy", "-i", image, dos_file("QVSETUP.EXE"), "::QVSETUP.EXE")
        for a in attributes:
            mtools("mattrib", "-i", image, *a)
        filler = os.path.join(self.dir, "FILLER")
        with open(filler, "wb") as f:
            f.write(b"\xAA" * (free_bytes(image) - free * CLUSTER))
        mtools("mcopy", "-i", image, filler, "::FILLER.BIN")
        os.remove(filler)
        self.assertEqual(free_bytes(image), free * CLUSTER)
        for n in os.listdir(self.dir):
            if n.upper().startswith("SCREEN") or n.upper() == "RC.TXT":
                os.remove(self.path(n))
        return image

    def test_both_saves_succeed_with_few_free_clusters(self):
        # The disk as a first session leaves it: QV.EXE, the working files, a
        # saved EPSON.DRV and QUORVEX.CFG.
        start = tempfile.mkdtemp(prefix="quorvex-start-")
        self.addCleanup(shutil.rmtree, start, True)
        shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), start)
        self.host_run(start, dosbox.Keys().text("p").text("epson").key(*dosbox.ENTER).text("e").text("s"))
        # The current printer's name is rewritten by every save.
        cfg = [n for n in os.listdir(start) if n.upper() == "QUORVEX.CFG"][0]
        with open(os.path.join(start, cfg), "r+b") as f:
            f.seek(100)
            f.write(b"OLDNAME\0")
        before = self.files(start)
        self.assertEqual(len(before["EPSON.DRV"]), 1613)
        self.assertEqual(len(before["QUORVEX.CFG"]), 186)
        expected = self.expected_files(start)
        self.assertNotEqual(expected["EPSON.DRV"], before["EPSON.DRV"])
        self.assertNotEqual(expected["QUORVEX.CFG"], before["QUORVEX.CFG"])

        # On DOS 2 (no create-new) the journal's name is checked, then created.
        for free, version in ((0, None), (1, None), (3, None), (1, "2 11")):
            with self.subTest(free_clusters=free, version=version):
                # What the user set on the file stays: hidden and system.
                image = self.floppy("FULL%d.IMG" % free, start, free, [("+h", "+s", "::QUORVEX.CFG")])
                ver = ["VER SET " + version] if version else []
                dosbox.run(self.dir, ver + ["A:", "QVSETUP.EXE"] + dosbox.errorlevel_lines("RC.TXT"),
                           keys=self.edit_script(), helpers=[dos_file("testing", "FEEDER.COM")], floppy=image)
                self.assertEqual(self.read("RC.TXT").strip(), b"0", self.screen(0))
                self.assertIn("EPSON", self.screen(0))  # the main screen after Exit
                self.assertIn(b"SH", mtools("mattrib", "-i", image, "::QUORVEX.CFG"))
                self.expect_saved(image, list(before), expected)
                self.assertEqual(free_bytes(image), free * CLUSTER)

    def test_first_saves_succeed_where_a_journal_would_take_their_room(self):
        # A new EPSON.DRV (four clusters) and the first QUORVEX.CFG (one) on
        # a floppy with exactly their five clusters free, or two more: too
        # few for a journal beside each file as well, so none is written.
        start = tempfile.mkdtemp(prefix="quorvex-start-")
        self.addCleanup(shutil.rmtree, start, True)
        shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), start)
        self.host_run(start, dosbox.Keys().key(*dosbox.ESC).text("y"))  # the working files only
        before = self.files(start)
        self.assertNotIn("QUORVEX.CFG", before)
        expected = self.expected_files(start)
        for free in (5, 7):
            with self.subTest(free_clusters=free):
                image = self.floppy("NEW%d.IMG" % free, start, free)
                dosbox.run(self.dir, ["A:", "QVSETUP.EXE"] + dosbox.errorlevel_lines("RC.TXT"),
                           keys=self.edit_script(), helpers=[dos_file("testing", "FEEDER.COM")], floppy=image)
                self.assertEqual(self.read("RC.TXT").strip(), b"0")
                self.expect_saved(image, list(before) + ["EPSON.DRV", "QUORVEX.CFG"], expected)
                self.assertEqual(free_bytes(image), (free - 5) * CLUSTER)


class InstallTarget(DosTest):
    def image(self):
        return dosbox.product_floppy(BUILD, self)

    def test_a_second_drive_letter_on_its_own_directory_is_refused(self):
        # C:\QV holds an installation; D: is a second mount of the directory
        # behind C:, as SUBST or a network drive would be.  INSTALL started as
        # D:\QV\INSTALL.EXE is asked for C:\QV.
        os.mkdir(self.path("QV"))
        dist = os.path.join(BUILD, "dist")
        for n in os.listdir(dist):
            if not n.startswith("."):
                shutil.copy(os.path.join(dist, n), self.path("QV"))
        before = self.contents("QV")
        keys = dosbox.Keys().key(*dosbox.ENTER).key(*dosbox.ENTER).dump(10).key(*dosbox.ESC)
        dosbox.run(self.dir, ["D:\\QV\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("testing", "FEEDER.COM")], mounts=[("d", self.dir)])
        self.assertEqual(self.read("RC.TXT").strip(), b"4")
        self.assertIn("The directory to copy FROM cannot be same as the directory to copy TO.", self.screen(0))
        self.assertEqual(self.contents("QV"), before)  # nothing emptied, no marker left

    def test_the_root_is_refused_however_it_is_written(self):
        with open(self.path("README.DOC"), "wb") as f:
            f.write(b"the user's own")
        with open(self.path("QV.QUE"), "wb") as f:
            f.write(b"the user's queue")
        os.mkdir(self.path("QV"))
        keys = dosbox.Keys().key(*dosbox.ENTER)
        # \.., \., \QV\.. and . (the root is current); a backspace blanks what
        # is left of the default \QV.
        for typed in ("\\..", "\\.X\b", "\\QV\\..", ".XY\b\b"):
            keys.text(typed).key(*dosbox.ENTER)
        keys.dump(10).key(*dosbox.ESC)
        before = sorted(os.listdir(self.dir))
        dosbox.run(self.dir, ["A:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("testing", "FEEDER.COM")], floppy=self.image())
        self.assertEqual(self.read("RC.TXT").strip(), b"4")
        self.assertIn("Invalid directory path.", self.screen(0))
        self.assertNotIn("Copying files", self.screen(0))
        added = set(n.upper() for n in os.listdir(self.dir)) - set(n.upper() for n in before)
        self.assertEqual(added - {"RC.TXT", "SCREEN0.BIN", "KEYS.BIN", "T.BAT", "FEEDER.COM"}, set())
        self.assertEqual(self.read("README.DOC"), b"the user's own")
        self.assertEqual(self.read("QV.QUE"), b"the user's queue")
        self.assertEqual(os.listdir(self.path("QV")), [])

    def test_a_target_qvsetup_could_not_run_in_is_refused(self):
        # C:\PROGRAMS\PRINTING\SPOOLERS\QUORVEX: 37 characters, QVSETUP takes 28.
        for d in ("PROGRAMS", "PROGRAMS/PRINTING", "PROGRAMS/PRINTING/SPOOLERS"):
            os.mkdir(self.path(d))
        keys = dosbox.Keys().key(*dosbox.ENTER).text("\\PROGRAMS\\PRINTING\\SPOOLERS\\QUORVEX").key(*dosbox.ENTER)
        keys.dump(10).key(*dosbox.ESC)
        dosbox.run(self.dir, ["A:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("testing", "FEEDER.COM")], floppy=self.image())
        self.assertEqual(self.read("RC.TXT").strip(), b"4")
        self.assertIn("Invalid directory path.", self.screen(0))
        self.assertEqual(os.listdir(self.path("PROGRAMS", "PRINTING", "SPOOLERS")), [])

    def test_a_relative_target_too_deep_leaves_no_directory(self):
        # QV from C:\AAAAAAAA\BBBBBBBB\CCCCCCCC is C:\AAAAAAAA\BBBBBBBB\CCCCCCCC\QV,
        # 31 characters: DOS makes it before its name is known, and INSTALL
        # removes it again (INT 21h 3Ah) when it refuses it.
        os.makedirs(self.path("AAAAAAAA", "BBBBBBBB", "CCCCCCCC"))
        keys = dosbox.Keys().key(*dosbox.ENTER).text("QVX\b").key(*dosbox.ENTER).dump(10).key(*dosbox.ESC)
        dosbox.run(self.dir, ["CD \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC", "A:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT"),
                   keys=keys, helpers=[dos_file("testing", "FEEDER.COM")], floppy=self.image())
        self.assertEqual(self.read("RC.TXT").strip(), b"4")
        self.assertIn("Invalid directory path.", self.screen(0))
        self.assertEqual(os.listdir(self.path("AAAAAAAA", "BBBBBBBB", "CCCCCCCC")), [])

    def test_an_update_replaces_the_old_files_and_leaves_nothing_beside_them(self):
        # The old files are renamed aside (INT 21h 56h) while the new ones are
        # written, then removed; the spool file, INSTALL.EXE (not copied) and
        # the user's own stay.  DOS 2 installs from the current directory and
        # has no unique temporary file for the check of the source.
        for version in (None, "2 11"):
            with self.subTest(version=version):
                self.update(version)

    def update(self, version):
        shutil.rmtree(self.path("QV"), True)
        if os.path.exists(self.path("RC.TXT")):
            os.remove(self.path("RC.TXT"))
        os.mkdir(self.path("QV"))
        dist = os.path.join(BUILD, "dist")
        product = [n for n in os.listdir(dist) if not n.startswith(".")]
        for n in product:
            with open(self.path("QV", n), "wb") as f:
                f.write(b"the user's old " + n.encode())
        with open(self.path("QV", "MINE.TXT"), "wb") as f:
            f.write(b"mine")
        keys = dosbox.Keys().key(*dosbox.ENTER).key(*dosbox.ENTER)
        start = ["VER SET " + version, "A:", "INSTALL.EXE"] if version else ["A:\\INSTALL.EXE"]
        dosbox.run(self.dir, start + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[dos_file("testing", "FEEDER.COM")], floppy=self.image())
        self.assertEqual(self.read("RC.TXT").strip(), b"0")
        got = {n.upper(): v for n, v in self.contents("QV").items()}
        self.assertEqual(sorted(got), sorted([n.upper() for n in product] + ["MINE.TXT"]))
        for n in product:
            if n.upper() in ("PRNTSCRN.SPL", "INSTALL.EXE"):
                self.assertEqual(got[n.upper()], b"the user's old " + n.encode())
            else:
                with open(os.path.join(dist, n), "rb") as f:
                    self.assertEqual(got[n.upper()], f.read(), n)
        self.assertEqual(got["MINE.TXT"], b"mine")


class InstallStoppedAndRunAgain(DosTest):
    """INSTALL's update stopped at each of its DOS file calls in turn (CUTTER.COM
    ends it there, as a kill would), then run again to its end, all in one
    DOSBox session: each cut has C: remounted on its own copy of an old
    installation.  The second run puts back or finishes what the first one
    left: every product file is the new one, the spool file, INSTALL.EXE and
    the user's own file are as they were, and nothing is left beside them."""

    LIMIT = 450  # cuts tried at most; the update makes fewer calls

    def test_each_stopped_update_is_put_right_by_the_next_run(self):
        dist = os.path.join(BUILD, "dist")
        product = [n for n in os.listdir(dist) if not n.startswith(".")]
        disks = self.path("DISKS")
        for n in range(1, self.LIMIT + 1):
            qv = os.path.join(disks, "C%d" % n, "QV")
            os.makedirs(qv)
            for name in product:
                with open(os.path.join(qv, name), "wb") as f:
                    f.write(b"the user's old " + name.encode())
            with open(os.path.join(qv, "MINE.TXT"), "wb") as f:
                f.write(b"mine")
        lines = ["@echo off", "Y:\\CUTTER.COM"]
        for n in range(1, self.LIMIT + 1):
            lines += [
                "MOUNT -u C > NUL",
                'MOUNT C "%s" > NUL' % os.path.join(disks, "C%d" % n),
                "Y:\\CUTTER.COM %d" % n,
                "A:\\INSTALL.EXE",
                "if errorlevel 9 goto K%d" % n,
                "echo 0> C:\\CUT.TXT",
                "goto DONE",
                ":K%d" % n,
                "echo 9> C:\\CUT.TXT",
                "Y:\\CUTTER.COM 0",
                "A:\\INSTALL.EXE",
                "if errorlevel 1 goto F%d" % n,
                "echo 0> C:\\RC.TXT",
                "goto N%d" % n,
                ":F%d" % n,
                "echo 1> C:\\RC.TXT",
                ":N%d" % n,
            ]
        lines.append(":DONE")
        with open(self.path("B.BAT"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        keys = dosbox.Keys()
        for _ in range(2000):
            keys.key(*dosbox.ENTER)
        dosbox.run(self.dir, ["Y:", "CALL Y:\\B.BAT"], keys=keys, timeout=900,
                   helpers=[dos_file("testing", "FEEDER.COM"), dos_file("testing", "CUTTER.COM")],
                   mounts=[("y", self.dir)], floppy=dosbox.product_floppy(BUILD, self))
        completed = None
        for n in range(1, self.LIMIT + 1):
            disk = os.path.join(disks, "C%d" % n)
            cut = os.path.join(disk, "CUT.TXT")
            self.assertTrue(os.path.exists(cut), "no run for the cut after call %d" % n)
            with open(cut, "rb") as f:
                if f.read().strip() == b"0":
                    completed = n
                    break
            with self.subTest(cut=n):
                with open(os.path.join(disk, "RC.TXT"), "rb") as f:
                    self.assertEqual(f.read().strip(), b"0")
                got = {}
                for name in os.listdir(os.path.join(disk, "QV")):
                    with open(os.path.join(disk, "QV", name), "rb") as f:
                        got[name.upper()] = f.read()
                self.assertEqual(sorted(got), sorted([p.upper() for p in product] + ["MINE.TXT"]))
                for name in product:
                    if name.upper() in ("PRNTSCRN.SPL", "INSTALL.EXE"):
                        self.assertEqual(got[name.upper()], b"the user's old " + name.encode(), name)
                    else:
                        with open(os.path.join(dist, name), "rb") as f:
                            self.assertEqual(got[name.upper()], f.read(), name)
                self.assertEqual(got["MINE.TXT"], b"mine")
        self.assertIsNotNone(completed, "the update was still cut short after %d calls" % self.LIMIT)
        print("the update makes %d file calls; each cut before the last was put right" % (completed - 1))


class InstallClusters(DosTest):
    """INSTALL onto a floppy image mounted as E: with exactly the clusters the
    installation takes, and one fewer."""

    def needed_clusters(self, source):
        names = ["README.DOC", "QVSETUP.EXE", "QV.EXE", "QV.QUE", "KELVAN.EXE", "COLLATE.EXE", "PRNTSCRN.SPL"]
        names += [n for n in os.listdir(source) if n.upper().endswith(".DRV")]
        clusters = sum(-(-os.path.getsize(os.path.join(source, n)) // CLUSTER) for n in names)
        return clusters + -(-(len(names) + 2) * 32 // CLUSTER)  # the new directory's entries

    def test_exactly_enough_clusters_install_and_one_fewer_is_refused(self):
        source = self.path("SRC")
        shutil.copytree(os.path.join(BUILD, "dist"), source, ignore=shutil.ignore_patterns(".*"))
        needed = self.needed_clusters(source)
        for spare in (0, -1):
            with self.subTest(spare=spare):
                image = self.path("E%d.IMG" % -spare)
                mtools("mformat", "-i", image, "-C", "-f", "1440", "::")
                left = free_bytes(image)
                filler = self.path("FILLER")
                with open(filler, "wb") as f:
                    f.write(b"\x55" * (left - (needed + spare) * CLUSTER))
                mtools("mcopy", "-i", image, filler, "::FILLER.BIN")
                os.remove(filler)
                keys = dosbox.Keys().text("e").key(*dosbox.ENTER)
                if spare < 0:
                    keys.dump(10).key(*dosbox.ESC)
                else:
                    keys.key(*dosbox.ENTER)
                for n in ("RC.TXT", "SCREEN0.BIN"):
                    if os.path.exists(self.path(n)):
                        os.remove(self.path(n))
                dosbox.run(self.dir, ["D:\\INSTALL.EXE"] + dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                           helpers=[dos_file("testing", "FEEDER.COM")], mounts=[("d", source)],
                           extra_images=[("e", image)])
                if spare < 0:
                    self.assertEqual(self.read("RC.TXT").strip(), b"4")
                    self.assertIn("Not enough space on drive for all files", self.screen(0))
                    self.assertEqual(mtools("mdir", "-i", image, "-b", "::").split(), [b"::/FILLER.BIN"])
                else:
                    self.assertEqual(self.read("RC.TXT").strip(), b"0")
                    self.assertEqual(free_bytes(image), 0)
                    out = self.path("OUT")
                    os.mkdir(out)
                    mtools("mcopy", "-i", image, "-s", "::QV", out)
                    for n in os.listdir(os.path.join(out, "QV")):
                        with open(os.path.join(out, "QV", n), "rb") as a, open(os.path.join(source, n), "rb") as b:
                            self.assertEqual(a.read(), b.read(), n)
                    self.assertEqual(len(os.listdir(os.path.join(out, "QV"))), len(os.listdir(source)) - 1)


if __name__ == "__main__":
    sys.exit(dosbox.test_main(sys.modules[__name__], tools=("dosbox", "mformat", "mcopy", "mdir", "mattrib")))
