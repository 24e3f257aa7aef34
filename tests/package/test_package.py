"""The stoky~ folder as a user gets it.

Install: `cmake --install` into a fresh home's ~/.local/lib/pd/extra, where
a batch Pd started with that home and no search path finds [stoky~], which
prints its banner and sounds, and [stoky~ -ch 2], which sounds on two
channels where Pd has multichannel signals.

Examples: installed anywhere else, each example patch still creates its
[stoky~], through its own declared path.

BuildFolder: the build's pd/ folder holds what `cmake --install` puts into
stoky~/, byte for byte, and the examples open from it as they do from an
installed folder.

Deken: the packages of the target "deken" (cmake/deken.py) have the names,
digest and object list that deken expects, the description being the help
patch's; the binary one unpacks to the install folder, and Pd loads [stoky~]
from the unpacked folder.
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import pdharness
from pdharness import DESCRIPTION, PLUGIN_NAME, SOURCE, VERSION, Line

CMAKE = os.environ.get("STOKY_CMAKE", "cmake")
BUILD = os.environ.get("STOKY_BUILD_DIR", "")

FRAMES = 4096


def examples():
    return sorted(f for f in os.listdir(os.path.join(SOURCE, "examples")) if f.endswith(".pd"))


def docs():
    """The pages and pictures of docs/."""
    return sorted(f for f in os.listdir(os.path.join(SOURCE, "docs")) if f.endswith((".md", ".png")))


def folder_contents():
    """Files of the stoky~ folder, relative to it."""
    return sorted([PLUGIN_NAME, "stoky~-help.pd", "README.md", "CHANGELOG.md", "LICENSE"]
                  + ["examples/" + e for e in examples()] + ["docs/" + d for d in docs()])



def install(prefix, strip=False):
    """cmake --install into prefix; strip: as the packages hold it, the
    plug-in stripped (a DLL with the time stamp 0 the linker left it)."""
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix] + (["--strip"] if strip else []),
                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))


# What play() records: [stoky~], then the two channels of [stoky~ -ch 2].
RECORDED = ("rec", "rec2-0", "rec2-1")


def play(work, home, path=(), std_path=False):
    """Runs a patch with a [stoky~] and a [stoky~ -ch 2] in work/ for a few
    blocks, in batch Pd with the given home and search path; returns the
    console and the recorded samples, a list for each of RECORDED."""
    patch = pdharness.Patch(size=(450, 300))
    start = patch.obj("r rec-start")
    for text, arrays in (("stoky~", RECORDED[:1]), ("stoky~ -ch 2", RECORDED[1:])):
        patch.connect(start, patch.chain(text, "tabwrite~ " + " ".join(arrays))[1])
    for name in RECORDED:
        patch.obj("array define %s %d" % (name, FRAMES))
    pdharness.quit_after(200, patch, at_load="rec-start bang",
                         write="write -bytes 4 rec.wav " + " ".join(RECORDED))
    run = pdharness.run([patch.write(os.path.join(work, "play.pd"))], work, flags=["-verbose"],
                        path=path, std_path=std_path, home=home, timeout=30)
    rec = os.path.join(work, "rec.wav")
    samples = pdharness.read_wav(rec) if os.path.exists(rec) else [[] for _ in RECORDED]
    return run.console, samples


class PdCase(pdharness.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="stoky-package-")
        self.addCleanup(self.tmp.cleanup)

    def path(self, *parts):
        path = os.path.join(self.tmp.name, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def assertLoadsAndSounds(self, console, samples, folder):
        """The plug-in came from the folder, posted its banner and played."""
        loaded = [line for line in console if pdharness.matches(line, Line.loaded())]
        self.assertEqual(len(loaded), 1, "\n".join(console))
        self.assertConsole(loaded, [Line.loaded(os.path.join(folder, PLUGIN_NAME))])
        self.assertIsNotNone(pdharness.without_banner(console), "\n".join(console))
        self.assertFalse([line for line in console
                          if pdharness.matches(line, Line.COULD_NOT_CREATE)])
        # The second channel of [stoky~ -ch 2] only where Pd has multichannel
        # signals.
        sounding = {"rec": True, "rec2-0": True, "rec2-1": pdharness.multichannel()}
        self.assertEqual(len(samples), len(RECORDED))
        for name, recorded in zip(RECORDED, samples):
            with self.subTest(recorded=name):
                self.assertEqual(len(recorded), FRAMES)
                self.assertTrue(all(abs(s) <= 1.5 for s in recorded),
                                "a sample is not finite or too large")
                heard = sum(1 for s in recorded if s != 0.0)
                if sounding[name]:
                    self.assertGreater(heard, FRAMES // 2)
                else:
                    self.assertEqual(heard, 0)

    def assertExamplesOpen(self, folder):
        """Every example of the stoky~ folder creates its [stoky~] with the
        folder where Pd does not look, an empty home and no path given: only
        an example's own "#X declare -path .." leads to the plug-in one
        folder up."""
        work = self.path("work")
        quit = pdharness.quit_after(100).write(os.path.join(work, "quit.pd"))
        for example in examples():
            with self.subTest(example):
                run = pdharness.run([os.path.join(folder, "examples", example), quit], work,
                                    path=[], std_path=True, home=self.path("home"))
                # Pd 0.53 makes none of Pd's multichannel objects, but every
                # [stoky~].
                older = () if pdharness.multichannel() else pdharness.MULTICHANNEL_CLASSES
                self.assertFalse([text for text in pdharness.boxes_not_created(run.console)
                                  if text.split(" ")[0] not in older], "\n".join(run.console))
                self.assertIsNotNone(pdharness.without_banner(run.console),
                                     "\n".join(run.console))


class Install(PdCase):
    @pdharness.skip_under("wine", "Pd for Windows looks in %AppData%\\Pd, not in a home's"
                          " ~/.local/lib/pd/extra")
    def test_found_in_the_home_folder_without_a_path(self):
        home = self.path("home")
        extra = self.path("home", ".local", "lib", "pd", "extra")
        install(extra)
        self.assertEqual(sorted(pdharness.tree(os.path.join(extra, "stoky~"))), folder_contents())
        # The patch lies elsewhere, so only Pd's standard search can find the object.
        console, samples = play(self.path("work"), home, std_path=True)
        self.assertLoadsAndSounds(console, samples, os.path.join(extra, "stoky~"))


class Examples(PdCase):
    def test_each_finds_the_plug_in_from_wherever_its_folder_lies(self):
        folder = os.path.join(self.path("somewhere", "else"), "stoky~")
        install(os.path.dirname(folder))
        self.assertExamplesOpen(folder)


class BuildFolder(PdCase):
    def test_is_the_installed_folder(self):
        installed = self.path("installed")
        install(installed)
        built = pdharness.tree(os.path.join(BUILD, "pd"))
        self.assertEqual(sorted(built), folder_contents())
        got = pdharness.tree(os.path.join(installed, "stoky~"))
        self.assertEqual(sorted(got), sorted(built))
        self.assertEqual([f for f in sorted(built) if built[f] != got[f]], [],
                         "files of build/pd that differ from the installed ones (rebuild?)")

    def test_examples_open_from_it(self):
        self.assertExamplesOpen(os.path.join(BUILD, "pd"))


class Deken(PdCase):
    @classmethod
    def setUpClass(cls):
        cls.out_dir = tempfile.TemporaryDirectory(prefix="stoky-deken-")
        cls.out = cls.out_dir.name
        cls.binary = pdharness.deken(BUILD, cls.out, CMAKE)
        cls.sources = os.path.join(cls.out, "stoky~[v%s](Sources).dek" % VERSION)

    @classmethod
    def tearDownClass(cls):
        cls.out_dir.cleanup()

    def test_files_written(self):
        names = {os.path.basename(p) for p in (self.binary, self.sources)}
        written = set(os.listdir(self.out))
        self.assertEqual(written, {n + s for n in names for s in ("", ".sha256")}
                         | {os.path.basename(self.binary) + ".txt"})

    def test_digests_and_object_list(self):
        for package in (self.binary, self.sources):
            with self.subTest(package=os.path.basename(package)):
                with open(package, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                with open(package + ".sha256", encoding="ascii") as f:
                    self.assertEqual(f.read(), digest)
        with open(self.binary + ".txt", encoding="utf-8") as f:
            self.assertEqual(f.read(), "stoky~\t%s\n" % DESCRIPTION)
        # The project's description is the one the help patch's META gives.
        with open(os.path.join(SOURCE, "stoky~-help.pd"), encoding="utf-8") as f:
            meta = re.findall(r"^#X text -?\d+ -?\d+ DESCRIPTION (.*?)(?:, f \d+)?;$", f.read(), re.M)
        self.assertEqual(meta, [DESCRIPTION])

    def test_binary_package_is_the_install_folder_and_loads(self):
        unpacked = self.path("unpacked")
        with zipfile.ZipFile(self.binary) as z:
            self.assertEqual({n.split("/")[0] for n in z.namelist()}, {"stoky~"})
            z.extractall(unpacked)
        installed = self.path("installed")
        install(installed, strip=True)
        self.assertEqual(pdharness.tree(os.path.join(unpacked, "stoky~")),
                         pdharness.tree(os.path.join(installed, "stoky~")))
        # An empty home and no standard path: only -path leads to the object.
        folder = os.path.join(unpacked, "stoky~")
        for work, label, path in (("a", "the folder holding stoky~/", unpacked),
                                  ("b", "stoky~/ itself", folder)):
            with self.subTest(path=label):
                console, samples = play(self.path("work", work), self.path("home"), [path])
                self.assertLoadsAndSounds(console, samples, folder)

    def test_sources_package(self):
        with zipfile.ZipFile(self.sources) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
        self.assertTrue(all(n.startswith("stoky~/") for n in names), names[:5])
        files = {n[len("stoky~/"):] for n in names}
        for needed in ("CMakeLists.txt", "src/stoky~.cpp", "stoky~-help.pd", "LICENSE"):
            self.assertIn(needed, files)
        self.assertFalse([f for f in files if f.startswith(("build", "out/", ".git/"))])
        try:
            tracked = subprocess.run(["git", "-C", SOURCE, "ls-tree", "-r", "--name-only", "HEAD"],
                                     capture_output=True, text=True)
        except FileNotFoundError:  # no git installed: nothing to compare with
            tracked = None
        if tracked is not None and tracked.returncode == 0:
            self.assertEqual(files, set(tracked.stdout.split("\n")) - {""})


if __name__ == "__main__":
    if not (BUILD and pdharness.DEKEN_PLATFORMS and DESCRIPTION):
        sys.exit("set STOKY_BUILD_DIR, STOKY_DEKEN_PLATFORMS and STOKY_DESCRIPTION (CTest does)")
    pdharness.main()
