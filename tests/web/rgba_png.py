"""Reads RGBA PNG files (the icons): the four bytes of every pixel."""

import struct
import zlib

from indexed_png import _unfilter


def read_rgba_png(path):
    """(width, height, red, green, blue and alpha bytes of each pixel, row by row)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG file")
    pos, chunks = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour_type != 6:
                raise ValueError(path + " is not an 8-bit RGBA PNG")
        elif kind == b"IDAT":
            chunks += body
        pos += 12 + length
    raw = zlib.decompress(chunks)
    stride = width * 4
    previous = bytearray(stride)
    pixels = bytearray()
    for y in range(height):
        start = y * (stride + 1)
        previous = _unfilter(raw[start], raw[start + 1:start + 1 + stride], previous, 4)
        pixels += previous
    return width, height, bytes(pixels)
