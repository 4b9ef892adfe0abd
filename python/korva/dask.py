"""A folder of audio files rendered across the workers of a Dask cluster.

    from distributed import Client
    import korva.dask

    client = Client("tcp://scheduler-host:8786")
    reports = korva.dask.render_folder("in/", "out/", client, preset="Drum Bus Glue")

Each worker renders whole files with korva.render_file. An output is written under a
temporary name in OUTPUT_DIR/.korva-partial and renamed into place when complete, so a
worker that dies leaves no partial output; Dask gives its files to another worker. Outputs
that already exist are skipped, so running it again resumes an interrupted run.
"""

import os
import shutil
import uuid
from pathlib import Path

from . import RenderError, render_file

__all__ = ["render_folder"]

# Where outputs are written before they are complete; removed when a run ends.
PARTIAL_FOLDER = ".korva-partial"

_EXTENSIONS = {"wav": ".wav", "flac": ".flac", "aiff": ".aiff", "caf": ".caf", "w64": ".w64"}


def _skipped(input_path, output_path):
    return {"input": input_path, "output": output_path, "ok": True, "skipped": True}


def render_one(input_path, output_path, partial_folder, settings):
    """Renders one file for render_folder, on a worker: into the partial folder, then renamed
    into place. The partial name starts with the worker's process id."""
    if os.path.exists(output_path):
        return _skipped(input_path, output_path)

    os.makedirs(partial_folder, exist_ok=True)
    partial = os.path.join(partial_folder, f"{os.getpid()}-{uuid.uuid4().hex[:8]}-{os.path.basename(output_path)}")

    try:
        report = render_file(input_path, partial, **settings)
        with open(partial, "rb") as file:
            os.fsync(file.fileno())
        os.replace(partial, output_path)
    except RenderError as error:
        report = error.report
    finally:
        if os.path.exists(partial):
            os.unlink(partial)

    report["output"] = output_path
    report["skipped"] = False
    return report


def render_folder(input_dir, output_dir, client, *, pattern="*", **settings):
    """Renders every file of input_dir matching pattern (not hidden ones) into output_dir on
    the workers of a distributed.Client, one task per file.

    Settings are render_file's (predrive, postgain, mix, drive_type, power, preset, state,
    output_format, bits, oversample, block_size); each output is named as korva-render
    --out-dir names it (the input's base name, the format's extension). Outputs that exist
    are not rendered again. Returns one report per input, in name order: render_file's report
    plus "skipped" (True for an output that was already there); a file that failed has ok
    False and its error, and the others still render. Run one render_folder at a time into
    an output folder: the partial folder is cleared when a run starts and when it ends.
    """
    if "overwrite" in settings:
        raise TypeError("render_folder() never overwrites: existing outputs are what a rerun skips")

    extension = _EXTENSIONS.get(settings.get("output_format") or "wav")
    if extension is None:
        raise ValueError(f"output_format must be one of {sorted(_EXTENSIONS)} (got {settings['output_format']!r})")

    input_dir = Path(input_dir).resolve()
    output_dir = Path(output_dir).resolve()
    inputs = sorted(p for p in input_dir.glob(pattern) if p.is_file() and not p.name.startswith("."))

    outputs = {}
    for path in inputs:
        output = output_dir / (path.stem + extension)
        if output in outputs:
            raise ValueError(f"'{outputs[output]}' and '{path}' would both be written to '{output}'")
        outputs[output] = path

    output_dir.mkdir(parents=True, exist_ok=True)
    partial_folder = output_dir / PARTIAL_FOLDER
    shutil.rmtree(partial_folder, ignore_errors=True)

    reports = {}
    jobs = []
    for output, path in outputs.items():
        if output.exists():
            reports[output] = _skipped(str(path), str(output))
        else:
            jobs.append((str(path), str(output)))

    try:
        futures = client.map(
            render_one,
            [job[0] for job in jobs],
            [job[1] for job in jobs],
            [str(partial_folder)] * len(jobs),
            [settings] * len(jobs),
            pure=False,
        )
        for (_, output), report in zip(jobs, client.gather(futures)):
            reports[Path(output)] = report
    finally:
        # What is left here was being written by a worker that died.
        shutil.rmtree(partial_folder, ignore_errors=True)

    return [reports[output] for output in outputs]
