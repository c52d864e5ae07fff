# Type stubs of the compiled module; the package `tavlo` re-exports all of it.
import datetime
from typing import Any, Callable, Iterable, Literal, Mapping, Sequence, Union

# What values are made of. Dicts from maps with keys of other kinds than text have those
# kinds' keys; times are datetimes with a tzinfo (Timestamp when they have nanoseconds).
Value = Union[
    None,
    bool,
    int,
    float,
    str,
    bytes,
    datetime.datetime,
    list["Value"],
    dict[Any, "Value"],
    "Function",
]
# Also accepted on the way in.
ValueIn = Union[Value, tuple[Any, ...], bytearray, memoryview, Mapping[Any, Any], Sequence[Any]]

Kind = Literal[
    "bool", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
    "float32", "float64", "string", "any",
]

def _init(error_class: type, timestamp_class: type) -> None: ...
def loads(
    text: Union[str, bytes],
    existing: ValueIn = None,
    *,
    files: bool = False,
    detect: bool = True,
    string_keys: bool = False,
    force_float: bool = False,
) -> Value: ...
def parse_args(
    argv: Sequence[Union[str, bytes]],
    existing: ValueIn = None,
    *,
    files: bool = False,
    detect: bool = True,
    string_keys: bool = False,
    force_float: bool = False,
) -> Value: ...
def query(value: ValueIn, path: str) -> Value: ...
def find(value: ValueIn, path: str) -> tuple[Value, bool]: ...
def dumps(
    value: ValueIn,
    format: Literal["cli", "pretty", "json", "yaml"] = "cli",
    *,
    compact: bool = False,
    sort_keys: bool = False,
) -> str: ...
def dumps_cbor(value: ValueIn, *, sort_keys: bool = False) -> bytes: ...
def loads_cbor(data: Union[bytes, bytearray, memoryview], *, string_keys: bool = False) -> Value: ...

class Function:
    def __init__(
        self, callable: Callable[..., Any], params: Sequence[Kind] = ..., result: Kind = "any"
    ) -> None: ...
    @property
    def callable(self) -> Callable[..., Any]: ...
    @property
    def params(self) -> list[str]: ...
    @property
    def result(self) -> str: ...
    def __call__(self, *args: Any) -> Any: ...

class Expression:
    def __init__(
        self, text: str, example: ValueIn = None, *, strict: bool = False, unquoted: bool = False
    ) -> None: ...
    def run(self, value: ValueIn) -> Value: ...
    def filter(self, items: Iterable[Any]) -> list[Any]: ...
    def check(self, example: ValueIn) -> str: ...
    @property
    def text(self) -> str: ...
    @property
    def strict(self) -> bool: ...
    @property
    def unquoted(self) -> bool: ...
