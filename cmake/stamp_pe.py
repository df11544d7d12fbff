#!/usr/bin/env python3
"""Writes a fixed TimeDateStamp and CheckSum into a linked PE file, so that a rebuild of the
same code keeps the identity that the known-build table gives it.

    stamp_pe.py FILE TIME_DATE_STAMP CHECKSUM      (numbers as 0x... or decimal)
"""
import struct
import sys


def main():
    path, stamp, checksum = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
    with open(path, "r+b") as image:
        data = bytearray(image.read(4096))
        nt = struct.unpack_from("<I", data, 60)[0]
        if data[nt:nt + 4] != b"PE\0\0":
            sys.exit(f"{path} is not a PE image")
        struct.pack_into("<I", data, nt + 8, stamp)
        struct.pack_into("<I", data, nt + 24 + 64, checksum)
        image.seek(0)
        image.write(data[:nt + 24 + 68])


if __name__ == "__main__":
    main()
