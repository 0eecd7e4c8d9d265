#!/usr/bin/env python3
"""The build's own rules fail the build when they are broken.

- Program code includes no standard header: the DOS compile of program code
  finds only the freestanding headers it is allowed.
- Each backend defines every service of pc/pc.h: pc/every_service.cpp lists
  them all, and linking it with a backend that lacks one fails.
- A program whose folder has no sources stops the configuration.
- The simulated PC's state (pc/sim/machine_state.h) is reached only by its
  own implementation files.
- The programs share no code: INSTALL (install/) and KELVAN (memmap/)
  include nothing of QVSETUP (setup/, tui/); the printer screens
  (setup/printer/) do not reach up into the main screen (setup/main_screen.h).
  What two programs need lives below them: in pc/ (machine services) or
  product/ (facts of the product).

Usage: build_rules_test.py BUILD/build_rules.json (written by the build).
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

CONFIG = {}


def read_text(*parts):
    with open(os.path.join(*parts), errors="replace") as f:
        return f.read()


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def dos_compile(source_text, directory, name="probe.cpp"):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(source_text)
    obj = path + ".o"
    result = run([CONFIG["dos_cxx"], *CONFIG["dos_flags"], "-c", path, "-o", obj])
    return result, obj


class FreestandingRule(unittest.TestCase):
    # Headers of the C and C++ libraries program code might reach for.
    FORBIDDEN = ["cstring", "string.h", "stdio.h", "stdlib.h", "new", "cstdint", "cstddef",
                 "limits.h", "stdarg.h", "algorithm", "type_traits", "utility"]
    ALLOWED = ["stdint.h", "stddef.h", "pc/pc.h"]

    def test_a_standard_header_in_program_code_stops_the_compile(self):
        with tempfile.TemporaryDirectory() as d:
            for header in self.FORBIDDEN:
                with self.subTest(header=header):
                    result, _ = dos_compile("#include <%s>\nint probe;\n" % header, d)
                    self.assertNotEqual(result.returncode, 0, "<%s> was found" % header)
                    self.assertIn("%s: No such file" % header, result.stdout)

    def test_the_allowed_headers_compile(self):
        with tempfile.TemporaryDirectory() as d:
            for header in self.ALLOWED:
                with self.subTest(header=header):
                    text = "#include <%s>\nint probe;\n" % header
                    if header.startswith("pc/"):
                        text = '#include "%s"\nint probe;\n' % header
                    result, _ = dos_compile(text, d)
                    self.assertEqual(result.returncode, 0, result.stdout)


def declared_services():
    """The function names pc/pc.h declares (inline helpers excepted)."""
    text = read_text(CONFIG["source"], "pc", "pc.h")
    text = re.sub(r"//[^\n]*", "", text)
    names = set()
    for m in re.finditer(r"^(?!inline|typedef|struct|enum)(?:\[\[noreturn\]\]\s*)?[\w:]+[\s*]+\*?(\w+)\(",
                         text, re.M):
        names.add(m.group(1))
    return names


EXTRA = "DosNotInAnyBackend"


def with_extra_service():
    """pc/every_service.cpp as it would be with one more service in pc/pc.h,
    one that no backend defines."""
    text = read_text(CONFIG["source"], "pc", "every_service.cpp")
    text = text.replace('#include "pc/pc.h"\n',
                        '#include "pc/pc.h"\nnamespace pc { void %s(); }\n' % EXTRA, 1)
    marker = "AnyService volatile services[] = {\n"
    assert marker in text
    return text.replace(marker, marker + "        Service(&pc::%s),\n" % EXTRA, 1)


class EveryServiceCheck(unittest.TestCase):
    def test_the_table_names_every_service_of_pc_h(self):
        table = read_text(CONFIG["source"], "pc", "every_service.cpp")
        declared = declared_services()
        self.assertIn("HeapFree", declared)  # the reading of pc/pc.h works
        missing = sorted(n for n in declared if not re.search(r"\b%s\b" % n, table))
        self.assertEqual(missing, [], "services of pc/pc.h not in pc/every_service.cpp")

    def test_the_simulated_pc_lacking_a_service_fails_the_link(self):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "every_service.cpp")
            with open(source, "w") as f:
                f.write(with_extra_service())
            main = os.path.join(CONFIG["source"], "tests", "build", "every_service_main.cpp")
            result = run([CONFIG["cxx"], "-std=c++17", "-I", CONFIG["source"], source, main,
                          CONFIG["pc_sim"], "-o", os.path.join(d, "services")])
            self.assertNotEqual(result.returncode, 0, result.stdout)
            self.assertRegex(result.stdout, r"undefined reference to .pc::%s\(\)" % EXTRA)

    def test_the_dos_backend_lacking_a_service_fails_the_link(self):
        with tempfile.TemporaryDirectory() as d:
            result, obj = dos_compile(with_extra_service(), d, "every_service.cpp")
            self.assertEqual(result.returncode, 0, result.stdout)
            link = [CONFIG["dos_ld"], "-m", "elf_i386", "-T",
                    os.path.join(CONFIG["source"], "pc", "dos", "exe.ld"), "--no-check-sections",
                    "--gc-sections", "-o", os.path.join(d, "EVERYSVC.EXE"), *CONFIG["dos_backend"], obj]
            result = run(link)
            self.assertNotEqual(result.returncode, 0, result.stdout)
            self.assertRegex(result.stdout, r"undefined reference to .pc::%s\(\)" % EXTRA)
            # The same link without the extra service goes through.
            result, obj = dos_compile(read_text(CONFIG["source"], "pc", "every_service.cpp"),
                                      d, "every_service.cpp")
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertEqual(run(link[:-1] + [obj]).returncode, 0)


class MissingSources(unittest.TestCase):
    def test_a_program_folder_without_sources_stops_the_configuration(self):
        root = CONFIG["source"]
        for folder in ("memmap", "install", "tui", "pc"):
            with self.subTest(folder=folder), tempfile.TemporaryDirectory() as d:
                tree = os.path.join(d, "tree")
                os.mkdir(tree)
                for entry in os.listdir(root):
                    if entry.startswith(".") or entry.startswith("build"):
                        continue
                    if entry == folder:
                        os.mkdir(os.path.join(tree, entry))  # there, but empty
                    else:
                        os.symlink(os.path.join(root, entry), os.path.join(tree, entry))
                result = run(["cmake", "-S", tree, "-B", os.path.join(d, "build"), "-G", "Ninja"])
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("No sources in %s/" % (folder if folder != "pc" else "pc/sim"), result.stdout)


class SimulatedPcState(unittest.TestCase):
    def test_only_the_simulated_pc_includes_its_state(self):
        root = CONFIG["source"]
        reached = []
        for top in ("host", "tests", "fuzz", "tools", "bench", "pc", "setup", "tui", "memmap", "install"):
            for directory, _, files in os.walk(os.path.join(root, top)):
                if os.path.relpath(directory, root).startswith(os.path.join("pc", "sim")):
                    continue
                for name in files:
                    if name.endswith((".cpp", ".h")):
                        path = os.path.join(directory, name)
                        if '#include "pc/sim/machine_state.h"' in read_text(path):
                            reached.append(os.path.relpath(path, root))
        self.assertEqual(reached, [], "files outside pc/sim that reach the machine's state")


# (folder of the including source, include prefix it may not use, why)
LAYERING = [
    ("install", "setup/", "INSTALL includes QVSETUP's code"),
    ("install", "tui/", "INSTALL includes QVSETUP's screen toolkit"),
    ("memmap", "setup/", "KELVAN includes QVSETUP's code"),
    ("memmap", "tui/", "KELVAN includes QVSETUP's screen toolkit"),
    ("setup/printer", "setup/main_screen.h", "the printer screens reach up into the main screen"),
]


def layering_breaks(root):
    """The includes of the sources under root that break LAYERING, as
    "file: include (why)" lines."""
    breaks = []
    for folder, prefix, why in LAYERING:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                for m in re.finditer(r'^\s*#\s*include\s*"([^"]+)"', read_text(path), re.M):
                    if m.group(1).startswith(prefix):
                        breaks.append("%s: %s (%s)" % (os.path.relpath(path, root), m.group(1), why))
    return breaks


class Layering(unittest.TestCase):
    def test_the_programs_share_no_code(self):
        self.assertEqual(layering_breaks(CONFIG["source"]), [])

    def test_each_rule_catches_its_include(self):
        # A tree with one source breaking each rule, and one keeping them all.
        with tempfile.TemporaryDirectory() as d:
            for folder, prefix, why in LAYERING:
                with self.subTest(folder=folder, include=prefix):
                    os.makedirs(os.path.join(d, folder), exist_ok=True)
                    header = prefix if prefix.endswith(".h") else prefix + "any.h"
                    probe = os.path.join(d, folder, "probe.cpp")
                    with open(probe, "w") as f:
                        f.write('#include "pc/pc.h"\n  #  include "%s"\n' % header)
                    self.assertEqual(layering_breaks(d), ["%s: %s (%s)" % (
                        os.path.join(folder, "probe.cpp"), header, why)])
                    with open(probe, "w") as f:
                        f.write('#include "pc/pc.h"\n#include "product/spooler_path.h"\n')
                    self.assertEqual(layering_breaks(d), [])


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        CONFIG.update(json.load(f))
    unittest.main(argv=sys.argv[:1], verbosity=2)
