"""Many runs on a thread pool."""
from __future__ import annotations

import os
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Iterable, List, Optional, Union

from ._run import Result, run

# Batches shorter than this finish before a bar is worth drawing.
PROGRESS_MINIMUM = 50


class _Counter:
    """A plain progress counter on standard error, for machines without tqdm."""

    def __init__(self, total: int) -> None:
        self.total = total
        self.done = 0
        self.last = time.monotonic()
        self.tty = sys.stderr.isatty()

    def update(self, n: int = 1) -> None:
        self.done += n
        now = time.monotonic()
        if self.done == self.total or now - self.last >= (0.2 if self.tty else 5.0):
            self.last = now
            end = "\n" if self.done == self.total or not self.tty else ""
            sys.stderr.write(f"\rkorval: {self.done}/{self.total} runs{end}")
            sys.stderr.flush()

    def close(self) -> None:
        pass


def _progress(total: int, enabled: bool) -> Optional[Any]:
    if not enabled or total < PROGRESS_MINIMUM:
        return None
    try:
        from tqdm import tqdm  # type: ignore[import]
    except ImportError:
        return _Counter(total)
    return tqdm(total=total, unit="run", desc="korval")


def run_many(inputs: Iterable[Any], workers: Optional[int] = None, progress: bool = True,
             **options: Any) -> List[Union[Result, Exception]]:
    """Runs many analyses on a thread pool; the runs compute at the same
    time (the library releases the GIL and every run has its own handle).

    Parameters
    ----------
    inputs : iterable of str, os.PathLike or Problem
        The inputs, as korval.run takes them.
    workers : int, optional
        The number of threads (default: the number of processors).
    progress : bool, optional
        Show progress on standard error for batches of 50 or more: a tqdm bar
        when tqdm is installed, a plain counter otherwise.
    **options
        Passed to every korval.run (version_text, user_lines, user_number,
        date). Output paths make no sense for a batch and are refused.

    Returns
    -------
    list of Result or Exception
        One entry per input, in input order: its Result, or the exception its
        run raised (InputError, OutputError...). One failing input does not
        stop the others.
    """
    for name in ("report", "plot", "trace"):
        if options.get(name) is not None:
            raise ValueError(f"run_many keeps the outputs in memory; {name}= is for a single run")
    items = list(inputs)
    count = workers if workers is not None else (os.cpu_count() or 1)
    if count < 1:
        raise ValueError("workers must be at least 1")
    results: List[Union[Result, Exception]] = [None] * len(items)  # type: ignore[list-item]
    bar = _progress(len(items), progress)
    lock = threading.Lock()

    def one(index: int) -> None:
        try:
            results[index] = run(items[index], **options)
        except Exception as error:  # kept in place of its result
            results[index] = error
        if bar is not None:
            with lock:
                bar.update(1)

    try:
        if count == 1:
            for i in range(len(items)):
                one(i)
        else:
            with ThreadPoolExecutor(max_workers=min(count, max(len(items), 1))) as pool:
                list(pool.map(one, range(len(items))))
    finally:
        if bar is not None:
            bar.close()
    return results
