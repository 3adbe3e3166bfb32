"""The Monte Carlo example on a Dask LocalCluster of two worker processes
gives what sequential runs give."""
import sys

import pytest

import korval
from conftest import SANITIZED, SOURCE

distributed = pytest.importorskip("dask.distributed", reason="Dask is not installed (Debian: python3-distributed)")
pytestmark = pytest.mark.skipif(SANITIZED, reason="worker processes of a sanitized build")


@pytest.fixture()
def monte_carlo(monkeypatch):
    examples = str(SOURCE / "examples")
    monkeypatch.syspath_prepend(examples)
    # The workers are new processes: they find the example and the package here.
    import os
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([examples, os.environ["PYTHONPATH"]]))
    import monte_carlo
    return monte_carlo


def test_local_cluster_equals_sequential_runs(monte_carlo):
    count, seed = 36, 11
    sequential = []
    for p in monte_carlo.draw_parameters(count, seed):
        result = korval.run(monte_carlo.footing_problem(p))
        centre, corner = result.points[0].total_settlement, result.points[2].total_settlement
        sequential.append((centre, centre - corner))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        on_cluster = monte_carlo.simulate(count, seed, client, chunk=6)
    assert on_cluster == sequential
    # The realisations differ from one another: the soil was drawn at random.
    assert len({c for c, _ in sequential}) == count
    assert all(0 < d < c for c, d in sequential)


def test_the_same_function_runs_locally(monte_carlo):
    rows = monte_carlo.simulate(8, 3)
    assert rows == monte_carlo.settlements(monte_carlo.draw_parameters(8, 3))
