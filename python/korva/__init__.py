"""KORVA from Python: the plug-in's compressor with drive on numpy arrays and audio files.

    import numpy as np, korva

    fx = korva.Korva(predrive=-24.0, drive_type=3, mix=80.0)
    out = fx(audio, 48000)                    # float32, shaped like audio: (channels, samples) or (samples,)
    fx = korva.Korva.from_preset("Drum Bus Glue")
    report = korva.render_file("in.flac", "out.wav", drive_type=6)

Korva objects are the plug-in's own processor (the same state bytes and presets) and give
korva-render's output sample for sample. korva.render_file is korva-render on one file;
korva.dask.render_folder spreads a folder over a Dask cluster.
"""

import json
import os
import tempfile

from ._native import ConcurrentUseError, Korva, __version__
from ._native import run_render_command as _run_render_command

__all__ = ["Korva", "ConcurrentUseError", "RenderError", "render_file", "__version__"]

# The native names are the package's: help(), repr() and pickles say korva.Korva.
Korva.__module__ = __name__
ConcurrentUseError.__module__ = __name__
ConcurrentUseError.__doc__ = """A second thread used a Korva object while another thread was using it.

One object serves one thread at a time; give each thread its own (copy.deepcopy(fx))."""


class RenderError(RuntimeError):
    """A file that could not be rendered; .report is korva-render's JSON report for it (ok False)."""

    def __init__(self, message, report):
        super().__init__(message)
        self.report = report


# Keyword -> korva-render option.
_OPTIONS = {
    "predrive": "--predrive",
    "postgain": "--postgain",
    "mix": "--mix",
    "drive_type": "--drivetype",
    "power": "--power",
    "preset": "--preset",
    "state": "--state",
    "output_format": "--output-format",
    "bits": "--bits",
    "oversample": "--oversample",
    "block_size": "--block",
}


def _option_value(name, value):
    if name == "power":
        if not isinstance(value, bool):
            raise TypeError(f"power must be True or False (got {value!r})")
        return "on" if value else "off"
    if isinstance(value, bool) or not isinstance(value, (int, float, str)):
        raise TypeError(f"{name} must be a number or a string (got {value!r})")
    return repr(value) if isinstance(value, float) else str(value)


def render_file(input, output, *, overwrite=False, **settings):
    """Renders one audio file through KORVA, exactly as `korva-render INPUT OUTPUT --json` does.

    Settings (keywords): predrive, postgain, mix, drive_type, power (True/False), preset (a name
    as the plug-in's menu shows it, or "Folder/Name"), state (a state or preset file's path, or
    state bytes such as Korva.state), output_format ("wav", "flac", "aiff", "caf", "w64"; by
    default the output's extension), bits (16, 24 or 32 float), oversample (1, 2, 4, 8),
    block_size. An existing output is replaced only with overwrite=True.

    Returns korva-render's JSON report as a dict (input, output, ok, channels, sampleRate,
    seconds, levels in dB, format, ...). A file that cannot be rendered raises RenderError
    (its .report is the failed report); a setting outside its range raises ValueError. The
    output is written beside its target and moved into place when complete.
    """
    unknown = sorted(set(settings) - set(_OPTIONS))
    if unknown:
        raise TypeError(f"render_file() got unknown settings {unknown}; known: {sorted(_OPTIONS)}")

    arguments = [os.fspath(input), os.fspath(output), "--json"]
    if overwrite:
        arguments.append("--overwrite")

    state_file = None
    try:
        for name, value in settings.items():
            if value is None:
                continue
            if name == "state" and isinstance(value, (bytes, bytearray, memoryview)):
                with tempfile.NamedTemporaryFile(prefix="korva-state-", suffix=".state", delete=False) as file:
                    file.write(value)
                state_file = file.name
                value = state_file
            elif name == "state":
                value = os.fspath(value)
            arguments += [_OPTIONS[name], _option_value(name, value)]

        exit_code, out, err = _run_render_command(arguments)
    finally:
        if state_file is not None:
            os.unlink(state_file)

    lines = [line for line in out.splitlines() if line.strip()]
    report = json.loads(lines[-1]) if lines else {}
    if "input" not in report:
        # A failure of the command as a whole (a setting out of range, an unknown preset): its
        # JSON object names no file.
        message = report.get("error") or (err.strip().splitlines()[-1] if err.strip() else "")
        message = message.removeprefix("korva-render: ") or f"korva-render failed (exit status {exit_code})"
        for name, flag in _OPTIONS.items():
            message = message.replace(flag, name)
        raise ValueError(message)

    if not report.get("ok"):
        raise RenderError(report.get("error", "the render failed"), report)
    return report
