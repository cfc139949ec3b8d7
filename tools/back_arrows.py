#!/usr/bin/env python3
"""Draws the back button's pictures: a round button with a left arrow, four states, 30 and 38
pixels square, as RGBA PNG files (app/backarrows/). Run again after changing the look."""
import math
import os
import struct
import sys
import zlib

STATES = {  # ring/fill colour, arrow colour, opacity
    '': ((40, 110, 200), (255, 255, 255), 255),
    '_HOT': ((80, 150, 235), (255, 255, 255), 255),
    '_DOWN': ((20, 70, 150), (220, 230, 245), 255),
    '_DISABLED': ((150, 150, 150), (235, 235, 235), 140),
}


def inside_arrow(x, y):
    # A left arrow in unit coordinates (-1..1): a head and a shaft.
    if -0.62 <= x <= -0.05 and abs(y) <= (x + 0.62) * 1.0:
        return True
    return -0.1 <= x <= 0.6 and abs(y) <= 0.17


def pixel(size, px, py, fill, arrow, opacity):
    sub = 4
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(sub):
        for sx in range(sub):
            x = ((px + (sx + 0.5) / sub) / size) * 2 - 1
            y = ((py + (sy + 0.5) / sub) / size) * 2 - 1
            r = math.hypot(x, y)
            if r > 0.96:
                continue
            if inside_arrow(x, y):
                c = arrow
            else:
                shade = 1.0 - 0.25 * (y + 1) / 2  # lighter at the top
                c = tuple(min(255, int(v * shade + 30 * (1 - r))) for v in fill)
            for i in range(3):
                acc[i] += c[i]
            acc[3] += 1
    if acc[3] == 0:
        return (0, 0, 0, 0)
    n = acc[3]
    return (int(acc[0] / n), int(acc[1] / n), int(acc[2] / n), int(opacity * n / (sub * sub)))


def png(size, state):
    fill, arrow, opacity = STATES[state]
    rows = b''
    for y in range(size):
        rows += b'\0' + b''.join(bytes(pixel(size, x, y, fill, arrow, opacity)) for x in range(size))

    def chunk(t, body):
        return struct.pack('>I', len(body)) + t + body + struct.pack('>I', zlib.crc32(t + body) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'app', 'backarrows')
    os.makedirs(out, exist_ok=True)
    for scale, size in (('100', 30), ('125', 38)):
        for state in STATES:
            with open(os.path.join(out, 'back_%s%s.png' % (scale, state.lower())), 'wb') as f:
                f.write(png(size, state))


if __name__ == '__main__':
    main()
