#!/usr/bin/env python3
"""Draws the cycle that the demo wrote (a 32-bit float WAV) as a PNG line plot.

  plot_cycle.py CYCLE.wav OUT.png

The array holds one cycle from its first sample and zeros after it, so the
trailing zeros are left out. Standard library only.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT, MARGIN = 800, 300, 20
WHITE, GREY, LIGHT, INK = (255, 255, 255), (150, 150, 150), (225, 225, 225), (20, 60, 160)


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit("%s: not a WAV file" % path)
    fmt, samples, pos = None, None, 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    # 3 is IEEE float; 0xFFFE (extensible) carries the same samples here.
    if fmt is None or samples is None or fmt[0] not in (3, 0xFFFE) or fmt[1] != 1 or fmt[5] != 32:
        raise SystemExit("%s: expected one channel of 32-bit float samples" % path)
    return list(struct.unpack("<%df" % (len(samples) // 4), samples[:len(samples) // 4 * 4]))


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


def main():
    values = read_float_wav(sys.argv[1])
    while values and values[-1] == 0.0:
        values.pop()
    if not values:
        raise SystemExit("%s: the drawn cycle is empty" % sys.argv[1])
    write_png(sys.argv[2], plot(values))


if __name__ == "__main__":
    main()
