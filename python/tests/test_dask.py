"""tavlo.dask on real schedulers: a dask.distributed LocalCluster with worker processes over
loopback TCP must give what one run of the program gives, also when a worker is killed in
the middle of a job (Dask runs the lost tasks again: no record lost or duplicated)."""

import logging
import os
import pathlib
import random
import signal
import subprocess
import sys
import tempfile
import time

import pytest

import tavlo
import tavlo.dask

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
PROGRAM = os.environ.get("TAVLO_BINARY")
pytestmark = pytest.mark.skipif(not PROGRAM, reason="TAVLO_BINARY names the built program")

WHERE = 'status >= 500 and path startsWith "/api"'
QUERY = "user.id"
# The longest a job may take; far above what it needs, so a slow machine does not fail it.
JOB_SECONDS = 120


def test_tavlo_dask_imports_dask_only_when_used():
    code = "import sys, tavlo.dask; sys.exit('dask' in sys.modules)"
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(tavlo.__file__).parents[1]))
    assert subprocess.run([sys.executable, "-c", code], env=env, timeout=60).returncode == 0


@pytest.fixture(scope="module")
def logs():
    """Three NDJSON files of a few thousand lines each, in a folder removed afterwards."""
    rng = random.Random(11)
    with tempfile.TemporaryDirectory(prefix="tavlo-dask-") as folder:
        paths = []
        for f in range(3):
            lines = []
            for i in range(4000):
                status = rng.choice([200, 200, 302, 404, 500, 503])
                path = rng.choice(["/api/v1/items", "/api/login", "/static/app.js", "/"])
                lines.append('{"status": %d, "path": "%s", "user": {"id": %d}, "ms": %.3f}'
                             % (status, path, f * 100000 + i, rng.random() * 900))
            path = os.path.join(folder, "part-%d.ndjson" % f)
            with open(path, "w") as out:
                out.write("\n".join(lines) + "\n")
            paths.append(path)
        yield folder, paths


def program_output(paths, where, query):
    """The single-process reference: the program over each file in turn."""
    out = b""
    for path in paths:
        with open(path, "rb") as f:
            run = subprocess.run([PROGRAM, "--input", "ndjson", "--where", where, "-q", query],
                                 stdin=f, capture_output=True, timeout=60)
        assert run.returncode == 0, run.stderr
        out += run.stdout
    return out


def as_lines(records):
    return b"".join(tavlo.dumps(r, "json", compact=True).encode() + b"\n" for r in records)


@pytest.fixture(scope="module")
def cluster(logs):
    folder, _ = logs
    with dask.config.set({"temporary-directory": folder,
                          "distributed.scheduler.allowed-failures": 10}):
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", scheduler_port=0, dashboard_address=None,
                                      silence_logs=logging.CRITICAL,
                                      local_directory=folder) as c:
            with distributed.Client(c, timeout=JOB_SECONDS) as client:
                yield client


def test_a_local_scheduler_gives_what_the_program_gives(logs):
    folder, paths = logs
    want = program_output(paths, WHERE, QUERY)
    pattern = os.path.join(folder, "part-*.ndjson")
    for scheduler in ("sync", "threads", "processes"):
        bag = tavlo.dask.read_ndjson(pattern, where=WHERE, query=QUERY, blocksize=50_000)
        assert bag.npartitions > 6
        assert as_lines(bag.compute(scheduler=scheduler)) == want, scheduler


def test_blocks_of_any_size_and_other_file_systems_give_what_the_program_gives(logs):
    # Local files are read in place, each task cutting its own lines; blocks smaller than a
    # line hold none, or the line that starts after them. Another file system (fsspec's
    # memory://) goes through Dask's own blocks of bytes.
    import fsspec
    folder, paths = logs
    want = program_output(paths, WHERE, QUERY)
    pattern = os.path.join(folder, "part-*.ndjson")
    for blocksize in (1000, 10**9):
        bag = tavlo.dask.read_ndjson(pattern, where=WHERE, query=QUERY, blocksize=blocksize)
        assert as_lines(bag.compute(scheduler="sync")) == want, blocksize
    small = os.path.join(folder, "small.ndjson")
    with open(paths[0], "rb") as f:
        pathlib.Path(small).write_bytes(b"".join(f.readlines()[:40]))
    bag = tavlo.dask.read_ndjson(small, where=WHERE, query=QUERY, blocksize=7)
    assert bag.npartitions > 300
    assert as_lines(bag.compute(scheduler="sync")) == program_output([small], WHERE, QUERY)
    os.remove(small)
    memory = fsspec.filesystem("memory")
    try:
        for i, path in enumerate(paths):
            memory.pipe("/tavlo-test/part-%d.ndjson" % i, pathlib.Path(path).read_bytes())
        bag = tavlo.dask.read_ndjson("memory://tavlo-test/part-*.ndjson", where=WHERE,
                                     query=QUERY, blocksize=50_000)
        assert bag.npartitions > 6
        assert as_lines(bag.compute(scheduler="sync")) == want
    finally:
        memory.rm("/tavlo-test", recursive=True)


def test_a_cluster_of_worker_processes_gives_what_the_program_gives(logs, cluster):
    folder, paths = logs
    assert all(a.startswith("tcp://127.0.0.1:") for a in cluster.scheduler_info()["workers"])
    pids = cluster.run(os.getpid)
    assert len(pids) == 2 and os.getpid() not in pids.values()
    pattern = os.path.join(folder, "part-*.ndjson")
    want = program_output(paths, WHERE, QUERY)
    bag = tavlo.dask.read_ndjson(pattern, where=WHERE, query=QUERY, blocksize=50_000)
    assert as_lines(cluster.compute(bag).result(timeout=JOB_SECONDS)) == want
    # NDJSON blocks, written with to_textfiles, are the program's lines too.
    out = os.path.join(folder, "out")
    blocks = tavlo.dask.read_ndjson(pattern, where=WHERE, query=QUERY, blocksize=50_000,
                                    output="ndjson")
    writes = blocks.to_textfiles(os.path.join(out, "*.ndjson"), last_endline=True, compute=False)
    cluster.gather(cluster.compute(writes))
    written = b"".join(pathlib.Path(p).read_bytes() for p in sorted(pathlib.Path(out).iterdir()))
    assert written.replace(b"\n\n", b"\n").lstrip(b"\n") == want
    # Whole records, projected by Dask after the filter.
    records = tavlo.dask.read_ndjson(pattern, where=WHERE, blocksize=50_000)
    ids = cluster.compute(records.pluck("user").pluck("id")).result(timeout=JOB_SECONDS)
    assert as_lines(ids) == want


def test_a_worker_killed_in_the_middle_of_a_job_loses_and_repeats_no_record(logs, cluster):
    folder, paths = logs
    want = program_output(paths, WHERE, QUERY)
    marks = tempfile.mkdtemp(dir=folder)

    def slowly(records, marks=marks):
        # Each partition takes a while and leaves a mark, so the kill lands mid-job.
        time.sleep(0.05)
        open(os.path.join(marks, "%d-%d" % (os.getpid(), time.monotonic_ns())), "w").close()
        return records

    bag = tavlo.dask.read_ndjson(os.path.join(folder, "part-*.ndjson"), where=WHERE, query=QUERY,
                                 blocksize=20_000)
    partitions = bag.npartitions
    job = cluster.compute(bag.map_partitions(slowly))
    deadline = time.monotonic() + JOB_SECONDS
    while len(os.listdir(marks)) < partitions // 4 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert not job.done(), "the job ended before a worker could be killed"
    victim = next(iter(cluster.run(os.getpid).values()))
    os.kill(victim, signal.SIGKILL)
    got = job.result(timeout=JOB_SECONDS)
    assert as_lines(got) == want
    # Some partitions ran twice, on the worker that died and again elsewhere.
    assert len(os.listdir(marks)) >= partitions
    assert any(name.startswith("%d-" % victim) for name in os.listdir(marks))
