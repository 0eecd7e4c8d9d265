"""The hot key editor of QVSETUP.EXE with real key presses, in DOSBox.

DOSBox runs in a window of a virtual X display (Xvfb) and xdotool presses and
releases the keys, so that the capture's keyboard interrupt handler reads make
and break codes from port 60h as on a PC.  Each session ends with Save & Exit;
the test then reads Quorvex.CFG's hot key bytes (offsets 9-12: shift key and
second key of each combination) and the BIOS keyboard flags.

Usage: test_realkeys.py BUILD_DIR [unittest arguments]
"""
import os
import shutil
import sys
import tempfile
import unittest

import dosbox
import realkeys
import test_screens

BUILD = None
DEFAULT_HOT_KEYS = bytes([56, 14, 29, 14])  # Alt+BackSpace, Ctrl+BackSpace


def dos_file(*parts):
    return os.path.join(BUILD, "dos", *parts)


class HotKeyEditor(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvex-keys-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(os.path.join(BUILD, "dist", "QV.EXE"), self.dir)
        self.display = realkeys.Display().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def run_sessions(self, sessions):
        """Runs QVSETUP once per entry of sessions (a function that presses
        keys); gives, for each, the hot key bytes of Quorvex.CFG after it and
        the BIOS shift flags (0040:0017 and 0018) that the program left."""
        # Each session waits in PAUSE until the test has the picture of the
        # screen before it: the key that ends the pause starts QVSETUP, and
        # the change of the picture is its main screen.
        lines = []
        for n in range(len(sessions)):
            lines += ["echo x> S%d.TXT" % n, "PAUSE > NUL", "QVSETUP.EXE", "copy QUORVEX.CFG CFG%d.BIN > NUL" % n,
                      "VIDEO S"]
        lines.append("echo x> DONE.TXT")
        s = realkeys.Session(self.display, self.dir, lines,
                             helpers=[dos_file("QVSETUP.EXE"), dos_file("testing", "VIDEO.COM")])
        try:
            s.focus()
            for n, press in enumerate(sessions):
                s.wait_for("S%d.TXT" % n, "start of session %d (the one before hangs)" % n)
                s.key_shows("space", "main screen of session %d" % n)
                press(s)
                s.key("s")  # Save & Exit
            s.wait_for("DONE.TXT", "end of the last session")
        except BaseException:
            s.finish(0)
            raise
        self.assertTrue(s.finish(), "DOSBox did not end; it printed:\n" + s.output)
        lines = test_screens.video_lines(self.read("VIDEO.TXT"))
        return [(self.read("CFG%d.BIN" % n)[9:13], int(lines[n][6], 16), int(lines[n][7], 16))
                for n in range(len(sessions))]

    def test_combinations_entered_with_real_keys(self):
        def ctrl_f6_and_alt_backspace(s):
            s.key_shows("c", "hot key editor")
            s.down("Control_L")
            s.up("Control_L")
            s.key("F6", "Tab")
            s.down("Alt_L")
            s.up("Alt_L")
            s.key("BackSpace", "F10")

        def shift_and_an_e0_key(s):
            s.key_shows("c", "hot key editor")
            s.down("Shift_L")
            s.up("Shift_L")
            s.key("Right", "F10")  # E0 4D, E0 CD: the prefix is skipped

        def esc_brings_the_keys_back(s):
            s.key_shows("c", "hot key editor")
            s.down("Alt_L")
            s.up("Alt_L")
            s.key("F7", "Escape")

        def right_ctrl_held_over_the_second_key(s):
            s.key_shows("c", "hot key editor")
            s.key("Tab")
            s.down("Control_R")  # E0 1D: the right Ctrl counts as Ctrl
            s.key("End")
            s.up("Control_R")
            s.key("F10")

        results = self.run_sessions([ctrl_f6_and_alt_backspace, shift_and_an_e0_key, esc_brings_the_keys_back,
                                     right_ctrl_held_over_the_second_key])
        self.assertEqual([r[0] for r in results], [
            bytes([29, 64, 56, 14]),
            bytes([42, 77, 56, 14]),
            bytes([42, 77, 56, 14]),
            bytes([42, 77, 29, 79]),
        ])
        self.assertEqual([r[1] & 0x0F for r in results], [0, 0, 0, 0], "no shift key left held")

    def test_alt_released_during_the_capture_is_not_left_held(self):
        # F1 for the help pop-up; hold Alt and press X (closes the pop-up, the
        # capture starts again); release Alt (the capture takes the release);
        # then Ctrl, F6, F10.  Back in the main menu "s" must be an "s", not
        # Alt+S, for Save & Exit to end the program.
        def held_alt(s):
            s.key_shows("c", "hot key editor")
            s.key_shows("F1", "help pop-up")
            s.down("Alt_L")
            s.key("x")
            s.up("Alt_L")
            s.down("Control_L")
            s.up("Control_L")
            s.key("F6", "F10")

        # The same with Insert, whose held bit (0040:0018 bit 7) makes the BIOS
        # take its next press for a repeat: Insert (E0 52) closes the pop-up,
        # and its release comes during the capture.
        def held_insert(s):
            s.key_shows("c", "hot key editor")
            s.key_shows("F1", "help pop-up")
            s.down("Insert")
            s.up("Insert")  # (the release is the capture's)
            s.down("Control_L")
            s.up("Control_L")
            s.key("F6", "F10")

        [(hot_keys, flags, _), (insert_keys, _, insert_flags)] = self.run_sessions([held_alt, held_insert])
        self.assertEqual(hot_keys, bytes([29, 64, 29, 14]))
        self.assertEqual(flags & 0x0F, 0, "no shift key left held")
        self.assertEqual(insert_keys, bytes([29, 64, 29, 14]))
        self.assertEqual(insert_flags & 0x80, 0, "Insert left held")

    def test_pause_is_refused_whole(self):
        # Pause sends E1 1D 45 (E1 9D C5 when let go): refused with the beep,
        # its 1D no Ctrl and its 45 no Num Lock.  (Print Screen does not
        # reach DOSBox's keyboard from xdotool here; the DOSBox-X tests press
        # it.)
        def pause_then_a(s):
            s.key_shows("c", "hot key editor")
            s.down("Shift_L")
            s.up("Shift_L")
            s.key("Pause", "a", "F10")

        [(hot_keys, flags17, flags18)] = self.run_sessions([pause_then_a])
        self.assertEqual(hot_keys, bytes([42, 30, 29, 14]))
        self.assertEqual((flags17 & 0x0F, flags18 & 0x2F), (0, 0), "no shift key nor Num Lock left held")


def main():
    return dosbox.test_main(sys.modules[__name__], ("dosbox",) + realkeys.TOOLS)


if __name__ == "__main__":
    sys.exit(main())
