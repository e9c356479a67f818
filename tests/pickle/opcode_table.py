#!/usr/bin/env python3
"""Writes tests/data/pickle/opcodes.tsv from CPython's own opcode table
(pickletools.opcodes): one line per opcode with its name, byte, protocol and
argument type. The opcode-table test compares the program's table with it.
Run again with a newer Python when a protocol is added."""
import pathlib
import pickletools

OUT = pathlib.Path(__file__).resolve().parents[1] / "data" / "pickle" / "opcodes.tsv"


def main():
    lines = ["# name\tbyte\tprotocol\targument"]
    for op in pickletools.opcodes:
        arg = op.arg.name if op.arg else "-"
        lines.append(f"{op.name}\t0x{ord(op.code):02x}\t{op.proto}\t{arg}")
    OUT.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
