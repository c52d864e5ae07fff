#!/usr/bin/env python3
"""Writes a file to standard output again and again: repeat_file.py FILE TIMES.

Into a pipe the bytes are spliced from the page cache without passing through this
process; `cat` in a loop copies each byte in and out and, at about 1 GB/s, was slower than
the tools it fed. Anything but a pipe gets plain writes.

repeat_file.py --drain reads standard input to its end as a reader that does nothing else
would (a 1 MiB pipe, reads of 1 MiB): the floor under any tool fed this way."""
import fcntl
import os
import stat
import sys

F_SETPIPE_SZ = 1031  # from <fcntl.h>; Python's fcntl module has it only from 3.10 on Linux


def drain() -> None:
    try:
        fcntl.fcntl(0, F_SETPIPE_SZ, 1 << 20)
    except OSError:
        pass
    buf = memoryview(bytearray(1 << 20))
    while os.readv(0, [buf]) > 0:
        pass


def main() -> None:
    if sys.argv[1:] == ["--drain"]:
        drain()
        return
    path, times = sys.argv[1], int(sys.argv[2])
    out = sys.stdout.fileno()
    try:
        if stat.S_ISFIFO(os.fstat(out).st_mode):
            fd = os.open(path, os.O_RDONLY)
            size = os.fstat(fd).st_size
            for _ in range(times):
                done = 0
                while done < size:
                    done += os.splice(fd, out, size - done, offset_src=done)
        else:
            with open(path, "rb") as f:
                data = f.read()
            for _ in range(times):
                sys.stdout.buffer.write(data)
            sys.stdout.buffer.flush()
    except BrokenPipeError:
        # The reader stopped early (say, at a bad line); so does the stream.
        sys.stderr.close()


if __name__ == "__main__":
    main()
