#!/usr/bin/env python3
"""Draws the cycle that the demo wrote (a 32-bit float WAV) as a PNG line plot.

  plot_cycle.py CYCLE.wav OUT.png

The array holds one cycle from its first sample and zeros after it, so the
trailing zeros are left out. Standard library only, and the tests' WAV
reader (PYTHONPATH=tests/pdharness).
"""
import struct
import sys
import zlib

from pdharness import read_wav

WIDTH, HEIGHT, MARGIN = 800, 300, 20
WHITE, GREY, LIGHT, INK = (255, 255, 255), (150, 150, 150), (225, 225, 225), (20, 60, 160)


def read_mono_wav(path):
    channels = read_wav(path)
    if len(channels) != 1:
        raise SystemExit("%s: expected one channel, not %d" % (path, len(channels)))
    return list(channels[0])


def plot(values):
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y][x] = colour

    def to_y(v):  # -1.1 .. 1.1 over the plot height; values beyond it are clipped
        v = max(-1.1, min(1.1, v))
        return round(MARGIN + (1.1 - v) / 2.2 * (HEIGHT - 2 * MARGIN))

    for level, colour in ((1, GREY), (0, LIGHT), (-1, GREY)):
        for x in range(MARGIN, WIDTH - MARGIN):
            put(x, to_y(level), colour)
    n = len(values)
    points = [(MARGIN + k * (WIDTH - 2 * MARGIN - 1) / max(n - 1, 1), to_y(v)) for k, v in enumerate(values)]
    for (x0, y0), (x1, y1) in zip(points, points[1:] or points):
        steps = max(1, int(max(abs(x1 - x0), abs(y1 - y0))))
        for s in range(steps + 1):
            x = round(x0 + (x1 - x0) * s / steps)
            y = round(y0 + (y1 - y0) * s / steps)
            for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
                put(x + dx, y + dy, INK)
    return pixels


def write_png(path, pixels):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    raw = b"".join(b"\0" + bytes(c for rgb in row for c in rgb) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(wav, png):
    values = read_mono_wav(wav)
    while values and values[-1] == 0.0:
        values.pop()
    if not values:
        raise SystemExit("%s: the drawn cycle is empty" % wav)
    write_png(png, plot(values))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__.strip())
    draw(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
