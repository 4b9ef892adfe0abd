"""Many objects in many threads; one object in two threads is refused."""

import threading

import numpy as np

import korva
from conftest import make_signal, same_bits


def test_two_threads_on_two_objects_give_each_its_own_stream():
    signals = [make_signal(2, 48000, 2.0, seed=seed) for seed in (1, 2)]
    settings = [dict(drive_type=2, predrive=-20.0), dict(drive_type=6, mix=60.0)]
    expected = [korva.Korva(**s)(x, 48000) for s, x in zip(settings, signals)]

    results = [None, None]

    def work(index):
        fx = korva.Korva(**settings[index])
        audio = signals[index]
        results[index] = np.concatenate([fx(audio[:, i : i + 4800], 48000) for i in range(0, audio.shape[1], 4800)], axis=1)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    assert same_bits(results[0], expected[0]) and same_bits(results[1], expected[1])


def test_a_second_thread_on_one_object_is_refused_and_the_first_is_unharmed():
    long_audio = make_signal(2, 48000, 20.0)
    expected = korva.Korva(drive_type=3)(long_audio, 48000)
    fx = korva.Korva(drive_type=3)

    for attempt in range(5):
        result, started = [], threading.Event()

        def work():
            started.set()
            result.append(fx(long_audio, 48000, reset=True))

        worker = threading.Thread(target=work)
        worker.start()
        started.wait()
        refusals = 0
        while worker.is_alive():
            try:
                fx(np.zeros((2, 64), dtype=np.float32), 48000)
            except korva.ConcurrentUseError as error:
                refusals += 1
                assert "another thread" in str(error)
            try:
                fx.drive_type = 3  # its own value: harmless whenever it gets in
            except korva.ConcurrentUseError:
                refusals += 1
        worker.join()

        assert same_bits(result[0], expected)
        if refusals > 0:
            break
    assert refusals > 0, "no call overlapped the long one in five tries"
