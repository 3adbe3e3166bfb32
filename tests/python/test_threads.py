"""Runs on different threads at the same time: the same bytes as one after
another, and the GIL released while the engine computes."""
import datetime as dt
import threading
import time

import korval
from conftest import SOURCE

WHEN = dt.datetime(2026, 12, 12, 9, 30, 0)


def eight_problems():
    e2e = SOURCE / "tests" / "data" / "e2e"
    inputs = sorted((SOURCE / "examples").glob("*.dat")) + [e2e / c / "input.dat" for c in
                                                            ("si_paged", "warnings_us", "negative_zero")]
    assert len(inputs) == 8
    return inputs


def texts(result):
    return result.status, result.report, result.plot, result.trace, result.console


def test_eight_problems_on_eight_threads_many_rounds():
    inputs = eight_problems()
    alone = [texts(korval.run(p, date=WHEN)) for p in inputs]
    assert len({a[1] for a in alone}) == 8  # eight different problems
    rounds = 25
    barrier = threading.Barrier(len(inputs))
    got = [[None] * rounds for _ in inputs]
    failures = []

    def worker(k):
        try:
            for r in range(rounds):
                barrier.wait()  # every round starts together
                got[k][r] = texts(korval.run(inputs[k], date=WHEN))
        except Exception as error:  # reported below
            failures.append(error)
            barrier.abort()

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(len(inputs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    for k, p in enumerate(inputs):
        for r in range(rounds):
            assert got[k][r] == alone[k], f"{p}, round {r}"


def heavy_problem():
    """150 points under 150 rectangles on a 200 ft profile: a run long
    enough to watch."""
    points = [korval.Point(x * 2.0, y * 2.0) for x in range(15) for y in range(10)]
    areas = [korval.Rectangle(x * 3.0, y * 3.0, 2.0, 2.0, load=1.0, id=f"A{x}{y}") for x in range(15)
             for y in range(10)]
    return korval.Problem(("HEAVY", ""), korval.UnitSystem.US, [korval.Layer(200.0, 120.0, 1)],
                          [korval.Curve("C", slope=1.0)], points, areas)


def test_the_gil_is_released_during_a_run():
    """korval_run_execute alone (no console callback, which runs Python and
    so lets other threads in): another thread keeps counting during it."""
    from korval._run import _Run
    text = heavy_problem().to_text().encode()
    stop = threading.Event()
    ticks = [0]

    def count():
        while not stop.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        with _Run() as run:
            run.call("korval_run_set_input_text", b"heavy.dat", text, len(text))
            start = ticks[0]
            time.sleep(0.2)
            rate = (ticks[0] - start) / 0.2  # counts a second while this thread waits
            before = ticks[0]
            started = time.perf_counter()
            statuses = []
            # On a fast machine one run is short: run it again until the
            # counter has had long enough to show which way it goes.
            while time.perf_counter() - started < 0.5 and len(statuses) < 50:
                statuses.append(run.lib.korval_run_execute(run.handle))
            elapsed = time.perf_counter() - started
            during = ticks[0] - before
    finally:
        stop.set()
        counter.join()
    assert statuses and set(statuses) == {0}
    # With the GIL held through the foreign calls the counter would stand
    # still but for a switch interval or two (5 ms each) around each call;
    # released, it keeps counting at its pace for the whole time.
    assert elapsed > 0.4, "the heavy problem ran too fast to tell"
    assert during > 0.25 * rate * elapsed, (during, rate, elapsed)
