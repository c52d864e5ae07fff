"""The package behaves as Python users expect of a library like json: expressions pickle
and copy, functions have signatures and docstrings with examples that run, results type as
Any, dumps takes indent and sort_keys, and `python -m tavlo` runs the program's job."""

import copy
import doctest
import inspect
import json
import os
import pathlib
import pickle
import random
import shutil
import subprocess
import sys
import tempfile

import pytest

import tavlo
import tavlo.dask

ROOT = pathlib.Path(__file__).resolve().parents[2]
PUBLIC = [getattr(tavlo, name) for name in tavlo.__all__ if name != "__version__"]


@pytest.mark.parametrize("options", [{}, {"strict": True}, {"unquoted": True}])
def test_expressions_pickle_and_copy_as_their_text_and_options(options):
    e = tavlo.Expression("price * qty > 100", **options)
    for other in (pickle.loads(pickle.dumps(e)), copy.copy(e), copy.deepcopy(e)):
        assert other == e and hash(other) == hash(e)
        assert (other.text, other.strict, other.unquoted) == (e.text, e.strict, e.unquoted)
        assert other.run({"price": 30, "qty": 4}) is True
    assert e != tavlo.Expression("price * qty > 100", strict=not e.strict)


def _run_in_child(expression, value):
    return expression.run(value)


def test_an_expression_goes_to_a_worker_process():
    import multiprocessing

    with multiprocessing.get_context("spawn").Pool(1) as pool:
        assert pool.apply(_run_in_child, (tavlo.Expression("a + 1"), {"a": 2**62})) == 2**62 + 1


def test_integer_arithmetic_is_exact():
    assert tavlo.Expression("a + 1").run({"a": 2**62}) == 2**62 + 1
    assert type(tavlo.Expression("price * qty").run({"price": 3, "qty": 2})) is int
    assert tavlo.Expression("a + 1").run({"a": 2**63 - 1}) == float(2**63)
    assert tavlo.Expression("a / 2").run({"a": 4}) == 2.0
    assert tavlo.Expression("a * a == 2 ^ 62").filter([{"a": 2**31}, {"a": 3}]) == [{"a": 2**31}]


def test_run_converts_only_what_the_expression_reads():
    record = {"a": 2, "other": object()}
    assert tavlo.Expression("a > 1").run(record) is True
    assert tavlo.Expression("a + 1").run(record) == 3
    with pytest.raises(tavlo.Error, match="object"):
        tavlo.Expression("other == 1").run(record)
    with pytest.raises(tavlo.Error):
        tavlo.Expression("@ == 1").run(record)


@pytest.mark.parametrize("f", PUBLIC, ids=lambda f: f.__name__)
def test_every_function_has_a_signature_and_an_example(f):
    inspect.signature(f)
    doc = inspect.getdoc(f)
    assert doc and len(doc.splitlines()) >= 3, f.__name__
    assert ">>>" in doc, f.__name__


def test_the_docstring_examples_run():
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for module in (tavlo, tavlo._tavlo, tavlo.dask):
        for test in finder.find(module, globs={"tavlo": tavlo, "filter_block": tavlo.dask.filter_block}):
            runner.run(test)
    assert runner.failures == 0


def test_the_version_is_the_package_version():
    pyproject = (ROOT / "python" / "pyproject.toml").read_text()
    assert f'version = "{tavlo.__version__}"' in pyproject


@pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy is not installed")
def test_results_type_as_any_for_mypy():
    code = (
        "import tavlo\n"
        "port: int = tavlo.loads('db.port: 1')['db']['port']\n"
        "name: str = tavlo.query({}, 'a.b')['x']\n"
        "rows = tavlo.ndjson(b'', where='a > 1', output='records')\n"
        "q = tavlo.compile_query('a')\n"
        "v = q.search({})['k'] + 1\n"
        "e = tavlo.Expression('a').run({})['b']\n"
        "s: str = tavlo.dumps({}, 'json', indent=4, sort_keys=True)\n"
    )
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "use.py")
        with open(path, "w") as f:
            f.write(code)
        env = dict(os.environ, MYPYPATH=os.path.dirname(os.path.dirname(tavlo.__file__)))
        run = subprocess.run(["mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                              path], capture_output=True, text=True, env=env, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr


def _random_json_value(rng, depth=0):
    kind = rng.randrange(7 if depth < 4 else 4)
    if kind == 0:
        return rng.choice([None, True, False])
    if kind == 1:
        return rng.choice([0, -1, 2**63 - 1, -(2**63), 2**64 - 1])
    if kind == 2:
        return rng.choice([0.5, -2.25, 0.125])
    if kind == 3:
        return rng.choice(["", "a", 'q"uo\\te', "\u00e9\n\t", "{[,:]}", "\U0001f600"])
    if kind in (4, 5):
        return [_random_json_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {rng.choice(["b", "a", "", "c d", "é", "{"]) + str(i): _random_json_value(rng, depth + 1)
            for i in range(rng.randrange(4))}


def test_dumps_indents_and_orders_json_as_json_dumps_does():
    rng = random.Random(3)
    for _ in range(500):
        value = _random_json_value(rng)
        for indent in (None, 0, 1, 4, "\t"):
            for sort_keys in (False, True):
                want = json.dumps(value, indent=indent, sort_keys=sort_keys, ensure_ascii=False)
                got = tavlo.dumps(value, "json", indent=indent, sort_keys=sort_keys)
                assert json.loads(got) == value
                if indent is not None:
                    assert got == want, (value, indent)


def test_dumps_keeps_the_input_order_unless_told_to_sort():
    value = {"b": 1, "a": {"d": 1, "c": 2}}
    assert tavlo.dumps(value) == "b: 1, a{d: 1, c: 2}"
    assert tavlo.dumps(value, sort_keys=True) == "a{c: 2, d: 1}, b: 1"
    assert tavlo.dumps(value, "pretty", indent=1) == "{\n b: 1\n a{\n  d: 1\n  c: 2\n }\n}"
    assert tavlo.dumps(value, "yaml") == "b: 1\na:\n  d: 1\n  c: 2"
    assert tavlo.loads(tavlo.dumps(value)) == value
    for bad in ({"indent": True}, {"indent": 1.5}):
        with pytest.raises(tavlo.Error, match="indent"):
            tavlo.dumps(value, "json", **bad)
    with pytest.raises(tavlo.Error, match="indent applies"):
        tavlo.dumps(value, "yaml", indent=2)


def _python_m_tavlo(args, stdin=b""):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(tavlo.__file__)))
    return subprocess.run([sys.executable, "-m", "tavlo", *args], input=stdin,
                          capture_output=True, env=env, timeout=60)


PROGRAM = os.environ.get("TAVLO_BINARY")


@pytest.mark.skipif(not PROGRAM, reason="TAVLO_BINARY names the built program")
@pytest.mark.parametrize("args,stdin", [
    (["name:", "Alice,", "tags:", "[a,", "b]"], None),
    (["-c", "-q", "a.b"], b'{"a": {"b": [1, {"c": 2}]}}'),
    (["-o", "yaml", "x:", "1"], b'{"a": 1}'),
    (["--expr", "a > 1"], b'{"a": 2}'),
    (["--input", "ndjson", "--where", "s >= 500", "-q", "p"],
     b'{"s": 500, "p": "/a"}\n{"s": 200, "p": "/b"}\n{"s": 503, "p": {"x": [1]}}\n'),
])
def test_python_m_tavlo_does_what_the_program_does(args, stdin):
    want = subprocess.run([PROGRAM, *args] + ([] if stdin is not None else ["-n"]),
                          input=stdin or b"", capture_output=True, timeout=60)
    got = _python_m_tavlo(args + ([] if stdin is not None else ["-n"]), stdin or b"")
    assert (got.returncode, got.stdout) == (want.returncode, want.stdout), got.stderr
    bad = _python_m_tavlo(["-q", "a["], b"{}")
    assert bad.returncode == 3 and bad.stderr
