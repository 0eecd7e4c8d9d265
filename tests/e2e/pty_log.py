#!/usr/bin/env python3
"""Runs a command on a pseudo terminal of its own inside the terminal this
runs in, passing every byte through both ways unchanged, and logs them:
LOGDIR/out holds what the command wrote, LOGDIR/in what the terminal sent
(keys and answers), LOGDIR/status the command's exit status once it ends.
A test under a real terminal emulator reads the logs to know what the
program asked of the terminal and what the terminal answered.

    pty_log.py LOGDIR COMMAND [ARG...]
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import tty


def main():
    logdir, command = sys.argv[1], sys.argv[2:]
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)

    def resized(signum, frame):
        # The terminal's window changed: so does the command's (which gets
        # its SIGWINCH from the kernel).
        fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))

    signal.signal(signal.SIGWINCH, resized)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    out = open(os.path.join(logdir, "out"), "wb", buffering=0)
    keys = open(os.path.join(logdir, "in"), "wb", buffering=0)
    try:
        while True:
            try:
                ready, _, _ = select.select([0, master], [], [])
            except InterruptedError:
                continue
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                out.write(data)
                os.write(1, data)
            if 0 in ready:
                data = os.read(0, 65536)
                if not data:
                    break
                keys.write(data)
                os.write(master, data)
    finally:
        termios.tcsetattr(0, termios.TCSANOW, saved)
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    with open(os.path.join(logdir, "status.tmp"), "w") as f:
        f.write(str(code))
    os.rename(os.path.join(logdir, "status.tmp"), os.path.join(logdir, "status"))


if __name__ == "__main__":
    main()
