"""Failures: tavlo.Error with the place of the fault, and never a crash on hostile input."""

import datetime

import pytest

import tavlo

# Notation text, the message, and the offending part of the text (offset, length in code
# points of the text as passed; text after the end means "at the end").
NOTATION_ERRORS = [
    ('a: "x', "Expected quote but found EOF", 4, 1),
    ("{a: 1}}", "Expected EOF but found additional input: }", 6, 1),
    ("[1, 2]]", "Expected EOF but found additional input: ]", 6, 1),
    ("a[x]: 1", "Expected EOF but found additional input: ]", 3, 1),
    ("é: 1, ü: \"ß", "Expected quote but found EOF", 10, 1),
    ("a: [1, 2", "Expected ',' or ']' but found '}'", 8, 0),
    ("a: %%%", "Unable to Base64 decode", 6, 0),
]


@pytest.mark.parametrize("text,message,offset,length", NOTATION_ERRORS)
def test_notation_errors_point_into_the_text(text, message, offset, length):
    with pytest.raises(tavlo.Error) as caught:
        tavlo.loads(text)
    err = caught.value
    assert isinstance(err, ValueError)
    assert err.message.startswith(message)
    assert str(err) == err.message
    assert (err.offset, err.length) == (offset, length)
    assert err.pretty.startswith(err.message + " at line 1 col ")
    assert "^" in err.pretty.splitlines()[-1]


def test_error_positions_count_characters_on_later_lines():
    text = 'a: 1\nb: "é\nc: ünterminated'
    with pytest.raises(tavlo.Error) as caught:
        tavlo.loads('x: "ok", y: ["ä", "ö"], z: "open')
    assert caught.value.offset == len('x: "ok", y: ["ä", "ö"], z: "')
    with pytest.raises(tavlo.Error) as caught:
        tavlo.loads(text)
    assert caught.value.offset == text.index("é")
    assert "at line 2" in caught.value.pretty


QUERY_ERRORS = [
    ("a[", "expected ']' after index or filter", 2),
    ("items[price > ]", "incomplete expression", 14),
]


@pytest.mark.parametrize("path,message,offset", QUERY_ERRORS)
def test_query_errors_point_into_the_path(path, message, offset):
    for call in (tavlo.query, tavlo.find):
        with pytest.raises(tavlo.Error) as caught:
            call({"a": 1}, path)
        assert caught.value.message.startswith(message)
        assert caught.value.offset == offset


# Expression text, message, offset, length (code points).
EXPRESSION_ERRORS = [
    ("a +", "incomplete expression, EOF found", 3, 1),
    ("a + (b", "expected right-paren but found eof", 6, 1),
    ('é == "', "unterminated string", 5, 1),
    ("x ==== 1", "missing right operand", 2, 2),
    ("1 / 0", "cannot divide by zero", 2, 1),
]


@pytest.mark.parametrize("text,message,offset,length", EXPRESSION_ERRORS)
def test_expression_errors_point_into_the_expression(text, message, offset, length):
    with pytest.raises(tavlo.Error) as caught:
        tavlo.Expression(text)
    err = caught.value
    assert (err.message, err.offset, err.length) == (message, offset, length)
    assert err.pretty.splitlines()[1] == text


def test_run_and_check_errors():
    with pytest.raises(tavlo.Error, match="function nosuch not found") as caught:
        tavlo.Expression("nosuch(1)", strict=True).run({})
    assert caught.value.offset == 6
    # A type check against an example, at construction or later.
    with pytest.raises(tavlo.Error):
        tavlo.Expression("name > 5", {"name": "x"})
    expr = tavlo.Expression("name > 5")
    with pytest.raises(tavlo.Error):
        expr.check({"name": "x"})
    assert expr.check({"name": 1}) == "boolean"


class Opaque:
    pass


cycle_list = []
cycle_list.append(cycle_list)
cycle_dict = {}
cycle_dict["self"] = {"again": [cycle_dict]}

# Python values that have no Value, and what the error says.
UNCONVERTIBLE = [
    ({"a": [1, {2, 3}]}, "cannot convert a Python set to a value at .a[1]"),
    (Opaque(), "cannot convert a Python Opaque"),
    (2**64, "the integer 18446744073709551616 is outside the range"),
    (-(2**63) - 1, "the integer -9223372036854775809 is outside the range"),
    ([10**400], "is outside the range"),
    (cycle_list, "the value contains itself"),
    (cycle_dict, "the value contains itself at .self.again[0]"),
    ("\ud800", "lone surrogate"),
    ({(1, 2): "tuple key"}, "a map key cannot be a Python tuple"),
    (datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone(
        datetime.timedelta(microseconds=1))), "fraction of a second"),
]


@pytest.mark.parametrize("value,message", UNCONVERTIBLE)
def test_unconvertible_values_raise_clear_errors(value, message):
    for call in (lambda v: tavlo.dumps(v, "json"), tavlo.dumps_cbor,
                 tavlo.Expression("@").run, lambda v: tavlo.loads("x: 1", v)):
        with pytest.raises(tavlo.Error) as caught:
            call(value)
        assert message in caught.value.message


def nested(depth, leaf=None):
    value = leaf
    for _ in range(depth):
        value = [value]
    return value


def depth(value):
    levels = 0
    while isinstance(value, list):
        levels += 1
        value = value[0] if value else None
    return levels


def test_nesting_limit_both_ways():
    assert depth(tavlo.Expression("@").run(nested(1000))) == 1000
    assert depth(tavlo.loads("[" * 1000 + "]" * 1000)) == 1000
    for too_deep in (nested(1001), nested(100_000)):
        with pytest.raises(tavlo.Error, match="nests deeper than 1000 levels"):
            tavlo.dumps(too_deep)
    for text in ("[" * 1001 + "]" * 1001, "[" * 200_000, "a" + ".a" * 5000 + ": 1",
                 "{a:" * 100_000):
        with pytest.raises(tavlo.Error):
            tavlo.loads(text)
    with pytest.raises(tavlo.Error):
        tavlo.Expression("(" * 100_000)
    with pytest.raises(tavlo.Error, match="nests deeper than 1000 levels"):
        tavlo.query({"a": [1]}, "a[" + "(" * 3000 + "1]")


def test_keys_python_cannot_tell_apart():
    with pytest.raises(tavlo.Error, match="the map's keys 1 and true are one and the same key "
                       "in a Python dict"):
        tavlo.loads("1: x, 2: z, true: y")
    # CBOR map with the keys 1 and 1.0
    with pytest.raises(tavlo.Error, match="keys 1 and 1 are one and the same key"):
        tavlo.loads_cbor(bytes([0xA2, 0x01, 0x61, 0x61, 0xF9, 0x3C, 0x00, 0x61, 0x62]))


def test_bad_input_bytes():
    with pytest.raises(tavlo.Error, match="not valid UTF-8") as caught:
        tavlo.loads(b"ok: \xc3\xa9, bad: \xff")
    assert caught.value.offset == len("ok: é, bad: ")
    with pytest.raises(tavlo.Error, match="Unable to unmarshal CBOR"):
        tavlo.loads_cbor(b"\xa1\x61")
    with pytest.raises(tavlo.Error, match="Unable to unmarshal CBOR"):
        tavlo.loads_cbor(b"\x01\x02")
    for call in (tavlo.loads, tavlo.Expression, lambda t: tavlo.query({}, t)):
        with pytest.raises(tavlo.Error, match="must be str or bytes"):
            call(12)
        with pytest.raises(tavlo.Error, match="lone surrogate"):
            call("a\ud800")
    with pytest.raises(tavlo.Error, match="unknown format"):
        tavlo.dumps({}, "xml")


def test_times_outside_datetime():
    with pytest.raises(tavlo.Error, match="outside the years 1 to 9999"):
        tavlo.loads("t: 0000-01-01T00:00:00Z")
    # CBOR tag 1: epoch seconds far beyond the year 9999.
    with pytest.raises(tavlo.Error, match="outside the years"):
        tavlo.loads_cbor(bytes([0xC1, 0x1B]) + (10**15).to_bytes(8, "big"))


def test_random_bytes_never_crash():
    import random
    rng = random.Random(7)
    alphabet = list(b'{}[]:,."\\ %@#/*\nau0123456789') + [0xC3, 0xA9, 0xFF, 0x00]
    for _ in range(3000):
        data = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 40)))
        for call in (tavlo.loads, tavlo.loads_cbor):
            try:
                call(data)
            except tavlo.Error:
                pass
        text = data.decode("utf-8", "replace")
        for call in (lambda t: tavlo.query({"a": [1, {"b": 2}]}, t), tavlo.Expression):
            try:
                call(text)
            except tavlo.Error:
                pass
