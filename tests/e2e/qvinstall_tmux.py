#!/usr/bin/env python3
"""End-to-end tests of qvinstall in a real terminal (tmux, see tmux_harness.py):
a whole installation, Esc, a file size limit, the stream mode, small windows.

Usage: qvinstall_tmux.py --qvinstall BIN SCENARIO
"""
import re
import shutil
import subprocess
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import (  # noqa: E402  (the harness)
    resize, check, start, wait_exit, check_terminal_restored, leave_request_by_ctrl_c)
import tmux_harness  # noqa: E402


PRODUCT_FILES = ["README.DOC", "QVSETUP.EXE", "QV.EXE", "QV.QUE", "KELVAN.EXE", "COLLATE.EXE", "PRNTSCRN.SPL",
                 "EPSON.DRV"]


def install_disks(root):
    source = os.path.join(root, "floppy")
    disk = os.path.join(root, "disk-c")
    os.mkdir(source)
    os.mkdir(disk)
    for name in PRODUCT_FILES:
        with open(os.path.join(source, name), "wb") as f:
            f.write(name.encode() * 3)
    return source, disk


def install_with_defaults(t, root, args, alternate, alternate_message, env=""):
    """Runs INSTALL from a fresh floppy onto a fresh drive C:, takes the
    offered drive and directory, and checks that it took the full screen
    (alternate "1") or not ("0"), ended with status 0 and copied every
    file. Returns the floppy and the screen INSTALL left."""
    check(args.qvinstall, "--qvinstall is needed")
    source, disk = install_disks(root)
    start(t, source, args.qvinstall, "--drive C='%s'" % disk, env=env)
    screen = t.wait_text("Type in the DRIVE LETTER or press [Enter] to use: [C:]")
    check(t.display("#{alternate_on}") == alternate, alternate_message, screen)
    t.keys("Enter")
    t.wait_text("Type in the DIRECTORY NAME or press [Enter] to use:")
    t.keys("Enter")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s" % status, screen)
    check(sorted(os.listdir(os.path.join(disk, "QV"))) == sorted(PRODUCT_FILES), "not every file was copied")
    return source, screen


def scenario_install(t, root, args):
    source, screen = install_with_defaults(t, root, args, "1", "the installer does not use the full screen")
    # The closing notes stay readable in the normal terminal.
    text = "\n".join(screen)
    for line in ["Be sure to read the file README.DOC for the most up to date information !",
                 "To run the setup program, type QVSETUP and press [Enter].", "Quorvex installation complete."]:
        check(line in text, "the closing notes lack %r" % line, screen)
    check_terminal_restored(t, source)


def scenario_install_rows24(t, root, args):
    """INSTALL at 80 x 24: its dialogue at the bottom row, where its cursor
    is, stays in view; the run completes."""
    check(args.qvinstall, "--qvinstall is needed")
    resize(t, 80, 24)
    source, _ = install_with_defaults(t, root, args, "1", "the installer does not use the full screen at 80 x 24")
    check_terminal_restored(t, source)


def scenario_install_dumb(t, root, args):
    """On a terminal that cannot show the screen INSTALL runs in its stream
    mode: its text as it comes, keys as lines."""
    source, _ = install_with_defaults(t, root, args, "0", "the stream mode took the full screen", env="TERM=dumb ")
    check_terminal_restored(t, source)


def scenario_install_tiny(t, root, args):
    """INSTALL in a window too small: Ctrl-C leaves as its abort does
    (status 4), nothing installed."""
    check(args.qvinstall, "--qvinstall is needed")
    source, disk = install_disks(root)
    start(t, source, args.qvinstall, "--drive C='%s'" % disk, echo_status=False)
    t.wait_text("Type in the DRIVE LETTER or press [Enter] to use: [C:]")
    t.tmux("resize-window", "-t", "e2e", "-x", "30", "-y", "8")
    t.wait_for(lambda s: "Ctrl-C leaves without installing." in " ".join(s), "the request with its note")
    t.keys("Enter")
    leave_request_by_ctrl_c(t, 4)
    check(os.listdir(disk) == [], "something was created on C:")
    check_terminal_restored(t, source)


def scenario_file_limit(t, root, args):
    """A copy stopped by a file size limit is INSTALL's write error (status
    3 and its message), on the screen and in the stream, not a death by
    SIGXFSZ; the terminal comes back."""
    check(args.qvinstall, "--qvinstall is needed")
    source, disk = install_disks(root)
    with open(os.path.join(source, "README.DOC"), "wb") as f:
        f.write(b"x" * 300000)
    limited = "sh -c 'ulimit -f 100; exec \"$0\" \"$@\"' "
    # (The simulated PC copies a far buffer when the file is closed, so the
    # failure shows as the close's error.)
    failed = re.compile(r"Error: (Writing|Closing) README\.DOC")
    r = subprocess.run(limited + "'%s' --drive C='%s'" % (args.qvinstall, disk), shell=True, cwd=source,
                       input=b"\n\n", capture_output=True)
    check(r.returncode == 3, "in the stream: status %d, not 3" % r.returncode)
    check(failed.search(r.stdout.decode("cp437")), "in the stream: no write error: %r" % r.stdout[-200:])
    shutil.rmtree(os.path.join(disk, "QV"), ignore_errors=True)
    start(t, source, args.qvinstall, "--drive C='%s'" % disk, env=limited)
    t.wait_text("Type in the DRIVE LETTER or press [Enter] to use: [C:]")
    t.keys("Enter")
    t.wait_text("Type in the DIRECTORY NAME or press [Enter] to use:")
    t.keys("Enter")
    status, screen = wait_exit(t)
    check(status == 3, "on the screen: status %s, not 3" % status, screen)
    check(any(failed.search(line) for line in screen), "on the screen: no write error", screen)
    check_terminal_restored(t, source)


def scenario_install_esc(t, root, args):
    check(args.qvinstall, "--qvinstall is needed")
    source, disk = install_disks(root)
    start(t, source, args.qvinstall, "--drive C='%s'" % disk)
    t.wait_text("Type in the DRIVE LETTER or press [Enter] to use: [C:]")
    t.keys("Escape")
    status, screen = wait_exit(t)
    check(status == 4, "exit status %s after Esc" % status, screen)
    check(any("Quorvex installation program aborted by user request." in line for line in screen),
          "the abort message is not left on the terminal", screen)
    check(any("Hard Disk Installation" in line for line in screen), "the banner is not left on the terminal", screen)
    check(os.listdir(disk) == [], "something was created on C:")
    check_terminal_restored(t, source)


SCENARIOS = {
    "install": scenario_install,
    "install_esc": scenario_install_esc,
    "file_limit": scenario_file_limit,
    "install_dumb": scenario_install_dumb,
    "install_rows24": scenario_install_rows24,
    "install_tiny": scenario_install_tiny,
}


def main():
    return tmux_harness.main("qv-e2e-", SCENARIOS, [("--qvinstall", "the program")])


if __name__ == "__main__":
    sys.exit(main())
