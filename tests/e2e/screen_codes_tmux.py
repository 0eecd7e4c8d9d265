#!/usr/bin/env python3
"""The screen's codes in a real terminal: what the front end sends with the
codes a terminal description offers (the repeat code, erasing in the
colours of now, a clear in colours, moves along a row) shows in tmux cell
for cell and colour for colour what it shows with the plainest description
of the same colours.

Each scenario runs QVSETUP in the demo directory twice, in two tmux servers:
under a terminal type with those codes and under one without, and takes
both through the same whole-screen changes (the first screen, the help
pop-up and back, the printer screen, the main screen again) and a few small
ones (menu moves, typed characters).  After each step the two screens must
be the same.

    screen_codes_tmux.py --qvsetup QVSETUP --demo DEMO_DIR SCENARIO
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_harness  # noqa: E402
from tmux_harness import Tmux, check, main_screen_shown  # noqa: E402

# The pairs: the terminal type whose codes are checked, and the plain one of
# the same colours.  Inside tmux the front end repeats only ASCII glyphs
# (TMUX is set there), as tmux repeats no other.
PAIRS = {
    "xterm_256": ("xterm-256color", "tmux-256color"),
    "xterm_8": ("xterm", "screen"),
}

# Each step: the keys, then what shows that the program has drawn it.
STEPS = [
    ((), "the main screen", lambda s: main_screen_shown(s)),
    (("Right",), "the bar on Printer Configuration",
     lambda s: any("Add (create) a new printer configuration" in line for line in s)),
    (("Left",), "the bar back on Active List",
     lambda s: any("Add or remove a printer in the current" in line for line in s)),
    (("F1",), "the help pop-up", lambda s: any("Menu Help" in line for line in s)),
    (("Escape",), "the help pop-up closed",
     lambda s: main_screen_shown(s) and not any("Menu Help" in line for line in s)),
    (("P",), "the name prompt", lambda s: any("Printer Configuration to Add/Edit :" in line for line in s)),
    (("e", "p", "s"), "the name typed", lambda s: any("[EPS     ]" in line for line in s)),
    (("BSpace",), "a character rubbed out", lambda s: any("[EP      ]" in line for line in s)),
    (("s", "Enter"), "the printer screen", lambda s: any("Add/Edit Parms for EPS.DRV" in line for line in s)),
    (("Escape",), "the exit prompt", lambda s: any("Exit WITHOUT SAVING (Y/N)? : N" in line for line in s)),
    (("Y",), "the main screen again",
     lambda s: main_screen_shown(s) and not any("Exit WITHOUT" in line for line in s)),
]


def cells(t):
    """The pane as (character, fg, bg, bold) rows, all 80 cells of each; a
    blank by its background alone (its foreground does not show)."""
    # -N: every cell of a row, trailing blanks too (they have colours).
    rows = tmux_harness.cell_colours(t.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e").split("\n"))[:25]
    return [[(ch, None, bg, False) if ch == " " else (ch, fg, bg, bold) for ch, fg, bg, bold in row] for row in rows]


def settled(t, shown, what):
    """The pane once the step's mark shows and two readings agree."""
    t.wait_for(shown, what)
    previous = None
    for _ in range(200):
        now = cells(t)
        if now == previous:
            return now
        previous = now
        t.wait_for(shown, what)
    return previous


def alike(got, want):
    """The same cells; tmux leaves out of a row the blanks erased in colours
    at its end, which are judged as blanks there (their colour shows only
    where tmux tells it)."""
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        if len(g) > len(w) or g != w[:len(g)] or any(cell[0] != " " for cell in w[len(g):]):
            return False
    return True


def first_difference(got, want):
    for r, (g, w) in enumerate(zip(got, want)):
        for c, (a, b) in enumerate(zip(g, w)):
            if a != b:
                return "row %d column %d: %r, want %r" % (r, c, a, b)
        if len(g) != len(w):
            return "row %d: %d cells, want %d" % (r, len(g), len(w))
    return "%d rows, want %d" % (len(got), len(want))


def run_pair(t, root, args, pair):
    checked, plain = PAIRS[pair]
    demo = os.path.join(root, "demo")
    shutil.copytree(args.demo, demo)
    other_root = os.path.join(root, "plain")
    os.mkdir(other_root)
    reference = Tmux(other_root, term=plain)
    try:
        for each in (t, reference):
            tmux_harness.start(each, demo, args.qvsetup)
        for keys, what, shown in STEPS:
            for k in keys:
                t.keys(k)
                reference.keys(k)
            want = settled(reference, shown, what + " (TERM=%s)" % plain)
            got = None

            def same(_screen):
                nonlocal got
                got = cells(t)
                return alike(got, want)

            try:
                t.wait_for(same, what)
            except tmux_harness.Failure:
                check(False, "%s: under TERM=%s the screen differs from TERM=%s's: %s"
                      % (what, checked, plain, first_difference(got, want)), t.screen())
        for each in (t, reference):
            tmux_harness.leave_without_saving(each)
    finally:
        reference.close()


SCENARIOS = {name: (lambda pair: lambda t, root, args: run_pair(t, root, args, pair))(name) for name in PAIRS}
OPTIONS = [("--qvsetup", "the program"), ("--demo", "the demo directory")]


def main():
    return tmux_harness.main("qv-codes-", SCENARIOS, OPTIONS, term=lambda scenario: PAIRS[scenario][0])


if __name__ == "__main__":
    sys.exit(main())
