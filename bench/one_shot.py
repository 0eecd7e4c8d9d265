#!/usr/bin/env python3
"""What a script meets: the host tools run once, and in large directories.

Prints each figure next to its comparison, run in turn (A B A B ...) in one
run of this script, with the medians and the median of the ratios pair by
pair:

  - one `qvdrv dump` against `od` of the same file; 100 of each in a row;
  - `kelvan` (its sample report) against `cat` of the same bytes;
  - `qvdrv dump` of one file in a directory of 10,000 against the same dump
    in a directory of one; the same for `qvdrv build` of that file (the
    save settles the journals beside it, so it reads the directory);
  - QVSETUP's first screen (from its start until the screen is drawn, in a
    pseudo terminal) with 10,000 printer configurations against 4.

  bench/one_shot.py [BUILD_DIR] [RUNS]     (default build, 21)

Prints figures; it is not a test.
"""
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 21
BIN = os.path.join(BUILD, "bin")
DEMO = os.path.join(ROOT, "demo")


def run_once(argv, cwd=None):
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def batch(argv, times):
    start = time.perf_counter()
    for _ in range(times):
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def first_screen(directory):
    """Seconds from QVSETUP's start until its first screen is drawn."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(os.path.join(BIN, "qvsetup"), ["qvsetup", "--directory", directory])
    seen = b""
    # The screen is drawn when the terminal is told to mark pastes, which
    # follows the first paint; a bound only for a program that never draws.
    deadline = start + 30
    while b"\x1b[?2004h" not in seen and time.perf_counter() < deadline:
        ready, _, _ = select.select([fd], [], [], 1)
        if ready:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
    took = time.perf_counter() - start
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    if b"\x1b[?2004h" not in seen:
        sys.exit("qvsetup did not draw its screen in " + directory)
    return took


def compare(what, a, b, runs=RUNS, unit="ms", scale=1000.0):
    a(), b()  # warm-up
    ta, tb, ratios = [], [], []
    for _ in range(runs):
        x, y = a(), b()
        ta.append(x)
        tb.append(y)
        ratios.append(x / y)
    print("%-58s %9.2f %s  %9.2f %s  %6.2fx" % (what, statistics.median(ta) * scale, unit,
                                                statistics.median(tb) * scale, unit, statistics.median(ratios)))


def main():
    for tool in ("qvdrv", "kelvan", "qvsetup"):
        if not os.path.exists(os.path.join(BIN, tool)):
            sys.exit("no %s in %s: build it first" % (tool, BIN))
    work = tempfile.mkdtemp(prefix="quorvex-oneshot-")
    try:
        one, big, four, many = (os.path.join(work, d) for d in ("one", "big", "four", "many"))
        for d in (one, big, four, many):
            os.mkdir(d)
        drv = os.path.join(DEMO, "GENERIC.DRV")
        shutil.copy(drv, one)
        shutil.copy(drv, big)
        for i in range(9999):
            shutil.copy(drv, os.path.join(big, "P%04d.DRV" % i))
        for name in os.listdir(DEMO):
            shutil.copy(os.path.join(DEMO, name), four)
        shutil.copy(os.path.join(DEMO, "QV.EXE"), many)
        for i in range(10000):
            shutil.copy(drv, os.path.join(many, "P%04d.DRV" % i))
        report = os.path.join(work, "kelvan.txt")
        with open(report, "wb") as out:
            subprocess.run([os.path.join(BIN, "kelvan")], stdout=out, check=False)

        qvdrv = os.path.join(BIN, "qvdrv")
        print("%-58s %12s  %12s  %7s" % ("figure (medians of %d pairs, A B A B ...)" % RUNS, "A", "B", "A/B"))
        compare("qvdrv dump (A) against od (B), one run", lambda: run_once([qvdrv, "dump", one + "/GENERIC.DRV"]),
                lambda: run_once(["od", one + "/GENERIC.DRV"]))
        compare("100 qvdrv dumps (A) against 100 od (B)", lambda: batch([qvdrv, "dump", one + "/GENERIC.DRV"], 100),
                lambda: batch(["od", one + "/GENERIC.DRV"], 100), runs=max(3, RUNS // 4), unit="s ", scale=1.0)
        compare("kelvan (A) against cat of its report (B)", lambda: run_once([os.path.join(BIN, "kelvan")]),
                lambda: run_once(["cat", report]))
        compare("qvdrv dump among 10,000 files (A) against among 1 (B)",
                lambda: run_once([qvdrv, "dump", big + "/GENERIC.DRV"]),
                lambda: run_once([qvdrv, "dump", one + "/GENERIC.DRV"]))
        text = os.path.join(work, "generic.txt")
        with open(text, "wb") as out:
            subprocess.run([qvdrv, "dump", drv], stdout=out, check=True)
        compare("qvdrv build among 10,000 files (A) against among 1 (B)",
                lambda: run_once([qvdrv, "build", text, big + "/GENERIC.DRV"]),
                lambda: run_once([qvdrv, "build", text, one + "/GENERIC.DRV"]))
        compare("od among 10,000 files (A) against among 1 (B)", lambda: run_once(["od", big + "/GENERIC.DRV"]),
                lambda: run_once(["od", one + "/GENERIC.DRV"]))
        compare("QVSETUP first screen, 10,000 DRVs (A) against 4 (B)", lambda: first_screen(many),
                lambda: first_screen(four), runs=max(5, RUNS // 2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
