#!/usr/bin/python3
"""Speed of the korva Python module (a benchmark, not a test; prints figures).

    PYTHONPATH=build/test/python /usr/bin/python3 bench/korva-python-bench.py build/test

1. fx(audio, 48000) on 60 s of stereo pink noise at -18 dBFS RMS (korva-bench's generator,
   its 20 s repeated) against processBlock on the same noise in korva-bench
   (processBlockOnMaterial, 512-sample blocks, drive type 1): CPU ns per stereo frame.
2. Two threads, each with its own Korva, against one thread doing both in turn (wall time:
   run it on an otherwise idle machine).
3. korva.dask.render_folder on 24 files (two worker processes on 127.0.0.1) against
   korva-render --jobs 2 on the same files (wall time).

Pin it to two cores for the two-core figures: taskset -c 2,3 /usr/bin/python3 ...
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import numpy as np

import korva
import korva.dask
from distributed import Client, LocalCluster

RATE = 48000


def pink_noise(seconds, rms_db=-18.0):
    """korva-bench's pink noise, sample for sample: xorshift64 white noise through a
    three-pole economy filter, each channel scaled to the RMS over its length."""
    frames = int(seconds * RATE)
    state, mask = 0x9E3779B97F4A7C15, (1 << 64) - 1
    channels = []
    for _ in range(2):
        b0 = b1 = b2 = 0.0
        samples = np.empty(frames)
        for i in range(frames):
            state ^= (state << 13) & mask
            state ^= state >> 7
            state ^= (state << 17) & mask
            white = (state >> 11) * (2.0 / 9007199254740992.0) - 1.0
            b0 = 0.99765 * b0 + white * 0.0990460
            b1 = 0.96300 * b1 + white * 0.2965164
            b2 = 0.57000 * b2 + white * 1.0526913
            samples[i] = np.float32(b0 + b1 + b2 + white * 0.1848)
        gain = 10 ** (rms_db / 20) / np.sqrt(np.mean(samples**2))
        channels.append((samples * gain).astype(np.float32))
    return np.stack(channels)


def best_of(runs, work, clock=time.perf_counter):
    times = []
    for _ in range(runs):
        start = clock()
        work()
        times.append(clock() - start)
    return min(times)


def process_block_ns_per_frame(build):
    bench = Path(build) / "bench" / "korva-bench"
    done = subprocess.run([bench, "--benchmark_filter=processBlockOnMaterial/material:0/block:512/drive:1$",
                           "--benchmark_repetitions=5", "--benchmark_format=json"], capture_output=True, text=True, check=True)
    runs = [b for b in json.loads(done.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["frame"] for b in runs) * 1e9


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/test"
    twenty = pink_noise(20.0)
    audio = np.ascontiguousarray(np.tile(twenty, 3))
    frames = audio.shape[1]

    fx = korva.Korva()
    # CPU time of this thread, as korva-bench counts it.
    one_call = best_of(5, lambda: fx(audio, RATE, reset=True), time.thread_time) / frames * 1e9
    blocks = best_of(5, lambda: [fx(audio[:, i : i + 512], RATE) for i in range(0, frames, 512)], time.thread_time) / frames * 1e9
    native = process_block_ns_per_frame(build)
    print(f"60 s stereo pink noise, drive type 1: fx one call {one_call:.1f} ns/frame, fx in 512-sample calls "
          f"{blocks:.1f}, processBlock (korva-bench) {native:.1f}; one call / processBlock = {one_call / native:.3f}")

    objects = [korva.Korva(), korva.Korva()]
    alone = best_of(3, lambda: [fx(audio, RATE, reset=True) for fx in objects])

    def together():
        threads = [threading.Thread(target=fx, args=(audio, RATE), kwargs={"reset": True}) for fx in objects]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    both = best_of(3, together)
    # On a busy machine the wall-clock speed-up shows the load; the process's CPU time per
    # wall second above 1 shows the two threads running at once (the lock released).
    cpu, wall = time.process_time(), time.perf_counter()
    together()
    cores = (time.process_time() - cpu) / (time.perf_counter() - wall)
    print(f"two objects, 60 s each: one thread {alone:.3f} s, two threads {both:.3f} s, speed-up {alone / both:.2f}x; "
          f"cores busy while two threads ran: {cores:.2f}")

    work = Path(tempfile.mkdtemp(prefix="korva-bench-"))
    try:
        (work / "in").mkdir()
        rng = np.random.default_rng(1)
        for index in range(24):
            piece = twenty[:, : RATE * 10] * np.float32(rng.uniform(0.5, 2.0))
            write_wav(work / "in" / f"take-{index:02}.wav", piece)
        inputs = sorted((work / "in").iterdir())
        render = Path(build) / "tools" / "render" / "korva-render"

        def two_jobs():
            shutil.rmtree(work / "cli", ignore_errors=True)
            subprocess.run([render, "--jobs", "2", "--out-dir", work / "cli", *inputs], stdout=subprocess.DEVNULL, check=True)

        cli = best_of(3, two_jobs)
        with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1", dashboard_address=None) as cluster, Client(cluster) as client:
            client.run(lambda: __import__("korva"))

            def on_dask():
                shutil.rmtree(work / "dask", ignore_errors=True)
                korva.dask.render_folder(work / "in", work / "dask", client)

            on_dask()  # the workers load the module and the models once
            dask = best_of(3, on_dask)
        print(f"24 files of 10 s stereo: korva-render --jobs 2 {cli:.2f} s, render_folder on two workers {dask:.2f} s, "
              f"ratio {dask / cli:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def write_wav(path, audio):
    import struct

    data = np.ascontiguousarray(audio.T, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
