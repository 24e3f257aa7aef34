"""What a platform's Pd does with its own build, beside this machine's.

Demo: the demo rendered by the Pd under test with the plug-in under test is
the same, bit for bit, as the one this machine's Pd renders with this
tree's own build, and its console holds nothing but the banner.

SideBySide: the Pd under test loads its own plug-in, by the name it looks
for, from one folder that holds the plug-ins of every platform
(STOKY_SIDE_BY_SIDE, as the platform run fills it), and, for the platforms
not built, files of their names that are no plug-ins at all.
"""

import os
import shutil
import sys

import pdharness
from pdharness import Line

REFERENCE_PD = os.environ.get("STOKY_REFERENCE_PD", "")
REFERENCE_PLUGIN = os.environ.get("STOKY_REFERENCE_PLUGIN", "")
SIDE_BY_SIDE = os.environ.get("STOKY_SIDE_BY_SIDE", "")

# The file names of the plug-ins of the platforms released (see
# cmake/plugin.cmake): each Pd must pick its own among them.
PLATFORM_NAMES = ["stoky~.pd_linux", "stoky~.l_arm64", "stoky~.l_arm", "stoky~.m_amd64",
                  "stoky~.linux-amd64-64.so", "stoky~.d_fat"]


class Demo(pdharness.TestCase):
    def test_renders_as_on_this_machine(self):
        renders = {}
        for who, pd, plugin in (("reference", REFERENCE_PD, REFERENCE_PLUGIN),
                                (pdharness.PLATFORM, None, pdharness.PLUGIN)):
            work = pdharness.scratch("demo-")
            demo = os.path.join(work, "demo")
            shutil.copytree(pdharness.DEMO, demo)
            run, faults = pdharness.render_demo(demo, os.path.dirname(plugin), pd=pd)
            self.assertEqual(faults, [], "%s's render:\n%s" % (who, run.report()))
            renders[who] = run, os.path.join(work, "out")
        run, out = renders[pdharness.PLATFORM]
        for name in pdharness.DEMO_FILES:
            with self.subTest(file=name):
                with open(os.path.join(renders["reference"][1], name), "rb") as a, \
                        open(os.path.join(out, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(),
                                    "%s differs from this machine's:\n%s" % (name, run.report()))


class SideBySide(pdharness.TestCase):
    def test_loads_its_own_among_every_platforms_plugins(self):
        folder = os.path.join(pdharness.scratch("side-"), "stoky~")
        os.makedirs(folder)
        for name in PLATFORM_NAMES:
            with open(os.path.join(folder, name), "wb") as fh:
                fh.write(b"not a plug-in of this platform\n")
        if SIDE_BY_SIDE and os.path.isdir(SIDE_BY_SIDE):
            for name in os.listdir(SIDE_BY_SIDE):
                shutil.copy(os.path.join(SIDE_BY_SIDE, name), folder)
        shutil.copy(pdharness.PLUGIN, os.path.join(folder, pdharness.PLUGIN_NAME))
        others = sorted(set(os.listdir(folder)) - {pdharness.PLUGIN_NAME})
        self.assertTrue(others, "no other platform's plug-in in the folder")
        patch = pdharness.Patch(size=(200, 100))
        patch.obj("stoky~")
        pdharness.quit_after(10, patch)
        work = pdharness.scratch("side-")
        run = pdharness.run([patch.write(os.path.join(work, "load.pd"))], work, flags=["-verbose"],
                            path=[folder])
        mine = os.path.join(folder, pdharness.PLUGIN_NAME)
        self.assertTrue(any(pdharness.matches(line, Line.loaded(mine)) for line in run.console),
                        "did not load %s beside %s:\n%s" % (pdharness.PLUGIN_NAME, " ".join(others),
                                                            run.report()))
        self.assertTrue(any(pdharness.matches(line, Line.BANNER[1]) for line in run.console),
                        "no banner:\n" + run.report())
        print("loads %s beside %s" % (pdharness.PLUGIN_NAME, " ".join(others)))


if __name__ == "__main__":
    if not (REFERENCE_PD and REFERENCE_PLUGIN):
        sys.exit("set STOKY_REFERENCE_PD and STOKY_REFERENCE_PLUGIN (CTest does)")
    pdharness.main()
