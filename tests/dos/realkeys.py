"""Real key presses for DOS programs: DOSBox in a virtual X display, fed by xdotool.

The key feeder (FEEDER.COM) can only put keys into the BIOS buffer; a program
that reads the keyboard controller itself (the hot key capture's INT 9 handler
reading port 60h) needs key presses that DOSBox's emulated keyboard sees, with
their make and break codes.  Those come from X events sent to DOSBox's window.
"""
import os
import shutil
import subprocess
import tempfile
import time

import dosbox

TOOLS = ("Xvfb", "xdotool")


class Display:
    """An Xvfb server on a display number it chooses itself."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)
                if not c:
                    break
                number += c
        if not number.strip():
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()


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
        env = dict(os.environ, DISPLAY=display.name, SDL_AUDIODRIVER="dummy", HOME=self.tmp)
        env.pop("SDL_VIDEODRIVER", None)
        self.env = env
        self.process = subprocess.Popen(
            [dosbox.dosbox_path(), "-conf", conf_path, "-c", "mount c \"%s\"" % directory, "-c", "c:",
             "-c", "call T.BAT", "-c", "exit"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, timeout=30,
                              check=False).stdout.decode().split()

    def wait_for(self, name, timeout=30):
        """Waits for the batch to write a file; True when it came."""
        end = time.time() + timeout
        path = os.path.join(self.directory, name)
        while time.time() < end:
            if os.path.exists(path):
                return True
            if self.process.poll() is not None:
                return os.path.exists(path)
            time.sleep(0.05)
        return False

    def focus(self):
        end = time.time() + 30
        while self.window is None and time.time() < end:
            found = self.xdotool("search", "--pid", str(self.process.pid))
            if found:
                self.window = found[-1]
            else:
                time.sleep(0.1)
        if self.window is None:
            raise RuntimeError("no DOSBox window")
        self.xdotool("windowfocus", "--sync", self.window)

    def key(self, *names, pause=0.25):
        for n in names:
            self.xdotool("key", n)
            time.sleep(pause)

    def down(self, name, pause=0.25):
        self.xdotool("keydown", name)
        time.sleep(pause)

    def up(self, name, pause=0.25):
        self.xdotool("keyup", name)
        time.sleep(pause)

    def finish(self, timeout=30):
        """Waits for DOSBox to end; kills it when it does not.  True when it ended by itself."""
        try:
            self.process.wait(timeout=timeout)
            ended = True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            ended = False
        shutil.rmtree(self.tmp, ignore_errors=True)
        return ended
