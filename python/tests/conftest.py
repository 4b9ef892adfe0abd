"""Shared fixtures: a private home folder, float WAV files, test signals and korva-render."""

import os
import shutil
import struct
import subprocess
import tempfile
from pathlib import Path

import numpy as np
import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]

# Every processor writes its default preset under the documents folder: unless asked to
# keep it, the tests run in a private home (korva-render, run from here, inherits it).
PRIVATE_HOME = None
if "KORVA_TESTS_KEEP_HOME" not in os.environ:
    PRIVATE_HOME = os.environ["HOME"] = tempfile.mkdtemp(prefix="korva-python-tests-home-")


def pytest_sessionfinish(session, exitstatus):
    if PRIVATE_HOME is not None:
        shutil.rmtree(PRIVATE_HOME, ignore_errors=True)


def korva_render_path():
    path = os.environ.get("KORVA_RENDER")
    if not path:
        pytest.skip("KORVA_RENDER names no korva-render (CTest sets it)")
    return path


def run_korva_render(*arguments):
    """korva-render's stdout; fails the test with its stderr when it fails."""
    done = subprocess.run([korva_render_path(), *map(str, arguments)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def write_float_wav(path, audio, rate):
    """A 32-bit float WAV of audio shaped (channels, samples)."""
    audio = np.atleast_2d(audio)
    channels = audio.shape[0]
    data = np.ascontiguousarray(audio.T, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    Path(path).write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    """(audio shaped (channels, samples), rate) of a 32-bit float WAV, plain or extensible."""
    raw = Path(path).read_bytes()
    assert raw[:4] == b"RIFF" and raw[8:12] == b"WAVE"
    position, channels, rate, data = 12, None, None, None
    while position + 8 <= len(raw):
        kind, size = raw[position : position + 4], struct.unpack("<I", raw[position + 4 : position + 8])[0]
        body = raw[position + 8 : position + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            assert tag in (3, 0xFFFE) and bits == 32, "not a float WAV"
        elif kind == b"data":
            data = body
        position += 8 + size + (size & 1)
    return np.frombuffer(data, dtype="<f4").reshape(-1, channels).T.astype(np.float32), rate


def make_signal(channels, rate, seconds, seed=1):
    """Noise and tones whose level sweeps from -40 to -3 dBFS and back, so the compressor
    attacks and releases and the networks see small and large signals."""
    rng = np.random.default_rng(seed)
    n = int(rate * seconds)
    t = np.arange(n) / rate
    envelope = 10 ** ((-40 + 37 * np.sin(np.pi * t / seconds) ** 2) / 20)
    audio = np.empty((channels, n), dtype=np.float32)
    for channel in range(channels):
        tone = np.sin(2 * np.pi * (110 * (channel + 1)) * t) + 0.5 * np.sin(2 * np.pi * 2300 * t)
        audio[channel] = envelope * (0.6 * tone + 0.3 * rng.standard_normal(n)) / 1.4
    return audio


def same_bits(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and np.array_equal(a.view(np.uint32), b.view(np.uint32))
