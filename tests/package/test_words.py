"""The commands and the patch that README.md and docs/*.md show.

Every command in a ```sh block exists and runs: a script of the sources
answers --help (and names every option the page gives it), a Python script
answers --help, a build target exists, ctest lists the tests a label
selects, `cmake --install` installs, `pd` opens what the page opens, a
command of another system (macOS's xattr) takes only the options known
for it, and every other program is installed. Every file of the sources or the build
that a command names exists, and every version named is the project's. The README's quick-start patch opens in Pd
with nothing on the console but the banner.
"""

import glob
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

import pdharness
from pdharness import Line, SOURCE

CMAKE = os.environ.get("STOKY_CMAKE", "cmake")
CTEST = os.path.join(os.path.dirname(CMAKE), "ctest") if os.path.isabs(CMAKE) else "ctest"
BUILD = os.environ.get("STOKY_BUILD_DIR", "")
PAGES = ["README.md"] + sorted(os.path.relpath(p, SOURCE)
                               for p in glob.glob(os.path.join(SOURCE, "docs", "*.md")))
SOURCE_FOLDERS = ("scripts", "demo", "examples", "cmake", "tests", "bench", "docs", "src")
# Commands that the pages give for another system, which cannot run here:
# the program, and the options the page may give it.
OTHER_SYSTEMS = {"xattr": {"-dr", "com.apple.quarantine"}}  # macOS's own


def blocks(page, language):
    """The fenced blocks of a page in that language (None: no language), as
    their lines."""
    with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S)
    return [body.splitlines() for lang, body in found if lang == (language or "")]


def commands(page):
    """Each command of the page's sh blocks, as its words, comments left out;
    a pipeline gives one command per stage."""
    out = []
    for block in blocks(page, "sh"):
        text = "\n".join(block).replace("\\\n", " ")
        for line in text.splitlines():
            words = shlex.split(line, comments=True)
            stage = []
            for word in words + ["|"]:
                if word == "|":
                    if stage:
                        out.append(stage)
                    stage = []
                else:
                    stage.append(word)
    return out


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

    def check_cmake(self, words):
        if "--install" in words:
            prefix = tempfile.mkdtemp(prefix="words-install-", dir=pdharness.scratch("words-"))
            self.run_ok([CMAKE, "--install", in_build(words[words.index("--install") + 1]),
                         "--prefix", prefix])
            self.assertTrue(os.path.isfile(os.path.join(prefix, "stoky~", "stoky~-help.pd")))
        elif "--target" in words:
            targets = self.run_ok([CMAKE, "--build", BUILD, "--target", "help"])
            self.assertIn(words[words.index("--target") + 1], re.split(r"[\s:]+", targets))
        else:
            self.assertIsNotNone(shutil.which(CMAKE))

    def check_ctest(self, words):
        dry = [CTEST if w == "ctest" else in_build(w) for w in words] + ["-N"]
        listed = self.run_ok(dry)
        count = re.search(r"Total Tests: (\d+)", listed)
        self.assertTrue(count and int(count.group(1)) > 0, listed)

    def check_pd(self, words):
        paths = [in_build(words[k + 1]) for k, w in enumerate(words) if w == "-path"]
        opens = [os.path.join(SOURCE, in_build(words[k + 1]))
                 for k, w in enumerate(words) if w == "-open"]
        work = pdharness.scratch("words-")
        quit = pdharness.quit_after(100).write(os.path.join(work, "quit.pd"))
        run = pdharness.run(opens + [quit], work, path=paths, std_path=True,
                            home=pdharness.scratch("home-"), check=False)
        self.assertEqual(run.returncode, 0, "\n".join(run.console))
        self.assertFalse([line for line in run.console
                          if pdharness.matches(line, Line.COULD_NOT_CREATE)], "\n".join(run.console))
        if opens:  # every patch the pages open holds a [stoky~]
            self.assertIsNotNone(pdharness.without_banner(run.console), "\n".join(run.console))

    def check_command(self, words):
        env, words = split_env(words)
        program = words[0]
        for word, path in named_files(words):
            self.assertTrue(os.path.exists(path), "%s: no such file" % word)
        if re.match(r"^(\./)?scripts/", program):
            self.check_script(words, env)
        elif program == "python3":
            self.check_python(words, env)
        elif program == "cmake":
            self.check_cmake(words)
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
            for words in commands(page):
                with self.subTest(page=page, command=" ".join(words)):
                    self.check_command(words)

    def test_versions_named_are_the_project_version(self):
        for page in PAGES:
            with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
                named = set(re.findall(r"\bv(\d+\.\d+\.\d+)\b", f.read()))
            with self.subTest(page=page):
                self.assertLessEqual(named, {pdharness.VERSION})

    def test_the_readme_shows_the_two_commands(self):
        shown = [" ".join(w) for w in commands("README.md")]
        self.assertIn("./scripts/demo.sh", shown)
        self.assertIn("./scripts/test.sh", shown)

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
    if not BUILD:
        raise SystemExit("set STOKY_BUILD_DIR (CTest does)")
    pdharness.main()
