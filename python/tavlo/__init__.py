"""Typed structured data from notation text: parse, patch, query and print values, and run
compiled expressions over Python objects.

    >>> import tavlo
    >>> tavlo.loads("name: Alice, tags: [a, b]")
    {'name': 'Alice', 'tags': ['a', 'b']}

NDJSON in bulk goes through the C++ engine with `tavlo.ndjson`, and across many processes or
machines with the helpers of `tavlo.dask` (which imports Dask only when it is used).
`python -m tavlo` runs the program's main job: arguments as notation, printed in a format.
"""

import datetime as _datetime
from typing import Any as _Any
from typing import Optional as _Optional


class Error(ValueError):
    """A failure of the tavlo module.

    `message` says what went wrong; `offset` and `length` place it in the text that was being
    read, counted in characters (code points) of that text, so that
    `text[e.offset:e.offset + e.length]` is the offending part; `pretty` is the message with a
    picture of the text and a marker under that part.

        >>> try:
        ...     tavlo.loads("a: [1, 2")
        ... except tavlo.Error as e:
        ...     print(e.offset, e.length)
        8 0
    """

    def __init__(self, message: str, offset: int = 0, length: int = 0,
                 pretty: _Optional[str] = None) -> None:
        super().__init__(message)
        self.message = message
        self.offset = offset
        self.length = length
        self.pretty = message if pretty is None else pretty


class Timestamp(_datetime.datetime):
    """A datetime that also keeps nanoseconds: `nanosecond` (0 to 999) counts below the
    microsecond. Times with such digits come back as Timestamp; any datetime goes in.

        >>> t = tavlo.loads("t: 2020-01-02T03:04:05.123456789Z")["t"]
        >>> t.nanosecond, t.isoformat()
        (789, '2020-01-02T03:04:05.123456789+00:00')
    """

    nanosecond: int

    def __new__(cls, *args: _Any, nanosecond: int = 0, **kwargs: _Any) -> "Timestamp":
        self = super().__new__(cls, *args, **kwargs)
        if not 0 <= nanosecond <= 999:
            raise ValueError("nanosecond must be in 0..999")
        self.nanosecond = nanosecond
        return self

    def __repr__(self) -> str:
        return "tavlo.%s, nanosecond=%d)" % (super().__repr__()[:-1], self.nanosecond)

    def isoformat(self, sep: str = "T", timespec: str = "auto") -> str:
        if timespec != "auto":
            return super().isoformat(sep, timespec)
        text = super().isoformat(sep, "microseconds")
        cut = text.index(".") + 7
        return text[:cut] + "%03d" % self.nanosecond + text[cut:]


from . import _tavlo  # noqa: E402

_tavlo._init(Error, Timestamp)

from ._tavlo import (  # noqa: E402
    Expression,
    Function,
    Query,
    __version__,
    compile_query,
    dumps,
    dumps_cbor,
    find,
    loads,
    loads_cbor,
    ndjson,
    parse_args,
    query,
)

__all__ = [
    "Error",
    "Expression",
    "Function",
    "Query",
    "Timestamp",
    "__version__",
    "compile_query",
    "dumps",
    "dumps_cbor",
    "find",
    "loads",
    "loads_cbor",
    "ndjson",
    "parse_args",
    "query",
]
