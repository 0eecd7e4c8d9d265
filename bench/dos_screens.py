#!/usr/bin/env python3
"""How long QVSETUP.EXE's screens take in DOSBox, in emulated timer ticks.

Usage: bench/dos_screens.py [BUILD_DIR] [--cycles 300,1000,3000]

For each CPU speed (DOSBox "cycles=fixed N") and each way of writing the screen
-- the retrace path (a CGA: machine=cga with the EGA byte cleared, every write
waiting for a retrace) and the direct path (a VGA, whose EGA byte says that no
wait is needed) -- QVSETUP runs once with TIMING.COM noting the time of each key
read and of the moment after it when the program waits again.  Printed: ticks
(18.2 a second, with the fraction from the timer's count) from start-up to the
main screen, for the printer configuration screen (Enter on its name) and for
a repaint of the main screen (leaving that screen without saving).  A figure,
not a test: nothing fails on a slow machine.
"""
import os
import shutil
import struct
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
import dosbox  # noqa: E402

WAIT = 90  # ticks between keys: more than the slowest screen takes


def script():
    k = dosbox.Keys()
    k.wait(WAIT).text("p").wait(WAIT // 3).text("epson").wait(WAIT // 3).key(*dosbox.ENTER)  # printer screen
    k.wait(WAIT).key(*dosbox.ESC).wait(WAIT // 3).text("y")  # leave it: the main screen again
    k.wait(WAIT).key(*dosbox.ESC).wait(WAIT // 3).text("y")  # end
    return k


# The key reads of the script whose screens are timed (0 = the first key).
ENTER_READ = 6
REPAINT_READ = 8


def notes(data):
    out = []
    for i in range(0, len(data) - 6, 7):
        kind, ticks, count = struct.unpack_from("<BIH", data, i)
        out.append((kind, ticks + (65536 - count) / 65536.0 if count else ticks))
    return out


def measure(build, cycles, retrace):
    d = tempfile.mkdtemp(prefix="quorvex-bench-")
    try:
        shutil.copy(os.path.join(build, "dist", "QV.EXE"), d)
        helpers = [os.path.join(build, "dos", "QVSETUP.EXE")] + [
            os.path.join(build, "dos", "testing", n) for n in ("FEEDER.COM", "TIMING.COM", "VIDEO.COM")]
        machine = "cga" if retrace else "vga"
        lines = (["VIDEO E"] if retrace else []) + ["TIMING", "QVSETUP.EXE", "TIMING S"]
        dosbox.run(d, lines, keys=script(), helpers=helpers, timeout=300,
                   config=dosbox.CONF + "[dosbox]\nmachine=%s\n[cpu]\ncore=normal\ncycles=fixed %d\n" % (machine, cycles))
        with open(os.path.join(d, "TIMES.BIN"), "rb") as f:
            n = notes(f.read())
    finally:
        shutil.rmtree(d, ignore_errors=True)
    # n[0] is the installation, then reads (1) each followed by an idle (2).
    idle = [t for kind, t in n if kind == 2]
    reads = [t for kind, t in n[1:] if kind == 1]
    startup = idle[0] - n[0][1]
    printer = idle[ENTER_READ + 1] - reads[ENTER_READ]
    repaint = idle[REPAINT_READ + 1] - reads[REPAINT_READ]
    return startup, printer, repaint


def main():
    args = sys.argv[1:]
    cycles = [300, 1000, 3000]
    if "--cycles" in args:
        i = args.index("--cycles")
        cycles = [int(c) for c in args[i + 1].split(",")]
        del args[i:i + 2]
    build = os.path.abspath(args[0] if args else os.path.join(HERE, "..", "build"))
    results = {}

    def one(c, r):
        results[(c, r)] = measure(build, c, r)

    threads = [threading.Thread(target=one, args=(c, r)) for c in cycles for r in (True, False)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("QVSETUP.EXE in DOSBox: emulated timer ticks (retrace path / direct path)")
    print("%-8s %-18s %-18s %-18s" % ("cycles", "start-up", "printer screen", "main repaint"))
    for c in cycles:
        r, d = results[(c, True)], results[(c, False)]
        print("%-8d %-18s %-18s %-18s" % (c, *("%6.2f / %5.2f" % (r[i], d[i]) for i in range(3))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
