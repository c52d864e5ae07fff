#!/usr/bin/env python3
"""One Dask job on 1, 2 and 4 worker processes of a LocalCluster (a real scheduler over
loopback TCP), side by side in one run: filter and project a generated NDJSON file

  tavlo.dask   read_ndjson(path, where=..., query=...): each block read, filtered and
               projected in tavlo's C++ engine on the workers
  json.loads   the job a user writes today:
               read_text(path).map(json.loads).filter(...).pluck(...)

Both end in the same small aggregation (frequencies of the projected value), so what differs
is reading, filtering and projecting. Prints seconds, the speed-up of tavlo.dask over the
json.loads job at each worker count, and each job's scaling from 1 to 4 workers (as a share
of linear). Run with the built module on the path, e.g.
  PYTHONPATH=build/python /usr/bin/python3 bench/dask_bench.py --mb 1024
Each time is the best of --rounds runs, the two jobs taking turns.
"""

import argparse
import json
import logging
import os
import random
import shutil
import tempfile
import time

import dask
import dask.bag as db
import distributed

import tavlo.dask

WHERE = 'status >= 500 and method == "POST"'
QUERY = "user.id"


def condition(r):
    return r["status"] >= 500 and r["method"] == "POST"


def write_log(path, megabytes):
    rng = random.Random(1)
    lines = []
    for i in range(20000):
        lines.append(json.dumps({
            "ts": "2024-05-01T10:%02d:%02dZ" % (i % 60, i % 59),
            "method": rng.choice(["GET", "GET", "GET", "POST"]),
            "path": rng.choice(["/api/items", "/api/login", "/static/app.js"]) + "/%d" % i,
            "status": rng.choice([200, 200, 200, 301, 404, 500, 503]),
            "ms": round(rng.random() * 900, 3),
            "user": {"id": i % 5000, "agent": "Mozilla/5.0 (X11; Linux x86_64)"},
            "tags": ["t%d" % (i % 13), "edge"],
        }))
    block = ("\n".join(lines) + "\n").encode()
    with open(path, "wb") as f:
        for _ in range(max(1, int(megabytes * 1e6) // len(block))):
            f.write(block)
    return os.path.getsize(path)


def tavlo_job(path, blocksize):
    return tavlo.dask.read_ndjson(path, where=WHERE, query=QUERY, blocksize=blocksize).frequencies()


def json_job(path, blocksize):
    return (db.read_text(path, blocksize=blocksize).map(json.loads).filter(condition)
            .pluck("user").pluck("id").frequencies())


def measure(megabytes, worker_counts, rounds, blocksize, folder=None):
    """Seconds of each job at each worker count, {(job, workers): best}, and the log's size."""
    folder = tempfile.mkdtemp(prefix="tavlo-dask-bench-", dir=folder)
    try:
        path = os.path.join(folder, "log.ndjson")
        size = write_log(path, megabytes)
        times = {}
        for workers in worker_counts:
            with dask.config.set({"temporary-directory": folder}), \
                    distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                             processes=True, dashboard_address=None,
                                             silence_logs=logging.ERROR,
                                             local_directory=folder) as cluster, \
                    distributed.Client(cluster) as client:
                want = None
                for name, job in (("tavlo.dask", tavlo_job), ("json.loads", json_job)):
                    times[(name, workers)] = float("inf")
                    # Untimed: the workers import the modules and the file is in the cache.
                    client.compute(job(path, blocksize)).result()
                for _ in range(rounds):
                    for name, job in (("tavlo.dask", tavlo_job), ("json.loads", json_job)):
                        start = time.perf_counter()
                        got = sorted(client.compute(job(path, blocksize)).result())
                        times[(name, workers)] = min(times[(name, workers)],
                                                     time.perf_counter() - start)
                        assert want is None or got == want, name
                        want = got
        return times, size
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=float, default=1024)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--blocksize", default="32 MiB")
    parser.add_argument("--folder", default=None,
                        help="where the log is written (default: the temporary folder; "
                             "/dev/shm keeps it off a full disk)")
    args = parser.parse_args()
    counts = [int(w) for w in args.workers.split(",")]
    times, size = measure(args.mb, counts, args.rounds, args.blocksize, args.folder)
    print(f"log: {size / 1e6:.0f} MB, {os.cpu_count()} cores, blocks of {args.blocksize}")
    for workers in counts:
        t, j = times[("tavlo.dask", workers)], times[("json.loads", workers)]
        print(f"  {workers} workers: tavlo.dask {t:7.2f} s   json.loads {j:7.2f} s   "
              f"{j / t:5.1f}x", flush=True)
    if len(counts) > 1:
        lo, hi = min(counts), max(counts)
        for name in ("tavlo.dask", "json.loads"):
            speedup = times[(name, lo)] / times[(name, hi)]
            print(f"  {name}: {lo} to {hi} workers {speedup:.2f}x, "
                  f"{speedup / (hi / lo):.2f} of linear")


if __name__ == "__main__":
    main()
