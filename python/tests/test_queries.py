"""Compiled queries walk dicts and lists themselves as far as the path names members and
indices: they must find what the query of the whole converted value finds."""

import copy
import pickle
import random

import pytest

import tavlo

VALUE = {
    "a": {"b": [10, 20, {"c": 1}], "n": None, "t": (1, (2, 3))},
    "l": [{"n": 1}, {"n": 2}, {"m": 3}],
    "0": "zero",
    "true": "word",
    "x_1": {"y": {"z": "deep"}},
    "bad": object(),  # not a value: only paths that touch it may fail
}

PATHS = [
    "a", "a.b", "a.b[1]", "a.b[-1]", "a.b[2].c", "a.b[9]", "a.b[-9]", "a.n", "a.t[1][0]",
    "a.b.2", "l.n", "l[0].n", "l[2].n", "0", "true", "x_1.y.z", "missing", "missing.deeper",
    "a.b[1].c", "a.n.x", "a.b[1:2]", "l[n > 1]", "l[n > 1]|[0].n", "[0]",
    "zz[0]", "a.zz[1]", "a.l[5].x", "a.n.x", "a.n[0]",
]


def whole(value, path):
    return tavlo._tavlo._query_whole(value, path)


@pytest.mark.parametrize("path", PATHS)
def test_a_compiled_query_finds_what_the_whole_value_gives(path):
    value = {k: v for k, v in VALUE.items() if k != "bad"}
    q = tavlo.compile_query(path)
    assert q.find(value) == whole(value, path)
    assert q.search(value) == whole(value, path)[0]
    assert tavlo.find(value, path) == whole(value, path)
    assert tavlo.query(value, path) == whole(value, path)[0]


def test_a_walk_reads_only_what_the_path_names():
    assert tavlo.compile_query("a.b[2].c").search(VALUE) == 1
    assert tavlo.compile_query("x_1.y").search(VALUE) == {"z": "deep"}
    with pytest.raises(tavlo.Error, match="object"):
        tavlo.compile_query("bad").search(VALUE)
    # Paths beyond names and indices convert the whole value.
    with pytest.raises(tavlo.Error):
        tavlo.compile_query("a.{b,n}").search(VALUE)


def test_queries_pickle_copy_and_compare_by_their_path():
    q = tavlo.compile_query("a.b[1]")
    for other in (pickle.loads(pickle.dumps(q)), copy.copy(q), copy.deepcopy(q)):
        assert other == q and hash(other) == hash(q)
        assert other.search(VALUE) == 20
    assert q != tavlo.compile_query("a.b[0]")
    assert repr(q) == "tavlo.Query('a.b[1]')" and q.text == "a.b[1]"
    with pytest.raises(tavlo.Error):
        tavlo.compile_query("a[")


def _random_value(rng, depth):
    kind = rng.randrange(6 if depth < 4 else 3)
    if kind == 0:
        return rng.choice([None, True, 0, -1, 2**63 - 1, 1.5, "", "s", "0", b"\x00"])
    if kind == 1:
        return rng.randrange(-3, 4)
    if kind == 2:
        return rng.choice(["a", "b", "x"])
    if kind == 3:
        return [_random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    if kind == 4:
        return tuple(_random_value(rng, depth + 1) for _ in range(rng.randrange(3)))
    return {rng.choice(NAMES): _random_value(rng, depth + 1) for _ in range(rng.randrange(5))}


NAMES = ["a", "b", "x", "_", "a1", "0", "1", "-1", "true", "null", "A.b", "é", ""]


def _random_path(rng):
    steps = []
    for i in range(rng.randrange(1, 5)):
        if rng.random() < 0.35:
            steps.append("[%d]" % rng.randrange(-4, 5))
        else:
            name = rng.choice(["a", "b", "x", "_", "a1", "0", "true", "null", "zz"])
            steps.append(name if i == 0 else "." + name)
    return "".join(steps)


def test_generated_values_and_paths_agree_with_the_whole_value():
    rng = random.Random(5)
    for _ in range(4000):
        value = _random_value(rng, 0)
        path = _random_path(rng)
        try:
            want = whole(value, path)
        except tavlo.Error:
            with pytest.raises(tavlo.Error):
                tavlo.compile_query(path).find(value)
            continue
        assert tavlo.compile_query(path).find(value) == want, (path, value)
