#!/usr/bin/env python3
"""Draws the login window's background: a dawn sky over layered hills, 636 x 331.

Only the standard library is used, so the picture can be made again anywhere:
    python3 resources/make_background.py resources/background-oem.png
"""
import math
import struct
import sys
import zlib

W, H = 636, 331


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(lerp(x, y, t) for x, y in zip(c1, c2))


TOP = (24, 62, 122)
HORIZON = (246, 190, 140)
HILLS = [  # (base height as a fraction of H, amplitude, frequency, phase, colour)
    (0.70, 34, 2.1, 0.4, (72, 96, 140)),
    (0.78, 28, 3.3, 1.7, (48, 70, 112)),
    (0.88, 22, 4.7, 2.9, (30, 48, 84)),
]


def pixel(x, y):
    t = y / (H - 1)
    sky = mix(TOP, HORIZON, min(1.0, t / 0.72) ** 1.6)
    # A soft sun glow low on the right.
    dx, dy = (x - W * 0.72) / W, (y - H * 0.62) / H
    glow = math.exp(-(dx * dx + dy * dy) * 40.0)
    colour = mix(sky, (255, 236, 200), glow * 0.8)
    # Thin drifting cloud bands.
    band = math.sin(x / W * 9.0 + y / H * 30.0) * math.sin(x / W * 3.1 - y / H * 11.0)
    if 0.15 < t < 0.55 and band > 0.6:
        colour = mix(colour, (255, 255, 255), (band - 0.6) * 0.5)
    for base, amp, freq, phase, hill in HILLS:
        edge = H * base - amp * math.sin(x / W * math.pi * freq + phase) - amp * 0.4 * math.sin(
            x / W * math.pi * freq * 2.7 + phase * 1.3)
        if y >= edge:
            colour = mix(hill, colour, max(0.0, 1.0 - (y - edge) / 3.0) * 0.5)
    return bytes(int(max(0, min(255, round(c)))) for c in colour)


def main(path):
    rows = []
    for y in range(H):
        rows.append(b"\x00" + b"".join(pixel(x, y) for x in range(W)))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "background-oem.png")
