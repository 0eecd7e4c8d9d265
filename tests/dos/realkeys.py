"""Real key presses for DOS programs: DOSBox in a virtual X display, fed by xdotool.

The key feeder (FEEDER.COM) can only put keys into the BIOS buffer; a program
that reads the keyboard controller itself (the hot key capture's INT 9 handler
reading port 60h) needs key presses that DOSBox's emulated keyboard sees, with
their make and break codes.  Those come from X events sent to DOSBox's window.

Every wait here is for something the test can see (the window, a file the
batch writes, a change of the window's picture) while watching DOSBox: when
DOSBox ends first or the limit passes, the failure says what was awaited and
what DOSBox printed.  The limit is for a loaded machine of two cores, where
DOSBox may take many seconds for what takes one on an idle one.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dosbox

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "common"))
import xvfb  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "xwd")
LIMIT = 120  # seconds for one awaited step
# Two pictures of the window that differ in fewer bytes than this are the
# same screen: the blinking text cursor changes a few dozen.
SAME_PICTURE = 2000


class Display(xvfb.Display):
    """An Xvfb server on a display number it chooses itself, once it takes a
    client (tests/common/xvfb.py: its output goes to a file, a server that
    ends first is started again)."""

    def __init__(self):
        super().__init__(screen="1024x768x24")


def differing_bytes(a, b):
    if len(a) != len(b):
        return max(len(a), len(b))
    return sum(1 for x, y in zip(a, b) if x != y)


class Session:
    """One DOSBox run in a window of the display, running the batch lines.

    The batch is written as in dosbox.run; the test waits for marker files the
    batch writes (wait_for) and sends keys to the window (key, down, up).
    """

    def __init__(self, display, directory, batch_lines, helpers=(), conf=""):
        for h in helpers:
            shutil.copy(h, directory)
        self.directory = directory
        with open(os.path.join(directory, "T.BAT"), "wb") as f:
            f.write(("\r\n".join(["@echo off"] + batch_lines) + "\r\n").encode("ascii"))
        self.tmp = tempfile.mkdtemp(prefix="quorvex-x-")
        conf_path = os.path.join(self.tmp, "t.conf")
        with open(conf_path, "w") as f:
            f.write(dosbox.CONF + conf)
        # SDL's X11 driver only: without a display SDL would fall back to a
        # text-mode driver and run DOSBox with no window, drawing into its log.
        env = dict(os.environ, DISPLAY=display.name, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                   HOME=self.tmp)
        self.env = env
        self.log_path = os.path.join(self.tmp, "dosbox.log")
        self.command = [dosbox.dosbox_path(), "-conf", conf_path, "-c", "mount c \"%s\"" % directory, "-c", "c:",
                        "-c", "call T.BAT", "-c", "exit"]
        self.starts = 0
        self.start()
        self.window = None

    def start(self):
        self.starts += 1
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(self.command, env=self.env, stdout=log, stderr=subprocess.STDOUT)

    def printed(self):
        """The last lines DOSBox printed (standard output and error)."""
        try:
            with open(self.log_path, "rb") as f:
                lines = f.read().decode(errors="replace").splitlines()
        except OSError:
            return "(nothing)"
        return "\n".join(lines[-40:]) or "(nothing)"

    def fail(self, what):
        status = self.process.poll()
        state = "DOSBox is still running" if status is None else "DOSBox ended with status %d" % status
        raise AssertionError("%s; %s (started %d times). DOSBox printed:\n%s" % (
            what, state, self.starts, self.printed()))

    def wait(self, ready, what, limit=LIMIT):
        """Waits until ready() is true; fails when DOSBox ends first or after
        limit seconds."""
        end = time.time() + limit
        while True:
            if ready():
                return
            if self.process.poll() is not None:
                if ready():
                    return
                if self.process.poll() is not None:  # (ready() may have started it again)
                    self.fail("DOSBox ended before %s" % what)
            if time.time() > end:
                self.fail("no %s after %d s" % (what, limit))
            time.sleep(0.05)

    def xdotool(self, *args):
        try:
            r = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, timeout=LIMIT,
                               check=False)
        except subprocess.TimeoutExpired:
            self.fail("xdotool %s did not end within %d s" % (" ".join(args), LIMIT))
        return r.stdout.decode().split()

    def wait_for(self, name, what=None, limit=LIMIT):
        """Waits for the batch to write a file (what says what it means)."""
        path = os.path.join(self.directory, name)
        self.wait(lambda: os.path.exists(path), what or name, limit)
        return True

    def focus(self):
        """Waits for DOSBox's window and gives it the keyboard.  A DOSBox
        whose SDL could not open the display ("Can't init SDL") ends at once,
        before its batch runs; on a loaded machine that happens now and then,
        and DOSBox is started again (five starts at most)."""
        def found():
            if self.process.poll() is not None and xvfb.display_failed(self.printed()) and self.starts < xvfb.STARTS:
                self.start()
            windows = self.xdotool("search", "--pid", str(self.process.pid))
            if windows:
                self.window = windows[-1]
            return self.window is not None
        self.wait(found, "DOSBox window")
        self.xdotool("windowfocus", "--sync", self.window)

    def picture(self):
        """The window's picture now (xwd's dump of it)."""
        try:
            r = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env, capture_output=True,
                               timeout=LIMIT, check=False)
        except subprocess.TimeoutExpired:
            self.fail("xwd did not end within %d s" % LIMIT)
        return r.stdout

    def wait_for_change(self, before, what, limit=LIMIT):
        """Waits until the window shows another screen than the picture
        before, and that screen has stopped changing (two pictures a tenth of
        a second apart the same)."""
        state = {"last": None}

        def settled():
            now = self.picture()
            last, state["last"] = state["last"], now
            if differing_bytes(now, before) < SAME_PICTURE:
                return False
            return last is not None and differing_bytes(now, last) < SAME_PICTURE
        self.wait(settled, what, limit)

    def key(self, *names, pause=0.25):
        for n in names:
            self.xdotool("key", n)
            time.sleep(pause)

    def key_shows(self, name, what):
        """Presses a key that changes the screen and waits for the change (so
        that the next key finds the program ready for it)."""
        before = self.picture()
        self.xdotool("key", name)
        self.wait_for_change(before, what)

    def down(self, name, pause=0.25):
        self.xdotool("keydown", name)
        time.sleep(pause)

    def up(self, name, pause=0.25):
        self.xdotool("keyup", name)
        time.sleep(pause)

    def finish(self, limit=LIMIT):
        """Waits for DOSBox to end (limit 0: kills it at once, after a failure
        elsewhere); kills it when it does not.  True when it ended by itself."""
        try:
            self.process.wait(timeout=limit)
            ended = True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            ended = False
        self.output = self.printed()  # for the failure message, once the files are gone
        shutil.rmtree(self.tmp, ignore_errors=True)
        return ended
