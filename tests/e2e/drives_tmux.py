#!/usr/bin/env python3
"""End-to-end tests of qvsetup in tmux over a directory holding what DOS
cannot have: a FIFO named Quorvex.CFG at start, and Quorvex.$$$ a symlink to
a file outside the directory at Save & Exit.

Usage: drives_tmux.py --qvsetup BIN SCENARIO
Exit status 0 passed, 1 failed, 77 skipped (no tmux; with CI=true a missing
tmux is a failure).
"""
import argparse
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_harness as e2e  # noqa: E402

check = e2e.check


def scenario_fifo_start(t, root, args):
    """A FIFO named Quorvex.CFG: the main screen comes at once (the FIFO is
    no file to DOS), the keys work, and the FIFO is left as it was."""
    d = e2e.fresh_directory(root, configs=[("EPS_RMFX.DRV", 1613)])
    fifo = os.path.join(d, "Quorvex.CFG")
    os.mkfifo(fifo)
    e2e.start(t, d, args.qvsetup)
    t.wait_for(e2e.main_screen_shown, "the main screen (a blocked read of the FIFO shows none)")
    t.keys("Escape")
    t.wait_text("Exit WITHOUT SAVING (Y/N)? : N")
    t.keys("Y")
    status, screen = e2e.wait_exit(t)
    check(status == 0, "exit status %s" % status, screen)
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "the FIFO is gone")
    e2e.check_terminal_restored(t, d)


def scenario_symlinked_tmp(t, root, args):
    """Quorvex.$$$ a symlink to a file outside the directory: Save & Exit never
    writes through it, and Quorvex.CFG never becomes a link."""
    d = e2e.fresh_directory(root, configs=[("EPS_RMFX.DRV", 1613)])
    outside = os.path.join(root, "outside.txt")
    with open(outside, "wb") as f:
        f.write(b"outside the drive\n")
    link = os.path.join(d, "Quorvex.$$$")
    os.symlink(outside, link)
    e2e.start(t, d, args.qvsetup)
    t.wait_for(e2e.main_screen_shown, "the main screen")
    t.type("s")
    status, screen = e2e.wait_exit(t)
    check(status is not None, "no exit status", screen)
    with open(outside, "rb") as f:
        check(f.read() == b"outside the drive\n", "the file outside the directory was written")
    check(os.path.islink(link), "Quorvex.$$$ is no longer the symlink")
    for name in os.listdir(d):
        p = os.path.join(d, name)
        if p != link:
            check(stat.S_ISREG(os.lstat(p).st_mode), "%s is not a regular file" % name)
    e2e.check_terminal_restored(t, d)


SCENARIOS = {
    "fifo_start": scenario_fifo_start,
    "symlinked_tmp": scenario_symlinked_tmp,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--qvsetup", required=True)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    args = p.parse_args()
    args.qvsetup = os.path.abspath(args.qvsetup)
    return e2e.run_in_tmux("qv-drives-e2e-", args.scenario,
                           lambda t, root: SCENARIOS[args.scenario](t, root, args))


if __name__ == "__main__":
    sys.exit(main())
