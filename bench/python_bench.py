#!/usr/bin/env python3
"""The Python module next to Python's own tools, side by side in one run:

  loads    tavlo.loads of ~30 MB of JSON-shaped notation vs json.loads of the same text
  filter   1,000,000 dicts through a compiled tavlo.Expression vs the same condition as a
           Python lambda (filter) and as a list comprehension; and a condition with
           `contains` over a list vs its lambda
  query    one member of the dict read from the document: tavlo.compile_query(...).search
           vs jmespath.search (when installed), and the query of the whole converted value

Run with the built module on the path, e.g.
  PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py
Each measurement is the best of several rounds, the contenders taking turns.
"""

import argparse
import gc
import json
import random
import statistics
import time

import tavlo


def document(target_bytes):
    rng = random.Random(1)
    words = ["pen", "desk", "lamp", "chair", "Zürich", "naïve", "quote \"q\"", "tab\tx"]
    records = []
    size = 2
    while size < target_bytes:
        record = {
            "id": len(records),
            "name": rng.choice(words) + str(rng.randrange(1000)),
            "price": round(rng.uniform(0, 200), 2),
            "count": rng.randrange(0, 10_000),
            "active": rng.random() < 0.5,
            "tags": rng.sample(words, 3),
            "address": {"city": rng.choice(words), "zip": str(rng.randrange(10_000, 99_999))},
            "note": None,
        }
        records.append(record)
        size += len(json.dumps(record)) + 2
    return json.dumps({"records": records})


def best(rounds, contenders):
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, run in contenders.items():
            gc.collect()
            start = time.perf_counter()
            result = run()
            times[name].append(time.perf_counter() - start)
            del result
    return {name: (min(t), statistics.median(t)) for name, t in times.items()}


def report(title, results, base):
    print(title)
    base_min = results[base][0]
    for name, (low, median) in results.items():
        unit, scale = ("us", 1e6) if low < 1e-3 else ("ms", 1000)
        print(f"  {name:34s} best {low * scale:8.1f} {unit}  median {median * scale:8.1f} {unit}  "
              f"{low / base_min:5.2f}x {base}")


def measure_loads(text, rounds):
    return best(rounds, {
        "json.loads": lambda: json.loads(text),
        "tavlo.loads": lambda: tavlo.loads(text),
        "tavlo.loads (detect=False)": lambda: tavlo.loads(text, detect=False),
    })


def measure_query(text, rounds):
    """One member of the dict read from the document, per call."""
    value = json.loads(text)
    value["meta"] = {"count": len(value["records"])}
    compiled = tavlo.compile_query("meta.count")
    contenders = {"compile_query().search": lambda: compiled.search(value)}
    try:
        import jmespath

        jp = jmespath.compile("meta.count")
        contenders["jmespath.search"] = lambda: jp.search(value)
    except ImportError:
        pass
    contenders["tavlo.query"] = lambda: tavlo.query(value, "meta.count")
    contenders["whole value converted (before)"] = lambda: tavlo._tavlo._query_whole(
        value, "meta.count")
    assert compiled.search(value) == value["meta"]["count"]
    calls = 1000

    def repeated(run):
        return lambda: [run() for _ in range(calls)]

    results = best(rounds, {name: repeated(run) for name, run in contenders.items()
                            if not name.startswith("whole")})
    results.update(best(1, {name: run for name, run in contenders.items()
                            if name.startswith("whole")}))
    return {name: (low if name.startswith("whole") else low / calls,
                   median if name.startswith("whole") else median / calls)
            for name, (low, median) in results.items()}


def measure_filter(count, rounds):
    """1,000,000 dicts through a compiled Expression and through Python's own filters: a
    plain condition, and one that looks into a list entry (`contains`)."""
    rng = random.Random(2)
    records = [{"id": i, "price": rng.randrange(100), "active": rng.random() < 0.5,
                "name": f"item{i}", "tags": ["a", "b"]} for i in range(count)]
    expr = tavlo.Expression("price > 50 and active", records[0])
    condition = lambda r: r["price"] > 50 and r["active"]  # noqa: E731
    expected = [r for r in records if condition(r)]
    assert expr.filter(records) == expected
    plain = best(rounds, {
        "lambda (filter)": lambda: list(filter(condition, records)),
        "list comprehension": lambda: [r for r in records if r["price"] > 50 and r["active"]],
        "Expression.filter": lambda: expr.filter(records),
        "Expression.run per record": lambda: [r for r in records if expr.run(r)],
    })
    expr = tavlo.Expression('price > 50 and tags contains "a"', records[0])
    condition = lambda r: r["price"] > 50 and "a" in r["tags"]  # noqa: E731
    assert expr.filter(records) == [r for r in records if condition(r)]
    contains = best(rounds, {
        "lambda (filter)": lambda: list(filter(condition, records)),
        "Expression.filter": lambda: expr.filter(records),
    })
    return plain, contains


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=float, default=30)
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    text = document(int(args.mb * 1e6))
    assert tavlo.loads(text) == json.loads(text)
    print(f"document: {len(text.encode()) / 1e6:.1f} MB")
    report("loads", measure_loads(text, args.rounds), "json.loads")
    results = measure_query(text, args.rounds)
    base = "jmespath.search" if "jmespath.search" in results else "compile_query().search"
    report('query "meta.count" (one call)', results, base)
    plain, contains = measure_filter(args.records, args.rounds)
    report(f"filter {args.records:,} dicts", plain, "lambda (filter)")
    report(f"filter {args.records:,} dicts, with contains", contains, "lambda (filter)")


if __name__ == "__main__":
    main()
