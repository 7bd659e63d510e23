# The worker count from Python: vtx.set_num_threads sets the variable every
# module reads, and the results do not depend on it.
import os

import numpy as np
import pytest

import vtx
from conftest import crandn, need
from vtx.phantom import phantom


@pytest.fixture
def restore_threads():
    saved = os.environ.get("OMP_NUM_THREADS")
    yield
    if saved is None:
        os.environ.pop("OMP_NUM_THREADS", None)
    else:
        os.environ["OMP_NUM_THREADS"] = saved


def test_the_count_reaches_the_variable_and_none_restores_the_default(restore_threads):
    vtx.set_num_threads(3)
    assert os.environ["OMP_NUM_THREADS"] == "3"
    vtx.set_num_threads(None)
    assert "OMP_NUM_THREADS" not in os.environ
    for bad in (0, -2, 1.5, "4", True):
        with pytest.raises(ValueError):
            vtx.set_num_threads(bad)


def test_same_bits_for_one_and_several_workers(restore_threads, capsys):
    need("xform2")
    need("sense")
    p = phantom(32, 32, 4)
    x = crandn(np.random.default_rng(5), 32, 32, 6)
    folded = p["coil"][:, :16, :] + p["coil"][:, 16:, :]
    folded = np.concatenate([folded, folded], axis=1)
    results = []
    for n in (1, 2, 5):
        vtx.set_num_threads(n)
        results.append((vtx.xform2(x, "b"), vtx.sense(p["maps"], folded, 2, nargout=1)))
    for other in results[1:]:
        for a, b in zip(results[0], other):
            assert a.tobytes() == b.tobytes()
