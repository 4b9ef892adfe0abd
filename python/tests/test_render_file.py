"""render_file is korva-render on one file: the same report, the same bytes, the same refusals."""

import json

import pytest

import korva
from conftest import make_signal, run_korva_render, write_float_wav


@pytest.fixture
def input_file(tmp_path):
    path = tmp_path / "in.wav"
    write_float_wav(path, make_signal(2, 44100, 0.5), 44100)
    return path


def test_report_and_file_are_korva_renders(tmp_path, input_file):
    expected = json.loads(run_korva_render(input_file, tmp_path / "cli.flac", "--json", "--drivetype", "4",
                                           "--predrive", "-21.5", "--preset", "Drum Bus Glue"))
    report = korva.render_file(input_file, tmp_path / "py.flac", drive_type=4, predrive=-21.5, preset="Drum Bus Glue")

    assert report.pop("output") == str(tmp_path / "py.flac")
    expected.pop("output")
    assert report == expected and report["ok"] and report["preset"] == "Factory/Drums/Drum Bus Glue"
    assert (tmp_path / "py.flac").read_bytes() == (tmp_path / "cli.flac").read_bytes()


def test_state_bytes_are_a_state_file(tmp_path, input_file):
    fx = korva.Korva(drive_type=5, mix=55.0)
    (tmp_path / "fx.state").write_bytes(fx.state)
    korva.render_file(input_file, tmp_path / "a.wav", state=fx.state)
    korva.render_file(input_file, tmp_path / "b.wav", state=tmp_path / "fx.state")
    run_korva_render("--drivetype", "5", "--mix", "55", input_file, tmp_path / "c.wav")
    assert (tmp_path / "a.wav").read_bytes() == (tmp_path / "b.wav").read_bytes() == (tmp_path / "c.wav").read_bytes()


def test_a_file_that_cannot_be_read_raises_with_its_report(tmp_path):
    (tmp_path / "notes.wav").write_text("not audio")
    with pytest.raises(korva.RenderError) as raised:
        korva.render_file(tmp_path / "notes.wav", tmp_path / "out.wav")
    assert raised.value.report["ok"] is False and raised.value.report["error"] == str(raised.value)
    assert "not a readable audio file" in str(raised.value)
    assert not (tmp_path / "out.wav").exists()


def test_an_existing_output_is_kept_unless_overwrite(tmp_path, input_file):
    (tmp_path / "out.wav").write_bytes(b"mine")
    with pytest.raises(korva.RenderError, match="it exists"):
        korva.render_file(input_file, tmp_path / "out.wav")
    assert (tmp_path / "out.wav").read_bytes() == b"mine"
    assert korva.render_file(input_file, tmp_path / "out.wav", overwrite=True)["ok"]


@pytest.mark.parametrize(
    "settings, error, words",
    [
        (dict(predrive=-60.0), ValueError, "predrive must be a number from -48 to -15"),
        (dict(drive_type=9), ValueError, "drive_type must be a number from 1 to 6"),
        (dict(bits=20), ValueError, "bits must be 16, 24 or 32"),
        (dict(output_format="mp3"), ValueError, "output_format must be wav"),
        (dict(preset="No Such Preset"), ValueError, "No Such Preset"),
        (dict(power="yes"), TypeError, "power must be True or False"),
        (dict(drive=3), TypeError, "unknown settings ['drive']"),
    ],
)
def test_settings_are_checked_as_the_command_line_is(tmp_path, input_file, settings, error, words):
    with pytest.raises(error) as raised:
        korva.render_file(input_file, tmp_path / "out.wav", **settings)
    assert words in str(raised.value)
    assert not (tmp_path / "out.wav").exists()
