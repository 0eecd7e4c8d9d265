#!/usr/bin/env python3
"""qvsetup under a stream of random keys, in a real terminal (tmux, 80 x 25).

Thousands of random keys (characters, control keys, arrows, function keys,
Alt and Ctrl combinations, Esc sequences cut short) are typed into qvsetup in
bursts.  After each burst the program must still be running, or have ended
through "Save & Exit" with status 0 (random keys can choose it); then it is
started again.  At the end Esc and Y must still leave it, with status 0, the
terminal given back as it was, and no file written in its directory other
than the spooler's own: "QUORVEX.CFG", "PRNTSCRN.SPL", "QV.QUE" and the
NAME.DRV printer configurations.

Usage: qvsetup_stress.py --qvsetup BIN [--keys N] [--seed S]
Exit status 0 passed, 1 failed, 77 skipped (no tmux; with CI=true a failure).
"""
import argparse
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import tmux_harness as e2e  # noqa: E402

check = e2e.check
Failure = e2e.Failure

NAMED = ["Enter", "Tab", "BTab", "BSpace", "Escape", "Up", "Down", "Left", "Right", "Home", "End",
         "PPage", "NPage", "IC", "DC", "Space"] + ["F%d" % n for n in range(1, 13)] + \
        ["S-F%d" % n for n in range(1, 11)] + ["C-Left", "C-Right", "C-Home", "C-End", "M-Up", "S-Tab"]
# Ctrl-Z would suspend the program to the shell and Ctrl-\ quit it: both are
# the terminal's doing, not keys the program sees.
CONTROL = ["C-%s" % c for c in "abcdefghijklmnopqrstuvwxy"]
PRINTABLE = [chr(c) for c in range(0x21, 0x7F)]


def random_key(rng):
    r = rng.random()
    if r < 0.45:
        return ("-l", rng.choice(PRINTABLE))
    if r < 0.80:
        return (None, rng.choice(NAMED))
    if r < 0.90:
        return (None, rng.choice(CONTROL))
    if r < 0.97:
        return (None, "M-" + rng.choice("abcdefghijklmnopqrstuvwxyz0123456789"))
    # The start of an escape sequence and nothing after it.
    return ("-l", rng.choice(["\x1b[", "\x1bO", "\x1b[1;", "\x1b[2", "\xc3"]))


def snapshot(directory):
    files = {}
    for name in os.listdir(directory):
        p = os.path.join(directory, name)
        if os.path.isfile(p):
            with open(p, "rb") as f:
                files[name] = f.read()
    return files


SPOOLER_FILES = {"QUORVEX.CFG", "PRNTSCRN.SPL", "QV.QUE"}


def spoolers_own(name):
    n = name.upper()
    return n in SPOOLER_FILES or (n.endswith(".DRV") and 4 < len(n) <= 12)


def exit_status(t, timeout=10.0):
    """The status the window wrote when the program ended (None: still running)."""
    deadline = time.time() + timeout
    path = os.path.join(t.root, "run-%d.status" % t.runs)
    while True:
        if os.path.exists(path):
            with open(path) as f:
                text = f.read().strip()
            if text:
                return int(text)
        if time.time() >= deadline:
            return None
        time.sleep(0.05)


def program_ended(t):
    return exit_status(t, timeout=0) is not None


def leave(t, timeout=240.0):
    """Esc, and Y at the exit prompt, until the program has ended.  The keys
    queue behind whatever is still pending (every refused key costs a beep
    of a fifth of a second), so this waits for the program to catch up."""
    deadline = time.time() + timeout
    started = time.time()
    while not program_ended(t):
        check(time.time() < deadline, "Esc and Y do not end the program within %d s (window: %s)"
              % (timeout, t.display("#{pane_current_command} dead=#{pane_dead}")), t.screen())
        if any("Exit WITHOUT SAVING (Y/N)?" in line for line in t.screen()):
            t.type("Y", pause=0.5)
        else:
            t.keys("Escape", pause=1.0)
    return time.time() - started


def wait_stable(t, timeout=60.0):
    """Until the screen has not changed for half a second."""
    deadline = time.time() + timeout
    last = t.screen()
    while time.time() < deadline:
        time.sleep(0.5)
        now = t.screen()
        if now == last:
            return now
        last = now
    raise Failure("the screen kept changing for %d s" % timeout + "\n--- screen ---\n" + "\n".join(last))


def start(t, d, args):
    """qvsetup in a window of its own, which stays (remain-on-exit) after it
    ends: keys typed after the end reach a sleeping process, never a shell.
    The window writes the exit status to run-N.status, and run-N.same when
    the terminal settings are back as they were."""
    if t.runs:
        t.tmux("kill-window", "-t", "e2e:run%d" % t.runs, check_rc=False)
    t.runs += 1
    n = t.runs
    script = ("cd '%s' && stty -g > ../stty.before; '%s'; s=$?; trap '' INT QUIT TSTP; "
              "stty -g > ../stty.after; cmp -s ../stty.before ../stty.after && echo same > ../run-%d.same; "
              "echo $s > ../run-%d.status; stty -echo; exec sleep 100000" % (d, args.qvsetup, n, n))
    t.tmux("new-window", "-t", "e2e", "-n", "run%d" % n, "sh", "-c", script)
    t.tmux("select-window", "-t", "e2e:run%d" % n)
    t.wait_for(e2e.main_screen_shown, "the main screen")


def ended_normally(t, typed):
    """The program has ended: with status 0 and the terminal given back."""
    status = exit_status(t)
    check(status == 0, "the program ended with status %s after %d keys" % (status, typed), t.screen())
    check(os.path.exists(os.path.join(t.root, "run-%d.same" % t.runs)), "the terminal settings were not given back")
    check(t.display("#{alternate_on}") == "0", "the terminal stayed on the alternate screen", t.screen())
    check(t.display("#{cursor_flag}") == "1", "the cursor stayed hidden", t.screen())


def restart(t, d, args, typed):
    """The keys chose "Save & Exit", or Y at the exit prompt: a normal end.
    The program is started again."""
    ended_normally(t, typed)
    start(t, d, args)
    return 1


def run(t, root, args):
    rng = random.Random(args.seed)
    d = e2e.fresh_directory(root, configs=[("EPS_RMFX.DRV", 1613), ("LASER.DRV", 1613)])
    before = snapshot(d)
    t.tmux("set-option", "-g", "remain-on-exit", "on")
    start(t, d, args)
    typed = 0
    restarts = 0
    bursts = 0
    while True:
        if typed < args.keys:
            burst = [random_key(rng) for _ in range(rng.randint(5, 40))]
            for flag, key in burst:
                if flag:
                    t.tmux("send-keys", "-t", "e2e", flag, key)
                else:
                    t.tmux("send-keys", "-t", "e2e", key)
            typed += len(burst)
            bursts += 1
            time.sleep(0.05)
            if bursts % 5 and typed < args.keys:
                continue
        # Every few bursts, and at the end: the program has taken in what
        # was typed and is either still running or ended normally.
        wait_stable(t)
        if program_ended(t):
            restarts += restart(t, d, args, typed)
            if typed >= args.keys:
                args.keys += 200  # the program that is to leave on Esc, Y gets keys of its own
        elif typed >= args.keys:
            break
    seconds = leave(t)
    ended_normally(t, typed)

    after = snapshot(d)
    for name, content in after.items():
        if before.get(name) != content:
            check(spoolers_own(name), "qvsetup wrote %r, which is not one of the spooler's files" % name)
    for name in before:
        if not spoolers_own(name):
            check(name in after and after[name] == before[name], "qvsetup changed or removed %r" % name)
    extra = sorted(name for name in set(os.listdir(root)) - {"qv", "tmux.sock", "tmux.conf", "stty.before",
                                                            "stty.after"}
                   if not re.match(r"run-\d+\.(status|same)$", name))
    check(not extra, "files written beside the directory: %s" % extra)
    print("%d keys typed, %d restarts after Save & Exit or Y, left %.1f s after the last key; files now: %s"
          % (typed, restarts, seconds, sorted(after)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--qvsetup", required=True)
    p.add_argument("--keys", type=int, default=3000)
    p.add_argument("--seed", type=int, default=1993)
    args = p.parse_args()
    args.qvsetup = os.path.abspath(args.qvsetup)

    def stress(t, root):
        t.root = root
        t.runs = 0
        run(t, root, args)

    return e2e.run_in_tmux("qv-stress-", "stress", stress)


if __name__ == "__main__":
    sys.exit(main())
