"""The commands and the patch that README.md, docs/*.md and tests/README.md
show, and the tests that the map of tests/README.md names.

Every command in a ```sh block exists and runs: a script of the sources
answers --help (and names every option the page gives it), a Python script
answers --help, a build target exists, ctest lists the tests a label
selects, `cmake --install` installs, the preset of `cmake --preset` (or of
`cmake --workflow --preset`) exists (the native configure preset
configures, without Python, GoogleTest or Google Benchmark when the tests
are off), `pd` opens what the page opens (from a home where
stoky~ is installed, for a path in ~), the packages of `apt-get install`
are Debian's, a command of another system (macOS's xattr) takes only the
options known for it, and every other program is installed. A command that
needs the platform run (a comment on its line, or at the top of its block,
says so) is only looked up: its program, its preset. Every file of the
sources or the build that a command names exists, and every version named
is the project's, as is every address of the project. The README's lines
for a package file install it over an older folder, refuse a package that
is not the one its checksum file names, and uninstall it. The README's
quick-start patch opens in Pd with nothing on the console but the banner.
Every test that the map names exists (a GoogleTest test of the test tree,
a class or method of a Python suite, a test preset), and the map has a row
for every message of the object.
"""

import ast
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import pdharness
from pdharness import Line, PLUGIN_NAME, SOURCE

CMAKE = os.environ.get("STOKY_CMAKE", "cmake")
CTEST = os.path.join(os.path.dirname(CMAKE), "ctest") if os.path.isabs(CMAKE) else "ctest"
BUILD = os.environ.get("STOKY_BUILD_DIR", "")
# The test tree, whose tests the map names.
TEST_TREE = os.environ.get("STOKY_TEST_TREE", "")
PAGES = ["README.md", "tests/README.md"] + sorted(
    os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "*.md")))
SOURCE_FOLDERS = ("scripts", "demo", "examples", "cmake", "tests", "bench", "docs", "src")
# Commands that the pages give for another system, which cannot run here:
# the program, and the options the page may give it.
OTHER_SYSTEMS = {"xattr": {"-dr", "com.apple.quarantine"}}  # macOS's own
# Commands of the shell itself.
BUILTINS = {"export", "cd"}
# What marks a command, or a block, as needing the platform run first.
PLATFORM_RUN = "platform run"
# The preset that builds for this machine.
NATIVE = "native"


def blocks(page, language):
    """The fenced blocks of a page in that language (None: no language), as
    their lines."""
    with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S)
    return [body.splitlines() for lang, body in found if lang == (language or "")]


def commands(page, marked=False):
    """Each command of the page's sh blocks, as its words, comments left out;
    a pipeline or a list (&&, ||, ;) gives one command per stage. marked:
    (words, whether the command needs the platform run) instead."""
    out = []
    for block in blocks(page, "sh"):
        text = "\n".join(block).replace("\\\n", " ")
        whole = bool(block) and block[0].startswith("#") and PLATFORM_RUN in block[0]
        for line in text.splitlines():
            needs = whole or PLATFORM_RUN in line.partition(" #")[2]
            lexer = shlex.shlex(line, posix=True, punctuation_chars="|&;")
            lexer.whitespace_split = True
            stage = []
            for word in list(lexer) + ["|"]:
                if word in ("|", "||", "&&", ";"):
                    if stage:
                        out.append((stage, needs) if marked else stage)
                    stage = []
                else:
                    stage.append(word)
    return out


def presets(kind="configurePresets"):
    """The presets of CMakePresets.json that a user can name."""
    with open(os.path.join(SOURCE, "CMakePresets.json"), encoding="utf-8") as f:
        return {p["name"] for p in json.load(f)[kind] if not p.get("hidden")}


def in_build(word):
    """A path under build/ as it lies in the build under test."""
    return os.path.join(BUILD, word[len("build/"):]) if word.startswith("build/") else (
        BUILD if word == "build" else word)


def named_files(words):
    """Files of the sources or the build that the words name: (word, path)."""
    for word in words:
        value = word.split("=", 1)[1] if re.match(r"^-?[\w-]+=", word) else word
        first = value.split("/")[0]
        if "/" in value and first in SOURCE_FOLDERS:
            yield value, os.path.join(SOURCE, value)
        elif value.startswith("build/"):
            yield value, in_build(value)


def split_env(words):
    """Leading NAME=value words as an environment, and the command."""
    env = dict(os.environ)
    while words and re.match(r"^[A-Z_]+=", words[0]):
        name, value = words[0].split("=", 1)
        env[name] = os.pathsep.join(os.path.join(SOURCE, v) for v in value.split(os.pathsep))
        words = words[1:]
    if words and words[0] == "time":
        words = words[1:]
    return env, words


MAP = "tests/README.md"
MAP_TITLE = "## Where each behaviour is tested"


def map_rows(text):
    """The rows of the map in a page's text: (behaviour, its names), the
    names being every item in backticks of the behaviour's own cell and of
    its test columns."""
    section = text.split(MAP_TITLE, 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        if not line.startswith("|") or line.startswith("|---"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[0] == "Behaviour":
            continue
        rows.append((re.findall(r"`([^`]+)`", cells[0]),
                     [n for cell in cells[1:] for n in re.findall(r"`([^`]+)`", cell)]))
    return rows


def python_tests(path):
    """The test classes of a Python suite and their test methods, as
    "Class" and "Class.method"."""
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    found = set()
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            found.add(node.name)
            found.update("%s.%s" % (node.name, item.name) for item in node.body
                         if isinstance(item, ast.FunctionDef) and item.name.startswith("test"))
    return found


def unknown_tests(names, listed, presets):
    """The names that name no test: a test CTest lists (`Suite.*`: any of
    the suite), `FILE.py:Class[.method]` of a Python suite, or
    `ctest --preset NAME` of a test preset."""
    unknown = []
    for name in names:
        if name.startswith("ctest --preset "):
            known = name.split()[-1] in presets
        elif ".py:" in name:
            path, test = name.split(":", 1)
            path = os.path.join(SOURCE, path)
            known = os.path.isfile(path) and test in python_tests(path)
        elif name.endswith(".*"):
            known = any(n.startswith(name[:-1]) for n in listed)
        else:
            known = name in listed
        if not known:
            unknown.append(name)
    return unknown


def listed_tests(tree):
    """The names of every test of a test tree."""
    proc = subprocess.run([CTEST, "--test-dir", tree, "--show-only=json-v1"],
                          stdout=subprocess.PIPE, check=True, timeout=120)
    return {t["name"] for t in json.loads(proc.stdout)["tests"]}


def test_presets():
    with open(os.path.join(SOURCE, "CMakePresets.json"), encoding="utf-8") as f:
        return {p["name"] for p in json.load(f)["testPresets"]}


def message_selectors():
    """The selectors of the object, as the help test lists them."""
    with open(os.path.join(SOURCE, "tests", "patches", "test_help.py"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    for node in tree.body:
        if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", "") == "SELECTORS":
            return ast.literal_eval(node.value)
    raise AssertionError("test_help.py lists no SELECTORS")


class Words(pdharness.TestCase):
    def run_ok(self, argv, env=None, cwd=SOURCE):
        proc = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        text = proc.stdout.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 0, "%s:\n%s" % (" ".join(argv), text))
        return text

    def check_script(self, words, env):
        script = words[0][2:] if words[0].startswith("./") else words[0]
        path = os.path.join(SOURCE, script)
        self.assertTrue(os.path.isfile(path), "no such script")
        if words[0].startswith("./"):
            self.assertTrue(os.access(path, os.X_OK), "not executable")
        usage = self.run_ok(["sh", path, "--help"], env)
        for option in words[1:]:
            if option.startswith("-") or re.fullmatch(r"[a-z0-9-]+", option):
                self.assertIn(option, usage, "the script's --help does not know it")

    def check_python(self, words, env):
        self.assertTrue(os.path.isfile(os.path.join(SOURCE, words[1])), "no such script")
        self.run_ok(["python3", words[1], "--help"], env)

    def check_cmake(self, words, needs_platform_run=False):
        if "--preset" in words:
            name = words[words.index("--preset") + 1]
            kind = ("workflowPresets" if "--workflow" in words else
                    "buildPresets" if "--build" in words else "configurePresets")
            self.assertIn(name, presets(kind), "no such preset")
            if name == NATIVE and kind == "configurePresets" and not needs_platform_run:
                self.check_native_configure(words)
        elif needs_platform_run:
            self.assertIsNotNone(shutil.which(CMAKE))
        elif "--install" in words:
            prefix = tempfile.mkdtemp(prefix="words-install-", dir=pdharness.scratch("words-"))
            self.run_ok([CMAKE, "--install", in_build(words[words.index("--install") + 1]),
                         "--prefix", prefix])
            self.assertTrue(os.path.isfile(os.path.join(prefix, "stoky~", "stoky~-help.pd")))
        elif "--target" in words:
            targets = self.run_ok([CMAKE, "--build", BUILD, "--target", "help"])
            self.assertIn(words[words.index("--target") + 1], re.split(r"[\s:]+", targets))
        else:
            self.assertIsNotNone(shutil.which(CMAKE))

    def check_native_configure(self, words):
        """The command configures a build folder of its own; with the tests
        off, none of what only the tests need is looked for."""
        extra = ["-B", pdharness.scratch("words-configure-")]
        if "-DBUILD_TESTING=OFF" in words:
            extra += ["-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % p
                      for p in ("Python3", "GTest", "benchmark")]
        self.run_ok([CMAKE if w == "cmake" else w for w in words] + extra)

    def check_apt(self, words):
        """apt-get install names Debian packages."""
        self.assertIn("install", words)
        names = [w for w in words[words.index("install") + 1:] if not w.startswith("-")]
        self.assertTrue(names)
        for name in names:
            known = subprocess.run(["apt-cache", "show", "--no-all-versions", name],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertEqual(known.returncode, 0, "%s: no such Debian package" % name)

    def check_ctest(self, words):
        dry = [CTEST if w == "ctest" else in_build(w) for w in words] + ["-N"]
        listed = self.run_ok(dry)
        count = re.search(r"Total Tests: (\d+)", listed)
        self.assertTrue(count and int(count.group(1)) > 0, listed)

    def check_pd(self, words):
        home = pdharness.scratch("home-")
        if any(w.startswith("~/") for w in words):  # a home where stoky~ is installed
            self.run_ok([CMAKE, "--install", BUILD, "--prefix",
                         os.path.join(home, ".local", "lib", "pd", "extra")])
        words = [os.path.join(home, w[2:]) if w.startswith("~/") else w for w in words]
        paths = [in_build(words[k + 1]) for k, w in enumerate(words) if w == "-path"]
        opens = [os.path.join(SOURCE, in_build(words[k + 1]))
                 for k, w in enumerate(words) if w == "-open"]
        work = pdharness.scratch("words-")
        quit = pdharness.quit_after(100).write(os.path.join(work, "quit.pd"))
        run = pdharness.run(opens + [quit], work, path=paths, std_path=True,
                            home=home, check=False)
        self.assertEqual(run.returncode, 0, "\n".join(run.console))
        self.assertFalse([line for line in run.console
                          if pdharness.matches(line, Line.COULD_NOT_CREATE)], "\n".join(run.console))
        if opens:  # every patch the pages open holds a [stoky~]
            self.assertIsNotNone(pdharness.without_banner(run.console), "\n".join(run.console))

    def check_command(self, words, needs_platform_run=False):
        env, words = split_env(words)
        if words[0] == "sudo":
            words = words[1:]
        program = words[0]
        for word, path in named_files(words):
            if not (needs_platform_run and word.startswith("build/")):
                self.assertTrue(os.path.exists(path), "%s: no such file" % word)
        if program in BUILTINS:
            pass
        elif re.match(r"^(\./)?scripts/", program):
            self.check_script(words, env)
        elif program == "python3":
            self.check_python(words, env)
        elif program == "cmake":
            self.check_cmake(words, needs_platform_run)
        elif program == "apt-get":
            self.check_apt(words)
        elif program == "ctest" and needs_platform_run:
            self.assertIsNotNone(shutil.which(CTEST))
            if "--preset" in words:
                self.assertIn(words[words.index("--preset") + 1], presets("testPresets"),
                              "no such test preset")
        elif program == "ctest":
            self.check_ctest(words)
        elif program == "pd":
            self.check_pd(words)
        elif program.startswith("build/"):
            self.assertTrue(os.access(in_build(program), os.X_OK), "not built")
            if "engine_bench" in program:
                dry = [in_build(program)] + [w for w in words[1:] if w.startswith("--benchmark_filter")]
                self.assertTrue(self.run_ok(dry + ["--benchmark_list_tests"]).strip(), "no benchmark")
        elif program in OTHER_SYSTEMS:
            options = [w for w in words[1:] if not w.startswith(("~", "/"))]
            self.assertLessEqual(set(options), OTHER_SYSTEMS[program], "an option of another system")
        else:
            self.assertIsNotNone(shutil.which(program), "not installed")

    @unittest.skipIf(pdharness.PLATFORM != "native", "the pages' commands run on the build machine")
    def test_every_command_shown_runs(self):
        for page in PAGES:
            for words, needs_platform_run in commands(page, marked=True):
                with self.subTest(page=page, command=" ".join(words)):
                    self.check_command(words, needs_platform_run)

    @unittest.skipIf(pdharness.PLATFORM != "native", "the map names the tests of this machine")
    def test_every_test_the_map_names_exists(self):
        with open(os.path.join(SOURCE, MAP), encoding="utf-8") as f:
            rows = map_rows(f.read())
        listed, presets = listed_tests(TEST_TREE), test_presets()
        for behaviour, names in rows:
            with self.subTest(behaviour=" ".join(behaviour)):
                self.assertTrue(names, "no test named")
                self.assertEqual(unknown_tests(names, listed, presets), [])
        mapped = {word for behaviour, _ in rows for word in behaviour}
        self.assertEqual([s for s in message_selectors() if s not in mapped], [],
                         "messages without a row in the map")

    def test_the_map_check_knows_each_kind_of_name(self):
        text = MAP_TITLE + """
| Behaviour | Unit tests | Pd tests |
|---|---|---|
| `freq` | `Ring.Known`, `Ring.*`, `Gone.*` | `tests/package/test_words.py:Words.test_the_map_check_knows_each_kind_of_name` |
| `reset` | `Ring.Gone` | `tests/package/test_words.py:Words.test_gone`, `tests/package/gone.py:Words` |
| `debug` | | `ctest --preset native`, `ctest --preset gone`, `robust_fuzz` |

## After
| `table` | `Other.Gone` | |
"""
        rows = map_rows(text)
        self.assertEqual([b for b, _ in rows], [["freq"], ["reset"], ["debug"]])
        names = [n for _, ns in rows for n in ns]
        self.assertEqual(unknown_tests(names, {"Ring.Known", "robust_fuzz"}, {"native"}),
                         ["Gone.*", "Ring.Gone", "tests/package/test_words.py:Words.test_gone",
                          "tests/package/gone.py:Words", "ctest --preset gone"])

    def test_versions_named_are_the_project_version(self):
        for page in PAGES:
            with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
                named = set(re.findall(r"\bv(\d+\.\d+\.\d+)\b", f.read()))
            with self.subTest(page=page):
                self.assertLessEqual(named, {pdharness.VERSION})

    def test_the_readme_shows_the_three_commands(self):
        shown = [" ".join(w) for w in commands("README.md")]
        for command in ("./scripts/install.sh", "./scripts/demo.sh", "./scripts/test.sh"):
            with self.subTest(command=command):
                self.assertIn(command, shown)

    def test_every_address_of_the_project_is_its_home(self):
        home = pdharness.HOMEPAGE
        self.assertTrue(home.startswith("https://"), "no HOMEPAGE_URL in CMakeLists.txt")
        for page in PAGES + ["CHANGELOG.md"]:
            with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
                text = f.read()
            with self.subTest(page=page):
                ours = [u.rstrip(".,;:") for u in re.findall(r"https?://[^\s)>`'\"|]+", text)
                        if "stoky" in u]
                self.assertLessEqual(set(ours), {home, home + "/issues"})
                for line in re.findall(r"stoky~: please report bugs at [^\s`]+", text):
                    self.assertEqual(line, Line.BANNER[-1])
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            self.assertIn(home, f.read())

    @unittest.skipIf(pdharness.PLATFORM != "native", "the README's lines name this machine's package")
    def test_package_file_lines_replace_an_older_folder_check_and_uninstall(self):
        readme = blocks("README.md", "sh")
        install = [b for b in readme if any(line.startswith("unzip ") for line in b)]
        uninstall = [b for b in readme if b and all(line.startswith("rm -rf ~/") for line in b)]
        self.assertEqual((len(install), len(uninstall)), (1, 1), "one block each")
        packages = pdharness.scratch("words-packages-")
        pdharness.deken(BUILD, packages, CMAKE)
        home = pdharness.scratch("home-")
        folder = os.path.join(home, ".local", "lib", "pd", "extra", "stoky~")
        os.makedirs(os.path.join(folder, "gone"))
        for name in ("stoky~-help.pd", "gone/old.txt"):  # an older version's files
            with open(os.path.join(folder, name), "w") as f:
                f.write("older\n")

        def lines(block, where):
            return subprocess.run(["sh", "-eu", "-c", "\n".join(block)], cwd=where,
                                  env=dict(os.environ, HOME=home), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

        done = lines(install[0], packages)
        self.assertEqual(done.returncode, 0, done.stdout)
        binary = [n for n in os.listdir(packages) if n.endswith(".dek") and "Sources" not in n]
        unpacked = pdharness.scratch("words-unpacked-")
        with zipfile.ZipFile(os.path.join(packages, binary[0])) as z:
            z.extractall(unpacked)
        self.assertEqual(pdharness.tree(folder), pdharness.tree(os.path.join(unpacked, "stoky~")),
                         "the folder is not the package's")
        work = pdharness.scratch("words-")
        quit = pdharness.quit_after(100).write(os.path.join(work, "quit.pd"))
        run = pdharness.run([os.path.join(folder, "stoky~-help.pd"), quit], work, flags=["-verbose"],
                            path=[], std_path=True, home=home)
        self.assertConsole([line for line in run.console if pdharness.matches(line, Line.loaded())],
                           [Line.loaded(os.path.join(folder, PLUGIN_NAME))])

        # Another file under the package's name: the checksum line stops the lines.
        with open(os.path.join(packages, binary[0]), "ab") as f:
            f.write(b"\0")
        refused = lines(install[0], packages)
        self.assertNotEqual(refused.returncode, 0, refused.stdout)
        self.assertIn("FAILED", refused.stdout)

        done = lines(uninstall[0], packages)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertFalse(os.path.exists(folder))
        self.assertTrue(os.path.isdir(os.path.dirname(folder)), "it removed more than stoky~/")

    def test_quick_start_patch_opens_with_only_the_banner(self):
        patches = [b for b in blocks("README.md", None) if b and b[0].startswith("#N canvas")]
        self.assertEqual(len(patches), 1, "the README shows one patch")
        work = pdharness.scratch("quick-")
        with open(os.path.join(work, "quick.pd"), "w", encoding="utf-8") as f:
            f.write("\n".join(patches[0]) + "\n")
        quit = pdharness.quit_after(500).write(os.path.join(work, "quit.pd"))
        run = pdharness.run([os.path.join(work, "quick.pd"), quit], work, check=False)
        self.assertEqual(run.returncode, 0, "\n".join(run.console))
        rest = pdharness.without_banner(run.console)
        self.assertIsNotNone(rest, "no banner:\n" + "\n".join(run.console))
        self.assertEqual([line for line in rest if line.strip()], [], "unexpected console lines")


if __name__ == "__main__":
    if not BUILD or not TEST_TREE:
        raise SystemExit("set STOKY_BUILD_DIR and STOKY_TEST_TREE (CTest does)")
    pdharness.main()
