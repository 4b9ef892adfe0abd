"""korva.dask.render_folder on a two-worker cluster over TCP on the loopback: korva-render's
bytes, a worker killed mid-run losing nothing, a rerun rendering nothing."""

import os
import signal
import threading
import time

import pytest

import korva.dask
from conftest import make_signal, run_korva_render, write_float_wav

distributed = pytest.importorskip("distributed")

SETTINGS = dict(predrive=-24.0, drive_type=6, mix=90.0, oversample=4)


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("in")
    for index in range(24):
        channels, rate = (1 + index % 2), (44100, 48000)[index // 2 % 2]
        write_float_wav(folder / f"take-{index:02}.wav", make_signal(channels, rate, 1.0, seed=index), rate)
    return folder


@pytest.fixture(scope="module")
def expected(inputs, tmp_path_factory):
    folder = tmp_path_factory.mktemp("cli")
    run_korva_render("--predrive", "-24", "--drivetype", "6", "--mix", "90", "--oversample", "4",
                     "--out-dir", folder, *sorted(inputs.iterdir()))
    return {path.name: path.read_bytes() for path in folder.iterdir()}


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  protocol="tcp", dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        yield client


def assert_outputs_are(folder, expected):
    assert sorted(os.listdir(folder)) == sorted(expected), "a missing, extra or partial file"
    for name, content in expected.items():
        assert (folder / name).read_bytes() == content, name


def test_a_folder_renders_as_korva_render_renders_it(inputs, expected, client, tmp_path):
    reports = korva.dask.render_folder(inputs, tmp_path, client, **SETTINGS)
    assert [r["ok"] and not r["skipped"] for r in reports] == [True] * 24
    assert [os.path.basename(r["output"]) for r in reports] == sorted(expected)
    assert_outputs_are(tmp_path, expected)


def test_a_worker_killed_mid_run_loses_nothing_and_a_rerun_renders_nothing(inputs, expected, client, tmp_path):
    partial_folder = tmp_path / korva.dask.PARTIAL_FOLDER
    killed = []

    def kill_a_worker_while_it_writes():
        # A partial output's name starts with the process id of the worker writing it.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not killed:
            try:
                names = os.listdir(partial_folder)
            except FileNotFoundError:
                names = []
            for name in names:
                pid = int(name.split("-")[0])
                os.kill(pid, signal.SIGKILL)
                killed.append(pid)
                return
            time.sleep(0.002)

    killer = threading.Thread(target=kill_a_worker_while_it_writes)
    killer.start()
    reports = korva.dask.render_folder(inputs, tmp_path, client, **SETTINGS)
    killer.join()

    assert killed, "no worker was caught writing"
    assert all(r["ok"] for r in reports)
    assert_outputs_are(tmp_path, expected)

    before = {path.name: path.stat().st_mtime_ns for path in tmp_path.iterdir()}
    again = korva.dask.render_folder(inputs, tmp_path, client, **SETTINGS)
    assert [r["skipped"] for r in again] == [True] * 24
    assert {path.name: path.stat().st_mtime_ns for path in tmp_path.iterdir()} == before
