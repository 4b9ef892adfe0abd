"""Type stubs for editors: the korva package, native parts included."""

import os
from typing import Any, Literal, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, os.PathLike[str]]

class ConcurrentUseError(RuntimeError):
    """A second thread used a Korva object that another thread was using."""

class RenderError(RuntimeError):
    """A file that could not be rendered; .report is korva-render's report for it."""

    report: dict[str, Any]
    def __init__(self, message: str, report: dict[str, Any]) -> None: ...

class Korva:
    """KORVA, the plug-in's own processor, as an effect on numpy arrays."""

    predrive: float
    """DRIVE in dB, -48 to -15."""
    postgain: float
    """OUTPUT in dB, -24 to 24."""
    mix: float
    """MIX in percent, 0 to 100."""
    drive_type: int
    """The drive-type switch, 1 to 6."""
    power: bool
    """The power switch; off passes the audio through."""

    def __init__(
        self,
        predrive: float = -36.0,
        postgain: float = 0.0,
        mix: float = 100.0,
        drive_type: int = 1,
        power: bool = True,
    ) -> None: ...
    @staticmethod
    def from_state(state: bytes) -> Korva:
        """A Korva with the plug-in's state bytes (a host's saved state, a preset file, .state)."""
    @staticmethod
    def from_preset(name: str) -> Korva:
        """A Korva with a preset of the plug-in's preset folder, by name or "Folder/Name"."""
    @property
    def state(self) -> bytes:
        """The plug-in's state bytes, as a host saves them."""
    def __call__(
        self,
        audio: npt.NDArray[np.float32] | npt.NDArray[np.float64],
        sample_rate: float,
        *,
        reset: bool = False,
    ) -> npt.NDArray[np.float32]:
        """Processes (channels, samples) or (samples,) audio; returns float32 of the same shape."""
    def reset(self) -> None:
        """Ends the stream: the next call starts a new one."""

def render_file(
    input: _Path,
    output: _Path,
    *,
    overwrite: bool = False,
    predrive: float | None = None,
    postgain: float | None = None,
    mix: float | None = None,
    drive_type: int | None = None,
    power: bool | None = None,
    preset: str | None = None,
    state: _Path | bytes | None = None,
    output_format: Literal["wav", "flac", "aiff", "caf", "w64"] | None = None,
    bits: Literal[16, 24, 32] | None = None,
    oversample: Literal[1, 2, 4, 8] | None = None,
    block_size: int | None = None,
) -> dict[str, Any]:
    """Renders one file as `korva-render INPUT OUTPUT --json`; returns its report."""
