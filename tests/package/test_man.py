"""Each man page against its program: the same long options as --help, the
same exit statuses, the project's version in the page's title line, and a
usage error ending with the status the page gives for it.

Usage: test_man.py BIN_DIR MAN_DIR VERSION [unittest arguments]
"""
import os
import re
import subprocess
import sys
import unittest

BIN = None
MAN = None
VERSION = None


def help_text(program):
    """The program's own --help, without the DOS program's help that
    qvsetup adds after it."""
    out = subprocess.run([os.path.join(BIN, program), "--help"], capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=30).stdout
    return out.split("QVSETUP's own help")[0]


def page_text(program):
    with open(os.path.join(MAN, program + ".1"), encoding="utf-8") as f:
        return f.read().replace("\\-", "-")


def long_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


def statuses(text):
    """The exit statuses a text names: the single digits of its part that
    begins with "exit status" and ends at a blank line or a section."""
    m = re.search(r"exit status\"?(.*?)(?:\n\s*\n|\n\.SH|\Z)", text, re.I | re.S)
    return set(re.findall(r"(?<![\w.])\d(?![\w.])", m.group(1))) if m else None


class ManPages(unittest.TestCase):
    def programs(self):
        pages = sorted(n[:-2] for n in os.listdir(MAN) if n.endswith(".1"))
        self.assertTrue(pages)
        return pages

    def test_each_page_has_its_program_and_the_same_options(self):
        for program in self.programs():
            with self.subTest(program=program):
                self.assertTrue(os.access(os.path.join(BIN, program), os.X_OK), "no program for %s.1" % program)
                self.assertEqual(long_options(page_text(program)), long_options(help_text(program)))

    def test_the_same_exit_statuses_as_the_help_and_usage_errors_end_so(self):
        for program in self.programs():
            with self.subTest(program=program):
                page = statuses(page_text(program))
                self.assertTrue(page, "%s.1 has no EXIT STATUS section" % program)
                told = statuses(help_text(program))
                if told is not None:
                    self.assertEqual(page, told)
                wrong = subprocess.run([os.path.join(BIN, program), "--no-such-option"], capture_output=True,
                                       stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual(wrong.returncode, 2, wrong.stderr)
                self.assertIn("2", page)

    def test_the_title_line_carries_the_version(self):
        for program in self.programs():
            with self.subTest(program=program):
                title = next(line for line in page_text(program).splitlines() if line.startswith(".TH "))
                self.assertTrue(title.startswith(".TH %s 1 " % program.upper()), title)
                self.assertIn('"quorvex %s"' % VERSION, title)

    def test_the_files_saves_and_updates_leave_are_explained_where_users_look(self):
        """The journal of a save and the old file an update sets aside are
        named in README.md, the product's README.DOC and qvsetup(1); so is
        QVSETUP's ignoring Ctrl-C, and qvsetup --help says it too."""
        top = os.path.dirname(os.path.dirname(os.path.abspath(MAN)))
        with open(os.path.join(top, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        with open(os.path.join(top, "docs", "README.DOC"), encoding="ascii") as f:
            readme_doc = f.read()
        for name, text in (("README.md", readme), ("README.DOC", readme_doc), ("qvsetup.1", page_text("qvsetup"))):
            with self.subTest(document=name):
                for told in ("$J0", "$O0", "Ctrl-C"):
                    self.assertIn(told, text)
        self.assertIn("Ctrl-C does nothing while QVSETUP runs", help_text("qvsetup"))
        # KELVAN.EXE's bytes end their lines with CR LF, and kelvan --help says so.
        self.assertIn("CR LF", help_text("kelvan"))
        self.assertNotIn("line feeds only", help_text("kelvan"))


def main():
    global BIN, MAN, VERSION
    BIN, MAN, VERSION = sys.argv[1], sys.argv[2], sys.argv[3]
    prog = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
