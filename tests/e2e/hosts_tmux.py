#!/usr/bin/env python3
"""End-to-end tests of the host wrappers of every program: their own options
and exit statuses, and output that cannot be written.

Usage: hosts_tmux.py --qvsetup BIN [--qvinstall BIN] [--kelvan BIN --qvdrv BIN] SCENARIO
"""
import subprocess
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import (  # noqa: E402  (the harness)
    check, fresh_directory, files_of)
import tmux_harness  # noqa: E402


def scenario_wrapper(t, root, args):
    """The host wrappers' own options and exit statuses."""
    d = fresh_directory(root)
    os.mkdir(os.path.join(d, "demo1"))

    def run(binary, *argv):
        return subprocess.run([binary] + list(argv), cwd=d, stdin=subprocess.DEVNULL, capture_output=True, text=True)

    cases = [
        # program, arguments, status, standard output has, standard error has
        (args.qvsetup, ["--version"], 0, "qvsetup 1.0.0\n", ""),
        (args.qvsetup, ["--help"], 0, "C:\\", ""),
        (args.qvsetup, ["--bogus"], 2, "", "unknown option '--bogus'"),
        (args.qvsetup, ["--directory"], 2, "", "--directory needs a directory"),
        (args.qvsetup, ["--directory", "missing"], 2, "", "not a directory"),
        (args.qvsetup, ["--bell", "loud"], 2, "", "--bell takes both, sound or flash"),
        (args.qvsetup, ["demo1"], 2, "", "--directory demo1"),
        (args.qvsetup, ["--directory", "demo1", "/H"], 0, "The valid options are:", ""),
        (args.qvsetup, ["--", "--version"], 0, "Invalid command line switch - V.", ""),
    ]
    if args.qvinstall:
        cases += [
            (args.qvinstall, ["--version"], 0, "qvinstall 1.0.0\n", ""),
            (args.qvinstall, ["--help"], 0, "--drive L=DIR", ""),
            (args.qvinstall, ["--bogus"], 2, "", "unknown option '--bogus'"),
            (args.qvinstall, [], 2, "", "--drive"),
            (args.qvinstall, ["--", "--help"], 2, "", "unexpected argument '--help'"),
            (args.qvinstall, ["C=" + d], 2, "", "unexpected argument 'C=" + d + "'"),
            (args.qvinstall, ["--", "--drive", "C=" + d], 2, "", "unexpected argument '--drive'"),
        ]
    for binary, argv, status, out, err in cases:
        r = run(binary, *argv)
        what = "%s %s" % (os.path.basename(binary), " ".join(argv))
        check(r.returncode == status, "%s: status %d, not %d (%r)" % (what, r.returncode, status, r.stderr))
        check(out in r.stdout, "%s: standard output lacks %r: %r" % (what, out, r.stdout[:300]))
        check(err in r.stderr, "%s: standard error lacks %r: %r" % (what, err, r.stderr))
        if status == 2:
            check(r.stdout == "", "%s: a usage error on standard output" % what)
    r = run(args.qvsetup, "--help")
    for piece in ["QV.EXE", "F1", "F10", "Esc then Y", "Esc then a digit", "Ctrl-C", "QVSETUP's own help",
                  "/B - B)lack and White display mode", "3 no terminal"]:
        check(piece in r.stdout, "qvsetup --help lacks %r" % piece)
    check(files_of(d) == [("QV.EXE", 21), ("demo1", os.path.getsize(os.path.join(d, "demo1")))],
          "the wrapper's options touched files: %s" % files_of(d))


def scenario_write_errors(t, root, args):
    """Text that cannot be written (a file size limit, a full disk, a closed
    output) is each program's write error: a message on standard error and
    its failure status (kelvan's is 2), not a death by SIGXFSZ nor a
    success."""
    d = fresh_directory(root)
    check(args.kelvan and args.qvdrv, "--kelvan and --qvdrv are needed")
    kelvan, qvdrv = os.path.abspath(args.kelvan), os.path.abspath(args.qvdrv)
    drv = os.path.join(d, "EPSON.DRV")
    with open(drv, "wb") as f:
        f.write(bytes(1613))
    text = os.path.join(d, "epson.txt")
    with open(text, "wb") as f:
        f.write(subprocess.run([qvdrv, "dump", drv], capture_output=True, check=True).stdout)
    limited = "ulimit -f 0; "
    cases = [
        # shell command, standard error has
        (limited + "'%s' /H > out" % args.qvsetup, "qvsetup: standard output: File too large"),
        (limited + "'%s' --help > out" % args.qvsetup, "qvsetup: standard output: File too large"),
        (limited + "'%s' /x > out" % args.qvsetup, "qvsetup: standard output: File too large"),
        ("'%s' /H > /dev/full" % args.qvsetup, "qvsetup: standard output: No space left on device"),
        ("'%s' --version >&-" % args.qvsetup, "qvsetup: standard output: Bad file descriptor"),
        (limited + "'%s' > out" % kelvan, "kelvan: standard output: File too large"),
        ("'%s' > /dev/full" % kelvan, "kelvan: standard output: No space left on device"),
        (limited + "'%s' dump '%s' > out" % (qvdrv, drv), "qvdrv: standard output: File too large"),
        (limited + "'%s' build '%s' out.drv" % (qvdrv, text), "qvdrv: out.drv: File too large"),
    ]
    for command, err in cases:
        r = subprocess.run(["sh", "-c", command], cwd=root, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        status = 2 if err.startswith("kelvan") else 1
        check(r.returncode == status, "%s: status %d, not %d (%r)" % (command, r.returncode, status, r.stderr))
        check(err in r.stderr, "%s: standard error lacks %r: %r" % (command, err, r.stderr))
    check(not os.path.exists(os.path.join(root, "out.drv")), "qvdrv build left a part of out.drv")


SCENARIOS = {
    "wrapper": scenario_wrapper,
    "write_errors": scenario_write_errors,
}


def main():
    return tmux_harness.main("qv-e2e-", SCENARIOS, [("--qvsetup", "qvsetup"), ("--qvinstall", "qvinstall"), ("--kelvan", "kelvan"), ("--qvdrv", "qvdrv")])


if __name__ == "__main__":
    sys.exit(main())
