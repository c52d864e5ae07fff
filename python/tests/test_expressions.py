"""Compiled expressions over Python data, host functions from Python callables, and runs that
release the GIL."""

import threading

import pytest

import tavlo


def records(n):
    return [{"id": i, "price": i % 97, "name": f"item{i}", "tags": ["odd" if i % 2 else "even"],
             "stock": {"count": i % 5}} for i in range(n)]


RECORDS = records(1000)

# Expression, and the same condition in Python.
CONDITIONS = [
    ("price > 50", lambda r: r["price"] > 50),
    ('price > 10 and tags contains "odd"', lambda r: r["price"] > 10 and "odd" in r["tags"]),
    ("stock.count == 0 or id < 3", lambda r: r["stock"]["count"] == 0 or r["id"] < 3),
    ('name startsWith "item9"', lambda r: r["name"].startswith("item9")),
    ("not (price >= 10)", lambda r: not r["price"] >= 10),
]


@pytest.mark.parametrize("text,condition", CONDITIONS)
def test_expression_over_a_thousand_records(text, condition):
    expr = tavlo.Expression(text, RECORDS[0])
    expected = [r for r in RECORDS if condition(r)]
    assert expected, "the condition should keep something"
    kept = expr.filter(RECORDS)
    assert kept == expected
    assert all(a is b for a, b in zip(kept, expected))  # the records themselves
    assert [r for r in RECORDS if expr.run(r)] == expected
    # The same over the whole list in one run.
    assert tavlo.Expression(f"@ where ({text})").run(RECORDS) == expected


def test_filter_takes_any_iterable_and_runs_on_the_whole_list():
    expr = tavlo.Expression("price > 90")
    assert expr.filter(r for r in RECORDS) == [r for r in RECORDS if r["price"] > 90]
    assert expr.filter(()) == []
    total = tavlo.Expression("@.length").run(RECORDS)
    assert total == 1000


def test_values_of_expressions():
    assert tavlo.Expression("a + b * 2").run({"a": 1, "b": 2}) == 5
    assert tavlo.Expression("a.b[1]").run({"a": {"b": [1, "x"]}}) == "x"
    assert tavlo.Expression("missing").run({}) is None
    assert tavlo.Expression("missing", unquoted=True).run({}) == "missing"
    with pytest.raises(tavlo.Error, match="missing"):
        tavlo.Expression("missing", strict=True).run({})
    expr = tavlo.Expression("x > 1", strict=True, unquoted=False)
    assert (expr.text, expr.strict, expr.unquoted) == ("x > 1", True, False)


def test_host_functions_from_python_callables():
    calls = []

    def double(n):
        calls.append(n)
        return n * 2

    data = {
        "double": tavlo.Function(double, ["int64"], "int64"),
        "greet": tavlo.Function(lambda s: "hello " + s, ["string"], "string"),
        "seven": tavlo.Function(lambda: 7, [], "int64"),
        "n": 21,
    }
    assert tavlo.Expression("double(n)").run(data) == 42
    assert calls == [21]
    assert tavlo.Expression('greet("you")').run(data) == "hello you"
    assert tavlo.Expression("seven + 1").run(data) == 8  # a lazy value
    # The example's functions are type-checked, never called.
    tavlo.Expression("double(n) > 3", data)
    assert calls == [21]
    with pytest.raises(tavlo.Error):
        tavlo.Expression('double("x")', data)
    fn = data["double"]
    assert (fn.params, fn.result, fn(4)) == (["int64"], "int64", 8)
    assert "int64" in repr(fn)
    # A function handed back to Python is still callable.
    assert tavlo.Expression("@").run({"f": fn})["f"](5) == 10


FAILING_FUNCTIONS = [
    (lambda n: 1 / 0, "ZeroDivisionError"),
    (lambda n: "text", "returned string, not int8"),
    (lambda n: 300, "outside the range of int8"),
    (lambda n: {1, 2}, "cannot convert a Python set"),
]


@pytest.mark.parametrize("body,message", FAILING_FUNCTIONS)
def test_failing_host_functions_are_errors(body, message):
    data = {"f": tavlo.Function(body, ["int64"], "int8")}
    with pytest.raises(tavlo.Error, match="function f failed") as caught:
        tavlo.Expression("f(1)").run(data)
    assert message in caught.value.message


def test_function_declarations_are_checked():
    with pytest.raises(tavlo.Error, match="unknown kind"):
        tavlo.Function(len, ["integer"], "int64")
    with pytest.raises(tavlo.Error, match="callable"):
        tavlo.Function(5, [], "int64")


def test_runs_release_the_gil_and_call_back_into_python():
    # Threads filter at once; a host function takes the GIL back inside each run.
    data = records(5000)
    for r in data:
        r["check"] = tavlo.Function(lambda p: p % 2 == 0, ["int64"], "bool")
    expr = tavlo.Expression("price > 40 and check(price)")
    expected = [r for r in data if r["price"] > 40 and r["price"] % 2 == 0]
    results = [None] * 4

    def work(i):
        results[i] = expr.filter(data)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    # A large parse on the main thread meanwhile.
    parsed = tavlo.loads(tavlo.dumps(records(1000), "json"))
    for t in threads:
        t.join()
    assert all(r == expected for r in results)
    assert len(parsed) == 1000


def generated_expression(rng, depth=0):
    names = ["a", "b", "items", "name", "length", "n", "@", "f"]
    if depth > 3 or rng.random() < 0.3:
        return rng.choice(names + ["1", "0", "-2", '"x"', "2.5"])
    form = rng.randrange(6)
    inner = generated_expression(rng, depth + 1)
    if form == 0:
        return "not " + inner
    if form == 1:
        return inner + "." + rng.choice(names[:-2])
    if form == 2:
        return f"{inner}[{generated_expression(rng, depth + 1)}]"
    if form == 3:
        return f"f({inner})"
    op = rng.choice(["+", "-", "*", "/", "==", "!=", "<", ">=", "and", "or", "contains", "in",
                     "startsWith", "where"])
    return f"({inner} {op} {generated_expression(rng, depth + 1)})"


def generated_value(rng, depth=0):
    kinds = [None, True, False, 0, 1, -3, 2.5, "x", "xy", "", b"b"]
    if depth > 2 or rng.random() < 0.6:
        return rng.choice(kinds)
    if rng.random() < 0.5:
        return [generated_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {k: generated_value(rng, depth + 1) for k in rng.sample(["a", "n", "name", "z"], 2)}


def generated_record(rng):
    record = {k: generated_value(rng) for k in ["a", "b", "items", "name", "length", "n", "zz"]
              if rng.random() < 0.7}
    if rng.random() < 0.5:
        record["f"] = tavlo.Function(lambda x: x * 2, ["int64"], "int64")
    if rng.random() < 0.2:  # an entry without a value
        record[rng.choice(["a", "b", "items", "name", "n"])] = rng.choice([2**64, "\ud800", {1}])
    if rng.random() < 0.3:
        record[7] = "a key of another kind"
    return record


def test_filter_skips_entries_the_expression_does_not_read():
    items = [{"price": 60, "blob": {1, 2}}, {"price": 5, "blob": object()}]
    assert tavlo.Expression("price > 50").filter(items) == [items[0]]
    with pytest.raises(tavlo.Error, match="cannot convert a Python set"):
        tavlo.Expression("@.price > 50").filter(items)


# An entry without a value fails the item only where the expression reads it, on the quicker
# path (the first two) and on the interpreter's alike: the item at price 60 (kept or not)
# does not read it, the one at price 5 does.
@pytest.mark.parametrize("text,kept", [("price > 50 or blob", True),
                                       ("price < 50 and blob == 1", False),
                                       ("price > 50 or blob contains 1", True),
                                       ("(price < 50 and blob.x) or price == 60", True)])
def test_filter_reads_an_entry_where_the_expression_reads_it(text, kept):
    unread = {"price": 60, "blob": 2**64}
    read = {"price": 5, "blob": 2**64}
    expr = tavlo.Expression(text)
    assert expr.filter([unread]) == ([unread] if kept else [])
    for items in [read], [unread, read]:
        with pytest.raises(tavlo.Error, match="integer"):
            expr.filter(items)


# Conditions of the parts the quicker paths of filter cover (names, literals, comparisons,
# arithmetic, and/or/not, in/contains/startswith/endswith; a name compared with a literal,
# either way round, is decided on the dict itself), now and then with one it leaves to the
# interpreter, over values of every kind with their edges; some of them have no value at all
# (integers past 64 bits, lone surrogates, sets), and some entries are absent.
NAMES = ["a", "b", "n", "length", "missing"]
LITERALS = ["1", "0", "-1", "2.5", "-0.0", '"x"', '"10"', '""', '"ü"', "9223372036854775808",
            "9007199254740992", "9223372036854775807"]


def condition_leaf(rng):
    name, literal = rng.choice(NAMES), rng.choice(LITERALS)
    form = rng.random()
    if form < 0.5:
        op = rng.choice(["==", "!=", "<", "<=", ">", ">="])
        return f"{name} {op} {literal}" if rng.random() < 0.7 else f"{literal} {op} {name}"
    text = rng.choice(['"x"', '""', '"ü"', '"1"', "1"])
    if form < 0.7:
        return f"{name} contains {text}"
    if form < 0.8:
        return f"{text} in {name}"
    if form < 0.9:
        return f"{name} {rng.choice(['startswith', 'endswith'])} {text}"
    return name


def condition_tree(rng, depth=0):
    if depth > 2 or rng.random() < 0.4:
        return condition_leaf(rng)
    if rng.random() < 0.15:
        return "not " + condition_tree(rng, depth + 1)
    op = rng.choice(["and", "or"])
    return f"({condition_tree(rng, depth + 1)} {op} {condition_tree(rng, depth + 1)})"


def condition_expression(rng, depth=0):
    if depth == 0 and rng.random() < 0.3:
        return condition_tree(rng)
    if depth > 2 or rng.random() < 0.25:
        if rng.random() < 0.4:
            return condition_leaf(rng)
        if rng.random() < 0.5:
            return rng.choice(NAMES)
        return rng.choice(LITERALS)
    form = rng.random()
    inner = condition_expression(rng, depth + 1)
    if form < 0.1:
        return "not " + inner
    if form < 0.17:
        return "-" + inner
    if form < 0.2:
        return inner + rng.choice([".a", "[0]", ' contains "x"'])
    op = rng.choice(["+", "-", "*", "/", "%", "^", "==", "!=", "<", "<=", ">", ">=", "and",
                     "or", "and", "or", "in", "contains"])
    return f"({inner} {op} {condition_expression(rng, depth + 1)})"


class Text(str):
    pass


def edge_value(rng, depth=0):
    import datetime
    import math
    kinds = [None, True, False, 0, 1, -1, 2**53 + 1, 2**63 - 1, -2**63, 2**63, 2**64 - 1, 0.5,
             -0.0, math.nan, math.inf, -math.inf, 1e308, "", "x", "10", "ü",
             "a text longer than fourteen bytes", "\udcff", Text("x"), b"x", b"\xff",
             bytearray(b"x"), datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc),
             tavlo.Function(lambda: 7, [], "int64")]
    without_value = [2**64, -2**63 - 1, "\ud800", {1, 2}]
    if rng.random() < 0.03:
        return rng.choice(without_value)
    if rng.random() < 0.5:  # often the literals of the expressions, so that sides are equal
        return rng.choice([0, 1, 2.5, -1, "x", "10", "", True, None, "ü", "xü", 2**53, 2**53 + 1,
                           2**63 - 1])
    if rng.random() < 0.25:  # lists for contains: of plain items, or with one of another kind
        return rng.choice([["x", "y"], ["y"], [], ["ü", 1, None, 2.5, True], ["1", 1],
                           ["y", "x", "\ud800"], ["y", 2**64, "x"], ["x", [1]], ("x",),
                           ["x", Text("y")], [Text("x")], ["y", {"x": 1}]])
    if depth > 1 or rng.random() < 0.8:
        return rng.choice(kinds)
    if rng.random() < 0.5:
        return [edge_value(rng, depth + 1) for _ in range(rng.randrange(3))]
    return {k: edge_value(rng, depth + 1) for k in rng.sample(["a", "x", 1], 2)}


def edge_record(rng):
    record = {k: edge_value(rng) for k in ["a", "b", "n", "length", "zz"] if rng.random() < 0.8}
    if rng.random() < 0.2:
        record[7] = "a key of another kind"
    if rng.random() < 0.2:
        record[Text("b")] = 5  # equal to "b": the same key to a dict
    return record


@pytest.mark.parametrize("expression,record", [(generated_expression, generated_record),
                                               (condition_expression, edge_record)])
def test_filter_agrees_with_running_each_item(expression, record):
    # filter converts an entry of a dict where the expression first reads it, and runs most
    # trees on a quicker path; each run converts the whole item it is given: here the item
    # keeping only the entries under the names of the expression (and those of other key
    # kinds), an entry without a value standing as a lazy value that notes its read and fails.
    # Each item is filtered alone, then all of them at once, which fails at the first failing
    # item.
    import random
    import re
    rng = random.Random(5)
    kept = dropped = failed = decided_on_dicts = 0
    read_unconvertible = unread_unconvertible = 0
    for _ in range(1500):
        text = expression(rng)
        try:
            expr = tavlo.Expression(text, strict=rng.random() < 0.3,
                                    unquoted=rng.random() < 0.3)
        except tavlo.Error:
            continue
        decided_on_dicts += "dict condition" in expr._forms
        # The names in the order the expression first reads them, which is the order filter
        # converts them in (and so which of two failing entries it reports).
        read = dict.fromkeys(re.findall(r"[A-Za-z_]\w*", text))

        def named(r):
            return {k: r[k] for k in read if k in r}

        def converts(v):
            try:
                tavlo.Expression("1")._run_tree(v)
                return True
            except tavlo.Error:
                return False

        def expected(r):
            """True or False (kept or not), or the message of the failure."""
            nonlocal read_unconvertible, unread_unconvertible
            if not isinstance(r, dict) or "@" in text:
                try:
                    return expr._run_tree(r) is True
                except tavlo.Error as err:
                    return err.message
            # The reference: an entry without a value stands as a lazy value that notes its
            # read and fails, as filter converts an entry where the run first reads it.
            reads = []

            def stand_in(k):
                def read():
                    reads.append(k)
                    raise ValueError("no value")
                return tavlo.Function(read, [], "int64")

            whole = {k: r[k] if converts(r[k]) else stand_in(k) for k in named(r)}
            whole |= {k: v for k, v in r.items() if not isinstance(k, str)}
            try:
                outcome = expr._run_tree(whole) is True
            except Exception:
                outcome = None
            if reads:
                read_unconvertible += 1
                try:
                    tavlo.Expression("1")._run_tree({reads[0]: r[reads[0]]})
                except tavlo.Error as err:
                    return err.message
            if any(not converts(v) for v in named(r).values()):
                unread_unconvertible += 1
            if outcome is not None:
                return outcome
            # The message shows the item as a run of the whole item does when it converts,
            # else the entries under the names of the expression that have a value.
            shown = r if converts(r) else {k: v for k, v in named(r).items() if converts(v)}
            try:
                expr._run_tree(shown)
            except tavlo.Error as err:
                return err.message
            raise AssertionError("the run failed on the stand-ins only")

        def filtered(items):
            try:
                return expr.filter(items)
            except tavlo.Error as err:
                return err.message

        items = [record(rng) for _ in range(5)] + [3, "text", [1, 2], None]
        outcomes = [expected(r) for r in items]
        for r, outcome in zip(items, outcomes):
            if isinstance(outcome, str):
                failed += 1
                assert filtered([r]) == outcome, text
            else:
                kept += outcome
                dropped += not outcome
                assert filtered([r]) == ([r] if outcome else []), text
        first_failure = next((o for o in outcomes if isinstance(o, str)), None)
        assert filtered(items) == (first_failure or [r for r, o in zip(items, outcomes) if o])
    # Every outcome is compared often, and entries without a value are read and left unread.
    assert min(kept, dropped, failed) > 300
    if expression is condition_expression:
        assert decided_on_dicts > 200
    assert min(read_unconvertible, unread_unconvertible) > 50
