#!/usr/bin/env python3
"""Damaged-file run: makes damaged copies of small audio files and runs a reader on each
one with a time limit, then counts what went wrong.

    python3 scripts/damaged-inputs.py --copies 140 --work /tmp/damaged \
        fuzz/corpus/audio -- build/test/tools/render/korva-render --overwrite {input} {output}

Each copy is one source file with a few bytes changed, a cut, a range removed, a range
repeated, a header field overwritten with a large or small number, or its length field
(a data chunk's size, FLAC's sample count, the last Ogg page's position, a Xing frame count)
set to a lie, shorter or longer than the audio (the copies are the same for the same --seed).
The command runs once per copy ({input} and {output} are filled in) and is counted as
  rendered  exit status 0
  refused   exit status 1 with exactly one line on standard error that names the input
  crash     killed by a signal, any other exit status, or a sanitizer report
  hang      still running after --timeout seconds (it is killed)
  runaway   finished, but took more than --slow seconds or wrote more than --max-output bytes
  cut short a copy whose only damage is an announced length that lies (FLAC's sample count,
            a Xing frame count), rendered to less audio than the intact file (its output
            smaller by more than --cut-tolerance), or refused
Every input that is not rendered or refused cleanly is copied to WORK/found/ with its class
in the name, to be kept as a fuzz seed and a test case. Exit status 0 when none was found.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import time

LIES = [0, 1, 2, 3, 0x7F, 0xFF, 0xFFFF, 0xD902, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 1 << 20]


OGG_CRC = []
for _i in range(256):
    _r = _i << 24
    for _ in range(8):
        _r = ((_r << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if _r & 0x80000000 else (_r << 1) & 0xFFFFFFFF
    OGG_CRC.append(_r)


def ogg_crc(page: bytes) -> int:
    crc = 0
    for byte in page:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC[((crc >> 24) & 0xFF) ^ byte]
    return crc


def length_fields(data: bytes):
    """(offset, width, byte order, kind) of each field that gives the audio's length. A PCM
    container's chunk sizes are "structural": they mark where the samples end, and a size
    shorter than the samples makes less audio by design; so is the last Ogg page's position,
    to which Vorbis and Opus decoders trim that page's audio. The others only "announce" a
    length that the stream itself ends or goes past: no lie there may cost audio."""
    fields = []
    if data[:4] in (b"RIFF", b"RF64", b"BW64") and data[8:12] == b"WAVE":
        at = data.find(b"data", 12)
        if at > 0:
            fields.append((at + 4, 4, "<", "structural"))
        at = data.find(b"ds64", 12)
        if at > 0:
            fields.append((at + 16, 8, "<", "structural"))
    elif data[:4] == b"FORM":
        at = data.find(b"SSND", 12)
        if at > 0:
            fields.append((at + 4, 4, ">", "structural"))
        at = data.find(b"COMM", 12)
        if at > 0:
            fields.append((at + 10, 4, ">", "structural"))
    elif data[:4] == b"caff":
        at = data.find(b"data", 8)
        if at > 0:
            fields.append((at + 4, 8, ">", "structural"))
    elif data[:4] == b"riff":
        at = data.find(bytes.fromhex("64617461f3acd3118cd100c04f8edb8a"))
        if at > 0:
            fields.append((at + 16, 8, "<", "structural"))
    elif data[:4] == b"fLaC":
        fields.append((22, 4, ">", "announced"))  # the low 32 of STREAMINFO's 36-bit count
    elif data[:4] == b"OggS":
        fields.append((data.rfind(b"OggS") + 6, 8, "<", "structural"))
    else:
        for tag in (b"Xing", b"Info"):
            at = data.find(tag, 0, 200)
            if at > 0 and data[at + 7] & 1:
                fields.append((at + 8, 4, ">", "announced"))
    return [f for f in fields if f[0] + f[1] <= len(data)]


def lie_about_length(data: bytearray, rng: random.Random):
    fields = length_fields(bytes(data))
    if not fields:
        return None
    offset, width, order, kind = rng.choice(fields)
    code = {4: "I", 8: "Q"}[width]
    truth = struct.unpack(order + code, bytes(data[offset:offset + width]))[0]
    value = rng.choice([0, 1, 2, truth // 2, truth // 3, truth - 1, truth * 2, truth + 1000, (1 << (8 * width)) - 1])
    value &= (1 << (8 * width)) - 1
    data[offset:offset + width] = struct.pack(order + code, value)
    if data[:4] == b"OggS":
        page = data.rfind(b"OggS")
        segments = data[page + 26]
        size = 27 + segments + sum(data[page + 27:page + 27 + segments])
        data[page + 22:page + 26] = b"\0\0\0\0"
        data[page + 22:page + 26] = struct.pack("<I", ogg_crc(bytes(data[page:page + size])))
    return "%s-length%d@%d=%d(was %d)" % (kind, width, offset, value, truth)


def damage(data: bytes, rng: random.Random):
    data = bytearray(data)
    kind = rng.choice(["change", "cut", "remove", "repeat", "field", "field", "length", "length"])
    if kind == "length":
        described = lie_about_length(data, rng)
        if described is not None:
            return bytes(data), described
        kind = "field"
    if kind == "change":
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind == "cut":
        del data[rng.randrange(len(data)):]
    elif kind == "remove":
        start = rng.randrange(len(data))
        del data[start:start + rng.randint(1, 64)]
    elif kind == "repeat":
        start = rng.randrange(len(data))
        data[start:start] = data[start:start + rng.randint(1, 256)]
    else:
        # A header field (size, channel count, rate, frame count, bits) that lies.
        offset = rng.randrange(min(len(data), 96))
        width = rng.choice([1, 2, 4])
        value = rng.choice(LIES) & ((1 << (8 * width)) - 1)
        order = rng.choice("<>")
        code = {1: "B", 2: "H", 4: "I"}[width]
        data[offset:offset + width] = struct.pack(order + code, value)
        kind += "%d@%d" % (width, offset)
    return bytes(data), kind


def classify(result, elapsed, output, args, input_path, kind, intact_size):
    if result is None:
        return "hang"
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode < 0 or "Sanitizer" in err or "runtime error" in err:
        return "crash"
    if result.returncode not in (0, 1):
        return "crash"
    size = os.path.getsize(output) if os.path.exists(output) else 0
    if elapsed > args.slow or size > args.max_output:
        return "runaway"
    # A lie about the length alone must never cost audio: the decoder's end is the end.
    only_length = kind.startswith("announced-length")
    if only_length and intact_size and (result.returncode != 0 or size < intact_size * (1 - args.cut_tolerance)):
        return "cut short"
    if result.returncode == 0:
        return "rendered"
    lines = err.strip().splitlines()
    if len(lines) != 1 or os.path.basename(input_path) not in lines[0] or os.path.exists(output):
        return "unclear refusal"
    return "refused"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("sources", help="folder of small audio files to damage")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- COMMAND with {input} and {output}")
    parser.add_argument("--copies", type=int, default=100, help="damaged copies per source file")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--slow", type=float, default=3.0)
    parser.add_argument("--max-output", type=int, default=4 << 20)
    parser.add_argument("--cut-tolerance", type=float, default=0.01,
                        help="share of the intact file's output a length lie may lose (a lossy decoder's edges)")
    parser.add_argument("--work", default="build/damaged-inputs")
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("give the command after --")

    rng = random.Random(args.seed)
    copies = os.path.join(args.work, "copies")
    found = os.path.join(args.work, "found")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(copies)
    os.makedirs(found)

    counts = {}
    slowest = (0.0, "")
    for source in sorted(os.listdir(args.sources)):
        with open(os.path.join(args.sources, source), "rb") as f:
            original = f.read()
        stem, extension = os.path.splitext(source)
        if stem.startswith("found-"):
            continue
        # The intact file's output, for telling a render cut short.
        intact_path = os.path.join(copies, "intact" + extension)
        intact_output = os.path.join(copies, "intact-out.wav")
        with open(intact_path, "wb") as f:
            f.write(original)
        subprocess.run([a.replace("{input}", intact_path).replace("{output}", intact_output) for a in command],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=args.timeout)
        intact_size = os.path.getsize(intact_output) if os.path.exists(intact_output) else 0
        for path in (intact_path, intact_output):
            if os.path.exists(path):
                os.remove(path)
        for n in range(args.copies):
            data, kind = damage(original, rng)
            input_path = os.path.join(copies, "%s-%03d%s" % (stem, n, extension))
            output = os.path.join(copies, "out.wav")
            with open(input_path, "wb") as f:
                f.write(data)
            if os.path.exists(output):
                os.remove(output)
            argv = [a.replace("{input}", input_path).replace("{output}", output) for a in command]
            started = time.monotonic()
            try:
                result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=args.timeout)
            except subprocess.TimeoutExpired:
                result = None
            elapsed = time.monotonic() - started
            slowest = max(slowest, (elapsed, input_path))
            outcome = classify(result, elapsed, output, args, input_path, kind, intact_size)
            counts[outcome] = counts.get(outcome, 0) + 1
            if outcome not in ("rendered", "refused"):
                kept = os.path.join(found, "%s-%s-%03d%s" % (outcome.replace(" ", "-"), stem, n, extension))
                shutil.copyfile(input_path, kept)
                detail = "" if result is None else result.stderr.decode("utf-8", "replace").strip().splitlines()[-3:]
                print("%s: %s (%s, %.1f s) %s" % (outcome, kept, kind, elapsed, detail), flush=True)
            os.remove(input_path)

    total = sum(counts.values())
    print("damaged inputs: %d; %s; slowest %.2f s (%s)" % (
        total, ", ".join("%s %d" % item for item in sorted(counts.items())), slowest[0], os.path.basename(slowest[1])))
    return 0 if set(counts) <= {"rendered", "refused"} else 1


if __name__ == "__main__":
    sys.exit(main())
