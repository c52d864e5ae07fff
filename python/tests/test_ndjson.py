"""tavlo.ndjson filters and projects blocks of NDJSON in the C++ engine: what it gives must be
what the program gives for the same lines with --where and -q, on any number of threads."""

import json
import os
import random
import subprocess

import pytest

import tavlo

PROGRAM = os.environ.get("TAVLO_BINARY")


def _lines(seed, count):
    rng = random.Random(seed)
    out = []
    for i in range(count):
        kind = rng.randrange(10)
        if kind == 0:
            out.append(" \t")
        elif kind == 1:
            out.append('{"status": %d, "path": "/\\u0078%d", "n": %d, "n": %d, "user": {"id": 0}}'
                       % (rng.choice([200, 500]), i, i, 2**62 + i))
        else:
            out.append(json.dumps({"status": rng.choice([200, 404, 500, 503]),
                                   "path": "/p%d" % (i % 7), "ms": rng.random() * 100,
                                   "user": {"id": i, "tags": ["a"] * (i % 3)},
                                   "big": 12345678901234567890123, "n": -i}))
    return ("\n".join(out) + "\n").encode()


DATA = _lines(1, 3000)
CASES = [
    ("status >= 500", None), ("status >= 500", "path"), (None, "user.id"),
    ("status == 404 and ms < 50", "user"), ("user.id % 3 == 0", "user.tags[0]"),
    ("path startsWith \"/p1\"", "big"), ("status == 500 and n > 4611686018427387904", "n"),
]


@pytest.mark.skipif(not PROGRAM, reason="TAVLO_BINARY names the built program")
@pytest.mark.parametrize("where,query", CASES)
def test_ndjson_gives_what_the_program_gives(where, query):
    args = [PROGRAM, "--input", "ndjson"]
    if where:
        args += ["--where", where]
    if query:
        args += ["-q", query]
    want = subprocess.run(args, input=DATA, capture_output=True, timeout=60)
    assert want.returncode == 0, want.stderr
    for threads in (1, 4):
        got = tavlo.ndjson(DATA, where=where, query=query, threads=threads)
        assert got == want.stdout
    records = tavlo.ndjson(bytearray(DATA), where=where, query=query, output="records")
    # Integers beyond 64 bits read as floats.
    as_read = dict(parse_int=lambda s: int(s) if -(2**63) <= int(s) < 2**64 else float(s))
    assert records == [json.loads(line, **as_read) for line in want.stdout.splitlines()]


def test_without_a_filter_the_lines_are_checked_and_kept():
    assert tavlo.ndjson(DATA) == b"".join(line + b"\n" for line in DATA.splitlines()
                                          if line.strip())


def test_errors_name_the_line_unless_kept_going():
    data = b'{"a": 2}\n{"a": 1}\n{"a": [}\n{"a": 3}\n'
    with pytest.raises(tavlo.Error, match="^line 3 col 8: "):
        tavlo.ndjson(data, where="a > 1")
    assert tavlo.ndjson(data, where="a > 1", keep_going=True) == b'{"a": 2}\n{"a": 3}\n'
    with pytest.raises(tavlo.Error, match="^line 2: cannot get b"):
        tavlo.ndjson(b'{"b": 1}\n{"a": 1}\n', where="b > 0", strict=True)
    with pytest.raises(tavlo.Error, match="incomplete expression"):
        tavlo.ndjson(b"", where="a >")
    with pytest.raises(tavlo.Error):
        tavlo.ndjson(b"", query="a[")
    with pytest.raises(tavlo.Error, match="outputs are json and records"):
        tavlo.ndjson(b"", output="yaml")
    with pytest.raises(tavlo.Error, match="must be bytes or str"):
        tavlo.ndjson(3)
    assert tavlo.ndjson('{"é": 1}\n', query="é") == b"1\n"
    assert tavlo.ndjson(memoryview(b'{"a": 1}'), output="records") == [{"a": 1}]
