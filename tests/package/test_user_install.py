"""The install command as a Pd user runs it.

Install: scripts/install.sh, started by a user who is not root, in a home of
its own, on a copy of the sources. It builds without the tests, into a build
folder that belongs to that user alone, puts the stoky~ folder into that
home's ~/.local/lib/pd/extra and says how to open the help; a batch Pd of
that user, started with that home and no search path, opens the help from
there. The suite installs no package: when some of the install command's
are missing it skips, naming them.

NoSudo: a user who may not use sudo gets no apt-get run, but a message that
says what to do (adduser NAME sudo, log in again, or the packages to install
as root).

Run as root, both run as the user nobody (through setpriv).
"""

import os
import pwd
import re
import shutil
import subprocess
import tempfile

import pdharness
from pdharness import PLUGIN_NAME, SOURCE, Line


def unprivileged():
    """(command prefix, uid, gid, name) that run a program as a user who is
    not root: this one, or nobody when this is root; None if there is none."""
    if os.geteuid() != 0:
        return [], os.getuid(), os.getgid(), pwd.getpwuid(os.getuid()).pw_name
    setpriv = shutil.which("setpriv")
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None
    if not setpriv:
        return None
    return ([setpriv, "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
             "--clear-groups"], nobody.pw_uid, nobody.pw_gid, "nobody")


def not_installed(packages):
    """The Debian packages of the list that are not installed."""
    def installed(name):
        proc = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return "install ok installed" in proc.stdout
    return [p for p in packages if not installed(p)]


def owned_by_others(root, uid):
    """Paths below root (root too) that another user owns."""
    others = [root] if os.lstat(root).st_uid != uid else []
    for folder, dirs, files in os.walk(root):
        others += [os.path.join(folder, n) for n in dirs + files
                   if os.lstat(os.path.join(folder, n)).st_uid != uid]
    return others


class UserCase(pdharness.TestCase):
    def setUp(self):
        user = unprivileged()
        if user is None:
            self.skipTest("no user to run as but root (needs setpriv and the user nobody)")
        self.prefix, self.uid, self.gid, self.name = user
        # Not below the tests' scratch folder, which only its owner may enter.
        self.home = tempfile.mkdtemp(prefix="stoky-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("SUDO_USER", "STOKY_SCRIPT", "STOKY_WERROR")}
        self.env.update(HOME=self.home, TMPDIR=self.home, STOKY_JOBS="3")

    def give(self, path):
        """Hands path and everything below it to the user."""
        if os.geteuid() == 0:
            for folder, dirs, files in os.walk(path):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.lchown(name, self.uid, self.gid)

    def run_as_user(self, argv, cwd, timeout=600):
        proc = subprocess.run(self.prefix + argv, cwd=cwd, env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
        return proc.returncode, proc.stdout.decode("utf-8", "replace")


class Install(UserCase):
    def test_builds_installs_and_the_help_opens_from_the_home(self):
        listed = subprocess.run(["sh", os.path.join(SOURCE, "scripts", "deps.sh"), "--list",
                                 "install"], stdout=subprocess.PIPE, text=True, check=True)
        missing = not_installed(listed.stdout.split())
        if missing:
            self.skipTest("not installed here: %s (scripts/install.sh would install them with"
                          " apt-get)" % " ".join(missing))
        sources = os.path.join(self.home, "stoky")
        shutil.copytree(SOURCE, sources, symlinks=True, ignore=shutil.ignore_patterns(
            "build", "build-*", "out", ".git", "__pycache__"))
        self.give(self.home)

        status, output = self.run_as_user([os.path.join(sources, "scripts", "install.sh")],
                                          sources)
        self.assertEqual(status, 0, output)
        self.assertNotIn("installing with apt-get", output)
        build = os.path.join(sources, "build")
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            self.assertIn("BUILD_TESTING:BOOL=OFF", f.read().splitlines())
        self.assertEqual(owned_by_others(build, self.uid), [])

        folder = os.path.join(self.home, ".local", "lib", "pd", "extra", "stoky~")
        self.assertEqual(owned_by_others(folder, self.uid), [])
        self.assertEqual(pdharness.tree(folder), pdharness.tree(os.path.join(build, "pd")))
        help_patch = os.path.join(folder, "stoky~-help.pd")
        said = re.findall(r"^\s*pd -open '([^']+)'$", output, re.M)
        self.assertEqual(said, [help_patch], "the last lines should say how to open the help:\n"
                         + output[-600:])

        work = os.path.join(self.home, "work")
        os.mkdir(work)
        quit = pdharness.quit_after(200).write(os.path.join(work, "quit.pd"))
        self.give(work)
        run = pdharness.run([help_patch, quit], work, flags=["-verbose"], path=[], std_path=True,
                            wrapper=self.prefix, home=self.home, check=False)
        self.assertEqual(run.returncode, 0, run.report())
        self.assertConsole([line for line in run.console if pdharness.matches(line, Line.loaded())],
                           [Line.loaded(os.path.join(folder, PLUGIN_NAME))])
        self.assertIsNotNone(pdharness.without_banner(run.console), run.report())
        self.assertFalse([line for line in run.console
                          if pdharness.matches(line, Line.COULD_NOT_CREATE)], run.report())


class NoSudo(UserCase):
    def test_says_what_to_do_and_runs_no_apt_get(self):
        groups = subprocess.run(self.prefix + ["id", "-Gn"], stdout=subprocess.PIPE,
                                text=True).stdout.split()
        no_password = shutil.which("sudo") and subprocess.run(
            self.prefix + ["sudo", "-n", "true"], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if "sudo" in groups or no_password:
            self.skipTest("%s may use sudo" % self.name)
        shutil.copy(os.path.join(SOURCE, "scripts", "common.sh"), self.home)
        self.give(self.home)
        package = "stoky-test-no-such-package"
        status, output = self.run_as_user(
            ["sh", "-c", '. ./common.sh && install_missing make "$0"', package], self.home)
        self.assertEqual(status, 1, output)
        self.assertNotIn("installing with apt-get", output)
        for said in ("these packages are missing: %s" % package, "adduser %s sudo" % self.name,
                     "log in again",
                     "apt-get install --no-install-recommends %s" % package):
            with self.subTest(said=said):
                self.assertIn(said, output)


if __name__ == "__main__":
    pdharness.main()
