"""The pictures in docs/ are the ones the demo gives now.

The demo (demo/stoky-demo.pd and its score) is rendered in a headless Pd as
scripts/demo.sh renders it, its spectrogram and cycle are drawn by
demo/pictures.py as scripts/demo.sh draws them, and each must equal its
copy in docs/ byte for byte. After a change of the sound, `./scripts/demo.sh
--docs` redraws them.
"""

import os
import shutil
import sys

import pdharness

sys.path.insert(0, os.path.join(pdharness.SOURCE, "demo"))
import pictures  # noqa: E402

DOCS = os.path.join(pdharness.SOURCE, "docs")


class Pictures(pdharness.TestCase):
    def test_docs_show_the_current_demo(self):
        work = pdharness.scratch("demo-")
        shutil.copytree(os.path.join(pdharness.SOURCE, "demo"), os.path.join(work, "demo"))
        out = os.path.join(work, "out")
        os.mkdir(out)
        # The patch writes its files to ../out/ and quits.
        run = pdharness.run([os.path.join(work, "demo", "stoky-demo.pd")], work,
                            flags=["-r", str(pdharness.SR)], timeout=240)
        rest = pdharness.without_banner(run.console)
        self.assertIsNotNone(rest, "no banner:\n" + "\n".join(run.console))
        self.assertEqual([line for line in rest if line.strip()], [], "unexpected console lines")
        drawn = os.path.join(work, "pictures")
        os.mkdir(drawn)
        for path in pictures.draw(out, drawn):
            name = os.path.basename(path)
            with self.subTest(name):
                with open(path, "rb") as f, open(os.path.join(DOCS, name), "rb") as g:
                    self.assertTrue(f.read() == g.read(),
                                    "docs/%s is not what the demo gives now: redraw it with"
                                    " ./scripts/demo.sh --docs" % name)


if __name__ == "__main__":
    pdharness.main()
