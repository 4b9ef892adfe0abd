#!/usr/bin/env python3
"""Prints the largest sample difference between two 32-bit float WAV files of the same
layout, and the RMS level of the second (a silent pair would match trivially)."""
import array
import math
import struct
import sys


def float_samples(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    position, bits, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            bits = struct.unpack_from("<H", body, 14)[0]
        elif chunk == b"data":
            samples = array.array("f")
            samples.frombytes(body[: len(body) // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
        position += 8 + size + (size & 1)
    if bits != 32 or samples is None:
        sys.exit(f"{path}: not a 32-bit float WAV file")
    return samples


first, second = float_samples(sys.argv[1]), float_samples(sys.argv[2])
if len(first) != len(second):
    sys.exit(f"different lengths: {len(first)} and {len(second)} samples")
largest = max((abs(a - b) for a, b in zip(first, second)), default=0.0)
rms = math.sqrt(sum(b * b for b in second) / max(len(second), 1))
print(f"{largest:.3e} {rms:.3e}")
