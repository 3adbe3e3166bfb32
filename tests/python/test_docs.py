"""The examples in the package's docstrings run, from the source tree, so
that they cannot go stale."""
import doctest
import os

import pytest

import korval
import korval._batch
import korval._run
import korval.problem
from conftest import SOURCE


@pytest.mark.parametrize("module", [korval, korval._run, korval.problem, korval._batch], ids=lambda m: m.__name__)
def test_docstring_examples_run(module, monkeypatch):
    monkeypatch.chdir(SOURCE)  # the examples name examples/... as a user in the project would
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    globs = {"korval": korval, **{name: getattr(korval, name) for name in korval.__all__}}
    examples = 0
    for test in finder.find(module, module.__name__, globs=dict(globs)):
        examples += len(test.examples)
        runner.run(test)
    result = runner.summarize(verbose=False)
    assert result.failed == 0
    if module is not korval._batch:
        assert examples > 0
