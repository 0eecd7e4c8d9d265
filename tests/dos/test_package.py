"""The FreeDOS package QUORVEX.ZIP, and the README's DOSBox lines, in DOSBox.

Usage: test_package.py BUILD_DIR VERSION [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import dosbox

BUILD = None
VERSION = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author", "Maintained-by",
              "Platforms", "Copying-policy"]


def dos_name(name):
    base, _, ext = name.partition(".")
    return (re.fullmatch(r"[A-Z0-9_$~!#%&{}@^'()-]{1,8}", base) is not None and
            re.fullmatch(r"[A-Z0-9_$~!#%&{}@^'()-]{0,3}", ext) is not None and "." not in ext)


class Zip(unittest.TestCase):
    def setUp(self):
        self.zip = zipfile.ZipFile(os.path.join(BUILD, "QUORVEX.ZIP"))
        self.addCleanup(self.zip.close)
        self.names = [n for n in self.zip.namelist() if not n.endswith("/")]

    def test_lays_out_the_product_as_the_package_manager_installs_it(self):
        product = sorted(n for n in os.listdir(os.path.join(BUILD, "dist")) if n != "INSTALL.EXE")
        self.assertEqual(sorted(n for n in self.names if n.startswith("PROGS/QUORVEX/")),
                         ["PROGS/QUORVEX/" + n for n in product])
        self.assertIn("APPINFO/QUORVEX.LSM", self.names)
        self.assertIn("DOC/QUORVEX/README.DOC", self.names)
        self.assertEqual({n.split("/")[0] for n in self.names}, {"APPINFO", "PROGS", "DOC"})
        for name in self.names:
            for part in name.split("/"):
                self.assertTrue(dos_name(part), name)
        for name in product:
            with open(os.path.join(BUILD, "dist", name), "rb") as f:
                self.assertEqual(self.zip.read("PROGS/QUORVEX/" + name), f.read(), name)
        self.assertEqual(self.zip.read("DOC/QUORVEX/README.DOC"), self.zip.read("PROGS/QUORVEX/README.DOC"))

    def test_the_lsm_entry(self):
        text = self.zip.read("APPINFO/QUORVEX.LSM")
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "DOS lines")
        lines = text.decode("ascii").split("\r\n")
        self.assertEqual(lines[0], "Begin3")
        self.assertEqual(lines[-2:], ["End", ""])
        fields = {}
        for line in lines[1:-2]:
            m = re.match(r"([A-Za-z-]+):\s+(.*)$", line)
            if m:
                fields[m.group(1)] = m.group(2)
            else:
                self.assertTrue(line.startswith(" "), "a continuation line: %r" % line)
        for field in LSM_FIELDS:
            self.assertTrue(fields.get(field), field)
        self.assertEqual(fields["Version"], VERSION)
        self.assertRegex(fields["Entered-date"], r"^\d{4}-\d\d-\d\d$")


class InDosBox(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvex-pkg-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_the_unzipped_package_runs_where_it_was_put(self):
        """Unzipped into C:\\ as the package manager would, QVSETUP runs in
        PROGS\\QUORVEX (it holds QV.EXE) and saves there; KELVAN runs too."""
        with zipfile.ZipFile(os.path.join(BUILD, "QUORVEX.ZIP")) as z:
            z.extractall(self.dir)
        keys = dosbox.Keys().dump(10).text("s")
        prog = "\\PROGS\\QUORVEX"
        dosbox.run(self.dir, ["CD " + prog, "KELVAN > C:\\K.TXT", "QVSETUP /H > C:\\H.TXT", "QVSETUP"] +
                   dosbox.errorlevel_lines("RC.TXT"), keys=keys,
                   helpers=[os.path.join(BUILD, "dos", "testing", "FEEDER.COM")])
        with open(os.path.join(self.dir, "RC.TXT"), "rb") as f:
            self.assertEqual(f.read().strip(), b"0")
        installed = {n.upper(): n for n in os.listdir(os.path.join(self.dir, "PROGS", "QUORVEX"))}
        self.assertIn("QUORVEX.CFG", installed)
        with open(os.path.join(self.dir, "K.TXT"), "rb") as f:
            self.assertIn(b"Program Name", f.read())
        with open(os.path.join(self.dir, "H.TXT"), "rb") as f:
            self.assertIn(b"/H - Display this H)elp information.", f.read())
        with open(os.path.join(self.dir, "SCREEN0.BIN"), "rb") as f:
            rows, _ = dosbox.screen_rows(f.read())
        self.assertIn("Save & Exit", "\n".join(rows))


def home_path(path, home):
    """A path as the shell and DOSBox read it, with HOME at home."""
    return home + path[1:] if path.startswith("~") else path


def readme_blocks():
    """The README's DOSBox lines: the shell lines and the lines typed in DOSBox."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    blocks = []
    for marker in ("<!-- dosbox: shell -->", "<!-- dosbox: typed -->"):
        at = text.index(marker)
        block = re.match(r"\s*\n((?:    .*\n|\s*\n)+)", text[at + len(marker):])
        lines = [line[4:] for line in block.group(1).splitlines() if line.strip()]
        blocks.append(lines)
    return blocks


class ReadmeLines(unittest.TestCase):
    def test_the_readme_dos_lines_work_as_typed(self):
        """The shell lines run as written (HOME a scratch directory, the build
        as build/); DOSBox runs with the arguments they give it, the resident
        feeder typing Enter at INSTALL's two questions and then the README's
        DOS lines.  QVSETUP then runs in C:\\QV and saves there; neither the
        built image nor its copy is written."""
        shell, typed = readme_blocks()
        home = tempfile.mkdtemp(prefix="quorvex-home-")
        self.addCleanup(shutil.rmtree, home, True)
        work = os.path.join(home, "quorvex")
        os.mkdir(work)
        os.symlink(BUILD, os.path.join(work, "build"))
        record = os.path.join(home, "dosbox.args")
        script = ['dosbox() { printf "%%s\\n" "$@" > "%s"; }' % record, "set -e"] + shell
        env = dict(os.environ, HOME=home)
        done = subprocess.run(["bash", "-c", "\n".join(script)], cwd=work, env=env, capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(record) as f:
            args = f.read().splitlines()
        image = os.path.join(BUILD, "QUORVEX.IMG")
        with open(image, "rb") as f:
            built = f.read()

        # The folder mounted as C: gets the feeder and its keys.
        mounts = [a for a in args if a.startswith("mount c ")]
        self.assertEqual(len(mounts), 1, args)
        c_dir = home_path(mounts[0][len("mount c "):].strip('"'), home)
        self.assertTrue(os.path.isdir(c_dir), "the README creates the folder of C: (%s)" % c_dir)
        shutil.copy(os.path.join(BUILD, "dos", "testing", "FEEDER.COM"), c_dir)
        keys = dosbox.Keys().key(*dosbox.ENTER).key(*dosbox.ENTER).wait(18)
        for line in typed:
            keys.text(line).key(*dosbox.ENTER)
        keys.wait(18).text("s").wait(18).text("exit").key(*dosbox.ENTER)
        with open(os.path.join(c_dir, "KEYS.BIN"), "wb") as f:
            f.write(keys.data())
        # The feeder is loaded from C: before the README's first command on A:.
        first_a = next(i for i, a in enumerate(args) if a == "-c" and i + 1 < len(args) and
                       args[i + 1].lower().startswith("a:"))
        args = args[:first_a] + ["-c", "c:", "-c", "FEEDER.COM"] + args[first_a:]
        with tempfile.TemporaryDirectory() as tmp:
            conf = os.path.join(tmp, "t.conf")
            with open(conf, "w") as f:
                f.write(dosbox.CONF)
            env = dict(env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
            dosbox.run_dosbox(["-conf", conf] + args, env,
                              "it ends when the typed lines reach the prompt", cwd=work, timeout=120)
        qv = os.path.join(c_dir, "QV")
        names = {n.upper() for n in os.listdir(qv)}
        self.assertIn("QVSETUP.EXE", names)
        self.assertIn("QUORVEX.CFG", names, "QVSETUP saved in C:\\QV")
        with open(image, "rb") as f:
            self.assertEqual(f.read(), built, "the built image is left alone")
        copies = [a for a in args if a.startswith("imgmount a ")]
        if copies:
            copy = home_path(copies[0].split()[2].strip('"'), home)
            with open(copy, "rb") as f:
                self.assertEqual(f.read(), built, "nothing was written to the floppy")


def main():
    global BUILD, VERSION
    BUILD, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
    argv = [sys.argv[0]] + sys.argv[3:]
    if not dosbox.dosbox_path():
        if os.environ.get("CI") == "true":
            print("dosbox is not installed", file=sys.stderr)
            return 1
        print("dosbox is not installed: only the zip's listing is checked")
        argv.append("Zip")
    prog = unittest.main(argv=argv, exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
