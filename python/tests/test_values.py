"""Values between Python and tavlo: every kind there and back, through the notation, CBOR
and the expression language's identity `@`."""

import datetime
import math

import pytest

import tavlo

UTC = datetime.timezone.utc
PLUS2 = datetime.timezone(datetime.timedelta(hours=2))
MINUS_0930 = datetime.timezone(datetime.timedelta(hours=-9, minutes=-30))

# One value of every kind Python can hold, with the edges of each.
EVERY_KIND = {
    "null": None,
    "bools": [True, False],
    "ints": [0, 1, -1, 2**63 - 1, -(2**63)],
    "uints": [2**63, 2**64 - 1],
    "floats": [0.5, -0.0, 1e300, 5e-324, float("inf"), float("-inf")],
    "texts": ["", "plain", "café", "😀", "a\nb\t\"q\"\\", "\x00\x7f", "x" * 100],
    "bytes": [b"", b"\x00\xff", bytes(range(256))],
    "times": [
        datetime.datetime(2020, 1, 2, 3, 4, 5, tzinfo=UTC),
        datetime.datetime(2020, 1, 2, 3, 4, 5, 123456, tzinfo=PLUS2),
        datetime.datetime(1, 1, 1, tzinfo=UTC),
        datetime.datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=MINUS_0930),
        tavlo.Timestamp(2021, 6, 7, 8, 9, 10, 111222, tzinfo=UTC, nanosecond=333),
    ],
    "containers": [[], {}, [[[]]], {"a": {"b": {"c": []}}}],
    "any keys": {1: "int", -2: "neg", 2.5: "float", b"\x01": "bytes", b"\xff\xfe": "not UTF-8",
                 None: "null", "s": "text"},
    "time key": {datetime.datetime(2020, 1, 1, tzinfo=UTC): True},
}


def same(a, b):
    """Deep equality that also tells -0.0 from 0.0, NaN from NaN, int from float and
    Timestamp nanoseconds."""
    if isinstance(a, float) and isinstance(b, float):
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, datetime.datetime):
        return (a == b and a.utcoffset() == b.utcoffset()
                and getattr(a, "nanosecond", 0) == getattr(b, "nanosecond", 0))
    return a == b


IDENTITY = tavlo.Expression("@")


@pytest.mark.parametrize("key", EVERY_KIND)
def test_every_kind_comes_back_from_a_value(key):
    value = EVERY_KIND[key]
    assert same(IDENTITY.run(value), value)


@pytest.mark.parametrize("key", EVERY_KIND)
def test_every_kind_comes_back_through_cbor(key):
    value = EVERY_KIND[key]
    assert same(tavlo.loads_cbor(tavlo.dumps_cbor(value)), value)


def test_nan_keeps_being_nan():
    back = IDENTITY.run([float("nan")])
    assert math.isnan(back[0])
    assert math.isnan(tavlo.loads_cbor(tavlo.dumps_cbor(float("nan"))))


def test_python_sequences_and_buffers_come_back_as_lists_and_bytes():
    value = {"t": (1, (2, 3)), "ba": bytearray(b"ab"), "mv": memoryview(b"cd")}
    assert IDENTITY.run(value) == {"t": [1, [2, 3]], "ba": b"ab", "mv": b"cd"}


def test_text_that_is_not_utf8_keeps_its_bytes():
    # Bytes that are not UTF-8 travel in a str as lone surrogates (surrogateescape) and leave
    # as the same bytes.
    text = b"a\xff".decode("utf-8", "surrogateescape")
    assert IDENTITY.run(text) == text
    # CBOR text must be UTF-8: the writer puts U+FFFD in place of the bad byte.
    assert tavlo.dumps_cbor(text) == b"\x64a\xef\xbf\xbd"


# Notation texts and the Python values they stand for.
NOTATION = [
    ("a: 1", {"a": 1}),
    ("a: 1.5, b: -2, c: 1e3", {"a": 1.5, "b": -2, "c": 1000.0}),
    ("a: true, b: false, c: null", {"a": True, "b": False, "c": None}),
    ("name: Alice, tags: [a, b]", {"name": "Alice", "tags": ["a", "b"]}),
    ("address.city: Berlin", {"address": {"city": "Berlin"}}),
    ("a[]: x, a[]: y", {"a": ["x", "y"]}),
    ("s: \"1\", t: \"true\", u: \"\"", {"s": "1", "t": "true", "u": ""}),
    ("b: %AP9oaQ==", {"b": b"\x00\xffhi"}),
    ("t: 2020-01-02T03:04:05Z", {"t": datetime.datetime(2020, 1, 2, 3, 4, 5, tzinfo=UTC)}),
    ("t: 2020-01-02T03:04:05.5+02:00",
     {"t": datetime.datetime(2020, 1, 2, 3, 4, 5, 500000, tzinfo=PLUS2)}),
    ("t: 2020-01-02T03:04:05.000000001Z",
     {"t": tavlo.Timestamp(2020, 1, 2, 3, 4, 5, tzinfo=UTC, nanosecond=1)}),
    ('{"json": [1, {"x": null}], "é": "\\u00e9"}', {"json": [1, {"x": None}], "é": "é"}),
    ("[1, [2, [3]]]", [1, [2, [3]]]),
    ("n: -9223372036854775808", {"n": -(2**63)}),
    ("", ""),
]


@pytest.mark.parametrize("text,expected", NOTATION)
def test_notation_reads_as_python_values(text, expected):
    assert same(tavlo.loads(text), expected)


# Values whose one-line notation reads back as the same value. (Bytes and times print in
# their default form, floats without a fraction print like integers, and texts with a line
# feed or over 50 bytes print as the placeholder `@file`.)
PRINTABLE = [
    {"a": 1, "b": -2.5, "c": 1e300, "d": True, "e": None, "f": [], "g": {}},
    {"texts": ["", " lead", "trail ", "a, b", "a: b", "[x]", "{y}", "#c", "//", "@file",
               "%AA==", "true", "null", "undefined", "12", "-1", "1e5", "2020-01-01T00:00:00Z",
               "quote\"", "back\\slash", "tab\t", "café", "😀", "\x01"]},
    {"keys with": {"a.b": 1, "c[0]": 2, "d e": 3, "": 4, "é": 5, "1": 6, "true": 7}},
    [[1, [2, [3, []]]], {"x": {"y": {"z": "deep"}}}],
    [{"single": 1}, {"one": 1, "two": 2}],
    "just text",
    [2**63 - 1, -(2**63)],
]


@pytest.mark.parametrize("value", PRINTABLE)
def test_printed_notation_reads_back(value):
    text = tavlo.dumps(value, "cli")
    assert same(tavlo.loads(text, string_keys=True), value), text


def test_loads_patches_existing_data_without_touching_it():
    existing = {"a": {"b": 1}, "list": [1, 2]}
    patched = tavlo.loads("a.c: 2, list[]: 3, a.b: undefined", existing)
    assert patched == {"a": {"c": 2}, "list": [1, 2, 3]}
    assert existing == {"a": {"b": 1}, "list": [1, 2]}


def test_options_of_loads():
    assert tavlo.loads("[1, 2]", detect=False) == [1, 2]
    assert tavlo.loads("a: 1", force_float=True) == {"a": 1.0}
    assert type(tavlo.loads("a: 1", force_float=True)["a"]) is float
    assert tavlo.loads("1: x", string_keys=True) == {"1": "x"}
    assert tavlo.loads(b"a: 1") == {"a": 1}


def test_file_includes_only_when_asked(tmp_path):
    path = tmp_path / "data.json"
    path.write_text('{"x": [1, 2]}')
    assert tavlo.loads(f"cfg: @{path}") == {"cfg": f"@{path}"}
    assert tavlo.loads(f"cfg: @{path}", files=True) == {"cfg": {"x": [1.0, 2.0]}}


def test_shared_containers_stay_shared_and_are_converted_once():
    inner = {"x": [1]}
    back = IDENTITY.run({"a": inner, "b": inner})
    assert back == {"a": inner, "b": inner}
    assert back["a"] is back["b"]
    # A deep chain of shared pairs would be exponential to copy.
    chain = []
    for _ in range(200):
        chain = [chain, chain]
    assert tavlo.query(chain, "[0][1][0]") is not None


def test_query_and_find():
    data = {"items": [{"name": "pen", "price": 2}, {"name": "desk", "price": 90}],
            "zero": 0, "none": None}
    assert tavlo.query(data, "items[price > 10]|[0].name") == "desk"
    assert tavlo.query(data, "items.name") == ["pen", "desk"]
    assert tavlo.query(data, "missing") is None
    assert tavlo.find(data, "zero") == (0, True)
    assert tavlo.find(data, "none") == (None, True)
    assert tavlo.find(data, "missing") == (None, False)


def test_parse_args_joins_arguments_like_the_program():
    argv = ["name:", "Alice,", "tags: [a,", "b]", "n: 2"]
    assert tavlo.parse_args(argv) == {"name": "Alice", "tags": ["a", "b"], "n": 2}
    assert tavlo.parse_args(["a:", "x"], {"b": 1}) == {"a": "x", "b": 1}
    assert tavlo.parse_args([]) is None  # no arguments: no value, as the program prints null
    assert tavlo.parse_args(["a:", "1"]) == tavlo.loads("a: 1")


@pytest.mark.parametrize("fmt", ["cli", "pretty", "json", "yaml"])
def test_every_format_prints_every_kind(fmt):
    text = tavlo.dumps(EVERY_KIND, fmt)
    assert "café" in text and ("😀" in text or "\\ud83d" in text)


def test_dumps_layouts():
    value = {"a": [1, {"b": None}], "s": "x y"}
    assert tavlo.dumps(value) == "a: [1, {b: null}], s: x y"
    assert tavlo.dumps(value, "json", compact=True) == '{"a":[1,{"b":null}],"s":"x y"}'
    assert tavlo.dumps(value, "json") == (
        '{\n  "a": [\n    1,\n    {\n      "b": null\n    }\n  ],\n  "s": "x y"\n}')
    assert tavlo.dumps(value, "yaml") == "a:\n  - 1\n  - b: null\ns: x y"
