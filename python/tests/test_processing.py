"""Korva on arrays: korva-render's samples, streams, resets and what it refuses."""

import numpy as np
import pytest

import korva
from conftest import make_signal, read_float_wav, run_korva_render, same_bits, write_float_wav

LAYOUTS = [(1, 44100), (2, 44100), (1, 96000), (2, 96000)]


@pytest.mark.parametrize("drive_type", range(1, 7))
def test_output_is_korva_renders_bit_for_bit(tmp_path, drive_type):
    settings = dict(predrive=-27.0 + 2 * drive_type, postgain=1.5, mix=80.0, drive_type=drive_type)
    inputs = []
    for channels, rate in LAYOUTS:
        path = tmp_path / f"in-{channels}ch-{rate}.wav"
        write_float_wav(path, make_signal(channels, rate, 0.4, seed=drive_type), rate)
        inputs.append(path)

    run_korva_render("--bits", "32", "--predrive", settings["predrive"], "--postgain", "1.5", "--mix", "80",
                     "--drivetype", drive_type, "--out-dir", tmp_path / "out", *inputs)

    for path in inputs:
        audio, rate = read_float_wav(path)
        expected, _ = read_float_wav(tmp_path / "out" / path.name)
        assert same_bits(korva.Korva(**settings)(audio, rate), expected), path.name


def test_mono_one_dimensional_is_the_same_as_one_channel():
    audio = make_signal(1, 48000, 0.3)
    assert same_bits(korva.Korva(drive_type=4)(audio[0], 48000), korva.Korva(drive_type=4)(audio, 48000)[0])


def test_chunked_calls_equal_one_call():
    audio = make_signal(2, 48000, 1.0)
    whole = korva.Korva(predrive=-20.0, drive_type=5)(audio, 48000)

    fx = korva.Korva(predrive=-20.0, drive_type=5)
    edges = np.cumsum([0, 1, 7, 511, 512, 513, 2048, 4097])
    pieces = [fx(audio[:, a:b], 48000) for a, b in zip(edges, list(edges[1:]) + [audio.shape[1]])]
    assert same_bits(np.concatenate(pieces, axis=1), whole)


def test_float64_and_strided_arrays_are_converted():
    audio = make_signal(2, 44100, 0.3)
    expected = korva.Korva(drive_type=2)(audio, 44100)

    interleaved = np.ascontiguousarray(audio.T, dtype=np.float64)  # (samples, channels)
    assert same_bits(korva.Korva(drive_type=2)(interleaved.T, 44100), expected)
    assert same_bits(korva.Korva(drive_type=2)(audio.astype(np.float64), 44100), expected)


def test_calls_continue_the_stream_until_reset():
    first, second = make_signal(2, 48000, 0.3, seed=1), make_signal(2, 48000, 0.3, seed=2)
    fresh = korva.Korva(drive_type=3)(second, 48000)

    fx = korva.Korva(drive_type=3)
    fx(first, 48000)
    assert not same_bits(fx(second, 48000), fresh)  # the compressor and filter remember the first

    fx.reset()
    assert same_bits(fx(second, 48000), fresh)


def test_a_reset_starts_at_the_new_settings_without_a_glide():
    first, second = make_signal(2, 48000, 0.3, seed=1), make_signal(2, 48000, 0.3, seed=2)
    fx = korva.Korva(drive_type=1)
    fx(first, 48000)
    fx.drive_type, fx.mix, fx.postgain = 6, 40.0, -3.0
    assert same_bits(fx(second, 48000, reset=True), korva.Korva(drive_type=6, mix=40.0, postgain=-3.0)(second, 48000))


@pytest.mark.parametrize("channels, rate", [(2, 96000), (1, 48000), (6, 48000)])
def test_another_rate_or_channel_count_starts_a_new_stream(channels, rate):
    fx = korva.Korva(drive_type=2)
    fx(make_signal(2, 48000, 0.2), 48000)
    audio = make_signal(channels, rate, 0.2, seed=3)
    assert same_bits(fx(audio, rate), korva.Korva(drive_type=2)(audio, rate))


def test_settings_changed_within_a_stream_glide_as_in_a_host():
    first, second = make_signal(1, 48000, 0.2, seed=1), make_signal(1, 48000, 0.2, seed=2)
    fx = korva.Korva(postgain=0.0)
    fx(first, 48000)
    fx.postgain = 12.0
    out = fx(second, 48000)

    settled = korva.Korva(postgain=12.0)
    settled(first, 48000)
    expected = settled(second, 48000)

    ramp = 2400  # 50 ms
    assert np.sqrt(np.mean(out[0, :240] ** 2)) < 0.5 * np.sqrt(np.mean(expected[0, :240] ** 2))
    assert np.allclose(out[0, ramp:], expected[0, ramp:], rtol=1e-6, atol=1e-9)


def test_power_off_passes_the_audio_through():
    audio = make_signal(2, 44100, 0.2)
    assert same_bits(korva.Korva(power=False)(audio, 44100), audio)


def test_empty_audio_gives_empty_audio():
    out = korva.Korva()(np.zeros((2, 0), dtype=np.float32), 48000)
    assert out.shape == (2, 0) and out.dtype == np.float32


@pytest.mark.parametrize(
    "audio, error, words",
    [
        (np.zeros((2, 100), dtype=np.int16), TypeError, "float32 or float64"),
        (np.zeros((2, 100), dtype=np.complex64), TypeError, "float32 or float64"),
        (np.zeros((2, 100), dtype=">f4"), TypeError, "float32 or float64"),
        ("loud", TypeError, "float32 or float64"),
        (None, TypeError, "numpy array"),
        (np.zeros((1, 2, 100), dtype=np.float32), ValueError, "(channels, samples)"),
        (np.zeros((0, 100), dtype=np.float32), ValueError, "1 to 64 channels"),
        (np.zeros((65, 100), dtype=np.float32), ValueError, "1 to 64 channels"),
        (np.zeros((4800, 2), dtype=np.float32), ValueError, "audio.T"),
        (np.array([[0.0, np.nan, 0.0]], dtype=np.float32), ValueError, "channel 0, sample 1"),
        (np.array([0.0, 0.0, -np.inf], dtype=np.float32), ValueError, "NaN or infinity"),
        (np.array([[0.0], [1e300]]), ValueError, "channel 1, sample 0"),
    ],
    ids=["int16", "complex", "big-endian", "text", "none", "3-d", "no-channels", "65-channels",
         "samples-first", "nan", "infinity", "beyond-float32"],
)
def test_bad_audio_is_refused_and_leaves_the_stream_alone(audio, error, words):
    signal = make_signal(2, 48000, 0.2)
    fx = korva.Korva(drive_type=4)
    with pytest.raises(error) as raised:
        fx(audio, 48000)
    assert words in str(raised.value)
    assert same_bits(fx(signal, 48000), korva.Korva(drive_type=4)(signal, 48000))


@pytest.mark.parametrize("rate", [0, 7999, 768001, float("nan"), float("inf"), -48000])
def test_sample_rates_outside_the_renderers_limits_are_refused(rate):
    with pytest.raises(ValueError, match="sample_rate must be from 8000 to 768000"):
        korva.Korva()(np.zeros(10, dtype=np.float32), rate)
