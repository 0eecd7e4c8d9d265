#!/usr/bin/env python3
"""End-to-end tests of the keys terminals send alike, in tmux (see
tmux_harness.py) with its extended-keys option on and off: Ctrl+BackSpace
and Ctrl+Z entered in QVSETUP's hot-key editor and saved, and Ctrl-V giving
the next key Ctrl where a terminal sends Ctrl+H as BackSpace.

Usage: keys_tmux.py --qvsetup BIN SCENARIO
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import check, fresh_directory, start, wait_exit, check_terminal_restored, main_screen_shown  # noqa: E402
import tmux_harness  # noqa: E402


def hot_keys_saved(d):
    with open(os.path.join(d, "QUORVEX.CFG"), "rb") as f:
        cfg = f.read()
    check(len(cfg) == 186, "QUORVEX.CFG is %d bytes" % len(cfg))
    return list(cfg[9:13])


def enter_hot_keys(t, root, args, extended, steps, want):
    """Change Hot Keys, the steps (tmux key names, or bytes for send-keys
    -H), F10, Save & Exit; the four bytes saved must be want."""
    t.tmux("set", "-g", "extended-keys", extended)
    d = fresh_directory(root)
    start(t, d, args.qvsetup)
    t.wait_for(main_screen_shown, "the main screen")
    t.keys("C")
    t.wait_for(lambda s: len(s) > 9 and "[   Alt    ]" in s[9], "the hot key editor")
    for step in steps:
        if isinstance(step, bytes):
            t.tmux("send-keys", "-t", "e2e", "-H", *("%02x" % b for b in step))
        else:
            t.keys(step, pause=0.05)
    t.keys("F10")
    t.wait_for(lambda s: len(s) > 10 and "[" not in s[9] and "[" not in s[10], "the end of the hot key editor")
    t.keys("S")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s (stopped by Ctrl+Z?)" % status, screen)
    got = hot_keys_saved(d)
    check(got == want, "hot keys saved %s, not %s" % (got, want), screen)
    check_terminal_restored(t, d)


# Screen Modes: Ctrl+Z; Main Menu: Ctrl+BackSpace (29 14, 29 44).
def scenario_extended_on(t, root, args):
    enter_hot_keys(t, root, args, "on", ["Down", "C-z", "Up", "C-BSpace"], [29, 14, 29, 44])


def scenario_extended_off(t, root, args):
    # Ctrl+BackSpace as a terminal without extended keys sends it: ^H.
    enter_hot_keys(t, root, args, "off", ["Down", "C-z", "Up", b"\x08"], [29, 14, 29, 44])


def scenario_ctrl_v(t, root, args):
    # Ctrl-V then h: Ctrl+H for Main Menu; Ctrl-V then Tab: Ctrl+Tab for
    # Screen Modes (Down and Up switch while the shift key field waits).
    enter_hot_keys(t, root, args, "off", ["C-v", "h", "Down", "C-v", "Tab"], [29, 35, 29, 15])


SCENARIOS = {
    "extended_on": scenario_extended_on,
    "extended_off": scenario_extended_off,
    "ctrl_v": scenario_ctrl_v,
}


def main():
    return tmux_harness.main("qv-keys-", SCENARIOS, [("--qvsetup", "the program")])


if __name__ == "__main__":
    sys.exit(main())
