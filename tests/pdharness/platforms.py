"""Builds stoky~ for every platform it is released for, tests each build in a
real Pd of its platform, and writes the deken packages of all of them
(scripts/platforms.sh runs this, as root).

The platforms are data, in CMakePresets.json:
- a platform is a configure preset that inherits "platform", built on this
  Debian 12, the oldest system supported, into build/platforms/PLATFORM by
  the workflow preset of its name; a workflow that ends in the target deken
  writes the packages into build/platforms/deken/, and only those platforms
  are released;
- each Pd a build is tested in is a configure preset that inherits "tests"
  and names that build (STOKY_TEST_BUILD): its workflow preset builds this
  machine's tree in build/platforms/NAME and runs the Pd suites there
  against that Pd and build, compared with this machine's engine, Pd and
  plug-in;
- a preset's vendor field "stoky/platforms" names the parts of
  scripts/platforms/setup.sh it needs ("setup"), a check of this machine
  before its tests ("check": "no-fma") and a session held open while they
  run ("session": "wine").

Each run also checks the set-up's fetch of Pd's source on fresh Debian 12
systems, that a second build from a copy of the sources gives the same
packages byte for byte, and that nothing under /etc changed. A run for some
platforms replaces their packages only. The chroots, the Windows Pd, the
wine prefix and Zig are made once in STOKY_PLATFORMS_CACHE (default
/var/cache/stoky-platforms); STOKY_JOBS sets how many jobs build and test at
once (as many as cores, up to 8).
"""

import argparse
import contextlib
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "cmake"))
import deken  # noqa: E402  (the packager: its time stamp of the sources)
VENDOR = "stoky/platforms"
# The parts of the set-up every run needs: the host's packages, and the
# minimal Debian 12 that the check of the fetch of Pd's source copies.
ALWAYS = ["host", "minbase"]
# glibc's loader: what it prints of its choice of libraries.
LOADER = "/lib64/ld-linux-x86-64.so.2"


class Failure(Exception):
    """A step that failed: the message, and the log that tells why."""

    def __init__(self, message, log=None):
        super().__init__(message)
        self.log = log


def step(text):
    print("== " + text, flush=True)


def tail(path, lines=30):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()[-lines:]


# ---------------------------------------------------------------------------
# The table: CMakePresets.json


def expand(value, preset, source, env=None):
    """A preset's string with CMake's macros replaced: ${sourceDir},
    ${sourceParentDir}, ${sourceDirName}, ${presetName}, ${dollar},
    $env{NAME} and $penv{NAME}."""
    env = os.environ if env is None else env
    macros = {"sourceDir": source, "sourceParentDir": os.path.dirname(source),
              "sourceDirName": os.path.basename(source), "presetName": preset, "dollar": "$"}

    def one(found):
        kind, name = found.group(1), found.group(2)
        if kind in ("env", "penv"):
            return env.get(name, "")
        if name not in macros:
            raise ValueError("preset %s: unknown macro ${%s}" % (preset, name))
        return macros[name]

    return re.sub(r"\$(env|penv)?\{([^}]*)\}", one, value)


class Tree:
    """A test tree: the Pd suites against one Pd and one platform's build."""

    def __init__(self, name, build, prefix, vendor, display):
        self.name = name
        self.build = build
        self.prefix = prefix
        self.setup = vendor.get("setup", [])
        self.check = vendor.get("check")
        self.session = vendor.get("session")
        self.display = display


class Platform:
    def __init__(self, name, build, vendor, released, display):
        self.name = name
        self.build = build
        self.setup = vendor.get("setup", [])
        self.released = released
        self.display = display
        self.trees = []


class Table:
    """The platforms of CMakePresets.json, in its order, and their trees."""

    CHECKS = {"no-fma"}
    SESSIONS = {"wine"}

    def __init__(self, source=SOURCE, env=None, presets=None):
        self.source = source
        if presets is None:
            with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as f:
                presets = json.load(f)
        self.configure = {p["name"]: p for p in presets.get("configurePresets", [])}
        self.builds = {p["name"]: p for p in presets.get("buildPresets", [])}
        self.workflows = {p["name"]: p for p in presets.get("workflowPresets", [])}
        self.env = os.environ if env is None else env
        self.platforms = []
        for name, preset in self.configure.items():
            if not preset.get("hidden") and self.inherits(name, "platform"):
                self.platforms.append(Platform(name, self.binary_dir(name), self.vendor(name),
                                               self.packages(name), self.display(name)))
        by_build = {p.build: p for p in self.platforms}
        for name, preset in self.configure.items():
            if preset.get("hidden") or not self.inherits(name, "tests"):
                continue
            tested = self.cache(name).get("STOKY_TEST_BUILD", "")
            if tested not in by_build:
                raise ValueError("preset %s: STOKY_TEST_BUILD %s is no platform's build"
                                 % (name, tested or "(none)"))
            vendor = self.vendor(name)
            for key, known in (("check", self.CHECKS), ("session", self.SESSIONS)):
                if key in vendor and vendor[key] not in known:
                    raise ValueError("preset %s: unknown %s %s" % (name, key, vendor[key]))
            prefix = shlex.split(self.cache(name).get("STOKY_TEST_PD_PREFIX", ""))
            by_build[tested].trees.append(Tree(name, self.binary_dir(name), prefix, vendor,
                                               self.display(name)))

    def parents(self, name):
        inherits = self.configure[name].get("inherits", [])
        return [inherits] if isinstance(inherits, str) else inherits

    def inherits(self, name, ancestor):
        return any(p == ancestor or self.inherits(p, ancestor) for p in self.parents(name))

    def field(self, name, key):
        """A field of the preset, or of the first preset it inherits that has it."""
        preset = self.configure[name]
        if key in preset:
            return preset[key]
        for parent in self.parents(name):
            found = self.field(parent, key)
            if found is not None:
                return found
        return None

    def cache(self, name):
        """The preset's cache variables, inherited ones included, expanded."""
        values = {}
        for parent in reversed(self.parents(name)):
            values.update(self.cache(parent))
        for key, value in self.configure[name].get("cacheVariables", {}).items():
            value = value.get("value", "") if isinstance(value, dict) else value
            values[key] = expand(str(value), name, self.source, self.env)
        return values

    def vendor(self, name):
        return self.configure[name].get("vendor", {}).get(VENDOR, {})

    def display(self, name):
        return self.configure[name].get("displayName", name)

    def binary_dir(self, name):
        where = self.field(name, "binaryDir")
        if where is None:
            raise ValueError("preset %s: no binaryDir" % name)
        return os.path.normpath(expand(where, name, self.source, self.env))

    def packages(self, name):
        """Whether the workflow of the platform ends in its deken packages."""
        if name not in self.workflows:
            raise ValueError("platform %s: no workflow preset of its name" % name)
        steps = self.workflows[name]["steps"]
        if steps[0] != {"type": "configure", "name": name}:
            raise ValueError("workflow %s: does not start with its configure preset" % name)
        return any("deken" in self.builds.get(s["name"], {}).get("targets", [])
                   for s in steps if s["type"] == "build")

    def select(self, names):
        """The platforms named, in the table's order (all of them for none)."""
        known = [p.name for p in self.platforms]
        unknown = [n for n in names if n not in known]
        if unknown:
            raise Failure("unknown platform %s (known: %s)" % (" ".join(unknown), " ".join(known)))
        return [p for p in self.platforms if not names or p.name in names]

    def setup_parts(self, platforms):
        """The parts of setup.sh the platforms need, those of every run first."""
        needed = ALWAYS + [part for p in platforms for part in p.setup + [
            q for t in p.trees for q in t.setup]]
        return list(dict.fromkeys(needed))

    def listing(self):
        """Each platform, whether it is released, and the test trees of the
        Pds its build is tested in, with their descriptions."""
        rows = []
        for p in self.platforms:
            rows.append(("  " + p.name, ("released: " if p.released else "not released: ")
                         + p.display))
            rows += [("    " + t.name, t.display) for t in p.trees]
        width = max(len(r[0]) for r in rows)
        return "\n".join("%-*s  %s" % (width, name, text) for name, text in rows)


# ---------------------------------------------------------------------------
# What /etc holds


def tree_state(top):
    """Every entry below top (on its file system): type, mode, owner, size,
    link target, and each file's SHA-256 digest, by path relative to top."""
    device = os.lstat(top).st_dev
    state = {}
    for here, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(here, name)
            info = os.lstat(path)
            kind = stat.S_IFMT(info.st_mode)
            entry = [stat.filemode(info.st_mode), "%d:%d" % (info.st_uid, info.st_gid)]
            if stat.S_ISLNK(info.st_mode):
                entry.append("-> " + os.readlink(path))
            elif kind == stat.S_IFREG:
                with open(path, "rb") as f:
                    entry += [str(info.st_size), hashlib.sha256(f.read()).hexdigest()]
            state[os.path.relpath(path, top)] = " ".join(entry)
        # Another file system mounted below: its mount point only.
        dirs[:] = [d for d in dirs if os.lstat(os.path.join(here, d)).st_dev == device]
    return state


def state_changes(before, after, under=""):
    """The entries (below the folder under, if given) that came, went or
    changed, one line each."""
    lines = []
    for path in sorted(set(before) | set(after)):
        if under and not (path + "/").startswith(under + "/"):
            continue
        if path not in after:
            lines.append("gone:    %s (%s)" % (path, before[path]))
        elif path not in before:
            lines.append("new:     %s (%s)" % (path, after[path]))
        elif before[path] != after[path]:
            lines.append("changed: %s (%s, was %s)" % (path, after[path], before[path]))
    return lines


# ---------------------------------------------------------------------------
# The results of a test tree


def results(tree_dir):
    """CTest's record of the tests of the tree (its JUnit file): each test's
    name, status ("passed", "failed", "skipped") and output, in its order."""
    found = []
    for case in ElementTree.parse(os.path.join(tree_dir, "junit.xml")).getroot().iter("testcase"):
        # A test not run for another reason than its skip code or being
        # disabled (its program missing, a fixture failed) counts as failed,
        # as CTest counts it.
        skipped = case.find("skipped")
        if case.find("failure") is None and (case.get("status") == "disabled" or (
                skipped is not None and skipped.get("message", "").startswith("SKIP_"))):
            status = "skipped"
        elif case.find("failure") is None and case.get("status") == "run":
            status = "passed"
        else:
            status = "failed"
        found.append((case.get("name"), status, case.findtext("system-out") or ""))
    return found


def skips(tree_dir):
    """What each suite of the tree skipped and why (the harness's reports)."""
    found = []
    for path in sorted(glob.glob(os.path.join(tree_dir, "skipped", "*.json"))):
        test = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as f:
            found += [(test, s["test"].replace("__main__.", ""), s["reason"]) for s in json.load(f)]
    return found


# ---------------------------------------------------------------------------
# The run


class Run:
    def __init__(self, table, cache, jobs):
        self.table = table
        self.source = table.source
        self.out = os.path.join(self.source, "build", "platforms")
        self.deken = os.path.join(self.out, "deken")
        self.cache = cache
        self.here = os.path.join(self.source, "scripts", "platforms")
        self.env = dict(os.environ, STOKY_PLATFORMS_CACHE=cache,
                        CMAKE_BUILD_PARALLEL_LEVEL=str(jobs), CTEST_PARALLEL_LEVEL=str(jobs))

    def logged(self, argv, log, message, cwd=None):
        """Runs the command with its output in log; fails with message."""
        with open(log, "w") as f:
            done = subprocess.run(argv, cwd=cwd or self.source, env=self.env, stdout=f,
                                  stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise Failure(message, log)

    def in_chroot(self, root, argv, log, message):
        self.logged([os.path.join(self.here, "in-chroot.sh"), root] + argv, log, message)

    def setup(self, parts):
        subprocess.run([os.path.join(self.here, "setup.sh")] + parts, env=self.env, check=True)

    def check_pd_source(self):
        """The set-up fetches Pd's source (pd-source.sh) on fresh Debian 12
        systems whose apt sources take each form Debian uses: a deb822 file
        with Signed-By (Debian's container and cloud images), the same with
        deb-src, and a one-line sources.list. Each is a copy of the minimal
        Debian 12 of the cache; its /etc stays as it was, and its own
        apt-get update still works."""
        mirror = os.environ.get("STOKY_DEBIAN_MIRROR", "http://deb.debian.org/debian")
        keyring = os.environ.get("STOKY_DEBIAN_KEYRING",
                                 "/usr/share/keyrings/debian-archive-keyring.gpg")
        deb822 = "Types: %%s\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n" % (
            mirror, keyring)
        cases = [
            ("deb822", "etc/apt/sources.list.d/debian.sources", deb822 % "deb"),
            ("deb822-deb-src", "etc/apt/sources.list.d/debian.sources", deb822 % "deb deb-src"),
            ("one-line", "etc/apt/sources.list",
             "deb %s bookworm main\ndeb-src %s bookworm main\n" % (mirror, mirror)),
        ]
        base = os.path.join(self.cache, "bookworm-amd64-minbase")
        work = tempfile.mkdtemp(prefix="check-", dir=self.cache)
        try:
            for case, where, text in cases:
                root = os.path.join(work, case)
                subprocess.run(["cp", "-a", base, root], check=True)
                shutil.copy("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
                with open(os.path.join(root, where), "w", encoding="utf-8") as f:
                    f.write(text)
                before = tree_state(os.path.join(root, "etc"))
                log = os.path.join(work, case + ".log")
                what = "%s sources: " % case
                self.in_chroot(root, ["sh", os.path.join(self.here, "pd-source.sh"),
                                      "/var/tmp/pd-source", "/var/tmp/apt"],
                               log, what + "the fetch of Pd's source failed")
                if not glob.glob(os.path.join(root, "var/tmp/pd-source/puredata-*/src/m_pd.h")):
                    raise Failure(what + "no Pd source tree after the fetch", log)
                changed = state_changes(before, tree_state(os.path.join(root, "etc")))
                if changed:
                    raise Failure(what + "the fetch of Pd's source changed /etc:\n  "
                                  + "\n  ".join(changed))
                log = os.path.join(work, case + ".update.log")
                self.in_chroot(root, ["apt-get", "update"], log,
                               what + "apt-get update fails after the fetch of Pd's source")
                if any(re.match(r"^(W|E):", line) for line in tail(log, 10 ** 6)):
                    raise Failure(what + "apt-get update warns after the fetch of Pd's source", log)
                shutil.rmtree(root)
                print("set-up on a fresh Debian 12 with %s sources: Pd's source fetched, "
                      "/etc untouched, apt-get update works" % case, flush=True)
        except Failure as failure:
            # The logs stay for a look; the copies of Debian go.
            for case, _, _ in cases:
                shutil.rmtree(os.path.join(work, case), ignore_errors=True)
            raise failure
        shutil.rmtree(work)

    def build(self, platform, source, log):
        self.logged(["cmake", "--workflow", "--preset", platform.name], log,
                    "%s: the build failed" % platform.name, cwd=source)

    def check_reproducible(self, platforms):
        """A second build of the released platforms, from a copy of the
        sources in another folder, gives the same packages, byte for byte.
        The copy has no history: it carries the time stamp of the sources
        (SOURCE_DATE_EPOCH). Its sources package is no git archive, and is
        left out."""
        again = os.path.join(self.out, "again")
        shutil.rmtree(again, ignore_errors=True)
        copy = os.path.join(again, "source")
        shutil.copytree(self.source, copy, symlinks=True, ignore=lambda d, names: [
            n for n in names if d == self.source and n in ("build", "out", ".git")])
        env = self.env
        self.env = dict(env, SOURCE_DATE_EPOCH=str(deken.stamp(self.source)))
        try:
            for p in platforms:
                if p.released:
                    self.build(p, copy, os.path.join(again, p.name + ".build.log"))
        finally:
            self.env = env
        made = os.path.join(copy, "build", "platforms", "deken")
        names = sorted(n for n in os.listdir(made) if "(Sources)" not in n) if os.path.isdir(
            made) else []
        for name in names:
            with open(os.path.join(made, name), "rb") as a, \
                    open(os.path.join(self.deken, name), "rb") as b:
                if a.read() != b.read():
                    raise Failure("a second build gives another " + name)
        print("a second build, from a copy of the sources in %s, gives the same packages:" % copy)
        for name in names:
            if name.endswith(".dek"):
                with open(os.path.join(made, name), "rb") as f:
                    print("  %s  ./%s" % (hashlib.sha256(f.read()).hexdigest(), name))
        sys.stdout.flush()
        shutil.rmtree(again)

    def side_by_side(self, platforms):
        """Every released plug-in built, in one folder (the test trees name it)."""
        shared = os.path.join(self.out, "all", "stoky~")
        shutil.rmtree(os.path.dirname(shared), ignore_errors=True)
        os.makedirs(shared)
        for p in platforms:
            if p.released:
                for plugin in glob.glob(os.path.join(p.build, "pd", "stoky~.*")):
                    shutil.copy(plugin, shared)

    def check_no_fma(self, tree):
        """The tree's prefix does take the FMA variants of glibc's libm away
        on this machine."""
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            if "fma" not in re.findall(r"\w+", f.read()):
                print("this processor has no FMA: its libm is the non-FMA one anyway")
                return

        def active(prefix):
            done = subprocess.run(prefix + [LOADER, "--list-diagnostics"], capture_output=True,
                                  text=True, env=self.env)
            return [line for line in done.stdout.splitlines()
                    if line.startswith("dl_hwcaps_subdirs_active=")]

        if active([]) == active(tree.prefix):
            raise Failure("%s does not change glibc's choice here" % " ".join(tree.prefix))

    @contextlib.contextmanager
    def wine_session(self, tree):
        """A wine session kept open while the tests run: a program waiting on a
        pipe that only this process holds. Each Pd then starts in a tenth of a
        second rather than the two and a half a new session takes. A program
        run to its end, which opens a window, starts wine's services and
        desktop first, which would otherwise be started by the first Pds of
        the tests, keeping their output open, side by side with other Pds."""
        held = subprocess.Popen(tree.prefix + ["cmd"], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        try:
            subprocess.run(tree.prefix + ["rundll32", "user32.dll,MessageBeep"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
            yield
        finally:
            held.stdin.close()
            held.wait()

    def test_tree(self, tree):
        """Builds the tree and runs its tests; prints what passed, what was
        skipped and why, and what failed with its output. True if all passed."""
        log = os.path.join(self.out, tree.name + ".log")
        # No record of an earlier run may pass for this one's.
        shutil.rmtree(os.path.join(tree.build, "skipped"), ignore_errors=True)
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(tree.build, "junit.xml"))
        start = time.monotonic()
        failure = None
        try:
            if tree.check == "no-fma":
                self.check_no_fma(tree)
            with self.wine_session(tree) if tree.session == "wine" else contextlib.nullcontext():
                self.logged(["cmake", "--workflow", "--preset", tree.name], log,
                            "%s: the build or the tests of the tree failed" % tree.name)
        except Failure as failed:
            failure = failed
        if not os.path.exists(os.path.join(tree.build, "junit.xml")):
            report(failure or Failure("%s: CTest left no record" % tree.name, log))
            return False
        found = results(tree.build)
        count = {s: sum(1 for _, status, _ in found if status == s)
                 for s in ("passed", "skipped", "failed")}
        print("%d tests: %d passed, %d skipped, %d failed, in %.0f s (log: %s)" % (
            len(found), count["passed"], count["skipped"], count["failed"],
            time.monotonic() - start, os.path.relpath(log, self.source)))
        skipped = skips(tree.build)
        if skipped:
            print("skipped on %s, and why:" % tree.name)
            for test, case, reason in skipped:
                print("  %s: %s: %s" % (test, case, reason))
        for name, status, output in found:
            if status == "failed":
                print("failed: %s; the end of its output:" % name, file=sys.stderr)
                for line in output.splitlines()[-40:]:
                    print("  " + line, file=sys.stderr)
        sys.stdout.flush()
        if failure and not count["failed"]:
            report(failure)  # the workflow failed, not a test
        sys.stderr.flush()
        return failure is None and count["failed"] == 0 and len(found) > 0

    def run(self, platforms):
        os.makedirs(self.out, exist_ok=True)
        # What /etc holds, and which packages are installed, before the run:
        # the run writes nothing under /etc, only the packages it installs may.
        etc_before = tree_state("/etc")
        packages_before = installed()
        self.setup(self.table.setup_parts(platforms))
        step("the set-up on fresh Debian 12 systems")
        self.check_pd_source()

        # Only the packages of the platforms built now are replaced.
        for p in platforms:
            step("%s: build" % p.name)
            self.build(p, self.source, os.path.join(self.out, p.name + ".build.log"))
        step("the packages built a second time")
        self.check_reproducible(platforms)
        self.side_by_side(platforms)

        passed, failed = [], []
        for p in platforms:
            for tree in p.trees:
                step("%s: tests" % tree.name)
                (passed if self.test_tree(tree) else failed).append(tree.name)

        # Nothing under /etc changed; where the set-up installed packages,
        # which bring their own files there, nothing under /etc/apt.
        where = "/etc" if installed() == packages_before else "/etc/apt"
        changed = state_changes(etc_before, tree_state("/etc"), under=where[len("/etc/"):])
        if changed:
            print("\n".join("  " + line for line in changed), file=sys.stderr)
            print("platforms: the run changed %s (above)" % where, file=sys.stderr)
            failed.append("etc")
        else:
            print("nothing under %s changed" % where)
        step("deken packages in %s:" % self.deken)
        print("\n".join(sorted(os.listdir(self.deken))) if os.path.isdir(self.deken) else "(none)")
        if failed:
            print("failed: " + " ".join(failed), file=sys.stderr)
        print("platforms: %d passed, %d failed" % (len(passed), len(failed)), flush=True)
        return not failed


def installed():
    return subprocess.run(["dpkg-query", "-W"], capture_output=True, text=True, check=True).stdout


def report(failure):
    """Says what failed, with the end of the log that tells why."""
    if failure.log and os.path.exists(failure.log) and os.path.getsize(failure.log):
        print("platforms: the end of %s:" % failure.log, file=sys.stderr)
        print("\n".join("  " + line for line in tail(failure.log)), file=sys.stderr)
    print("platforms: %s%s" % (failure, " (log: %s)" % failure.log if failure.log else ""),
          file=sys.stderr, flush=True)


def main(argv=None):
    try:
        table = Table()
    except ValueError as fault:
        sys.exit("platforms: CMakePresets.json: %s" % fault)
    parser = argparse.ArgumentParser(
        prog="scripts/platforms.sh", description=__doc__.split("\n\n")[0],
        epilog="the platforms (CMakePresets.json):\n" + table.listing() + "\n\n"
        + "\n\n".join(__doc__.split("\n\n")[1:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("platform", nargs="*", help="a platform to build and test (default: all)")
    parser.add_argument("--list", action="store_true", help="print the platforms and stop")
    args = parser.parse_args(argv)
    if args.list:
        print(table.listing())
        return 0
    try:
        platforms = table.select(args.platform)
        if os.geteuid() != 0:
            raise Failure("needs root (debootstrap, chroot, mount and apt-get): run it as root, "
                          "e.g. sudo scripts/platforms.sh")
        cores = os.cpu_count() or 1
        jobs = int(os.environ.get("STOKY_JOBS") or min(cores, 8))
        cache = os.environ.get("STOKY_PLATFORMS_CACHE") or "/var/cache/stoky-platforms"
        return 0 if Run(table, cache, jobs).run(platforms) else 1
    except Failure as failure:
        report(failure)
        return 1
    except subprocess.CalledProcessError as fault:
        print("platforms: %s failed (exit status %d)" % (" ".join(fault.cmd), fault.returncode),
              file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
