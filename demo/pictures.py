#!/usr/bin/env python3
"""Draws the demo's two pictures from the render that demo/stoky-demo.pd
wrote into a folder:

  pictures.py RENDER_DIR [PICTURE_DIR]

  stoky-demo-spectrogram.png  the spectrogram of stoky-demo.wav, drawn by SoX
  stoky-demo-cycle.png        the cycle of stoky-demo-cycle.wav (plot_cycle.py)

into PICTURE_DIR (RENDER_DIR by default). The same render always gives the
same bytes: SoX runs in its repeatable mode and writes no time into the
file, and plot_cycle.py writes nothing but the pixels.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# plot_cycle.py beside this file, and the tests' WAV reader that it uses.
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests", "pdharness")]
import plot_cycle  # noqa: E402

SPECTROGRAM = "stoky-demo-spectrogram.png"
CYCLE = "stoky-demo-cycle.png"


def spectrogram(wav, png):
    subprocess.run(["sox", "-R", "-V1", wav, "-n", "spectrogram", "-x", "800", "-y", "257",
                    "-t", "stoky~ demo", "-c", "demo/score.txt", "-o", png], check=True)


def draw(render_dir, picture_dir):
    """Both pictures; returns their paths."""
    spectrogram(os.path.join(render_dir, "stoky-demo.wav"), os.path.join(picture_dir, SPECTROGRAM))
    plot_cycle.draw(os.path.join(render_dir, "stoky-demo-cycle.wav"), os.path.join(picture_dir, CYCLE))
    return [os.path.join(picture_dir, name) for name in (SPECTROGRAM, CYCLE)]


def main():
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__.strip())
    draw(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else sys.argv[1])


if __name__ == "__main__":
    main()
