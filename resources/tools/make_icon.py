#!/usr/bin/env python3
"""Draws the program icon (group icon 128) as a 64 x 64 PNG: a receipt
leaving a dark-blue printer. Writes resources/icons/128.png and the pack's copy."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
N = 64


def pixel(x, y):
    # receipt paper
    if 18 <= x < 46 and 4 <= y < 30:
        if y in (10, 15, 20, 25) and 22 <= x < 42:
            return (120, 120, 120, 255)
        return (255, 255, 255, 255)
    # printer body with rounded corners
    if 6 <= x < 58 and 26 <= y < 58:
        corner = min(x - 6, 57 - x) < 4 and min(y - 26, 57 - y) < 4
        if corner and (min(x - 6, 57 - x) + min(y - 26, 57 - y)) < 3:
            return (0, 0, 0, 0)
        if 14 <= x < 50 and 30 <= y < 34:
            return (20, 20, 30, 255)
        if 44 <= x < 50 and 48 <= y < 52:
            return (90, 220, 120, 255)
        return (28, 64, 140, 255)
    return (0, 0, 0, 0)


def png():
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(N)) for y in range(N))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    data = png()
    for folder in ("resources/icons", "langpack/japanese/icons"):
        os.makedirs(os.path.join(ROOT, folder), exist_ok=True)
        with open(os.path.join(ROOT, folder, "128.png"), "wb") as f:
            f.write(data)
