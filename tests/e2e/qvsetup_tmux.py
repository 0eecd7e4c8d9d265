#!/usr/bin/env python3
"""End-to-end tests of qvsetup in a real terminal (tmux, see tmux_harness.py):
its screens, keys, colours, pastes, window sizes, signals and the terminal
given back.

Usage: qvsetup_tmux.py --qvsetup BIN [--screen-image BIN] [--demo DIR] [--signals NAMES] SCENARIO
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import (  # noqa: E402  (the harness)
    check, compare_screens, wait_screen, resize, cell_colours, pc_colour, fresh_directory, start, wait_exit,
    check_terminal_restored, main_screen_shown, leave_without_saving, leave_request_by_ctrl_c, children_of,
    files_of, paste)
import tmux_harness  # noqa: E402


# ---- the expected main screen: QVSETUP's own drawing of it (printed by
# the tool screen_image), with the variable fields printed over it.

SCREEN_IMAGE = None  # the tool, from --screen-image
_main_image = []


def main_image():
    """The rows of the main screen's drawing, as the program stores it."""
    if not _main_image:
        check(SCREEN_IMAGE, "--screen-image must name the screen_image tool")
        r = subprocess.run([SCREEN_IMAGE, "main"], capture_output=True, text=True)
        check(r.returncode == 0, "screen_image main: status %d: %s" % (r.returncode, r.stderr))
        rows = r.stdout.split("\n")[:25]
        check(len(rows) == 25, "screen_image main printed %d rows" % len(rows))
        _main_image.extend(rows)
    return list(_main_image)


MENU = [(3, "Active List"), (19, "Printer Configuration"), (45, "Change Hot Keys"), (65, "Save & Exit")]


def put(rows, row, col, text):
    line = rows[row].ljust(80)
    rows[row] = line[:col] + text + line[col + len(text):]


def centred(col, width, text):
    return col + (width - len(text)) // 2


def expected_main_screen(active, hot_keys, available, description):
    rows = main_image()
    title = "► Quorvex Setup Utility V 1.2 ◄"
    put(rows, 0, (80 - len(title)) // 2, title)
    for col, label in MENU:
        put(rows, 1, col, label)
    put(rows, 3, 4, description)
    for k, name in enumerate(active):
        put(rows, 7 + k, 13, name)
    for c, (shift, second) in enumerate(hot_keys):
        put(rows, 9 + c, centred(53, 10, shift), shift)
        put(rows, 9 + c, centred(66, 10, second), second)
    for j, name in enumerate(available):
        put(rows, 15 + j // 7, 3 + 11 * (j % 7), name)
    return [r.rstrip() for r in rows]


def scenario_help(t, root, args):
    d = fresh_directory(root)
    start(t, d, args.qvsetup, "/H")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s after /H" % status, screen)
    text = "\n".join(screen)
    for piece in ["The valid options are:", "/B - B)lack and White display mode (color card w/mono. monitor.",
                  "/F - Enter escape code sequences in L)edgerly format.", "/H - Display this H)elp information."]:
        check(piece in text, "the help text lacks %r" % piece, screen)
    check_terminal_restored(t, d)


def scenario_fatal(t, root, args):
    d = fresh_directory(root, with_spooler=False)
    start(t, d, args.qvsetup)
    status, screen = wait_exit(t)
    check(status == 1, "exit status %s without QV.EXE" % status, screen)
    check(any("Error: Must be run in directory containing Quorvex program (QV.EXE)." in line for line in screen),
          "no fatal error message", screen)
    check_terminal_restored(t, d)


def scenario_main_screen_8(t, root, args):
    """On a terminal of 8 colours the bright ones are bold."""
    d = fresh_directory(root, configs=[("EPS_RMFX.DRV", 1613)])
    start(t, d, args.qvsetup)
    want = expected_main_screen(["EPS_RMFX"], [("Alt", "BackSpace"), ("Ctrl", "BackSpace")], ["EPS_RMFX"],
                                "Add or remove a printer in the current Active Printer List.")
    wait_screen(t, want, "the main screen")
    colours = cell_colours(t.screen_with_colours())
    for row, col, fg, bg in [(0, 0, 14, 1), (1, 16, 15, 1), (1, 5, 0, 7), (6, 40, 15, 4), (14, 0, 11, 0), (16, 5, 7, 0)]:
        ch, f, b, bold = colours[row][col]
        check((pc_colour(f, bold), pc_colour(b)) == (fg, bg),
              "row %d column %d: colours %s on %s, want %d on %d" % (row, col, pc_colour(f, bold), pc_colour(b), fg, bg))
    check(colours[0][0][3], "yellow is not bold on 8 colours")
    leave_without_saving(t)


def scenario_demo(t, root, args):
    """The README's demo directory gives a filled main screen at once."""
    check(args.demo and os.path.isfile(os.path.join(args.demo, "QV.EXE")), "--demo must name the demo directory")
    d = os.path.join(root, "demo")
    shutil.copytree(args.demo, d)
    configs = sorted(n[:-4].upper()[:8] for n in os.listdir(d)
                     if n.upper().endswith(".DRV") and os.path.getsize(os.path.join(d, n)) == 1613)
    check(len(configs) >= 3, "the demo directory has %d printer configurations" % len(configs))
    start(t, d, args.qvsetup)
    active = ["EPS_RMFX"] if "EPS_RMFX" in configs else []
    want = expected_main_screen(active, [("Alt", "BackSpace"), ("Ctrl", "BackSpace")], configs,
                                "Add or remove a printer in the current Active Printer List.")
    wait_screen(t, want, "the demo's main screen")
    leave_without_saving(t)


def scenario_main_screen(t, root, args):
    d = fresh_directory(root, configs=[("EPS_RMFX.DRV", 1613), ("LASER.DRV", 1613), ("BAD.DRV", 1612)])
    start(t, d, args.qvsetup)
    want = expected_main_screen(["EPS_RMFX"], [("Alt", "BackSpace"), ("Ctrl", "BackSpace")], ["EPS_RMFX", "LASER"],
                                "Add or remove a printer in the current Active Printer List.")
    wait_screen(t, want, "the main screen")
    # Colours: the top panel yellow on blue with the bar black on light grey
    # on "Active List", the hot-key box white on red, the list frame light
    # cyan on black.
    colours = cell_colours(t.screen_with_colours())
    for row, col, fg, bg in [(0, 0, 14, 1), (1, 16, 15, 1), (1, 5, 0, 7), (6, 40, 15, 4), (14, 0, 11, 0), (16, 0, 11, 0)]:
        ch, f, b, bold = colours[row][col]
        check((pc_colour(f, bold), pc_colour(b)) == (fg, bg),
              "row %d column %d: colours %s on %s, want %d on %d" % (row, col, pc_colour(f, bold), pc_colour(b), fg, bg))
    # The menu bar moves with the arrows; its description follows.
    t.keys("Right")
    t.wait_text("Add (create) a new printer configuration or Edit an existing one.")
    leave_without_saving(t)
    check(not os.path.exists(os.path.join(d, "QUORVEX.CFG")), "leaving without saving wrote QUORVEX.CFG")
    check(os.path.getsize(os.path.join(d, "PRNTSCRN.SPL")) == 256, "no PRNTSCRN.SPL of 256 bytes")
    check(os.path.getsize(os.path.join(d, "QV.QUE")) == 2304, "no QV.QUE of 2304 bytes")


def scenario_keys(t, root, args):
    d = fresh_directory(root)
    start(t, d, args.qvsetup)
    t.wait_for(main_screen_shown, "the main screen")
    # A new printer configuration: the menu letter, the name (typed in lower
    # case, shown in capitals), the submenu's Exit saves it.
    t.keys("P")
    t.wait_text("Printer Configuration to Add/Edit :")
    t.type("epson")
    t.wait_text("Printer Configuration to Add/Edit : [EPSON   ]")
    t.keys("Enter")
    t.wait_text("Quorvex - Add/Edit Parms for EPSON.DRV")
    t.keys("E")
    screen = t.wait_for(lambda s: main_screen_shown(s) and "EPSON" in s[15], "EPSON in the list")
    check(os.path.getsize(os.path.join(d, "EPSON.DRV")) == 1613, "EPSON.DRV is not 1613 bytes")
    # A configuration abandoned with Esc and Y leaves no file.
    t.keys("P")
    t.wait_text("Printer Configuration to Add/Edit :")
    t.type("scratch")
    t.keys("Enter")
    t.wait_text("Quorvex - Add/Edit Parms for SCRATCH.DRV")
    t.keys("Escape")
    t.wait_text("Exit WITHOUT SAVING (Y/N)? : N")
    t.keys("Y")
    t.wait_for(main_screen_shown, "the main screen again")
    check(not os.path.exists(os.path.join(d, "SCRATCH.DRV")), "the abandoned SCRATCH.DRV is left")
    # Hot keys typed in a terminal: Ctrl-A for "Main Menu", Down to the
    # other combination, Alt-X for "Screen Modes", F10 keeps them.
    # Each key is sent once the editor shows that it waits for it (the
    # field in brackets), as a person would.
    def field(row, shift, second, marked):
        return lambda s: len(s) > row and s[row][52:64] == marked and shift in s[row][52:64] \
            and s[row][66:76].strip() == second
    t.keys("C")
    t.wait_for(field(9, "Alt", "BackSpace", "[   Alt    ]"), "the Main Menu shift key field")
    t.keys("C-a")
    t.wait_for(field(9, "Ctrl", "A", "[   Ctrl   ]"), "Ctrl and A for Main Menu")
    t.keys("Down")
    t.wait_for(field(10, "Ctrl", "BackSpace", "[   Ctrl   ]"), "the Screen Modes shift key field")
    t.keys("M-x")
    t.wait_for(field(10, "Alt", "X", "[   Alt    ]"), "Alt and X for Screen Modes")
    t.keys("F10")
    screen = t.wait_for(lambda s: len(s) > 10 and "[" not in s[10], "the end of the hot key editor")
    want = expected_main_screen(["", "", "", "", ""], [("Ctrl", "A"), ("Alt", "X")], ["EPSON"],
                                "Change current Hot Key(s).")
    compare_screens(screen, want, "the main screen after the hot keys")
    t.keys("S")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s after Save & Exit" % status, screen)
    with open(os.path.join(d, "QUORVEX.CFG"), "rb") as f:
        cfg = f.read()
    check(len(cfg) == 186, "QUORVEX.CFG has %d bytes" % len(cfg))
    check(list(cfg[9:13]) == [29, 30, 56, 45], "hot keys stored as %s" % list(cfg[9:13]))
    check_terminal_restored(t, d)


def scenario_mono(t, root, args):
    d = fresh_directory(root)
    start(t, d, args.qvsetup, "/B")
    t.wait_for(main_screen_shown, "the main screen")
    time.sleep(0.3)
    colours = cell_colours(t.screen_with_colours()[:25])
    seen = set()
    for row in colours:
        for ch, f, b, bold in row:
            seen.add((pc_colour(f, bold), pc_colour(b)))
    check((15, 0) in seen, "no white on black in /B mode: %s" % sorted(seen, key=str))
    bad = [c for c in seen if c[1] not in (0, 7, None) or c[0] not in (0, 7, 8, 15, None)]
    check(not bad, "colours other than black, grey and white in /B mode: %s" % sorted(bad, key=str))
    t.keys("Escape")
    t.wait_text("Exit WITHOUT SAVING (Y/N)? : N")
    t.keys("y")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s" % status, screen)


def scenario_restored(t, root, args):
    d = fresh_directory(root)
    start(t, d, args.qvsetup, echo_status=False)
    t.wait_for(main_screen_shown, "the main screen")
    check(t.display("#{alternate_on}") == "1", "the screen is not on the alternate screen")
    t.keys("Right")
    # Ctrl-Z suspends to the shell; fg brings the screen back whole.
    t.keys("C-z")
    screen = t.wait_text("Stopped")
    check(t.display("#{alternate_on}") == "0", "the suspended program left the alternate screen on", screen)
    t.command("fg")
    t.wait_for(lambda s: main_screen_shown(s) and "Add (create) a new printer configuration" in s[3],
               "the main screen after fg")
    t.keys("Escape")
    t.wait_text("Exit WITHOUT SAVING (Y/N)? : N")
    t.keys("Y")
    t.wait_for(lambda s: not main_screen_shown(s) and [line for line in s if line][-1:] == ["$"],
               "the shell after the end")
    t.command("echo EXIT=$?")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s" % status, screen)
    check_terminal_restored(t, d)


def killed_by(signal_number):
    """The program is ended by a signal while its screen is up: the terminal
    is given back, and the program dies of that signal."""
    def scenario(t, root, args):
        d = fresh_directory(root)
        start(t, d, args.qvsetup)
        t.wait_for(main_screen_shown, "the main screen")
        shell = t.shell_pid()
        children = children_of(shell)
        check(len(children) == 1, "cannot find the qvsetup process: %s" % children)
        os.kill(children[0], signal_number)
        status, screen = wait_exit(t)
        check(status == 128 + signal_number, "exit status %s after signal %d" % (status, signal_number), screen)
        check_terminal_restored(t, d)
    return scenario


def scenario_suspend(t, root, args):
    """Ctrl-Z and SIGTSTP from outside give the terminal back as it was and
    stop the program; fg brings its screen back; a SIGCONT alone changes
    nothing.  Where SIGTSTP is ignored (a parent without job control, which
    could never continue it), Ctrl-Z does not stop the program."""
    d = fresh_directory(root)
    start(t, d, args.qvsetup, echo_status=False)
    t.wait_for(main_screen_shown, "the main screen")
    pid = children_of(t.shell_pid())[0]
    for stop in ("Ctrl-Z", "SIGTSTP"):
        if stop == "Ctrl-Z":
            t.keys("C-z")
        else:
            os.kill(pid, signal.SIGTSTP)
        t.wait_for(lambda s: any("Stopped" in line for line in s), "the shell after %s" % stop)
        check(t.display("#{alternate_on}") == "0", "%s: the alternate screen stayed" % stop, t.screen())
        t.command("clear; stty -a > ../stty.mid; cmp -s ../stty.before ../stty.mid && echo SETTINGS-SAME")
        t.wait_text("SETTINGS-SAME", timeout=5)
        t.command("fg")
        t.wait_for(main_screen_shown, "the main screen after fg (%s)" % stop)
    os.kill(pid, signal.SIGCONT)
    time.sleep(0.3)
    check(main_screen_shown(t.screen()), "a SIGCONT alone changed the screen", t.screen())
    t.keys("Escape")
    t.wait_text("Exit WITHOUT SAVING (Y/N)? : N")
    t.keys("Y")
    t.wait_for(lambda s: not main_screen_shown(s), "the end")
    t.command("echo EXIT=$?")
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s" % status, screen)
    check_terminal_restored(t, d)
    # SIGTSTP ignored by the parent: Ctrl-Z is refused, the screen stays.
    t.command("clear")
    start(t, d, args.qvsetup, env="""sh -c "trap '' TSTP; exec \\"\\$0\\"" """)
    t.wait_for(main_screen_shown, "the main screen with SIGTSTP ignored")
    t.keys("C-z")
    time.sleep(0.5)
    check(main_screen_shown(t.screen()) and not any("Stopped" in line for line in t.screen()),
          "Ctrl-Z stopped a program whose SIGTSTP is ignored", t.screen())
    leave_without_saving(t, d)


def scenario_small(t, root, args):
    resize(t, 60, 20)
    d = fresh_directory(root)
    start(t, d, args.qvsetup)
    t.wait_text("Please enlarge the terminal to 80 x 24 (it is 60 x 20).")
    t.tmux("resize-window", "-t", "e2e", "-x", "90", "-y", "30")
    screen = t.wait_for(main_screen_shown, "the main screen after enlarging")
    check(screen[0].endswith("╖") and len(screen[0]) == 80, "the screen is not in the top-left corner", screen)
    check(all(line == "" for line in screen[25:]), "rows below the screen are not blank", screen)
    leave_without_saving(t)


def scenario_tiny(t, root, args):
    """20 x 5: the request wraps to the width and says the size needed;
    Ctrl-C leaves as Esc then Y would, nothing saved."""
    d = fresh_directory(root)
    start(t, d, args.qvsetup, echo_status=False)
    t.wait_for(main_screen_shown, "the main screen")
    t.tmux("resize-window", "-t", "e2e", "-x", "20", "-y", "5")
    want = ["Please enlarge the", "terminal to 80 x 24", "(it is 20 x 5).", "Ctrl-C leaves", "without saving."]
    t.wait_for(lambda s: s[:5] == want, "the wrapped request")
    t.keys("Escape", "q", "Enter")  # nothing to type into
    check(t.screen()[:5] == want, "keys changed the request", t.screen())
    leave_request_by_ctrl_c(t, 0)
    check(not os.path.exists(os.path.join(d, "Quorvex.CFG")) and not os.path.exists(os.path.join(d, "QUORVEX.CFG")),
          "Ctrl-C saved the configuration")
    check_terminal_restored(t, d)


def scenario_no_screen(t, root, args):
    """Where the screen cannot be shown, one line says why and nothing in the
    directory is touched; exit status 3."""
    d = fresh_directory(root)
    before = files_of(d)
    for term in ["dumb", "no-such-terminal", ""]:
        t.command("clear")
        start(t, d, args.qvsetup, env="TERM='%s' " % term)
        status, screen = wait_exit(t)
        check(status == 3, "TERM=%r: exit status %s" % (term, status), screen)
        text = "".join(screen)  # the line, as the window wraps it
        check(text.count("qvsetup: ") == 1 and "cannot show the setup screen" in text and "nothing was changed" in text,
              "TERM=%r: no one-line reason" % term, screen)
        check(files_of(d) == before, "TERM=%r: the directory changed: %s" % (term, files_of(d)))
    # Not a terminal at all: the same, by the status.
    r = subprocess.run([args.qvsetup], cwd=d, stdin=subprocess.DEVNULL, capture_output=True)
    check(r.returncode == 3 and r.stdout == b"" and r.stderr.count(b"\n") == 1,
          "without a terminal: status %d, %r %r" % (r.returncode, r.stdout, r.stderr))
    check(files_of(d) == before, "without a terminal the directory changed: %s" % files_of(d))
    check_terminal_restored(t, d)


def scenario_redirected(t, root, args):
    """Console text into a file is the program's bytes; on a terminal it
    ends with a line break."""
    d = fresh_directory(root)
    r = subprocess.run([args.qvsetup, "/x"], cwd=d, stdin=subprocess.DEVNULL, capture_output=True)
    check(r.returncode == 0, "qvsetup /x > f: status %d" % r.returncode)
    check(r.stdout == b"\n\aError: Invalid command line switch - X.", "qvsetup /x > f wrote %r" % r.stdout)
    r = subprocess.run([args.qvsetup, "/H"], cwd=d, stdin=subprocess.DEVNULL, capture_output=True)
    check(r.stdout.endswith(b"/H - Display this H)elp information.\n"), "qvsetup /H > f wrote %r" % r.stdout[-60:])
    check(files_of(d) == [("QV.EXE", 21)], "printing the help touched files: %s" % files_of(d))
    t.command("cd '%s' && '%s' /x; echo '<END>'" % (d, args.qvsetup))
    screen = t.wait_text("<END>")
    check(any(line == "Error: Invalid command line switch - X." for line in screen)
          and any(line == "<END>" for line in screen), "on the terminal the error does not end its line", screen)


def scenario_vt100(t, root, args):
    """A terminal without an alternate screen is left clear, cursor at the top."""
    d = fresh_directory(root)
    t.command("clear")
    for i in range(30):
        t.command("echo filler-line-%d" % i)
    start(t, d, args.qvsetup, env="TERM=vt100 ")
    t.wait_for(main_screen_shown, "the main screen on vt100")
    screen = leave_without_saving(t)
    check(screen[0] == "EXIT=0" and not any("filler" in line or "╓" in line for line in screen),
          "the screen is not left clear with the cursor at the top", screen)


def killed_by_each_signal(t, root, args):
    """Every signal that ends the program gives the terminal back first
    (the same stty -a) and ends it as that signal does."""
    names = ["SIGTERM", "SIGHUP", "SIGQUIT", "SIGINT", "SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL",
             "SIGPIPE", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGXCPU", "SIGTRAP", "SIGSYS", "SIGPROF"]
    d = fresh_directory(root)
    for name in (args.signals.split(",") if args.signals else names):
        number = int(getattr(signal, name))
        t.command("clear")
        # sh leaves a command list that SIGINT ended: the status is asked
        # for afterwards.
        start(t, d, args.qvsetup, echo_status=name != "SIGINT")
        t.wait_for(main_screen_shown, "the main screen (%s)" % name)
        children = children_of(t.shell_pid())
        check(len(children) == 1, "cannot find the qvsetup process: %s" % children)
        os.kill(children[0], number)
        if name == "SIGINT":
            t.wait_for(lambda s: not main_screen_shown(s) and [line for line in s if line][-1:] == ["$"],
                       "the shell after SIGINT")
            t.command("echo EXIT=$?")
        status, screen = wait_exit(t)
        check(status == 128 + number, "exit status %s after %s" % (status, name), screen)
        check_terminal_restored(t, d)


def demo_style_sequence(t, root, args):
    """qvsetup in a copy of the demo directory, in the sequence field of
    EPS_RMFX's first style."""
    check(args.demo and os.path.isfile(os.path.join(args.demo, "QV.EXE")), "--demo must name the demo directory")
    d = os.path.join(root, "demo")
    shutil.copytree(args.demo, d)
    start(t, d, args.qvsetup)
    t.wait_for(main_screen_shown, "the main screen")
    open_style_sequence(t)


def leave_style_editor(t):
    """From the style editor out of qvsetup, nothing saved."""
    t.keys("Escape")
    t.keys("Escape")
    t.wait_for(lambda s: "Exit WITHOUT SAVING" in "\n".join(s), "the exit prompt")
    t.keys("Y")
    t.wait_for(main_screen_shown, "the main screen again")
    leave_without_saving(t)


def scenario_paste(mode):
    """A 55-character paste into a style sequence field arrives whole: with
    bracketed paste, as one burst, or in pieces with a character the field
    refuses (its beep keeps the program busy while the pieces after it
    come)."""
    def scenario(t, root, args):
        demo_style_sequence(t, root, args)
        text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrs"
        if mode == "bracketed":
            paste(t, text)
        elif mode == "burst":
            # As a terminal without bracketed paste sends it: one burst.
            t.tmux("send-keys", "-t", "e2e", "-l", text)
        else:
            sent = text[:4] + "\u00e9" + text[4:]
            for i in range(0, len(sent), 11):
                t.tmux("send-keys", "-t", "e2e", "-l", sent[i:i + 11])
                time.sleep(0.005)
        screen = t.wait_text("[" + text + "]", timeout=5)
        t.keys("Enter")
        screen = t.wait_for(lambda s: len(s) > 12 and text in s[12] and "[" not in s[12], "the style stored")
        leave_style_editor(t)
    return scenario


def scenario_paste_long(t, root, args):
    """A paste far longer than its field: the field takes what fits, the
    rest is refused, and the program does not stay busy beeping at every key
    of it (4 timer ticks each: 40 s for 200 keys): Esc typed after the
    paste leaves the field, which keeps its old text."""
    demo_style_sequence(t, root, args)
    text = "ABCDEFGHIJ" * 20
    for bracketed in (True, False):
        if bracketed:
            paste(t, text)
        else:
            t.tmux("send-keys", "-t", "e2e", "-l", text)
        t.wait_text("[" + text[:55] + "]", timeout=5)  # the first key typed replaces the field's text
        t.keys("Escape")
        t.wait_for(lambda s: len(s) > 12 and "Reset        \\027@ " in s[12] and "[" not in s[12],
                   "the style editor left, the field with its old text (bracketed %s)" % bracketed, timeout=15)
        t.keys("Enter")
        t.wait_for(lambda s: len(s) > 12 and "[Reset     ]" in s[12], "the style name field again")
        t.keys("Enter")
        t.wait_for(lambda s: len(s) > 12 and "[\\027@" in s[12], "the style sequence field again")
    leave_style_editor(t)


def scenario_paste_hot_keys(t, root, args):
    """A paste in the hot-key editor, which beeps at each of its letters:
    Esc then 0 (F10) typed while it beeps still ends the editor."""
    d = fresh_directory(root)
    start(t, d, args.qvsetup)
    t.wait_for(main_screen_shown, "the main screen")
    t.keys("C")
    t.wait_for(lambda s: len(s) > 9 and "[   Alt    ]" in s[9], "the hot key editor")
    for bracketed in (True, False):
        if bracketed:
            paste(t, "abcdefghij" * 2)
        else:
            t.tmux("send-keys", "-t", "e2e", "-l", "abcdefghij" * 2)
        time.sleep(0.3)
        t.keys("Escape", pause=0.1)
        t.keys("0")
        t.wait_for(lambda s: len(s) > 10 and "[" not in s[9] and "[" not in s[10],
                   "the end of the hot key editor (bracketed %s)" % bracketed, timeout=15)
        if bracketed:
            t.keys("Enter")
            t.wait_for(lambda s: len(s) > 9 and "[   Alt    ]" in s[9], "the hot key editor again")
    leave_without_saving(t, d)


def open_style_sequence(t):
    """From the main screen to the sequence field of EPS_RMFX's first style."""
    t.keys("P")
    t.wait_text("Printer Configuration to Add/Edit :")
    t.type("EPS_RMFX")
    t.keys("Enter")
    t.wait_text("Quorvex - Add/Edit Parms for EPS_RMFX.DRV")
    t.keys("S")
    t.wait_for(lambda s: len(s) > 12 and "[Reset     ]" in s[12], "the style name field")
    t.keys("Enter")
    t.wait_for(lambda s: len(s) > 12 and "[\\027@" in s[12], "the style sequence field")


def scenario_rows24(t, root, args):
    """80 x 24: the main screen without its bottom frame row; the printer
    screen with an error on row 23 and the style editor's last rows in view."""
    check(args.demo and os.path.isfile(os.path.join(args.demo, "QV.EXE")), "--demo must name the demo directory")
    resize(t, 80, 24)
    d = os.path.join(root, "demo")
    shutil.copytree(args.demo, d)
    configs = sorted(n[:-4].upper()[:8] for n in os.listdir(d)
                     if n.upper().endswith(".DRV") and os.path.getsize(os.path.join(d, n)) == 1613)
    start(t, d, args.qvsetup)
    active = ["EPS_RMFX"] if "EPS_RMFX" in configs else []
    want = expected_main_screen(active, [("Alt", "BackSpace"), ("Ctrl", "BackSpace")], configs,
                                "Add or remove a printer in the current Active Printer List.")
    wait_screen(t, want, "the main screen's rows 0-23 at 80 x 24", rows=24)
    open_style_sequence(t)
    screen = t.screen()
    check("Examples - Ascii: ABC" in screen[23] and "Reset" in screen[12],
          "the style editor's last rows are not in view", screen)
    # A sequence that cannot be read: its error on row 23, in view.
    t.keys("End")
    t.type("\\999")
    t.keys("Enter")
    screen = t.wait_for(lambda s: len(s) >= 24 and s[23].strip("║ ") and "Examples" not in s[23], "the error on row 23")
    check(screen[0].startswith("╓") and "EPS_RMFX.DRV" in screen[0], "the title row went out of view", screen)
    t.keys("Escape")
    t.keys("Escape")
    t.wait_for(lambda s: "Exit WITHOUT SAVING" in "\n".join(s), "the printer screen's exit prompt")
    t.keys("Y")
    t.wait_for(lambda s: "Quorvex Setup Utility" in s[0], "the main screen again")
    leave_without_saving(t, d)


def scenario_esc_y(t, root, args):
    """Esc then y typed 30 ms apart is Esc, then y: the program ends."""
    d = fresh_directory(root)
    start(t, d, args.qvsetup)
    t.wait_for(main_screen_shown, "the main screen")
    t.keys("Escape", pause=0.03)
    t.keys("y", pause=0)
    status, screen = wait_exit(t)
    check(status == 0, "exit status %s after Esc, y" % status, screen)
    check_terminal_restored(t, d)


def scenario_esc_digit(t, root, args):
    """Esc then 1 is F1 (help), Esc then 0 is F10."""
    d = fresh_directory(root)
    start(t, d, args.qvsetup)
    t.wait_for(main_screen_shown, "the main screen")
    before = t.screen()
    t.keys("Escape", pause=0.1)
    t.keys("1")
    screen = t.wait_for(lambda s: s != before and "Exit WITHOUT SAVING" not in "\n".join(s), "F1's help")
    check(screen != before, "Esc then 1 showed nothing", screen)
    t.keys("Escape")
    t.wait_for(lambda s: s == before, "the main screen after the help")
    # The hot-key editor ends with F10: Esc then 0.
    t.keys("C")
    t.wait_for(lambda s: len(s) > 9 and "[   Alt    ]" in s[9], "the hot key editor")
    t.keys("Escape", pause=0.1)
    t.keys("0")
    t.wait_for(lambda s: len(s) > 10 and "[" not in s[9] and "[" not in s[10], "the end of the hot key editor (F10)")
    leave_without_saving(t)


SCENARIOS = {
    "help": scenario_help,
    "fatal": scenario_fatal,
    "demo": scenario_demo,
    "main_screen": scenario_main_screen,
    "main_screen_8": scenario_main_screen_8,
    "keys": scenario_keys,
    "mono": scenario_mono,
    "restored": scenario_restored,
    "sigterm": killed_by(15),
    "sighup": killed_by(1),
    "sigquit": killed_by(3),
    "crash": killed_by(11),
    "abort": killed_by(6),
    "small": scenario_small,
    "suspend": scenario_suspend,
    "tiny": scenario_tiny,
    "no_screen": scenario_no_screen,
    "redirected": scenario_redirected,
    "vt100": scenario_vt100,
    "signals": killed_by_each_signal,
    "paste_bracketed": scenario_paste("bracketed"),
    "paste_burst": scenario_paste("burst"),
    "paste_pieces": scenario_paste("pieces"),
    "paste_long": scenario_paste_long,
    "paste_hot_keys": scenario_paste_hot_keys,
    "rows24": scenario_rows24,
    "esc_y": scenario_esc_y,
    "esc_digit": scenario_esc_digit,
}


OPTIONS = [("--qvsetup", "the program"), ("--screen-image", "the screen_image tool (the drawing of the main screen)"),
           ("--demo", "the demo directory"), ("--signals", "for the signals scenario: the names to send, comma-separated")]


def prepare(args):
    global SCREEN_IMAGE
    SCREEN_IMAGE = args.screen_image


def main():
    # A terminal of 8 colours for the scenarios whose names end in _8.
    return tmux_harness.main("qv-e2e-", SCENARIOS, OPTIONS, prepare=prepare,
                             term=lambda scenario: "screen" if scenario.endswith("_8") else "tmux-256color")


if __name__ == "__main__":
    sys.exit(main())
