# Type stubs of the compiled module; the package `tavlo` re-exports all of it. Results are
# typed Any, as json.loads types its result, so that code indexing into them type-checks.
from typing import Any, Callable, Iterable, Literal, Optional, Sequence, Union

Kind = Literal[
    "bool", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
    "float32", "float64", "string", "any",
]

__version__: str

def _init(error_class: type, timestamp_class: type) -> None: ...
def loads(
    text: Union[str, bytes],
    existing: Any = None,
    *,
    files: bool = False,
    detect: bool = True,
    string_keys: bool = False,
    force_float: bool = False,
) -> Any: ...
def parse_args(
    argv: Sequence[Union[str, bytes]],
    existing: Any = None,
    *,
    files: bool = False,
    detect: bool = True,
    string_keys: bool = False,
    force_float: bool = False,
) -> Any: ...
def query(value: Any, path: Union[str, bytes]) -> Any: ...
def find(value: Any, path: Union[str, bytes]) -> tuple[Any, bool]: ...
def compile_query(path: Union[str, bytes]) -> "Query": ...
def dumps(
    value: Any,
    format: Literal["cli", "pretty", "json", "yaml"] = "cli",
    *,
    compact: bool = False,
    indent: Union[None, int, str] = None,
    sort_keys: bool = False,
) -> str: ...
def dumps_cbor(value: Any, *, sort_keys: bool = False) -> bytes: ...
def loads_cbor(data: Union[bytes, bytearray, memoryview], *, string_keys: bool = False) -> Any: ...
def ndjson(
    data: Union[bytes, bytearray, memoryview, str],
    *,
    where: Optional[str] = None,
    query: Optional[str] = None,
    output: Literal["json", "records"] = "json",
    threads: Optional[int] = None,
    keep_going: bool = False,
    strict: bool = False,
    unquoted: bool = False,
) -> Any: ...

class Query:
    def __init__(self, path: Union[str, bytes]) -> None: ...
    def search(self, value: Any, /) -> Any: ...
    def find(self, value: Any, /) -> tuple[Any, bool]: ...
    @property
    def text(self) -> str: ...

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
        self, text: Union[str, bytes], example: Any = None, *, strict: bool = False,
        unquoted: bool = False
    ) -> None: ...
    def run(self, value: Any, /) -> Any: ...
    def filter(self, items: Iterable[Any], /) -> list[Any]: ...
    def check(self, example: Any, /) -> str: ...
    @property
    def text(self) -> str: ...
    @property
    def strict(self) -> bool: ...
    @property
    def unquoted(self) -> bool: ...
