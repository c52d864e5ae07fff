"""tavlo.dumps(..., "json") writes what the program writes, for awkward values typed as
notation and for Python values handed to the program as CBOR."""

import datetime
import os
import subprocess

import pytest

import tavlo

PROGRAM = os.environ.get("TAVLO_BINARY")
pytestmark = pytest.mark.skipif(not PROGRAM, reason="TAVLO_BINARY names the built program")


def program(args, stdin=None):
    run = subprocess.run([PROGRAM, *args], input=stdin, capture_output=True,
                         stdin=None if stdin is not None else subprocess.DEVNULL, timeout=60)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.endswith(b"\n")
    return run.stdout[:-1].decode("utf-8")


AWKWARD_NOTATION = [
    "a: 1.0, b: -0, c: 0.1, d: 1e300, e: 5e-324, f: 123456789012345678901234567890",
    "n: 9223372036854775807, m: -9223372036854775808, u: 18446744073709551615",
    's: "<&>\\u2028\\u0001 \\"\\\\", t: "😀", k: "\\ud83d\\ude00"',
    "b: %AP9oaQ==, e: %",
    "t: 2020-01-02T03:04:05.123456789+05:45, z: 2020-01-02T03:04:05Z, o: 2020-01-02T03:04:05-00:00",
    '"a.b": 1, "": 2, "é": {}, list: [[], [[]], {}]',
    "7: seven, false: no, null: nothing, 2020-01-01T00:00:00Z: time",
    "[null, true, false, 0, -1, 1.5, x]",
    "x: undefined, y: null",
]


@pytest.mark.parametrize("text", AWKWARD_NOTATION)
@pytest.mark.parametrize("compact", [False, True])
def test_json_of_notation_matches_the_program(text, compact):
    expected = program((["-c"] if compact else []) + [text])
    assert tavlo.dumps(tavlo.loads(text), "json", compact=compact) == expected
    assert tavlo.dumps(tavlo.parse_args(text.split(" ")), "json", compact=compact) == expected


UTC = datetime.timezone.utc
AWKWARD_VALUES = [
    {"floats": [-0.0, float("inf"), float("-inf"), float("nan"), 1e-7, 1e21, 2.0**53 + 1]},
    {"ints": [2**64 - 1, 2**63, -(2**63), 0]},
    {"text": ["\x7f", "\u0085", "\u2029", "\ufeff", "a\x00b", "\U0010ffff"]},
    {"bytes": [b"", b"\x00", bytes(range(256))]},
    {"times": [datetime.datetime(2020, 2, 29, 23, 59, 59, 999999, tzinfo=UTC),
               tavlo.Timestamp(1999, 12, 31, tzinfo=datetime.timezone(
                   datetime.timedelta(hours=-3)), nanosecond=7)]},
    {1: "int key", b"k": "bytes key", None: "null key", 2.5: "float key", False: "bool key"},
    [[[]], {}, {"": {"": None}}],
]


@pytest.mark.parametrize("value", AWKWARD_VALUES)
def test_json_of_python_values_matches_the_program(value):
    cbor = tavlo.dumps_cbor(value)
    for compact in (False, True):
        expected = program(["--input", "cbor"] + (["-c"] if compact else []), stdin=cbor)
        assert tavlo.dumps(value, "json", compact=compact) == expected


def test_key_order_matches_the_program():
    value = {"b": 1, "a": {"z": [], "y": None, "é": 2}, "B": 3, "": 4}
    cbor = tavlo.dumps_cbor(value)
    for fmt in ("json", "yaml"):
        assert tavlo.dumps(value, fmt) == program(["-o", fmt, "--input", "cbor"], stdin=cbor)
        assert tavlo.dumps(value, fmt, sort_keys=True) == program(
            ["-o", fmt, "-S", "--input", "cbor"], stdin=cbor)
    assert list(tavlo.loads_cbor(cbor)) == ["b", "a", "B", ""]
    assert list(tavlo.loads_cbor(tavlo.dumps_cbor(value, sort_keys=True))) == ["", "B", "a", "b"]
    assert list(tavlo.loads("b: 1, a: 2, c: 3")) == ["b", "a", "c"]
