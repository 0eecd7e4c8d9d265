"""Runs DOS programs in headless DOSBox for the tests.

DOSBox's own exit status is always 0, so a run leaves its results in files of
the mounted directory: what the programs wrote, an errorlevel file, screen
dumps taken by the resident key feeder (FEEDER.COM).
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile

CONF = """[sdl]
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
ems=true
xms=true
"""


# Seconds one DOSBox run may take at least, whatever its caller expects: a
# run that takes a few seconds on an idle machine can take a minute on a
# loaded one of two cores.
LIMIT = 300


def dosbox_path():
    return shutil.which("dosbox")


def run_dosbox(args, env, what, cwd=None, timeout=LIMIT):
    """Runs DOSBox with args (after its path) and waits for its end, at
    most max(timeout, LIMIT) seconds.  Returns what it printed; when it runs
    over the limit (it is killed then) or ends with a failure status, raises
    AssertionError saying so, with what it printed.  what names the run
    for the message."""
    limit = max(timeout, LIMIT)
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen([dosbox_path()] + list(args), env=env, cwd=cwd, stdout=out,
                                   stderr=subprocess.STDOUT)
        try:
            status = process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status = None
        out.seek(0)
        printed = out.read().decode(errors="replace")
    tail = "\n".join(printed.splitlines()[-40:]) or "(nothing)"
    if status is None:
        raise AssertionError("DOSBox did not end within %d s (%s); it printed:\n%s" % (limit, what, tail))
    if status != 0:
        raise AssertionError("DOSBox ended with status %d (%s); it printed:\n%s" % (status, what, tail))
    return printed


class Keys:
    """A script for FEEDER.COM: keys, pauses and screen dumps."""

    def __init__(self):
        self.words = []

    def key(self, scan, char=0):
        self.words.append((scan << 8) | char)
        return self

    def text(self, s):
        for c in s:
            self.key(SCAN.get(c.lower(), 0), ord(c))
        return self

    def wait(self, ticks):
        self.words += [0xFFFE, ticks]
        return self

    def dump(self, settle=4):
        """Waits until the program has taken every key, then a few ticks more, then dumps."""
        self.wait(settle)
        self.words.append(0xFFFF)
        return self

    def data(self):
        return struct.pack("<%dH" % (len(self.words) + 1), *(self.words + [0]))


# US-layout scan codes of the ordinary characters.
SCAN = {}
for i, row in ((2, "1234567890-="), (16, "qwertyuiop[]"), (30, "asdfghjkl;'`"), (44, "zxcvbnm,./")):
    for j, c in enumerate(row):
        SCAN[c] = i + j
SCAN.update({" ": 57, "\r": 28, "\t": 15, "\x1b": 1, "\\": 43, "\b": 14})
ENTER, ESC, TAB, F1, F10 = (28, 13), (1, 27), (15, 9), (59, 0), (68, 0)
UP, DOWN, LEFT, RIGHT, PGUP, PGDN = (72, 0), (80, 0), (75, 0), (77, 0), (73, 0), (81, 0)


def screen_rows(dump):
    """The 25 rows of a 4002-byte dump as text (code page 437), and the cursor (row, col)."""
    rows = []
    for r in range(25):
        rows.append(bytes(dump[r * 160 + c * 2] for c in range(80)).decode("cp437"))
    return rows, (dump[4001], dump[4000])


def run(directory, batch_lines, keys=None, helpers=(), timeout=120, floppy=None, config=CONF, mounts=(),
        extra_images=()):
    """Runs a batch file in DOSBox with C: mounted on directory.

    DOSBox must end within timeout seconds, or LIMIT when that is more
    (see run_dosbox); what it printed is returned.
    batch_lines are the lines of the batch (CR LF added).  keys, when given, is
    a Keys script installed with FEEDER.COM before the batch's lines and saved
    with "FEEDER S" after them.  helpers are paths of files copied into the
    directory first.  floppy, when given, is an image mounted as A:.  config is
    DOSBox's configuration.  mounts are more (letter, host directory) pairs
    mounted after C:, extra_images (letter, floppy image) pairs.
    """
    for h in helpers:
        shutil.copy(h, directory)
    lines = ["@echo off"]
    if keys is not None:
        with open(os.path.join(directory, "KEYS.BIN"), "wb") as f:
            f.write(keys.data())
        lines.append("C:\\FEEDER.COM")
    lines += batch_lines
    if keys is not None:
        lines += ["C:", "CD \\", "C:\\FEEDER.COM S"]
    with open(os.path.join(directory, "T.BAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    with tempfile.TemporaryDirectory() as tmp:
        conf = os.path.join(tmp, "t.conf")
        with open(conf, "w") as f:
            f.write(config)
        cmd = [dosbox_path(), "-conf", conf, "-c", "mount c \"%s\"" % directory]
        for letter, host in mounts:
            cmd += ["-c", "mount %s \"%s\"" % (letter, host)]
        if floppy:
            cmd += ["-c", "imgmount a \"%s\" -t floppy" % floppy]
        for letter, image in extra_images:
            cmd += ["-c", "imgmount %s \"%s\" -t floppy" % (letter, image)]
        cmd += ["-c", "c:", "-c", "call T.BAT", "-c", "exit"]
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=tmp)
        return run_dosbox(cmd[1:], env, "the batch %s" % " / ".join(batch_lines)[:300], timeout=timeout)


def product_floppy(build, test):
    """A copy of the product disk's image for one test (DOSBox writes to an
    image it mounts), removed when the test ends."""
    image = os.path.join(build, "QUORVEX.IMG")
    if not os.path.exists(image):
        test.fail("no floppy image: mtools missing?")
    copy = os.path.join(tempfile.mkdtemp(prefix="quorvex-img-"), "A.IMG")
    shutil.copy(image, copy)
    test.addCleanup(shutil.rmtree, os.path.dirname(copy), True)
    return copy


def errorlevel_lines(name, maximum=5):
    """Batch lines that write the errorlevel of the last program to name."""
    out = []
    for level in range(maximum, -1, -1):
        out.append("if errorlevel %d goto L%s%d" % (level, name[:1], level))
    for level in range(maximum, -1, -1):
        out.append(":L%s%d" % (name[:1], level))
        out.append("echo %d> C:\\%s" % (level, name))
        out.append("goto E%s" % name[:1])
    out.append(":E%s" % name[:1])
    return out


def kelvan_name_width(report):
    """The width of the name column of KELVAN's report, as the rule under its
    headings shows it; the other columns follow it."""
    m = re.search("\n(─+)  ─", report)
    if not m:
        raise AssertionError("no rule under the headings in KELVAN's report:\n" + report)
    return len(m.group(1))


def kelvan_name(text, width):
    """A pattern of a report line's name cell, up to the location column."""
    return re.escape(text.ljust(width)) + "    "


def test_main(module, tools=("dosbox",)):
    """The entry of a DOSBox test file run as "FILE.py BUILD_DIR [unittest
    arguments]": sets module.BUILD and runs its tests.  Without dosbox (or
    another of the tools it needs) the tests fail when CI=true and are skipped
    (status 77) otherwise."""
    import sys
    import unittest
    module.BUILD = os.path.abspath(sys.argv[1])
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        if os.environ.get("CI") == "true":
            print("not installed: %s" % " ".join(missing), file=sys.stderr)
            return 1
        print("not installed: %s: skipped" % " ".join(missing))
        return 77
    prog = unittest.main(module=module, argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1
