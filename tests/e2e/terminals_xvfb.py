#!/usr/bin/env python3
"""QVSETUP's hot-key editor in real terminal emulators, on a virtual X
display fed with real key presses by xdotool: xterm (which qvsetup asks for
modifyOtherKeys) and kitty (its keyboard protocol).  Ctrl+BackSpace, which
such terminals would otherwise send as ^H, and Ctrl+Z, which would stop the
program, are entered as hot keys and saved.

    terminals_xvfb.py --qvsetup PATH --demo DIR TERMINAL

TERMINAL is xterm or kitty.  Exit status 77 (skipped) when a tool is
missing, unless CI=true: then that is a failure.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
import xvfb  # noqa: E402

# How long a step may take on a loaded machine before the test gives up.
LIMIT = xvfb.LIMIT


class Failure(Exception):
    pass


def missing(tool):
    message = "%s is not installed" % tool
    if os.environ.get("CI") == "true":
        print("FAIL: " + message + " (CI needs it: scripts/lib.sh lists it)")
        sys.exit(1)
    print("SKIP: " + message)
    sys.exit(77)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class Run:
    """The terminal running qvsetup (through pty_log.py, which records what
    each side wrote) in a window of the display.  Every wait watches the
    terminal: one that could not open the display is started again, one that
    ended otherwise fails the wait at once with what it printed."""

    def __init__(self, args, terminal, display, work):
        self.work = work
        self.terminal_name = terminal
        self.logs = os.path.join(work, "logs")
        self.drive = os.path.join(work, "drive")
        self.display = display
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("ESCDELAY", None)
        self.env = dict(env, DISPLAY=display.name)
        program = [sys.executable, os.path.join(HERE, "pty_log.py"), self.logs, args.qvsetup, "--directory", self.drive]
        if terminal == "xterm":
            command = ["xterm", "-geometry", "100x30", "-xrm", "XTerm*allowSendEvents: true", "-e"] + program
        else:
            command = ["kitty", "--config", "NONE", "-o", "initial_window_width=100c", "-o", "initial_window_height=30c",
                       "-o", "remember_window_size=no", "-o", "font_size=9", "-o", "confirm_os_window_close=0", "-o", "clear_all_shortcuts=yes"] + program
        self.args = args
        self.fresh_drive()
        self.window = None
        self.terminal = xvfb.Client(display, command, env, os.path.join(work, "terminal.log"))
        self.wait_for("the %s window" % terminal, self.find_window)
        self.focus()

    def fresh_drive(self):
        """The demo drive without a configuration (a terminal that could not
        open the display never starts the program: a new start uses it as
        it is)."""
        os.mkdir(self.logs)
        shutil.copytree(self.args.demo, self.drive)
        for name in ("QUORVEX.CFG", "Quorvex.CFG"):
            if os.path.exists(os.path.join(self.drive, name)):
                os.remove(os.path.join(self.drive, name))

    def said(self):
        return "\n%s\n(the program wrote %r;\n the terminal sent %r)" % (
            self.terminal.state(), self.out()[-300:], self.keys_in()[-200:])

    def wait_for(self, what, test, limit=LIMIT, describe=lambda: ""):
        """Polls test() until it gives a true value; fails naming `what`
        when the terminal ended or after `limit` s."""
        end = time.monotonic() + limit
        while True:
            value = test()
            if value:
                return value
            if self.terminal.process.poll() is not None:
                value = test()  # (what it did before it ended)
                if value:
                    return value
                starts = self.terminal.starts
                if not self.terminal.running():
                    raise Failure("the terminal ended before %s%s%s" % (what, describe(), self.said()))
                if self.terminal.starts != starts and self.window is not None:
                    raise Failure("the terminal lost its display after its window came, before %s%s" % (what, self.said()))
            if time.monotonic() > end:
                raise Failure("waited %.0f s for %s%s%s" % (limit, what, describe(), self.said()))
            time.sleep(0.02)

    def xdotool(self, *words):
        try:
            return subprocess.run(["xdotool"] + list(words), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, timeout=LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure("xdotool %s did not end within %.0f s%s" % (" ".join(words), LIMIT, self.said()))

    def find_window(self):
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.terminal.process.pid), "--name", ".")
        ids = found.stdout.split()
        if ids:
            self.window = ids[0]
        return self.window

    def focused(self):
        return self.xdotool("getwindowfocus").stdout.strip() == self.window

    def focus(self):
        """Gives the window the keyboard and waits until it has it (keys
        sent before would go nowhere)."""
        def given():
            if self.focused():
                return True
            self.xdotool("windowfocus", self.window)
            return self.focused()
        self.wait_for("the keyboard focus on the %s window %s" % (self.terminal_name, self.window), given)

    def out(self):
        return read(os.path.join(self.logs, "out"))

    def keys_in(self):
        return read(os.path.join(self.logs, "in"))

    def send(self, *words):
        if not self.focused():
            self.focus()
        r = self.xdotool(*words)
        if r.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(words), r.stderr.strip()))

    def press(self, *keys):
        for k in keys:
            self.send("key", "--clearmodifiers", k)

    def status(self):
        s = read(os.path.join(self.logs, "status"))
        return int(s) if s.strip() else None

    def close(self):
        self.terminal.stop()


def scenario(run, terminal):
    # The terminal's answer says the unambiguous reporting is on: keys typed
    # from now on come in its forms.
    answer = b"\x1b[>4;2m" if terminal == "xterm" else b"\x1b[?1u"
    run.wait_for("the program to ask for key reporting",
             lambda: b"\x1b[>1u" in run.out() and b"\x1b[>4;2m" in run.out(),
             describe=lambda: " (it wrote %r)" % run.out()[-300:])
    run.wait_for("%s's answer %r" % (terminal, answer), lambda: answer in run.keys_in(),
             describe=lambda: " (it sent %r)" % run.keys_in()[-200:])
    # Change Hot Keys: the editor shows the block cursor once it waits for
    # a combination.
    before = len(run.out())
    run.press("c")
    block = (b"\x1b[1 q", b"\x1b[2 q", b"\x1b[?12;25h")  # DECSCUSR, or terminfo's cvvis
    run.wait_for("the hot-key editor", lambda: any(b in run.out()[before:] for b in block),
             describe=lambda: " (the screen got %r; the terminal sent %r)" % (run.out()[before:][-300:], run.keys_in()[-100:]))
    # Screen Modes: Ctrl+Z (a combination, not a stop); Main Menu:
    # Ctrl+BackSpace (free now); F10 keeps them; Save & Exit (the program
    # reads the keys in order, the S once the editor has ended).
    run.press("Down", "ctrl+z", "Up", "ctrl+BackSpace", "F10", "s")
    status = run.wait_for("the program to end (was it stopped by Ctrl+Z?)", lambda: run.status() is not None and [run.status()],
                      describe=lambda: " (the keys sent: %r)" % run.keys_in()[-200:])[0]
    if status != 0:
        raise Failure("qvsetup ended with status %d" % status)
    cfg = read(os.path.join(run.drive, "QUORVEX.CFG"))
    if len(cfg) != 186:
        raise Failure("QUORVEX.CFG is %d bytes, not 186" % len(cfg))
    hot = list(cfg[9:13])
    if hot != [29, 14, 29, 44]:
        raise Failure("the hot keys saved are %s, not Ctrl+BackSpace and Ctrl+Z [29, 14, 29, 44] (keys sent: %r)"
                      % (hot, run.keys_in()))
    # Key reporting given back before the normal screen.
    out = run.out()
    if out.rfind(b"\x1b[<u") < 0 or out.rfind(b"\x1b[>4m") < 0:
        raise Failure("the key reporting was not switched off at the end")


def scenario_shift_keys(run, terminal):
    """kitty reports every press and release while the editor reads keys:
    Alt then Ctrl (a shift key as the second key) and the right Shift are
    combinations too, as on a PC keyboard."""
    run.wait_for("the kitty protocol's answer", lambda: b"\x1b[?1u" in run.keys_in(),
             describe=lambda: " (it sent %r)" % run.keys_in()[-200:])
    run.press("c")
    run.wait_for("kitty reporting every key", lambda: b"\x1b[?11u" in run.keys_in(),
             describe=lambda: " (the program wrote %r; kitty sent %r)" % (run.out()[-200:], run.keys_in()[-200:]))
    # (62: the right Shift's key code in Xvfb's keyboard map; xdotool's
    # Shift_R presses the left one with it.)
    for words in (["keydown", "alt"], ["keydown", "ctrl"], ["keyup", "ctrl"], ["keyup", "alt"],
                  ["key", "Down"], ["keydown", "62"], ["key", "a"], ["keyup", "62"], ["key", "F10"], ["key", "s"]):
        run.send(*words)
    status = run.wait_for("the program to end", lambda: run.status() is not None and [run.status()],
                      describe=lambda: " (kitty sent %r)" % run.keys_in()[-300:])[0]
    if status != 0:
        raise Failure("qvsetup ended with status %d" % status)
    hot = list(read(os.path.join(run.drive, "QUORVEX.CFG"))[9:13])
    if hot != [56, 29, 54, 30]:
        raise Failure("the hot keys saved are %s, not Alt+Ctrl and RghtShift+A [56, 29, 54, 30] (kitty sent %r)"
                      % (hot, run.keys_in()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvsetup", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("terminal", choices=["xterm", "kitty"])
    parser.add_argument("--shift-keys", action="store_true", help="kitty: shift keys pressed on their own")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", args.terminal):
        if not shutil.which(tool):
            missing(tool)
    work = tempfile.mkdtemp(prefix="qv-%s-" % args.terminal)
    display = None
    run = None
    try:
        try:
            display = xvfb.Display()
        except RuntimeError as e:
            raise Failure(str(e))
        run = Run(args, args.terminal, display, work)
        if args.shift_keys:
            scenario_shift_keys(run, args.terminal)
            print("PASS: %s: Alt then Ctrl, and the right Shift with A, entered as hot keys and saved" % args.terminal)
        else:
            scenario(run, args.terminal)
            print("PASS: %s: Ctrl+BackSpace and Ctrl+Z entered as hot keys and saved" % args.terminal)
        return 0
    except Failure as e:
        print("FAIL: %s: %s" % (args.terminal, e))
        return 1
    finally:
        if run:
            run.close()
        if display:
            display.close()
        if os.environ.get("QV_KEEP") is None: shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
