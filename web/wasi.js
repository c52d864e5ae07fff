// A WASI (preview 1) host for one run of a command module, in the browser or in node: the
// arguments, standard input given as bytes, standard output and error collected. There are
// no files and no directories: a program that asks for one is told it may not.

const SUCCESS = 0;
const EBADF = 8;
const ENOTCAPABLE = 76;
const ESPIPE = 70;

const FILETYPE_UNKNOWN = 0;
const FILETYPE_CHARACTER_DEVICE = 2;
const ALL_RIGHTS = 0xffffffffffffffffn;
// Read and write only: no seek, so the C library does not take it for a terminal either.
const STREAM_RIGHTS = (1n << 1n) | (1n << 6n);

const CLOCK_REALTIME = 0;

// Thrown by proc_exit to leave the module; carries the exit status.
class Exit {
  constructor(status) {
    this.status = status;
  }
}

// Runs `module` (a WebAssembly.Module of a WASI command) once. `stdin` is a Uint8Array, or
// null for no input at all (the program then sees a device that reads nothing, as
// /dev/null). Returns { status, stdout, stderr } with the outputs as Uint8Arrays; a trap
// gives status null and its message in `trap`.
export function runWasi(module, { args = [], env = [], stdin = null } = {}) {
  const encoder = new TextEncoder();
  const argBytes = args.map((a) => encoder.encode(a + "\0"));
  const envBytes = env.map((e) => encoder.encode(e + "\0"));
  const outputs = { 1: [], 2: [] };
  let stdinAt = 0;
  let memory = null;
  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);

  // Writes the sizes of a list of NUL-ended strings, or the strings and their pointers.
  const sizes = (list) => (countPtr, bufSizePtr) => {
    view().setUint32(countPtr, list.length, true);
    view().setUint32(bufSizePtr, list.reduce((n, b) => n + b.length, 0), true);
    return SUCCESS;
  };
  const strings = (list) => (ptrsPtr, bufPtr) => {
    let at = bufPtr;
    list.forEach((b, i) => {
      view().setUint32(ptrsPtr + 4 * i, at, true);
      bytes().set(b, at);
      at += b.length;
    });
    return SUCCESS;
  };
  const isStd = (fd) => fd >= 0 && fd <= 2;
  const nullInput = stdin === null;
  const filetypeOf = (fd) =>
    fd === 0 && nullInput ? FILETYPE_CHARACTER_DEVICE : FILETYPE_UNKNOWN;

  const imports = {
    args_sizes_get: sizes(argBytes),
    args_get: strings(argBytes),
    environ_sizes_get: sizes(envBytes),
    environ_get: strings(envBytes),
    clock_time_get(id, _precision, timePtr) {
      const ms = id === CLOCK_REALTIME ? Date.now() : performance.now();
      view().setBigUint64(timePtr, BigInt(Math.round(ms * 1e6)), true);
      return SUCCESS;
    },
    fd_close: (fd) => (isStd(fd) ? SUCCESS : EBADF),
    fd_fdstat_get(fd, ptr) {
      if (!isStd(fd)) return EBADF;
      const v = view();
      v.setUint8(ptr, filetypeOf(fd));
      v.setUint16(ptr + 2, 0, true);
      const rights = filetypeOf(fd) === FILETYPE_CHARACTER_DEVICE ? ALL_RIGHTS : STREAM_RIGHTS;
      v.setBigUint64(ptr + 8, rights, true);
      v.setBigUint64(ptr + 16, 0n, true);
      return SUCCESS;
    },
    fd_fdstat_set_flags: (fd) => (isStd(fd) ? SUCCESS : EBADF),
    fd_filestat_get(fd, ptr) {
      if (!isStd(fd)) return EBADF;
      bytes().fill(0, ptr, ptr + 64);
      view().setUint8(ptr + 16, filetypeOf(fd));
      view().setBigUint64(ptr + 24, 1n, true);
      return SUCCESS;
    },
    fd_prestat_get: () => EBADF, // no directories
    fd_prestat_dir_name: () => EBADF,
    fd_read(fd, iovs, iovsLen, nreadPtr) {
      if (fd !== 0) return EBADF;
      let n = 0;
      for (let i = 0; i < iovsLen; ++i) {
        const buf = view().getUint32(iovs + 8 * i, true);
        const len = view().getUint32(iovs + 8 * i + 4, true);
        const take = nullInput ? 0 : Math.min(len, stdin.length - stdinAt);
        if (take > 0) bytes().set(stdin.subarray(stdinAt, stdinAt + take), buf);
        stdinAt += take;
        n += take;
        if (take < len) break;
      }
      view().setUint32(nreadPtr, n, true);
      return SUCCESS;
    },
    fd_seek(fd, _offset, _whence, newOffsetPtr) {
      if (!isStd(fd)) return EBADF;
      if (fd !== 0 || !nullInput) return ESPIPE;
      view().setBigUint64(newOffsetPtr, 0n, true);
      return SUCCESS;
    },
    fd_write(fd, iovs, iovsLen, nwrittenPtr) {
      if (fd !== 1 && fd !== 2) return EBADF;
      let n = 0;
      for (let i = 0; i < iovsLen; ++i) {
        const buf = view().getUint32(iovs + 8 * i, true);
        const len = view().getUint32(iovs + 8 * i + 4, true);
        outputs[fd].push(bytes().slice(buf, buf + len));
        n += len;
      }
      view().setUint32(nwrittenPtr, n, true);
      return SUCCESS;
    },
    path_filestat_get: () => ENOTCAPABLE,
    path_open: () => ENOTCAPABLE,
    proc_exit(status) {
      throw new Exit(status);
    },
  };

  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: imports });
  memory = instance.exports.memory;
  let status = 0;
  let trap;
  try {
    instance.exports._start();
  } catch (e) {
    if (e instanceof Exit) status = e.status;
    else {
      status = null;
      trap = String(e);
    }
  }
  const join = (chunks) => {
    const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) out.set(c, (at += c.length) - c.length);
    return out;
  };
  return { status, stdout: join(outputs[1]), stderr: join(outputs[2]), trap };
}
