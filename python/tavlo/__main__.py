"""`python -m tavlo`: the program's main job from Python. TEXT (the arguments, joined) is
notation; piped input (or -f FILE) is read first and TEXT applied to it as a patch; the
result, or what -q or --expr make of it, is printed as JSON (or -o cli, pretty, yaml).
With --input ndjson each line of the input is a JSON document, kept by --where and
projected by -q.

    python -m tavlo name: Alice, tags: [a, b]
    echo '{"a": {"b": 1}}' | python -m tavlo -q a.b
"""

import argparse
import sys

import tavlo

EXIT_NOT_FOUND = 1
EXIT_BAD_INPUT = 3


def _arguments(argv):
    p = argparse.ArgumentParser(prog="python -m tavlo", description=__doc__.split("\n\n")[0])
    p.add_argument("text", nargs="*", metavar="TEXT", help="notation text")
    p.add_argument("-o", "--output", default="json", choices=["json", "cli", "pretty", "yaml"])
    p.add_argument("--input", default="notation", choices=["notation", "ndjson", "jsonl"])
    p.add_argument("-f", "--file", metavar="PATH", help="read the input from PATH")
    p.add_argument("-n", "--null-input", action="store_true", help="read no input")
    p.add_argument("-c", "--compact", action="store_true", help="JSON on one line")
    p.add_argument("-S", "--sort-keys", action="store_true", help="keys in sorted order")
    p.add_argument("-q", "--query", metavar="PATH", help="print the value found at PATH")
    p.add_argument("--expr", metavar="EXPR", help="evaluate EXPR against the result")
    p.add_argument("--where", metavar="EXPR", help="keep the documents for which EXPR is true")
    p.add_argument("-e", "--exit-status", action="store_true",
                   help="exit 1 when nothing is found, kept or true")
    p.add_argument("--threads", type=int, help="with --input ndjson: threads to use")
    return p.parse_args(argv)


def _read_input(args):
    if args.file:
        if args.file == "-":
            return sys.stdin.buffer.read()
        with open(args.file, "rb") as f:
            return f.read()
    if args.null_input or sys.stdin is None or sys.stdin.isatty():
        return None
    return sys.stdin.buffer.read()


def _write(value, args):
    text = tavlo.dumps(value, args.output, compact=args.compact, sort_keys=args.sort_keys)
    sys.stdout.write(text + "\n")


def main(argv=None):
    args = _arguments(sys.argv[1:] if argv is None else argv)
    try:
        data = _read_input(args)
        if args.input in ("ndjson", "jsonl"):
            kept = tavlo.ndjson(data or b"", where=args.where, query=args.query,
                                threads=args.threads)
            sys.stdout.buffer.write(kept)
            return EXIT_NOT_FOUND if args.exit_status and not kept else 0
        value = None if data is None else tavlo.loads(data)
        value = tavlo.parse_args(args.text, value)
        if args.where is not None and tavlo.Expression(args.where).run(value) is not True:
            return EXIT_NOT_FOUND if args.exit_status else 0
        found = True
        if args.query is not None:
            value, found = tavlo.find(value, args.query)
        if args.expr is not None:
            value = tavlo.Expression(args.expr).run(value)
            found = value is True
        _write(value, args)
        return EXIT_NOT_FOUND if args.exit_status and not found else 0
    except tavlo.Error as e:
        sys.stderr.write(e.pretty + "\n")
        return EXIT_BAD_INPUT
    except OSError as e:
        sys.stderr.write("%s\n" % e)
        return EXIT_BAD_INPUT


if __name__ == "__main__":
    sys.exit(main())
