"""The platform run's own parts that run without root or Pd: its reading of
CMakePresets.json (the table of platforms), of CTest's records and of the
harness's skip reports, and its comparison of /etc before and after."""

import copy
import json
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

import platforms
from platforms import SOURCE, Failure, Table

CMAKE = os.environ.get("STOKY_CMAKE", "cmake")
CTEST = os.path.join(os.path.dirname(CMAKE), "ctest") if os.path.isabs(CMAKE) else "ctest"


def presets(*, tests_build="${sourceDir}/build/platforms/one", vendor=None, deken=True,
            workflow_first="one"):
    """A small table: the platforms "one" (released if deken) and "two", and
    one test tree of "one"."""
    tree = {"name": "one-tests", "inherits": "tests",
            "cacheVariables": {"STOKY_TEST_BUILD": tests_build,
                               "STOKY_TEST_PD_PREFIX": "$env{CACHE}/run.sh --in '${presetName}'"}}
    if vendor is not None:
        tree["vendor"] = {platforms.VENDOR: vendor}
    return {
        "configurePresets": [
            {"name": "base", "hidden": True, "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}},
            {"name": "platform", "hidden": True, "inherits": "base",
             "binaryDir": "${sourceDir}/build/platforms/${presetName}"},
            {"name": "one", "inherits": "platform", "displayName": "One",
             "vendor": {platforms.VENDOR: {"setup": ["windows", "macos"]}}},
            {"name": "two", "inherits": ["platform"]},
            {"name": "tests", "hidden": True, "inherits": "base",
             "binaryDir": "${sourceDir}/build/platforms/${presetName}"},
            tree,
        ],
        "buildPresets": [{"name": "one", "configurePreset": "one"},
                         {"name": "one-deken", "configurePreset": "one", "targets": ["deken"]},
                         {"name": "two", "configurePreset": "two"}],
        "workflowPresets": [
            {"name": "one", "steps": [{"type": "configure", "name": workflow_first},
                                      {"type": "build", "name": "one"}]
             + ([{"type": "build", "name": "one-deken"}] if deken else [])},
            {"name": "two", "steps": [{"type": "configure", "name": "two"},
                                      {"type": "build", "name": "two"}]},
        ],
    }


class TheTable(unittest.TestCase):
    def test_a_small_table_read(self):
        table = Table("/src", env={"CACHE": "/var/c"}, presets=presets(vendor={"setup": ["arm64"]}))
        one, two = table.platforms
        self.assertEqual((one.name, one.build, one.released, one.display),
                         ("one", "/src/build/platforms/one", True, "One"))
        self.assertEqual((two.name, two.released, two.trees), ("two", False, []))
        (tree,) = one.trees
        self.assertEqual((tree.name, tree.build), ("one-tests", "/src/build/platforms/one-tests"))
        self.assertEqual(tree.prefix, ["/var/c/run.sh", "--in", "one-tests"])
        self.assertEqual(table.setup_parts(table.platforms),
                         platforms.ALWAYS + ["windows", "macos", "arm64"])
        self.assertEqual(table.setup_parts([two]), platforms.ALWAYS)

    def test_faults_of_a_table(self):
        # (what is wrong, the table, a word of the message)
        cases = [
            ("a tree of no platform's build", presets(tests_build="${sourceDir}/build/x"),
             "no platform's build"),
            ("a tree that names no build", presets(tests_build=""), "(none)"),
            ("an unknown check", presets(vendor={"check": "no-sse"}), "unknown check no-sse"),
            ("an unknown session", presets(vendor={"session": "dosbox"}), "unknown session"),
            ("a workflow of another preset", presets(workflow_first="two"), "does not start"),
            ("an unknown macro", presets(tests_build="${sourceDirectory}/one"), "sourceDirectory"),
        ]
        no_workflow = presets()
        del no_workflow["workflowPresets"][1]
        cases.append(("a platform without its workflow", no_workflow, "no workflow preset"))
        for what, table, word in cases:
            with self.subTest(what):
                with self.assertRaises(ValueError) as caught:
                    Table("/src", env={}, presets=table)
                self.assertIn(word, str(caught.exception))

    def test_released_is_a_workflow_ending_in_the_packages(self):
        self.assertEqual([p.released for p in Table("/s", {}, presets(deken=False)).platforms],
                         [False, False])

    def test_select(self):
        table = Table("/src", env={}, presets=presets())
        # (names asked for, the platforms selected: all, in the table's order)
        for names, chosen in (([], ["one", "two"]), (["two", "one"], ["one", "two"]),
                              (["two"], ["two"])):
            with self.subTest(names=names):
                self.assertEqual([p.name for p in table.select(names)], chosen)
        with self.assertRaises(Failure) as caught:
            table.select(["one", "three"])
        self.assertEqual(str(caught.exception), "unknown platform three (known: one two)")

    def test_expand(self):
        env = {"HOME": "/h"}
        # (string of a preset, as CMake reads it)
        cases = [
            ("${sourceDir}/b/${presetName}", "/top/src/b/p"),
            ("${sourceParentDir}:${sourceDirName}", "/top:src"),
            ("$env{HOME}/x $penv{HOME} $env{NONE}.", "/h/x /h ."),
            ("${dollar}{sourceDir}", "${sourceDir}"),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(platforms.expand(text, "p", "/top/src", env), want)


class ThisTable(unittest.TestCase):
    """CMakePresets.json as it is, against the scripts and pages that name
    what it holds."""

    @classmethod
    def setUpClass(cls):
        cls.table = Table(SOURCE, env={"STOKY_PLATFORMS_CACHE": "/cache"})
        with open(os.path.join(SOURCE, "CMakePresets.json"), encoding="utf-8") as f:
            cls.presets = json.load(f)

    def test_every_platform_has_test_trees_with_a_workflow_that_tests(self):
        tests = {p["name"]: p for p in self.presets["testPresets"]}
        workflows = {p["name"]: p for p in self.presets["workflowPresets"]}
        self.assertTrue(any(p.released for p in self.table.platforms))
        for platform in self.table.platforms:
            with self.subTest(platform=platform.name):
                self.assertTrue(platform.trees, "tested nowhere")
            for tree in platform.trees:
                with self.subTest(tree=tree.name):
                    steps = workflows[tree.name]["steps"]
                    self.assertEqual([(s["type"], s["name"]) for s in steps],
                                     [(k, tree.name) for k in ("configure", "build", "test")])
                    self.assertEqual(tests[tree.name]["configurePreset"], tree.name)

    def test_setup_parts_are_those_of_setup_sh(self):
        with open(os.path.join(SOURCE, "scripts", "platforms", "setup.sh"), encoding="utf-8") as f:
            usage = re.search(r"PART: ([a-z0-9 ]+)", f.read()).group(1).split()
        self.assertLessEqual(set(self.table.setup_parts(self.table.platforms)), set(usage))

    def test_the_pages_name_every_platform_and_tree(self):
        # (page, what it must name)
        cases = [("docs/platforms.md", [p.name for p in self.table.platforms]),
                 ("tests/README.md", [t.name for p in self.table.platforms for t in p.trees])]
        for page, names in cases:
            with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
                named = set(re.findall(r"`([a-z0-9-]+)`", f.read()))
            with self.subTest(page=page):
                self.assertEqual([n for n in names if n not in named], [])


class Records(unittest.TestCase):
    def test_ctest_records_and_skip_reports_read(self):
        # A project of one passing, one skipping and one failing test, run by
        # this CTest: the record the run reads is CTest's own.
        work = tempfile.mkdtemp(prefix="stoky-records-")
        self.addCleanup(shutil.rmtree, work)
        with open(os.path.join(work, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent("""\
                cmake_minimum_required(VERSION 3.25)
                project(records NONE)
                enable_testing()
                add_test(NAME passes COMMAND sh -c "echo fine")
                add_test(NAME skips COMMAND sh -c "echo some skipped; exit 77")
                set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
                add_test(NAME fails COMMAND sh -c "echo first; echo why it failed; exit 1")
                add_test(NAME missing COMMAND /nonexistent/program)
                add_test(NAME off COMMAND sh -c "exit 1")
                set_tests_properties(off PROPERTIES DISABLED TRUE)
                """))
        build = os.path.join(work, "build")
        subprocess.run([CMAKE, "-S", work, "-B", build], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([CTEST, "--test-dir", build, "--output-junit", "junit.xml"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = {name: (status, output) for name, status, output in platforms.results(build)}
        self.assertEqual({n: s for n, (s, _) in found.items()},
                         {"passes": "passed", "skips": "skipped", "fails": "failed",
                          "missing": "failed", "off": "skipped"})
        self.assertEqual(found["fails"][1].splitlines(), ["first", "why it failed"])
        os.makedirs(os.path.join(build, "skipped"))
        for name, skipped in (("skips", [{"test": "__main__.T.test_a", "reason": "on x: no gdb"}]),
                              ("passes", [])):
            with open(os.path.join(build, "skipped", name + ".json"), "w") as f:
                json.dump(skipped, f)
        self.assertEqual(platforms.skips(build), [("skips", "T.test_a", "on x: no gdb")])


class EtcState(unittest.TestCase):
    def test_every_change_is_seen(self):
        top = tempfile.mkdtemp(prefix="stoky-etc-")
        self.addCleanup(shutil.rmtree, top)

        def write(path, text, mode=0o644):
            path = os.path.join(top, path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, mode)

        write("a.conf", "one")
        write("apt/sources.list", "deb x")
        write("gone", "")
        os.symlink("a.conf", os.path.join(top, "link"))
        before = platforms.tree_state(top)
        self.assertEqual(platforms.state_changes(before, platforms.tree_state(top)), [])
        write("a.conf", "two")  # the same size
        write("apt/sources.list", "deb x", 0o600)
        os.remove(os.path.join(top, "gone"))
        os.remove(os.path.join(top, "link"))
        os.symlink("elsewhere", os.path.join(top, "link"))
        write("apt/new", "")
        after = platforms.tree_state(top)
        changes = platforms.state_changes(before, after)
        self.assertEqual([line.split()[:2] for line in changes],
                         [["changed:", "a.conf"], ["new:", "apt/new"],
                          ["changed:", "apt/sources.list"], ["gone:", "gone"],
                          ["changed:", "link"]])
        under_apt = platforms.state_changes(before, after, "apt")
        self.assertEqual([line.split()[1] for line in under_apt], ["apt/new", "apt/sources.list"])


class NoFma(unittest.TestCase):
    @unittest.skipUnless(os.path.exists(platforms.LOADER), "no x86-64 glibc loader here")
    def test_a_prefix_that_changes_nothing_fails_the_check(self):
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            if "fma" not in re.findall(r"\w+", f.read()):
                self.skipTest("this processor has no FMA")
        table = Table(SOURCE, env={})
        run = platforms.Run(table, "/cache", 1)
        (tree,) = [t for p in table.platforms for t in p.trees if t.check == "no-fma"]
        run.check_no_fma(tree)
        changed_nothing = copy.copy(tree)
        changed_nothing.prefix = ["env", "GLIBC_TUNABLES=glibc.malloc.check=0"]
        with self.assertRaises(Failure):
            run.check_no_fma(changed_nothing)


if __name__ == "__main__":
    unittest.main(verbosity=2)
