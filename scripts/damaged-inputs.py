#!/usr/bin/env python3
"""Damaged-file run: makes damaged copies of small audio files and runs a reader on each
one with a time limit, then counts what went wrong.

    python3 scripts/damaged-inputs.py --copies 140 --work /tmp/damaged \
        fuzz/corpus/audio -- build/test/tools/render/korva-render --overwrite {input} {output}

Each copy is one source file with a few bytes changed, a cut, a range removed, a range
repeated or a header field overwritten with a large or small number (the copies are the
same for the same --seed). The command runs once per copy ({input} and {output} are filled
in) and is counted as
  rendered  exit status 0
  refused   exit status 1 with exactly one line on standard error that names the input
  crash     killed by a signal, any other exit status, or a sanitizer report
  hang      still running after --timeout seconds (it is killed)
  runaway   finished, but took more than --slow seconds or wrote more than --max-output bytes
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


def damage(data: bytes, rng: random.Random):
    data = bytearray(data)
    kind = rng.choice(["change", "cut", "remove", "repeat", "field", "field"])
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


def classify(result, elapsed, output, args, input_path):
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
            outcome = classify(result, elapsed, output, args, input_path)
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
