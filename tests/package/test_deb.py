"""The install rules and the Debian package.

Usage: test_deb.py BUILD_DIR VERSION [unittest arguments]

Builds the package target, unpacks the .deb into a scratch root with
dpkg-deb -x and runs the programs from there; installs with cmake --install
into a scratch prefix and compares.
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
VERSION = None
PROGRAMS = ["qvsetup", "kelvan", "qvinstall"]
# What the DOS product directory must hold, at least.
PRODUCT = ["QVSETUP.EXE", "KELVAN.EXE", "INSTALL.EXE", "README.DOC", "QV.EXE", "COLLATE.EXE", "QV.QUE",
           "PRNTSCRN.SPL", "GENERIC.DRV"]


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, timeout=kw.pop("timeout", 300), **kw)


def architecture():
    return run(["dpkg", "--print-architecture"]).stdout.decode().strip()


def needed_packages(binary):
    """The Debian packages that hold the shared libraries binary needs."""
    out = run(["ldd", binary]).stdout.decode()
    packages = set()
    for line in out.splitlines():
        parts = line.split("=>")
        if len(parts) != 2 or not parts[1].strip().startswith("/"):
            continue
        path = parts[1].split()[0]
        real = os.path.realpath(path)
        for candidate in (path, real, "/usr" + path if not path.startswith("/usr") else path[4:]):
            found = run(["dpkg", "-S", candidate])
            if found.returncode == 0:
                packages.add(found.stdout.decode().split(":")[0])
                break
    return packages


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build = run(["cmake", "--build", BUILD, "--target", "package"], timeout=600)
        if build.returncode != 0:
            raise AssertionError("the package target failed:\n" + build.stdout.decode() + build.stderr.decode())
        cls.deb = os.path.join(BUILD, "quorvex_%s_%s.deb" % (VERSION, architecture()))
        cls.root = tempfile.mkdtemp(prefix="quorvex-deb-")
        if os.path.exists(cls.deb):
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_named_with_the_version_and_architecture(self):
        self.assertTrue(os.path.exists(self.deb), "no %s; the build holds %s" % (
            self.deb, [n for n in os.listdir(BUILD) if n.endswith(".deb")]))
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Architecture"]).stdout.decode()
        self.assertIn("Package: quorvex\n", fields)
        self.assertIn("Version: %s\n" % VERSION, fields)
        self.assertIn("Architecture: %s\n" % architecture(), fields)

    def test_depends_on_the_packages_of_the_programs_libraries(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"]).stdout.decode()
        names = {d.strip().split()[0] for d in depends.replace("|", ",").split(",") if d.strip()}
        for program in PROGRAMS:
            binary = os.path.join(self.root, "usr", "bin", program)
            for package in needed_packages(binary):
                self.assertIn(package, names, "%s needs %s; Depends: %s" % (program, package, depends))
        self.assertIn("libc6", names)

    def test_the_programs_run_from_the_unpacked_root(self):
        """Every program of the package's bin/ (qvdrv too, when it is built)."""
        installed = sorted(os.listdir(os.path.join(self.root, "usr", "bin")))
        for program in PROGRAMS:
            self.assertIn(program, installed)
        for program in installed:
            binary = os.path.join(self.root, "usr", "bin", program)
            self.assertTrue(os.access(binary, os.X_OK), binary)
            help_run = run([binary, "--help"], stdin=subprocess.DEVNULL, timeout=30)
            self.assertEqual(help_run.returncode, 0, (program, help_run.stderr))
            self.assertTrue(help_run.stdout.strip(), program)
            if b"--version" in help_run.stdout:
                version = run([binary, "--version"], stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual(version.returncode, 0, program)
                self.assertEqual(version.stdout, ("%s %s\n" % (program, VERSION)).encode(), program)

    def test_installs_from_the_packaged_product_and_sets_up_there(self):
        """qvinstall copies the packaged product disk onto a hard disk, and
        qvsetup, from the package too, runs in the installed directory."""
        dist = os.path.join(self.root, "usr", "share", "quorvex", "dist")
        work = tempfile.mkdtemp(prefix="quorvex-disk-")
        self.addCleanup(shutil.rmtree, work, True)
        floppy, disk = os.path.join(work, "a"), os.path.join(work, "c")
        shutil.copytree(dist, floppy)
        os.mkdir(disk)
        install = run([os.path.join(self.root, "usr", "bin", "qvinstall"), "--drive", "C=" + disk],
                      input=b"\n\n", cwd=floppy, timeout=60)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        installed = sorted(n.upper() for n in os.listdir(os.path.join(disk, "QV")))
        self.assertEqual(installed, sorted(n for n in os.listdir(dist) if n != "INSTALL.EXE"))
        setup = run([os.path.join(self.root, "usr", "bin", "qvsetup"), "/H"], cwd=os.path.join(disk, "QV"),
                    stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(setup.returncode, 0, setup.stdout + setup.stderr)
        self.assertIn(b"/B", setup.stdout)

    def test_holds_the_man_pages_and_the_dos_product(self):
        share = os.path.join(self.root, "usr", "share")
        for program in PROGRAMS:
            page = os.path.join(share, "man", "man1", program + ".1")
            self.assertTrue(os.path.exists(page) or os.path.exists(page + ".gz"), page)
        quorvex = os.path.join(share, "quorvex")
        for name in ("QUORVEX.IMG", "QUORVEX.ZIP"):
            self.assertTrue(os.path.isfile(os.path.join(quorvex, name)), name)
        self.assertEqual(os.path.getsize(os.path.join(quorvex, "QUORVEX.IMG")), 1474560)
        product = os.listdir(os.path.join(quorvex, "dist"))
        for name in PRODUCT:
            self.assertIn(name, product)
        self.assertEqual([n for n in product if n.startswith(".")], [])
        with open(os.path.join(BUILD, "dist", "QVSETUP.EXE"), "rb") as a, \
                open(os.path.join(quorvex, "dist", "QVSETUP.EXE"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_has_the_copyright_and_changelog_every_debian_package_has(self):
        doc = os.path.join(self.root, "usr", "share", "doc", "quorvex")
        with open(os.path.join(doc, "copyright")) as f:
            self.assertIn("Copyright", f.read())
        log = run(["gzip", "-dc", os.path.join(doc, "changelog.gz")]).stdout.decode()
        self.assertTrue(log.startswith("quorvex (%s) " % VERSION), log[:80])

    def test_lintian_finds_no_error_or_warning(self):
        """Debian's own checks of a package: only informational notes are
        left (such as the DOS product's README.DOC outside /usr/share/doc,
        and a word of the programs' own texts that it takes for a typo)."""
        if not shutil.which("lintian"):
            if os.environ.get("CI") == "true":
                self.fail("lintian is not installed")
            self.skipTest("lintian is not installed")
        checked = run(["lintian", "--tag-display-limit", "0", self.deb], timeout=300)
        found = [line for line in checked.stdout.decode().splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(found, [], checked.stdout.decode() + checked.stderr.decode())

    def test_cmake_install_lays_out_the_same_files_under_a_prefix(self):
        prefix = tempfile.mkdtemp(prefix="quorvex-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        done = run(["cmake", "--install", BUILD, "--prefix", prefix])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

        def tree(top):
            out = set()
            for d, _, files in os.walk(top):
                for f in files:
                    out.add(os.path.relpath(os.path.join(d, f), top).replace(".1.gz", ".1"))
            return out

        self.assertEqual(tree(prefix), tree(os.path.join(self.root, "usr")))
        for program in PROGRAMS:
            self.assertIn(os.path.join("bin", program), tree(prefix))

        # The man pages name the product where this installation put it; the
        # package's, where the package puts it.
        for page in ("qvsetup", "qvinstall"):
            with gzip.open(os.path.join(prefix, "share", "man", "man1", page + ".1.gz"), "rt") as f:
                installed = f.read()
            with gzip.open(os.path.join(self.root, "usr", "share", "man", "man1", page + ".1.gz"), "rt") as f:
                packaged = f.read()
            self.assertIn(os.path.join(prefix, "share", "quorvex", "dist"), installed, page)
            self.assertNotIn("/usr/share/quorvex", installed, page)
            self.assertIn("/usr/share/quorvex/dist", packaged, page)


def main():
    global BUILD, VERSION
    BUILD, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "file", "cpack") if not shutil.which(t)]
    if missing:
        if os.environ.get("CI") == "true":
            print("missing: %s" % " ".join(missing), file=sys.stderr)
            return 1
        print("missing %s: skipped" % " ".join(missing))
        return 77
    prog = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
