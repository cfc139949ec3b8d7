#!/usr/bin/env python3
"""Archives for the zim.lib tests, made with the host's 7z, plus crafted ones.

make_zim_fixtures.py OUTDIR
  OUTDIR/src/          the tree every method archive holds
  OUTDIR/<mode>.7z     one archive per method / mode
  OUTDIR/bad_*.7z      crafted archives with names that would leave the destination
  OUTDIR/empty.7z      an archive without entries
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

PASSWORD = "secret"

MODES = {
    "copy": ["-m0=Copy"],
    "lzma": ["-m0=LZMA"],
    "lzma2": ["-m0=LZMA2", "-mx=5"],
    "ppmd": ["-m0=PPMd"],
    "bcj": ["-mf=BCJ"],
    "bcj2": ["-mf=BCJ2"],
    "delta": ["-mf=Delta:4"],
    "arm": ["-mf=ARM"],
    "armt": ["-mf=ARMT"],
    "arm64": ["-mf=ARM64"],
    "ppc": ["-mf=PPC"],
    "sparc": ["-mf=SPARC"],
    "ia64": ["-mf=IA64"],
    "riscv": ["-mf=RISCV"],
    "nonsolid": ["-ms=off"],
    "solidsmall": ["-ms=e", "-m0=LZMA2:d=64k"],
    # Several LZMA2 blocks (each starts with a dictionary reset), larger than the decoder's ring.
    "blocks": ["-m0=LZMA2:d=64k:c=256k"],
    "enc_data": ["-p" + PASSWORD],
    "enc_header": ["-p" + PASSWORD, "-mhe=on"],
    "enc_bcj2": ["-p" + PASSWORD, "-mhe=on", "-mf=BCJ2"],
    "enc_copy": ["-p" + PASSWORD, "-m0=Copy", "-ms=off"],
}


def lzma2_block_starts(archive):
    """Offsets of the chunks that reset the dictionary, in an archive of one LZMA2 folder."""
    i, starts = 32, []
    while archive[i] != 0:
        c = archive[i]
        if c in (1, 2):
            if c == 1:
                starts.append(i)
            i += 3 + struct.unpack(">H", archive[i + 1:i + 3])[0] + 1
        else:
            if c >= 0xE0:
                starts.append(i)
            i += (6 if c >= 0xC0 else 5) + struct.unpack(">H", archive[i + 3:i + 5])[0] + 1
    return starts


def make_tree(root):
    rnd = random.Random(4)
    os.makedirs(os.path.join(root, "sub", "deeper"))
    os.makedirs(os.path.join(root, "emptydir"))
    with open(os.path.join(root, "text.txt"), "w") as f:
        for i in range(20000):
            f.write("line %d of some compressible text\n" % i)
    with open(os.path.join(root, "random.bin"), "wb") as f:
        f.write(bytes(rnd.getrandbits(8) for _ in range(150000)))
    # Looks enough like code for the branch filters to find calls and jumps.
    code = bytearray()
    for i in range(30000):
        code += bytes([0xE8]) + struct.pack("<i", rnd.randrange(-4096, 4096)) + bytes([0x90, 0x0F, 0x85, 0x01, 0x02])
    with open(os.path.join(root, "sub", "code.bin"), "wb") as f:
        f.write(code)
    open(os.path.join(root, "empty.txt"), "w").close()
    with open(os.path.join(root, "sub", "deeper", "small.txt"), "w") as f:
        f.write("small\n")
    ro = os.path.join(root, "sub", "readonly.txt")
    with open(ro, "w") as f:
        f.write("read only\n")
    os.chmod(ro, 0o444)
    with open(os.path.join(root, "sub", "\u00fcml\u00e4ut \u03a9mega.txt"), "w") as f:
        f.write("unicode name\n")
    stamp = 1589000000  # 2020-05-09 04:53:20 UTC, an even second for DOS times
    for dirpath, dirs, files in os.walk(root):
        for n in files:
            os.utime(os.path.join(dirpath, n), (stamp, stamp))
    for dirpath, dirs, files in os.walk(root, topdown=False):
        os.utime(dirpath, (stamp + 2, stamp + 2))


def number(v):
    """7z variable-length number."""
    if v < 0x80:
        return bytes([v])
    for n in range(1, 9):
        if v < (1 << (7 * (n + 1))) or n == 8:
            first = (0xFF << (8 - n)) & 0xFF
            if n < 8:
                first |= v >> (8 * n)
            return bytes([first]) + (v & ((1 << (8 * n)) - 1)).to_bytes(n, "little")
    raise ValueError(v)


def write_copy_archive(path, files):
    """Minimal 7z writer: every file its own Copy folder, plain header."""
    packed = b"".join(data for _, data in files)
    h = bytearray(b"\x01")  # kHeader
    if files:
        h += b"\x04"  # kMainStreamsInfo
        h += b"\x06" + number(0) + number(len(files)) + b"\x09"
        for _, data in files:
            h += number(len(data))
        h += b"\x00"
        h += b"\x07\x0b" + number(len(files)) + b"\x00"
        for _ in files:
            h += number(1) + b"\x01\x00"  # one coder, id size 1, method Copy
        h += b"\x0c"
        for _, data in files:
            h += number(len(data))
        h += b"\x0a\x01"
        for _, data in files:
            h += struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)
        h += b"\x00"
        h += b"\x00"  # end of streams info
        names = b"\x00" + b"".join(n.encode("utf-16-le") + b"\x00\x00" for n, _ in files)
        h += b"\x05" + number(len(files)) + b"\x11" + number(len(names)) + names + b"\x00"
    h += b"\x00"
    start = struct.pack("<QQI", len(packed), len(h), zlib.crc32(bytes(h)) & 0xFFFFFFFF)
    sig = b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(sig + start + packed + bytes(h))


def main():
    out = sys.argv[1]
    if os.path.isdir(out):
        for root, dirs, files in os.walk(out):
            for n in dirs + files:
                os.chmod(os.path.join(root, n), 0o755)
        shutil.rmtree(out)
    src = os.path.join(out, "src")
    os.makedirs(src)
    make_tree(src)
    for name, args in MODES.items():
        subprocess.run(["7z", "a", "-bso0", "-bsp0", "-mmt=1", os.path.join(out, name + ".7z")] + args + ["."],
                       cwd=src, check=True)
    write_copy_archive(os.path.join(out, "empty.7z"), [])
    write_copy_archive(os.path.join(out, "crafted_ok.7z"), [("ok.txt", b"fine\n"), ("dir\\b.txt", b"b\n")])
    bad = {
        "dotdot": "..\\evil.txt",
        "dotdot_slash": "sub/../../evil.txt",
        "drive": "C:\\evil.txt",
        "lead": "\\evil.txt",
        "unc": "\\\\server\\share\\evil.txt",
        "device": "sub\\CON",
        "device_ext": "nul.txt",
        "stream": "ok.txt:evil",
        "trailing_dots": "..  .\\evil.txt",
    }
    for key, name in bad.items():
        write_copy_archive(os.path.join(out, "bad_%s.7z" % key), [("ok.txt", b"fine\n"), (name, b"evil\n")])
    lz = open(os.path.join(out, "lzma2.7z"), "rb").read()
    open(os.path.join(out, "truncated.7z"), "wb").write(lz[: len(lz) // 2])
    corrupt = bytearray(lz)
    corrupt[200] ^= 0x55  # inside the packed data
    open(os.path.join(out, "corrupt_data.7z"), "wb").write(bytes(corrupt))
    corrupt = bytearray(lz)
    corrupt[-10] ^= 0x55  # inside the header
    open(os.path.join(out, "corrupt_header.7z"), "wb").write(bytes(corrupt))
    blocks = bytearray(open(os.path.join(out, "blocks.7z"), "rb").read())
    starts = lzma2_block_starts(blocks)
    assert len(starts) >= 3, starts
    blocks[starts[-1] + 40] ^= 0x55  # inside the last block's packed data
    open(os.path.join(out, "corrupt_block.7z"), "wb").write(bytes(blocks))
    open(os.path.join(out, "junk.7z"), "wb").write(bytes(random.Random(1).getrandbits(8) for _ in range(5000)))
    open(os.path.join(out, "zero.7z"), "wb").close()
    open(os.path.join(out, "stamp"), "w").write("ok\n")


if __name__ == "__main__":
    main()
