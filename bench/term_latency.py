#!/usr/bin/env python3
"""How soon qvsetup answers the keys whose answer waits on time, measured on
a pseudo terminal of 80 x 25 (xterm's description, as a terminal would be):

  - lone Esc: from an Esc written on the main screen to the error beep the
    exit prompt begins with (the Esc key acted on);
  - Esc to exit prompt: from that Esc to "Exit WITHOUT SAVING" drawn;
  - refused key to next key: from a key the name field refuses (Ctrl-B)
    to the letter typed right after it drawn.

Each for a terminal that reports keys unambiguously (it answers the
modifyOtherKeys question, as xterm does), for one that does not (the Esc
waits for a digit: ESCDELAY, 300 ms by default), and with ESCDELAY=25; the
refused key with each --bell kind.  Prints the minimum, median and maximum
of each in milliseconds; a benchmark, not a test.

    term_latency.py QVSETUP DEMO_DIR [ROUNDS]
"""
import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time


class Program:
    def __init__(self, qvsetup, demo, env_extra, args=(), answer=None):
        self.work = tempfile.mkdtemp(prefix="qv-latency-")
        self.drive = os.path.join(self.work, "qv")
        shutil.copytree(demo, self.drive)
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("ESCDELAY", None)
        env.update(env_extra)
        self.answer = answer  # what the terminal answers to the key reporting questions
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execve(qvsetup, [qvsetup, "--directory", self.drive] + list(args), env)
        self.out = b""
        self.answered = False
        self.wait_for(b"Quorvex Setup Utility")
        self.settle()

    def pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if r:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                raise SystemExit("qvsetup ended: %r" % self.out[-300:])
            self.out += data
            if self.answer and not self.answered and b"\x1b[?4m" in self.out:
                os.write(self.fd, self.answer)
                self.answered = True
            return True
        return False

    def wait_for(self, text, start=0, limit=10.0):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            at = self.out.find(text, start)
            if at >= 0:
                return time.monotonic()
            self.pump(0.005)
        raise SystemExit("no %r after %.0f s: %r" % (text, limit, self.out[start:][-300:]))

    def settle(self, quiet=0.4):
        """Reads until nothing came for `quiet` seconds."""
        while self.pump(quiet):
            pass

    def type(self, data):
        os.write(self.fd, data)

    def close(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        shutil.rmtree(self.work, ignore_errors=True)


def escape_figures(qvsetup, demo, rounds, env, answer, esc=b"\x1b"):
    p = Program(qvsetup, demo, env, answer=answer)
    lone, prompt = [], []
    try:
        for _ in range(rounds):
            start = len(p.out)
            t0 = time.monotonic()
            p.type(esc)
            lone.append(p.wait_for(b"\a", start) - t0)
            prompt.append(p.wait_for(b"Exit WITHOUT SAVING", start) - t0)
            p.settle()
            p.type(b"\r")  # its answer N: back to the main menu
            p.settle()
    finally:
        p.close()
    return lone, prompt


def refused_figures(qvsetup, demo, rounds, bell):
    p = Program(qvsetup, demo, {}, args=("--bell", bell))
    figures = []
    try:
        p.type(b"P")
        p.wait_for(b"Printer Configuration to Add/Edit")
        p.settle()
        letters = b"QWERTYUIOP"
        for i in range(rounds):
            letter = letters[i % len(letters):][:1]
            start = len(p.out)
            t0 = time.monotonic()
            p.type(b"\x02")  # Ctrl-B: refused by the key reader
            time.sleep(0.002)  # a read of its own, as a typist's next key
            p.type(letter.lower())
            figures.append(p.wait_for(letter, start) - t0)
            p.settle()
            p.type(b"\x7f")
            p.settle()
    finally:
        p.close()
    return figures


def show(name, seconds):
    ms = sorted(s * 1000 for s in seconds)
    print("%-58s min %7.1f  median %7.1f  max %7.1f ms" % (name, ms[0], statistics.median(ms), ms[-1]))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    qvsetup, demo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    cases = [
        ("modifyOtherKeys answered (xterm)", {}, b"\x1b[>4;2m", b"\x1b"),
        ("kitty protocol answered (Esc as CSI 27 u)", {}, b"\x1b[?1u", b"\x1b[27u"),
        ("no answer, ESCDELAY unset (300 ms)", {}, None, b"\x1b"),
        ("no answer, ESCDELAY=25", {"ESCDELAY": "25"}, None, b"\x1b"),
    ]
    for name, env, answer, esc in cases:
        lone, prompt = escape_figures(qvsetup, demo, rounds, env, answer, esc)
        show("lone Esc, " + name, lone)
        show("Esc to exit prompt, " + name, prompt)
    for bell in ("both", "sound", "flash"):
        show("refused key to next key drawn, --bell " + bell, refused_figures(qvsetup, demo, rounds, bell))
    return 0


if __name__ == "__main__":
    sys.exit(main())
