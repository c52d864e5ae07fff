"""NDJSON at scale with Dask: every block of lines is read, filtered and projected inside
tavlo's C++ engine on the workers, on whichever scheduler runs the job (threads, processes,
or a `dask.distributed` cluster). Dask is imported when a helper is first called, not when
this module is.

    import tavlo.dask
    bag = tavlo.dask.read_ndjson("logs/*.ndjson", where="status >= 500", query="path")
    bag.frequencies().topk(10, key=1).compute()

On a cluster, the same code runs after `distributed.Client("tcp://scheduler:8786")`, with
paths every worker can read (a shared file system, or any fsspec URL such as s3://...).
"""

from typing import Any, List, Optional

import tavlo as _tavlo

__all__ = ["read_ndjson", "filter_block"]


def filter_block(block: bytes, where: Optional[str] = None, query: Optional[str] = None,
                 output: str = "records", threads: int = 1, keep_going: bool = False,
                 strict: bool = False, unquoted: bool = False) -> List[Any]:
    """Runs `tavlo.ndjson` over one block of whole NDJSON lines (bytes): a list of records,
    or for `output="ndjson"` a list holding the block's kept lines as one str (without its
    last line feed; nothing when no line is kept), as `Bag.to_textfiles` writes them.

    >>> filter_block(b'{"a": 1}\\n{"a": 2}\\n', where="a > 1")
    [{'a': 2}]
    """
    if output == "records":
        records: List[Any] = _tavlo.ndjson(block, where=where, query=query, output="records",
                                           threads=threads, keep_going=keep_going, strict=strict,
                                           unquoted=unquoted)
        return records
    if output != "ndjson":
        raise ValueError("output must be 'records' or 'ndjson', not %r" % (output,))
    kept = _tavlo.ndjson(block, where=where, query=query, output="json", threads=threads,
                         keep_going=keep_going, strict=strict, unquoted=unquoted)
    return [kept[:-1].decode("utf-8")] if kept else []


def read_ndjson(paths: Any, where: Optional[str] = None, query: Optional[str] = None,
                blocksize: Any = "64 MiB", output: str = "records", threads: int = 1,
                keep_going: bool = False, strict: bool = False, unquoted: bool = False,
                storage_options: Optional[dict] = None) -> Any:  # type: ignore[type-arg]
    """A Dask bag over the NDJSON files `paths` (a path, a glob, a list, or fsspec URLs): the
    documents for which the expression `where` is true, each replaced by what the path
    `query` finds in it when one is given. The files are cut into blocks of about
    `blocksize` bytes at line feeds; each block is one partition, run by `filter_block` on
    `threads` threads of the worker. `output="ndjson"` gives a bag of NDJSON texts, one per
    block, for `bag.to_textfiles(..., last_endline=True)`.

    The expression and the query are read here, so a mistake in either raises before any
    work is sent. A line that is no JSON fails its task with the line named (numbered within
    its block), unless `keep_going=True` skips such lines.
    """
    import dask
    import dask.bag
    import dask.bytes

    if output not in ("records", "ndjson"):
        raise ValueError("output must be 'records' or 'ndjson', not %r" % (output,))
    # Checks the expression and the query before any task runs.
    _tavlo.ndjson(b"", where=where, query=query, threads=1)
    _, blocks = dask.bytes.read_bytes(paths, delimiter=b"\n", blocksize=blocksize, sample=False,
                                      **(storage_options or {}))
    run = dask.delayed(filter_block, pure=True)
    parts = [run(block, where, query, output, threads, keep_going, strict, unquoted)
             for file_blocks in blocks for block in file_blocks]
    if not parts:
        return dask.bag.from_sequence([], npartitions=1)
    return dask.bag.from_delayed(parts)
