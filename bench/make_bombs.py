#!/usr/bin/env python3
"""Writes compression bombs: small files that decompress to a pickle of
SIZE zero bytes (PROTO 4, BINBYTES8, the zeros, STOP), one per compressor
the reader takes, written a chunk at a time so that making them needs
little memory.

Usage: make_bombs.py OUT_DIR [SIZE_MIB]   (default 2048: twice the limit)
"""
import bz2
import lzma
import os
import struct
import sys
import zlib

CHUNK = 1 << 24


def payload(size):
    yield b"\x80\x04\x8e" + struct.pack("<Q", size)
    left = size
    zeros = bytes(CHUNK)
    while left:
        n = min(left, CHUNK)
        yield zeros[:n]
        left -= n
    yield b"."


def write(path, compressor, size):
    with open(path, "wb") as f:
        for piece in payload(size):
            f.write(compressor.compress(piece))
        f.write(compressor.flush())


def main():
    out = sys.argv[1]
    size = (int(sys.argv[2]) if len(sys.argv) > 2 else 2048) << 20
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "bomb.pkl.zlib"), zlib.compressobj(9), size)
    write(os.path.join(out, "bomb.pkl.gz"), zlib.compressobj(9, zlib.DEFLATED, 16 + 15), size)
    write(os.path.join(out, "bomb.pkl.bz2"), bz2.BZ2Compressor(9), size)
    write(os.path.join(out, "bomb.pkl.xz"), lzma.LZMACompressor(lzma.FORMAT_XZ), size)
    write(os.path.join(out, "bomb.pkl.lzma"), lzma.LZMACompressor(lzma.FORMAT_ALONE), size)


if __name__ == "__main__":
    main()
