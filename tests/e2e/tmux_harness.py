"""The harness of the end-to-end tests in a real terminal: tmux at 80 x 25.

Each scenario starts a tmux server of its own with a plain shell (sh, which
has no line editor of its own, so a terminal left in raw mode shows), starts
a program in a temporary directory, types keys with send-keys and reads the
screen back with capture-pane.  The scenarios are in one file per program
(qvsetup_tmux.py, qvinstall_tmux.py, hosts_tmux.py for the host wrappers,
drives_tmux.py for the drives under qvsetup), each run as

    FILE.py [program options] SCENARIO

Exit status 0 passed, 1 failed, 77 skipped (no tmux; with CI=true a missing
tmux is a failure).
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile
import time

SKIP = 77


class Failure(Exception):
    pass


def check(condition, message, screen=None):
    if not condition:
        if screen is not None:
            message += "\n--- screen ---\n" + "\n".join(screen)
        raise Failure(message)


class Tmux:
    """A tmux server with one window running sh, at the given size."""

    def __init__(self, workdir, width=80, height=25, term="tmux-256color"):
        self.socket = os.path.join(workdir, "tmux.sock")
        conf = os.path.join(workdir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n"
                    "set -g default-terminal %s\n"
                    "set -g escape-time 0\n"
                    "set -g history-limit 1000\n" % term)
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)
        shell = shutil.which("sh") or "/bin/sh"
        self.tmux("-f", conf, "new-session", "-d", "-s", "e2e", "-x", str(width), "-y", str(height),
                  "env", "PS1=$ ", "TERM=" + term, shell, "-i")
        self.wait_for(lambda s: any(line.startswith("$") for line in s), "the shell prompt")

    def tmux(self, *args, check_rc=True):
        r = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args), env=self.env,
                           capture_output=True, text=True)
        if check_rc and r.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env, capture_output=True)

    def screen(self):
        """The pane's rows, trailing blanks removed."""
        out = self.tmux("capture-pane", "-p", "-t", "e2e")
        rows = out.split("\n")
        if rows and rows[-1] == "":
            rows.pop()
        return [r.rstrip() for r in rows]

    def screen_with_colours(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "e2e").split("\n")

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "e2e", fmt).strip()

    def keys(self, *keys, pause=0.15):
        """Sends tmux key names one at a time, pausing after each (so that an
        Esc is not taken as the start of the next key's sequence)."""
        for k in keys:
            self.tmux("send-keys", "-t", "e2e", k)
            time.sleep(pause)

    def type(self, text, pause=0.15):
        self.tmux("send-keys", "-t", "e2e", "-l", text)
        time.sleep(pause)

    def command(self, line):
        self.type(line, pause=0)
        self.keys("Enter", pause=0.1)

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.time() + timeout
        screen = []
        while time.time() < deadline:
            screen = self.screen()
            if predicate(screen):
                return screen
            time.sleep(0.05)
        raise Failure("timed out waiting for %s" % what + "\n--- screen ---\n" + "\n".join(screen))

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda s: any(text in line for line in s), repr(text), timeout)

    def shell_pid(self):
        return int(self.display("#{pane_pid}"))


def wait_screen(t, want, what, rows=25, timeout=10.0):
    """Waits until the first rows of the pane are want (padded to 25 rows);
    on timeout the failure lists the rows that differ."""
    want = (list(want) + [""] * 25)[:25]
    try:
        return t.wait_for(lambda s: (s + [""] * 25)[:rows] == want[:rows], what, timeout)
    except Failure:
        got = t.screen()
        compare_screens((got + [""] * 25)[:rows] + want[rows:], want, what)
        raise


def resize(t, width, height):
    """Resizes the window and waits until its pane has the new size."""
    t.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
    size = "%d %d" % (width, height)
    deadline = time.time() + 10
    while t.display("#{pane_width} #{pane_height}") != size:
        if time.time() > deadline:
            raise Failure("the pane did not become %d x %d" % (width, height))
        time.sleep(0.05)


def compare_screens(got, want, what):
    got = (got + [""] * 25)[:25]
    diffs = ["row %2d: got  |%s|\n        want |%s|" % (i, g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w]
    check(not diffs, "%s differs:\n%s" % (what, "\n".join(diffs)), got)


# ---- colours in capture-pane -e output

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def cell_colours(lines):
    """For each captured row, (character, fg, bg, bold) of each cell; colours
    as ANSI numbers 0-15, None for the terminal's default.  The colours set on
    one row hold on the next ones until changed, as tmux writes them."""
    rows = []
    fg, bg, bold = None, None, False
    for line in lines:
        cells = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, bold = None, None, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif p == 49:
                        bg = None
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                        if p == 38:
                            fg = params[i + 2]
                        else:
                            bg = params[i + 2]
                        i += 2
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # another sequence: skip it
                m = re.match(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b.", line[pos:])
                pos += len(m.group(0)) if m else 1
                continue
            cells.append((line[pos], fg, bg, bold))
            pos += 1
        rows.append(cells)
    return rows


def pc_colour(ansi, bold=False):
    """The PC colour number of an ANSI colour (red and blue bits swapped)."""
    if ansi is None:
        return None
    if bold and ansi < 8:
        ansi += 8
    return (ansi & 0x0A) | (ansi & 1) << 2 | (ansi & 4) >> 2


# ---- the programs in the shell of the window


def fresh_directory(root, with_spooler=True, configs=()):
    d = os.path.join(root, "qv")
    os.mkdir(d)
    if with_spooler:
        with open(os.path.join(d, "QV.EXE"), "wb") as f:
            f.write(b"MZ stand-in spooler\r\n")
    for name, size in configs:
        with open(os.path.join(d, name), "wb") as f:
            f.write(bytes(size))
    return d


def start(t, directory, binary, args="", echo_status=True, env=""):
    t.command("cd '%s' && stty -a > ../stty.before" % directory)
    t.command("%s'%s' %s" % (env, binary, args) + ("; echo EXIT=$?" if echo_status else ""))


def wait_exit(t, timeout=10.0):
    screen = t.wait_for(lambda s: any(re.match(r"EXIT=\d+", line) for line in s), "the program's end", timeout)
    for line in screen:
        m = re.match(r"EXIT=(\d+)", line)
        if m:
            return int(m.group(1)), screen
    return None, screen


def check_terminal_restored(t, directory):
    """The terminal is as it was: normal screen, visible cursor, the same
    settings, and the shell reads a typed line with echo."""
    check(t.display("#{alternate_on}") == "0", "the terminal stayed on the alternate screen", t.screen())
    check(t.display("#{cursor_flag}") == "1", "the cursor stayed hidden", t.screen())
    t.command("clear")
    t.command("stty -a > ../stty.after; cmp -s ../stty.before ../stty.after && echo SETTINGS-SAME")
    t.wait_text("SETTINGS-SAME", timeout=5)
    t.command("echo typed-line-$((6*7))")
    screen = t.wait_text("typed-line-42", timeout=5)
    check(any(line.endswith("echo typed-line-$((6*7))") for line in screen), "typed keys were not echoed", screen)


def main_screen_shown(screen):
    return len(screen) >= 25 and screen[0].startswith("╓") and "Quorvex Setup Utility" in screen[0] \
        and screen[24].startswith("╙")


def leave_without_saving(t, d=None):
    """Esc then Y on the main screen: the program ends with 0 (and the
    terminal is checked when d is given)."""
    t.keys("Escape")
    t.wait_text("Exit WITHOUT SAVING (Y/N)? : N")
    t.keys("Y")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s" % status, screen)
    if d:
        check_terminal_restored(t, d)
    return screen


def leave_request_by_ctrl_c(t, want_status):
    """Ctrl-C at the request to enlarge a window too small (a program
    started without echo_status): the request goes, the window comes back to
    80 x 25, and the program's exit status is want_status."""
    t.keys("C-c")
    t.wait_for(lambda s: not any("enlarge" in line for line in s), "the end after Ctrl-C")
    t.tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
    t.command("echo EXIT=$?")
    status, screen = wait_exit(t)
    check(status == want_status, "exit status %s after Ctrl-C" % status, screen)


def children_of(pid):
    """The processes whose parent is pid (from /proc, as ps may be missing)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def files_of(d):
    return sorted((n, os.path.getsize(os.path.join(d, n))) for n in os.listdir(d))


def paste(t, text):
    """Pastes text as tmux does it for a terminal that asked for bracketed
    paste."""
    t.tmux("set-buffer", "-b", "p", text)
    t.tmux("paste-buffer", "-p", "-b", "p", "-t", "e2e")


def run_in_tmux(prefix, label, body, term="tmux-256color"):
    """Runs body(t, root) with a fresh tmux server t over a fresh temporary
    directory root (its name beginning with prefix) and reports it under
    label; both are gone afterwards. Returns the exit status: 0 passed, 1
    failed, SKIP without tmux (with CI=true a missing tmux is a failure)."""
    if not shutil.which("tmux"):
        if os.environ.get("CI") == "true":
            print("tmux is missing (CI=true: this is a failure)")
            return 1
        print("tmux is missing: skipped")
        return SKIP
    root = tempfile.mkdtemp(prefix=prefix)
    t = None
    try:
        t = Tmux(root, term=term)
        body(t, root)
        print("%s: passed" % label)
        return 0
    except Failure as e:
        print("%s: FAILED: %s" % (label, e))
        return 1
    finally:
        if t:
            t.close()
        shutil.rmtree(root, ignore_errors=True)


def main(prefix, scenarios, options=(), prepare=None, term=lambda scenario: "tmux-256color"):
    """Runs the scenario the command line names out of scenarios (name to
    function(t, root, args)) in a fresh tmux over a fresh directory named
    prefix...  options are (flag, help) pairs of the programs and files the
    scenarios take; the paths given are made absolute.  prepare(args), when
    given, runs first; term gives the terminal type for a scenario."""
    p = argparse.ArgumentParser()
    for flag, text in options:
        p.add_argument(flag, help=text)
    p.add_argument("scenario", choices=sorted(scenarios))
    args = p.parse_args()
    for flag, _ in options:
        name = flag.lstrip("-").replace("-", "_")
        if getattr(args, name) and flag not in ("--signals",):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if prepare:
        prepare(args)
    return run_in_tmux(prefix, args.scenario, lambda t, root: scenarios[args.scenario](t, root, args),
                       term=term(args.scenario))
