"""The Python examples of the READMEs run and print what they show: blocks with `>>>`
prompts as doctests, other Python blocks as plain code."""

import doctest
import os
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
READMES = [pathlib.Path(os.environ.get("TAVLO_README", ROOT / "README.md")),
           ROOT / "python" / "README.md"]


def python_blocks(path):
    text = path.read_text()
    for match in re.finditer(r"^```python\n(.*?)^```", text, re.M | re.S):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


BLOCKS = [(path, line, code) for path in READMES for line, code in python_blocks(path)]


def test_the_main_readme_has_a_python_example():
    assert any(path == READMES[0] and ">>>" in code for path, _, code in BLOCKS)


@pytest.mark.parametrize("path,line,code", BLOCKS,
                         ids=[f"{p.parent.name}/{p.name}:{line}" for p, line, _ in BLOCKS])
def test_readme_python_example(path, line, code):
    if ">>>" in code:
        test = doctest.DocTestParser().get_doctest(code, {}, path.name, str(path), line)
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        runner.run(test)
        assert runner.failures == 0, f"{path}:{line}: the example printed something else"
    else:
        exec(compile(code, f"{path}:{line}", "exec"), {})
