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

import os
from typing import Any, List, Optional, Tuple, Union

import tavlo as _tavlo

__all__ = ["read_ndjson", "filter_block"]


def filter_block(block: Union[bytes, bytearray, memoryview], where: Optional[str] = None,
                 query: Optional[str] = None, output: str = "records", threads: int = 1,
                 keep_going: bool = False, strict: bool = False,
                 unquoted: bool = False) -> List[Any]:
    """Runs `tavlo.ndjson` over one block of whole NDJSON lines (bytes, or a buffer of them): a
    list of records,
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


def _line_start(data: Any, position: int, size: int) -> int:
    """Where the block that starts at `position` begins: after the first line feed at or after
    it (the start of the file for 0, its end when there is none), as Dask's own blocks do."""
    if position <= 0:
        return 0
    if position >= size:
        return size
    feed = data.find(b"\n", position)
    return size if feed < 0 else feed + 1


def _spans(size: int, blocksize: int) -> List[Tuple[int, int]]:
    """Offsets and lengths of about `blocksize` bytes over a file of `size` bytes, the spare
    bytes spread over them, as dask.bytes.read_bytes cuts a file."""
    if size == 0:
        return []
    step = size / (size // blocksize) if size % blocksize and size > blocksize else blocksize
    offsets = [0]
    place = 0.0
    while size - place > step * 2 - 1:
        place += step
        offsets.append(int(place))
    return [(o, (offsets[i + 1] if i + 1 < len(offsets) else size) - o)
            for i, o in enumerate(offsets)]


def _filter_file_block(path: str, offset: int, length: int, version: Any, where: Optional[str],
                       query: Optional[str], output: str, threads: int, keep_going: bool,
                       strict: bool, unquoted: bool) -> List[Any]:
    """`filter_block` over the lines of a local file from `offset` on for about `length`
    bytes (cut at line feeds as `_line_start` says), read in place from the file's pages
    rather than copied into a bytes object first. `version` (the file's modification time)
    only sets the task apart from one over an earlier state of the file."""
    import mmap

    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        if size == 0:
            return []
        with mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
            start = _line_start(data, offset, size)
            end = _line_start(data, offset + length, size)
            if end <= start:
                return []
            with memoryview(data) as whole, whole[start:end] as block:
                return filter_block(block, where, query, output, threads, keep_going, strict,
                                    unquoted)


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
    import dask.utils
    import fsspec.core
    from fsspec.implementations.local import LocalFileSystem

    if output not in ("records", "ndjson"):
        raise ValueError("output must be 'records' or 'ndjson', not %r" % (output,))
    # Checks the expression and the query before any task runs.
    _tavlo.ndjson(b"", where=where, query=query, threads=1)
    options = (where, query, output, threads, keep_going, strict, unquoted)
    fs, _, files = fsspec.core.get_fs_token_paths(paths, mode="rb",
                                                  storage_options=storage_options or {})
    if isinstance(fs, LocalFileSystem) and blocksize is not None and files:
        # Local files: each task reads its own lines from the file's pages, so no block of
        # bytes is copied, held or sent between tasks.
        size_of_block = dask.utils.parse_bytes(blocksize) if isinstance(blocksize, str) \
            else int(blocksize)
        run = dask.delayed(_filter_file_block, pure=True)
        parts = [run(path, offset, length, fs.ukey(path), *options)
                 for path in files for offset, length in _spans(fs.size(path), size_of_block)]
    else:
        _, blocks = dask.bytes.read_bytes(paths, delimiter=b"\n", blocksize=blocksize,
                                          sample=False, **(storage_options or {}))
        run = dask.delayed(filter_block, pure=True)
        parts = [run(block, *options) for file_blocks in blocks for block in file_blocks]
    if not parts:
        return dask.bag.from_sequence([], npartitions=1)
    return dask.bag.from_delayed(parts)
