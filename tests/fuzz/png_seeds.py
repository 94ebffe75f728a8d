"""Writes small PNG seeds for the PNG fuzz target: each colour type and bit depth stb_image reads,
an interlaced image, a palette with transparency and a 16-bit one, so mutations start from every
path of the decoder."""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, interlace=0, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "rgba8": png(3, 2, 8, 6, [bytes(range(12)), bytes(range(12, 24))]),
        "rgb8": png(2, 2, 8, 2, [b"\x10\x20\x30\x40\x50\x60"] * 2),
        "grey1": png(9, 1, 1, 0, [b"\xa5\x80"]),
        "greyalpha16": png(1, 2, 16, 4, [b"\x12\x34\x56\x78"] * 2),
        "palette4": png(4, 1, 4, 3, [b"\x01\x23"],
                        extra=chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80")),
        "interlaced": png(5, 5, 8, 6, [bytes(20)] * 5, interlace=1),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name + ".png"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
