"""The scripts a newcomer runs first: the package installation on a fresh
machine (scripts/lib.sh) and ./scripts/demo keeping the demo directory.

Usage: test_scripts.py BUILD_DIR [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))


def stub(directory, name, body):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


class InstallPackages(unittest.TestCase):
    """quorvex_install_packages with stand-ins for dpkg-query, id, apt-get and
    sudo that log their calls: only what is missing is installed, by apt-get
    as root, through sudo otherwise, and without either one line names the
    packages and the function fails."""

    def run_case(self, uid, sudo, installed=("cmake",)):
        bin_dir = tempfile.mkdtemp(prefix="quorvex-stubs-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        log = os.path.join(bin_dir, "log")
        stub(bin_dir, "dpkg-query", 'for p in %s; do [ "$3" = "$p" ] && { echo "install ok installed"; exit 0; }; done; exit 1'
             % " ".join(installed))
        stub(bin_dir, "id", "echo %d" % uid)
        stub(bin_dir, "apt-get", 'echo "apt-get $*" >> %s' % log)
        if sudo == "works":
            stub(bin_dir, "sudo", '[ "$1" = -n ] && exit 0; echo "sudo $*" >> %s; [ "$1" = DEBIAN_FRONTEND=noninteractive ] && shift; "$@"' % log)
        elif sudo == "asks":
            stub(bin_dir, "sudo", '[ "$1" = -n ] && exit 1; echo "sudo $*" >> %s' % log)
        # Only the stubs and the shell's own tools: no real sudo or apt-get.
        for tool in ("grep", "cat"):
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        script = '. "%s/scripts/lib.sh"; quorvex_install_packages cmake tmux dosbox' % SOURCE
        r = subprocess.run([shutil.which("bash"), "-c", script], env={"PATH": bin_dir}, capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, timeout=30)
        calls = []
        if os.path.exists(log):
            with open(log) as f:
                calls = f.read().splitlines()
        return r.returncode, r.stderr, calls

    def test_cases(self):
        cases = [
            # uid, sudo, expected status, expected calls (prefixes), message expected
            (0, None, 0, ["apt-get update -qq", "apt-get install -y -qq tmux dosbox"], False),
            (1000, "works", 0, ["sudo apt-get update -qq", "apt-get update -qq",
                                "sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux dosbox",
                                "apt-get install -y -qq tmux dosbox"], False),
            (1000, "asks", 1, [], True),   # sudo would ask for a password, and no terminal to ask on
            (1000, None, 1, [], True),
        ]
        for uid, sudo, status, calls, message in cases:
            with self.subTest(uid=uid, sudo=sudo):
                rc, err, got = self.run_case(uid, sudo)
                self.assertEqual(rc, status, err)
                self.assertEqual([c.replace("  ", " ").strip() for c in got], calls)
                if message:
                    self.assertIn("Please install these Debian packages first: sudo apt-get install tmux dosbox",
                                  err)
                    self.assertNotIn("cmake", err.split("first:")[1])

    def test_nothing_to_do_when_every_package_is_there(self):
        rc, err, calls = self.run_case(1000, None, installed=("cmake", "tmux", "dosbox"))
        self.assertEqual((rc, calls), (0, []), err)


class Demo(unittest.TestCase):
    def test_from_another_directory_without_a_terminal(self):
        """Started from elsewhere with no terminal: the demo directory is
        still made from demo/, the keys are printed, nothing waits for
        Enter, and qvsetup says why it cannot start (status 3)."""
        work = tempfile.mkdtemp(prefix="quorvex-demo-")
        self.addCleanup(shutil.rmtree, work, True)
        demo_dir = os.path.join(work, "demo")
        env = dict(os.environ, QUORVEX_BUILD_DIR=BUILD, QUORVEX_DEMO_DIR=demo_dir)
        r = subprocess.run([os.path.join(SOURCE, "scripts", "demo")], cwd=work, env=env, capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, timeout=240)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("Demo directory %s: a fresh copy of demo/." % demo_dir, r.stdout)
        self.assertIn("F1 help, F10 accept", r.stdout)
        self.assertNotIn("Press Enter", r.stdout)
        self.assertIn("must be a terminal", r.stderr)
        self.assertEqual(sorted(os.listdir(demo_dir)), sorted(os.listdir(os.path.join(SOURCE, "demo"))))

    def test_twice_keeps_an_edit_and_reset_starts_again(self):
        """In tmux: the demo prints its keys and waits for Enter; a saved
        change is there on the next run; --reset brings a fresh copy."""
        try:
            from tmux_harness import Tmux
        except ImportError as e:
            self.fail("tests/e2e/tmux_harness.py: %s" % e)
        work = tempfile.mkdtemp(prefix="quorvex-demo-")
        self.addCleanup(shutil.rmtree, work, True)
        demo_dir = os.path.join(work, "demo")
        tmux = Tmux(work)
        self.addCleanup(tmux.close)
        command = "cd %s && QUORVEX_BUILD_DIR=%s QUORVEX_DEMO_DIR=%s ./scripts/demo" % (SOURCE, BUILD, demo_dir)

        def back_at_the_prompt():
            tmux.wait_for(lambda rows: [r for r in rows if r][-1:] == ["$"], "the shell prompt again")

        def start(extra=""):
            tmux.command(command + extra)
            tmux.wait_text("Press Enter to start.", timeout=120)
            return tmux.screen()

        screen = "\n".join(start(" --reset"))
        self.assertIn("a fresh copy of demo/", screen)
        self.assertIn("F1 help, F10 accept", screen)
        self.assertIn("Esc in the main menu, then Y", screen)
        tmux.keys("Enter")
        tmux.wait_text("Save & Exit")
        tmux.type("s")  # Save & Exit writes the main configuration
        back_at_the_prompt()
        self.assertIn("QUORVEX.CFG", {n.upper() for n in os.listdir(demo_dir)})

        tmux.command("clear")
        screen = "\n".join(start())
        self.assertIn("kept from the last run", screen)
        self.assertIn("QUORVEX.CFG", {n.upper() for n in os.listdir(demo_dir)})
        tmux.keys("Enter")
        tmux.wait_text("Save & Exit")
        tmux.keys("Escape")
        tmux.wait_text("(Y/N)")
        tmux.type("y")
        back_at_the_prompt()

        tmux.command("clear")
        start(" --reset")
        self.assertNotIn("QUORVEX.CFG", {n.upper() for n in os.listdir(demo_dir)})
        tmux.keys("C-c")


def main():
    global BUILD
    BUILD = os.path.abspath(sys.argv[1])
    argv = [sys.argv[0]] + sys.argv[2:]
    if not shutil.which("tmux"):
        if os.environ.get("CI") == "true":
            print("tmux is not installed", file=sys.stderr)
            return 1
        print("tmux is not installed: the demo is not checked")
        argv.append("InstallPackages")
    prog = unittest.main(argv=argv, exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
