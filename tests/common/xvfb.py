"""A virtual X display (Xvfb) for the tests that drive real windows with
xdotool, and the X clients they start on it.

What Xvfb prints goes to a file: it prints much (the keymap compiler's
warnings at every key map change xdotool makes), and a pipe nobody reads
would fill and stop the server.  The display is ready once a client
connects; a server that ends before that (two servers took the same display
number) is started again.  A client that could not open the display (on a
loaded machine that happens now and then) is started again too.  Failures
say what was awaited, and give the last lines the server and the client
printed.
"""
import os
import subprocess
import tempfile
import time

LIMIT = float(os.environ.get("QV_LIMIT", "120"))  # seconds for one awaited step on a loaded machine
STARTS = 5  # starts of a server or a client before the test gives up

# What a client prints when it could not open the display.
DISPLAY_FAILED = ("Can't init SDL", "Failed to open display", "Can't open display", "cannot open display",
                  "unable to open display")


def last_lines(path, count=20):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode(errors="replace").splitlines()
    except OSError:
        return "(nothing)"
    return "\n".join(lines[-count:]) or "(nothing)"


def display_failed(printed):
    """True when a client's output says it could not open the display."""
    return any(m in printed for m in DISPLAY_FAILED)


class Display:
    """An Xvfb server on a display number it chooses itself (-displayfd),
    once it takes a client.  Usable with `with` or by close()."""

    def __init__(self, screen="1280x1024x24"):
        self.dir = tempfile.mkdtemp(prefix="quorvex-xvfb-")
        self.log_path = os.path.join(self.dir, "xvfb.log")
        said = []
        for attempt in range(STARTS):
            if self.start(screen):
                return
            said.append(self.printed())
        raise RuntimeError("Xvfb did not start (%d times): %s" % (STARTS, "\n---\n".join(said)))

    def start(self, screen):
        read, write = os.pipe()
        with open(self.log_path, "wb") as log:
            self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                                           pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)  # Xvfb writes its number once it listens, or ends
                if not c:
                    break
                number += c
        if number.strip():
            self.name = ":" + number.decode().strip()
            env = dict(os.environ, DISPLAY=self.name)
            end = time.monotonic() + LIMIT
            while self.server.poll() is None and time.monotonic() < end:
                try:
                    if subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True,
                                      timeout=LIMIT).returncode == 0 and self.server.poll() is None:
                        return True
                except subprocess.TimeoutExpired:
                    pass
                time.sleep(0.05)
        self.stop()
        return False

    def alive(self):
        return self.server.poll() is None

    def state(self):
        status = self.server.poll()
        return "Xvfb %s is running" % self.name if status is None else "Xvfb %s ended with %s" % (
            getattr(self, "name", "?"), status)

    def printed(self):
        """The last lines the server printed."""
        return last_lines(self.log_path)

    def stop(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def close(self):
        self.stop()
        try:
            os.remove(self.log_path)
            os.rmdir(self.dir)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Client:
    """An X client on the display (in a process group of its own), what it
    prints in a file; started again when it could not open the display."""

    def __init__(self, display, command, env, log_path):
        self.display = display
        self.command = command
        self.env = dict(env, DISPLAY=display.name)
        self.log_path = log_path
        self.starts = 0
        self.start()

    def start(self):
        self.starts += 1
        self.offset = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(self.command, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    def running(self):
        """True while it runs; starts it again (and says True) when it ended
        because it could not open a display that is still there."""
        if self.process.poll() is None:
            return True
        if display_failed(self.printed_since_start()) and self.starts < STARTS and self.display.alive():
            self.start()
            return True
        return False

    def printed(self):
        return last_lines(self.log_path, 40)

    def printed_since_start(self):
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self.offset)
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def state(self):
        status = self.process.poll()
        return "%s %s (started %d times); %s. It printed:\n%s" % (
            os.path.basename(self.command[0]), "is running" if status is None else "ended with status %s" % status,
            self.starts, self.display.state(), self.printed())

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 15)
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
            except ProcessLookupError:
                self.process.wait()
