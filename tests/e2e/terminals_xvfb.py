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
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# How long a step may take on a loaded machine before the test gives up.
LIMIT = float(os.environ.get("QV_LIMIT", "60"))


class Failure(Exception):
    pass


def missing(tool):
    message = "%s is not installed" % tool
    if os.environ.get("CI") == "true":
        print("FAIL: " + message + " (CI needs it: scripts/lib.sh lists it)")
        sys.exit(1)
    print("SKIP: " + message)
    sys.exit(77)


def wait_for(what, test, limit=LIMIT, describe=lambda: ""):
    """Polls test() until it is true; fails naming `what` after `limit` s."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.02)
    raise Failure("waited %.0f s for %s%s" % (limit, what, describe()))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class Display:
    """An Xvfb display of its own (the first free number, from Xvfb itself),
    once it takes connections.  A server that ends before that (another one
    took its number meanwhile) is started again."""

    def __init__(self):
        said = []
        for attempt in range(5):
            r, w = os.pipe()
            self.server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                           pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            os.close(w)
            number = b""
            with os.fdopen(r, "rb") as f:
                while not number.endswith(b"\n"):
                    chunk = f.read(1)
                    if not chunk:
                        break
                    number += chunk
            if number.endswith(b"\n"):
                self.name = ":" + number.decode().strip()
                if self.wait_ready():
                    return
            self.server.kill()
            said.append(self.server.communicate()[1].decode(errors="replace").strip()[-400:])
        raise Failure("Xvfb did not start: " + " / ".join(said))

    def wait_ready(self):
        env = dict(os.environ, DISPLAY=self.name)
        end = time.monotonic() + LIMIT
        while time.monotonic() < end and self.server.poll() is None:
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return True
            time.sleep(0.05)
        return False

    def close(self):
        self.server.terminate()
        self.server.wait()


class Run:
    def __init__(self, args, terminal, display, work):
        self.work = work
        self.logs = os.path.join(work, "logs")
        os.mkdir(self.logs)
        self.drive = os.path.join(work, "drive")
        shutil.copytree(args.demo, self.drive)
        for name in ("QUORVEX.CFG", "Quorvex.CFG"):
            if os.path.exists(os.path.join(self.drive, name)):
                os.remove(os.path.join(self.drive, name))
        env = dict(os.environ, DISPLAY=display.name, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("ESCDELAY", None)
        program = [sys.executable, os.path.join(HERE, "pty_log.py"), self.logs, args.qvsetup, "--directory", self.drive]
        if terminal == "xterm":
            command = ["xterm", "-geometry", "100x30", "-xrm", "XTerm*allowSendEvents: true", "-e"] + program
        else:
            command = ["kitty", "--config", "NONE", "-o", "initial_window_width=100c", "-o", "initial_window_height=30c",
                       "-o", "remember_window_size=no", "-o", "font_size=9", "-o", "confirm_os_window_close=0", "-o", "clear_all_shortcuts=yes"] + program
        self.env = env
        self.terminal = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "terminal.err"), "wb"),
                                         start_new_session=True)
        self.window = wait_for("the %s window" % terminal, self.find_window, describe=self.terminal_said)

    def terminal_said(self):
        said = read(os.path.join(self.work, "terminal.err")).decode(errors="replace").strip()
        alive = "running" if self.terminal.poll() is None else "ended with %s" % self.terminal.returncode
        return " (the terminal %s%s)" % (alive, "; it said: " + said[-800:] if said else "")

    def xdotool(self, *words):
        return subprocess.run(["xdotool"] + list(words), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def find_window(self):
        if self.terminal.poll() is not None:
            raise Failure("the terminal ended at once" + self.terminal_said())
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.terminal.pid), "--name", ".")
        ids = found.stdout.split()
        if not ids:
            return None
        self.xdotool("windowfocus", "--sync", ids[0])
        return ids[0]

    def out(self):
        return read(os.path.join(self.logs, "out"))

    def keys_in(self):
        return read(os.path.join(self.logs, "in"))

    def press(self, *keys):
        for k in keys:
            r = self.xdotool("key", "--clearmodifiers", k)
            if r.returncode != 0:
                raise Failure("xdotool key %s: %s" % (k, r.stderr.strip()))

    def status(self):
        s = read(os.path.join(self.logs, "status"))
        return int(s) if s else None

    def close(self):
        if self.terminal.poll() is None:
            os.killpg(self.terminal.pid, signal.SIGTERM)
            try:
                self.terminal.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.terminal.pid, signal.SIGKILL)
                self.terminal.wait()


def scenario(run, terminal):
    # The terminal's answer says the unambiguous reporting is on: keys typed
    # from now on come in its forms.
    answer = b"\x1b[>4;2m" if terminal == "xterm" else b"\x1b[?1u"
    wait_for("the program to ask for key reporting",
             lambda: b"\x1b[>1u" in run.out() and b"\x1b[>4;2m" in run.out(),
             describe=lambda: " (it wrote %r)" % run.out()[-300:])
    wait_for("%s's answer %r" % (terminal, answer), lambda: answer in run.keys_in(),
             describe=lambda: " (it sent %r)" % run.keys_in()[-200:])
    # Change Hot Keys: the editor shows the block cursor once it waits for
    # a combination.
    before = len(run.out())
    run.press("c")
    block = (b"\x1b[1 q", b"\x1b[2 q", b"\x1b[?12;25h")  # DECSCUSR, or terminfo's cvvis
    wait_for("the hot-key editor", lambda: any(b in run.out()[before:] for b in block),
             describe=lambda: " (the screen got %r; the terminal sent %r)" % (run.out()[before:][-300:], run.keys_in()[-100:]))
    # Screen Modes: Ctrl+Z (a combination, not a stop); Main Menu:
    # Ctrl+BackSpace (free now); F10 keeps them; Save & Exit (the program
    # reads the keys in order, the S once the editor has ended).
    run.press("Down", "ctrl+z", "Up", "ctrl+BackSpace", "F10", "s")
    status = wait_for("the program to end (was it stopped by Ctrl+Z?)", lambda: run.status() is not None and [run.status()],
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
    wait_for("the kitty protocol's answer", lambda: b"\x1b[?1u" in run.keys_in(),
             describe=lambda: " (it sent %r)" % run.keys_in()[-200:])
    run.press("c")
    wait_for("kitty reporting every key", lambda: b"\x1b[?11u" in run.keys_in(),
             describe=lambda: " (the program wrote %r; kitty sent %r)" % (run.out()[-200:], run.keys_in()[-200:]))
    # (62: the right Shift's key code in Xvfb's keyboard map; xdotool's
    # Shift_R presses the left one with it.)
    for words in (["keydown", "alt"], ["keydown", "ctrl"], ["keyup", "ctrl"], ["keyup", "alt"],
                  ["key", "Down"], ["keydown", "62"], ["key", "a"], ["keyup", "62"], ["key", "F10"], ["key", "s"]):
        r = run.xdotool(*words)
        if r.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(words), r.stderr.strip()))
    status = wait_for("the program to end", lambda: run.status() is not None and [run.status()],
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
        display = Display()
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
