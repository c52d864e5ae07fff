#!/usr/bin/env python3
"""The measured table of the README's "Python at scale": runs bench/dask_bench.py's jobs on
1, 2 and 4 Dask worker processes and bench/python_bench.py's query and filter comparisons,
each side by side in one run, and prints the table in Markdown with the machine, its load
and the date. Run with the built module on the path, e.g.
  PYTHONPATH=build/python /usr/bin/python3 bench/python_table.py --folder /dev/shm
"""

import argparse
import datetime
import json
import os

import dask_bench
import python_bench


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=float, default=1024, help="size of the NDJSON log")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--folder", default=None, help="where the log is written")
    args = parser.parse_args()
    load_before = os.getloadavg()[0]
    times, size = dask_bench.measure(args.mb, [1, 2, 4], args.rounds, "32 MiB", args.folder)
    text = python_bench.document(int(30e6))
    query = python_bench.measure_query(text, 5)
    del text
    plain, contains = python_bench.measure_filter(1_000_000, 5)
    load_after = os.getloadavg()[0]

    def s(seconds):
        return f"{seconds:.2f} s"

    def us(seconds):
        return f"{seconds * 1e6:.1f} µs"

    def ms(seconds):
        return f"{seconds * 1e3:.1f} ms"

    rows = []
    for workers in (1, 2, 4):
        t, j = times[("tavlo.dask", workers)], times[("json.loads", workers)]
        what = (f"{size / 1e9:.2g} GB NDJSON, filter + project, 1 Dask worker process"
                if workers == 1 else f"the same, {workers} workers")
        rows.append((what, f"`tavlo.dask.read_ndjson` {s(t)}" if workers == 1 else s(t),
                     f"`read_text().map(json.loads).filter().pluck()` {s(j)}" if workers == 1
                     else s(j), f"{j / t:.1f}x faster"))
    for name in ("tavlo.dask", "json.loads"):
        speedup = times[(name, 1)] / times[(name, 4)]
        rows.append((f"{name} from 1 to 4 workers", f"{speedup:.2f}x", "",
                     f"{speedup / 4:.2f} of linear"))
    search, jmes = query["compile_query().search"][0], query.get("jmespath.search", (None,))[0]
    rows.append(('`compile_query("meta.count").search(v)` on the 36 MB document\'s dict',
                 us(search), f"`jmespath.search` {us(jmes)}" if jmes else "",
                 f"{search / jmes:.2f}x" if jmes else ""))
    f, lam = plain["Expression.filter"][0], plain["lambda (filter)"][0]
    rows.append(("`Expression.filter` over 1,000,000 dicts (`price > 50 and active`)", ms(f),
                 f"a lambda with `filter` {ms(lam)}", f"{f / lam:.2f}x"))
    f, lam = contains["Expression.filter"][0], contains["lambda (filter)"][0]
    rows.append(('the same with `contains` (`price > 50 and tags contains "a"`)', ms(f), ms(lam),
                 f"{f / lam:.2f}x"))
    print(f"Measured {datetime.date.today().isoformat()} on {os.cpu_count()} cores, load "
          f"average {load_before:.0f} before and {load_after:.0f} after "
          f"(`bench/python_table.py`):\n")
    print("| work | tavlo | the usual way | ratio |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print(json.dumps({f"{k[0]}@{k[1]}": v for k, v in times.items()}))


if __name__ == "__main__":
    main()
