#!/usr/bin/env python3
"""Draws the machine's part images for the drawn side view (plain flat drawings, no dependencies).

Run from the repository root: tools/machine-parts/make_parts.py. Writes assets/images/parts/ and
the rails strip in assets/images/. The sizes keep each part's proportions as the view places it.
"""
import os
import struct
import zlib

ALU = (176, 184, 190, 255)
ALU_DARK = (96, 104, 112, 255)
STEEL = (70, 74, 80, 255)
HEAD = (38, 50, 56, 255)
HEAD_LIGHT = (84, 110, 122, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[CLEAR] * w for _ in range(h)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                row[x] = colour

    def frame(self, x0, y0, x1, y1, fill, line, width=2):
        self.rect(x0, y0, x1, y1, line)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, fill)

    def png(self, path):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


def base_frame():
    # 1665 mm high; a foot, an upright and a diagonal brace.
    c = Canvas(160, 666)
    c.frame(0, 640, 160, 666, ALU, ALU_DARK)
    c.frame(60, 0, 84, 646, ALU, ALU_DARK)
    for i in range(0, 120):
        c.rect(84 + i, 640 - i * 4, 88 + i, 644 - i * 4, ALU_DARK)
    c.rect(2, 656, 30, 666, STEEL)
    c.rect(130, 656, 158, 666, STEEL)
    return c


def strut_extension():
    c = Canvas(160, 200)
    c.frame(0, 0, 160, 14, ALU, ALU_DARK)
    for i in range(0, 46):
        c.rect(i * 3, 14 + i * 4, i * 3 + 5, 18 + i * 4, ALU_DARK)
    return c


def carriage():
    c = Canvas(120, 100)
    c.frame(0, 10, 120, 90, STEEL, HEAD)
    c.rect(10, 0, 30, 100, HEAD)
    c.rect(90, 0, 110, 100, HEAD)
    return c


def head():
    # The head box is 2.7683060109289617 times as wide as high.
    c = Canvas(277, 100)
    c.frame(0, 0, 277, 100, HEAD, STEEL, 3)
    c.rect(8, 8, 269, 20, HEAD_LIGHT)
    for x in range(20, 260, 24):
        c.rect(x, 84, x + 12, 100, HEAD_LIGHT)
    return c


def head_guide():
    c = Canvas(120, 31)
    c.frame(0, 0, 120, 31, ALU, ALU_DARK)
    c.rect(100, 4, 116, 27, STEEL)
    return c


def rails():
    c = Canvas(400, 56)
    c.frame(0, 36, 400, 56, STEEL, HEAD)
    for x in range(10, 400, 60):
        c.rect(x, 10, x + 30, 36, ALU_DARK)
        c.rect(x + 5, 0, x + 25, 12, HEAD)
    return c


def axis(cm):
    # Stretched to fill its box; one bolt plate per 10 cm.
    c = Canvas(61, cm * 10)
    c.frame(0, 0, 61, cm * 10, ALU, ALU_DARK)
    c.rect(27, 0, 34, cm * 10, ALU_DARK)
    for y in range(0, cm * 10, 100):
        c.rect(4, y + 44, 57, y + 56, STEEL)
    return c


def main():
    parts = "assets/images/parts"
    os.makedirs(parts, exist_ok=True)
    base_frame().png(os.path.join(parts, "K5 - Grundgestell.png"))
    strut_extension().png(os.path.join(parts, "K5 - Strebe Verlaengerung.png"))
    carriage().png(os.path.join(parts, "K5 - Schlitten.png"))
    head().png(os.path.join(parts, "K5 - Nur Druckkopf.png"))
    head_guide().png(os.path.join(parts, "K5 - Druckkopf Fuehrung.png"))
    for cm in (10, 20, 30, 50, 70, 80):
        axis(cm).png(os.path.join(parts, "K5 - Achse %dcm.png" % cm))
    rails().png("assets/images/K5 Schienensystem - offen.png")


if __name__ == "__main__":
    main()
