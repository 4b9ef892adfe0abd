"""Parameters, the plug-in's state bytes, presets and pickling."""

import copy
import pickle

import pytest

import korva
from conftest import SOURCE_DIR, make_signal, read_float_wav, run_korva_render, same_bits, write_float_wav

# Written by the plug-in's own preset code (korva-presets --write), committed.
FACTORY_PRESET = SOURCE_DIR / "resources" / "presets" / "Drums" / "Drum Bus Glue.osp"


def test_defaults_are_the_plug_ins():
    fx = korva.Korva()
    assert (fx.predrive, fx.postgain, fx.mix, fx.drive_type, fx.power) == (-36.0, 0.0, 100.0, 1, True)
    assert repr(fx) == "Korva(predrive=-36.0, postgain=0.0, mix=100.0, drive_type=1, power=True)"


def test_values_snap_to_the_parameters_steps():
    fx = korva.Korva(predrive=-20.12345, postgain=1.234, mix=33.333)
    assert (fx.predrive, fx.postgain, fx.mix) == (-20.123, 1.2, 33.3)


@pytest.mark.parametrize(
    "name, value, words",
    [
        ("predrive", -48.5, "predrive must be from -48 to -15 dB"),
        ("predrive", -14.9, "predrive must be from -48 to -15 dB"),
        ("predrive", float("nan"), "predrive must be from -48 to -15 dB"),
        ("postgain", 24.1, "postgain must be from -24 to 24 dB"),
        ("mix", -0.1, "mix must be from 0 to 100 %"),
        ("drive_type", 0, "drive_type must be from 1 to 6"),
        ("drive_type", 7, "drive_type must be from 1 to 6"),
    ],
)
def test_values_outside_a_range_are_refused_by_name(name, value, words):
    with pytest.raises(ValueError, match=words):
        korva.Korva(**{name: value})
    fx = korva.Korva()
    with pytest.raises(ValueError, match=words):
        setattr(fx, name, value)
    assert repr(fx) == repr(korva.Korva())


@pytest.mark.parametrize("name, value", [("drive_type", 2.5), ("power", "on"), ("mix", "50")])
def test_values_of_the_wrong_type_are_refused(name, value):
    with pytest.raises(TypeError):
        setattr(korva.Korva(), name, value)


def test_a_state_written_by_the_plug_in_renders_as_korva_render_renders_it(tmp_path):
    state = FACTORY_PRESET.read_bytes()
    fx = korva.Korva.from_state(state)
    assert (fx.predrive, fx.drive_type) != (-36.0, 1), "the preset should not be the defaults"

    audio = make_signal(2, 48000, 0.4)
    write_float_wav(tmp_path / "in.wav", audio, 48000)
    run_korva_render("--bits", "32", "--state", FACTORY_PRESET, tmp_path / "in.wav", tmp_path / "out.wav")
    assert same_bits(fx(audio, 48000), read_float_wav(tmp_path / "out.wav")[0])


def test_the_state_goes_back_to_the_plug_in(tmp_path):
    fx = korva.Korva.from_state(FACTORY_PRESET.read_bytes())
    fx.mix, fx.drive_type = 62.5, 5
    (tmp_path / "saved.state").write_bytes(fx.state)

    audio = make_signal(1, 44100, 0.4)
    write_float_wav(tmp_path / "in.wav", audio, 44100)
    run_korva_render("--bits", "32", "--state", tmp_path / "saved.state", tmp_path / "in.wav", tmp_path / "out.wav")
    assert same_bits(korva.Korva.from_state(fx.state)(audio, 44100), read_float_wav(tmp_path / "out.wav")[0])
    assert same_bits(fx(audio, 44100), read_float_wav(tmp_path / "out.wav")[0])


def test_a_preset_by_name_is_its_file():
    by_name = korva.Korva.from_preset("Factory/Drums/Drum Bus Glue")
    by_file = korva.Korva.from_state(FACTORY_PRESET.read_bytes())
    assert repr(by_name) == repr(by_file)
    assert repr(korva.Korva.from_preset("drum bus glue")) == repr(by_file)


def test_an_unknown_preset_names_the_close_matches():
    with pytest.raises(ValueError, match="Drum Bus Glue"):
        korva.Korva.from_preset("Drum Bus Glu")


@pytest.mark.parametrize("state", [b"", b"not a state", b"\x00" * 64])
def test_bytes_that_hold_no_state_are_refused(state):
    with pytest.raises(ValueError, match="not a KORVA state"):
        korva.Korva.from_state(state)


@pytest.mark.parametrize("duplicate", [lambda fx: pickle.loads(pickle.dumps(fx)), copy.deepcopy, copy.copy])
def test_copies_carry_the_settings_and_start_a_new_stream(duplicate):
    audio = make_signal(2, 48000, 0.3)
    fx = korva.Korva(predrive=-22.5, postgain=2.0, mix=70.0, drive_type=6, power=True)
    fx(audio, 48000)  # the original is mid-stream

    twin = duplicate(fx)
    assert type(twin) is korva.Korva and repr(twin) == repr(fx)
    assert same_bits(twin(audio, 48000), korva.Korva(predrive=-22.5, postgain=2.0, mix=70.0, drive_type=6)(audio, 48000))


def test_pickles_name_the_package():
    assert b"korva" in pickle.dumps(korva.Korva()) and b"_native" not in pickle.dumps(korva.Korva())
