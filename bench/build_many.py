#!/usr/bin/env python3
"""Building many printer configurations into one directory, one run each.

`qvdrv build` of the demo configuration's text into P00000.DRV, P00001.DRV,
... of one directory, one run per file, against `xxd -r` of the same file's
hex dump into another directory the same way; the runs alternate (one
qvdrv, one xxd, ...), so that both meet the same load.  Each run's
directory holds all the files made before it: the cost per run should not
grow with them.  Prints the totals, the ratio, and the mean time per run
over each tenth of the files (first and last tenth side by side).

  bench/build_many.py [BUILD_DIR] [FILES]     (default build, 10000)

Prints figures; it is not a test.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
QVDRV = os.path.join(BUILD, "bin", "qvdrv")
DRV = os.path.join(ROOT, "demo", "GENERIC.DRV")


def main():
    if not os.path.exists(QVDRV):
        sys.exit("no qvdrv in %s: build it first" % os.path.dirname(QVDRV))
    if not shutil.which("xxd"):
        sys.exit("no xxd on this machine")
    work = tempfile.mkdtemp(prefix="quorvex-buildmany-")
    try:
        built, unhexed = os.path.join(work, "qvdrv"), os.path.join(work, "xxd")
        os.mkdir(built)
        os.mkdir(unhexed)
        text, hexdump = os.path.join(work, "generic.txt"), os.path.join(work, "generic.hex")
        with open(text, "wb") as out:
            subprocess.run([QVDRV, "dump", DRV], stdout=out, check=True)
        with open(hexdump, "wb") as out:
            subprocess.run(["xxd", DRV], stdout=out, check=True)
        times = {"qvdrv": [], "xxd": []}
        for i in range(FILES):
            name = "P%05d.DRV" % i
            start = time.perf_counter()
            subprocess.run([QVDRV, "build", text, os.path.join(built, name)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            times["qvdrv"].append(time.perf_counter() - start)
            start = time.perf_counter()
            with open(os.path.join(unhexed, name), "wb") as out:
                subprocess.run(["xxd", "-r", hexdump], stdout=out, check=True)
            times["xxd"].append(time.perf_counter() - start)
        with open(DRV, "rb") as f:
            expected = f.read()
        for d in (built, unhexed):
            names = sorted(os.listdir(d))
            if len(names) != FILES or any(open(os.path.join(d, n), "rb").read() != expected for n in names[::997]):
                sys.exit("%s does not hold the %d files expected" % (d, FILES))
        a, b = sum(times["qvdrv"]), sum(times["xxd"])
        print("%d files built into one directory, one run each" % FILES)
        print("%-44s %9.1f s  %9.1f s  %6.2fx" % ("qvdrv build (A) against xxd -r (B), in all", a, b, a / b))
        tenth = max(1, FILES // 10)
        for label, part in (("first", slice(0, tenth)), ("last", slice(FILES - tenth, FILES))):
            x, y = times["qvdrv"][part], times["xxd"][part]
            print("%-44s %9.2f ms %9.2f ms %6.2fx" % ("mean run, the %s tenth of the files" % label,
                                                       1000 * sum(x) / len(x), 1000 * sum(y) / len(y),
                                                       sum(x) / sum(y)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
