#!/usr/bin/env python3
"""Writes the small PNG, BMP and ICO files of the picture tests into the folder given.
Every image shows the same pattern, pixel (x, y) = Pattern(x, y), reduced to what the kind can
hold; ui/tests/pictures_test.cpp computes the same values. Rows use every PNG filter type."""
import os
import struct
import sys
import zlib


def pattern(x, y):
    """(r, g, b, a) as 8-bit values."""
    return ((x * 40 + y * 7) & 255, (y * 50 + 3) & 255, (x * y * 13 + 90) & 255, (x * 60 + y * 20) & 255)


def chunk(t, body):
    c = zlib.crc32(t + body) & 0xFFFFFFFF
    return struct.pack('>I', len(body)) + t + body + struct.pack('>I', c)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filter_rows(rows, bpp):
    out = b''
    prev = bytes(len(rows[0])) if rows else b''
    for y, row in enumerate(rows):
        f = y % 5
        enc = bytearray()
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            enc.append((v - pred) & 255)
        out += bytes([f]) + bytes(enc)
        prev = row
    return out


def pack_bits(values, depth):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def samples(kind, depth, x, y):
    r, g, b, a = pattern(x, y)
    top = (1 << depth) - 1
    if kind == 'grey':
        return [(r * top) // 255]
    if kind == 'palette':
        return [(x + y * 3) % (top + 1)]
    if depth == 16:
        wide = lambda v: v * 257 + (x & 1)
        vals = {'rgb': [r, g, b], 'rgba': [r, g, b, a], 'greya': [r, a]}[kind]
        return [wide(v) for v in vals]
    return {'rgb': [r, g, b], 'rgba': [r, g, b, a], 'greya': [r, a]}[kind]


CT = {'grey': 0, 'rgb': 2, 'palette': 3, 'greya': 4, 'rgba': 6}
CH = {'grey': 1, 'rgb': 3, 'palette': 1, 'greya': 2, 'rgba': 4}


def raw_rows(kind, depth, w, h, xs=None, ys=None):
    rows = []
    for y in (ys if ys is not None else range(h)):
        vals = []
        for x in (xs if xs is not None else range(w)):
            vals += samples(kind, depth, x, y)
        if depth < 8:
            rows.append(pack_bits(vals, depth))
        elif depth == 8:
            rows.append(bytes(vals))
        else:
            rows.append(b''.join(struct.pack('>H', v) for v in vals))
    return rows


def png(kind, depth, w, h, interlace=False, trns=None, palette=None):
    bpp = max(1, CH[kind] * depth // 8)
    if interlace:
        data = b''
        for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                               (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]:
            xs, ys = list(range(x0, w, dx)), list(range(y0, h, dy))
            if xs and ys:
                data += filter_rows(raw_rows(kind, depth, w, h, xs, ys), bpp)
    else:
        data = filter_rows(raw_rows(kind, depth, w, h), bpp)
    out = b'\x89PNG\r\n\x1a\n'
    out += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, CT[kind], 0, 0, 1 if interlace else 0))
    out += chunk(b'tEXt', b'Comment\0ancillary chunks are skipped')
    if palette:
        out += chunk(b'PLTE', b''.join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b'tRNS', trns)
    comp = zlib.compress(data, 9)
    out += chunk(b'IDAT', comp[:len(comp) // 2]) + chunk(b'IDAT', comp[len(comp) // 2:])
    out += chunk(b'IEND', b'')
    return out


def bmp(bits, w, h, top_down=False):
    stride = ((w * bits + 31) // 32) * 4
    table = b''
    if bits <= 8:
        table = b''.join(bytes([i * 17 & 255, i * 33 & 255, i * 65 & 255, 0]) for i in range(1 << bits))
    rows = []
    for y in range(h):
        vals = bytearray()
        if bits <= 8:
            vals = pack_bits([(x + y * 3) % (1 << bits) for x in range(w)], bits)
        else:
            for x in range(w):
                r, g, b, a = pattern(x, y)
                vals += bytes([b, g, r]) + (bytes([a]) if bits == 32 else b'')
        rows.append(bytes(vals).ljust(stride, b'\0'))
    if not top_down:
        rows.reverse()
    pixels = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, w, -h if top_down else h, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    off = 14 + len(info) + len(table)
    return b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off) + info + table + pixels


def ico(w, h, png_entry=None):
    # One 32-bit DIB image (XOR with alpha + AND mask), optionally a bigger PNG image too.
    stride = w * 4
    rows = []
    for y in range(h):
        row = b''
        for x in range(w):
            r, g, b, a = pattern(x, y)
            row += bytes([b, g, r, a])
        rows.append(row)
    rows.reverse()
    mask = bytes(((w + 31) // 32) * 4 * h)
    dib = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0) + b''.join(rows) + mask
    images = [(w, h, 32, dib)]
    if png_entry:
        images.append(png_entry)
    out = struct.pack('<HHH', 0, 1, len(images))
    off = 6 + 16 * len(images)
    body = b''
    for iw, ih, bits, data in images:
        out += struct.pack('<BBBBHHII', iw & 255, ih & 255, 0, 0, 1, bits, len(data), off + len(body))
        body += data
    return out + body


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    files = {}
    for depth in (1, 2, 4, 8, 16):
        files['grey%d.png' % depth] = png('grey', depth, 7, 5)
    files['grey8_trns.png'] = png('grey', 8, 7, 5, trns=struct.pack('>H', pattern(0, 0)[0]))
    files['rgb8.png'] = png('rgb', 8, 7, 5)
    files['rgb16.png'] = png('rgb', 16, 7, 5)
    files['rgb8_trns.png'] = png('rgb', 8, 7, 5, trns=struct.pack('>HHH', *pattern(1, 1)[:3]))
    files['greya8.png'] = png('greya', 8, 7, 5)
    files['rgba8.png'] = png('rgba', 8, 7, 5)
    files['rgba16.png'] = png('rgba', 16, 7, 5)
    for depth in (1, 2, 4, 8):
        n = 1 << depth
        pal = [((i * 37) & 255, (i * 71) & 255, (i * 113) & 255) for i in range(n)]
        files['pal%d.png' % depth] = png('palette', depth, 7, 5, palette=pal,
                                          trns=bytes([(i * 50) & 255 for i in range(min(n, 3))]))
    files['rgba8_interlaced.png'] = png('rgba', 8, 11, 10, interlace=True)
    files['pal2_interlaced.png'] = png('palette', 2, 9, 9, interlace=True,
                                       palette=[(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)])
    good = files['rgb8.png']
    files['bad_crc.png'] = good[:40] + bytes([good[40] ^ 1]) + good[41:]
    files['truncated.png'] = good[:len(good) - 20]
    files['bits1.bmp'] = bmp(1, 7, 5)
    files['bits4.bmp'] = bmp(4, 7, 5)
    files['bits8.bmp'] = bmp(8, 7, 5)
    files['bits24.bmp'] = bmp(24, 7, 5)
    files['bits32_topdown.bmp'] = bmp(32, 7, 5, top_down=True)
    files['icon.ico'] = ico(4, 3, png_entry=(7, 5, 32, files['rgba8.png']))
    files['icon_dib.ico'] = ico(4, 3)
    for name, data in files.items():
        with open(os.path.join(d, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
