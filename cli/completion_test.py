#!/usr/bin/env python3
"""Drives bash (with bash-completion), zsh and fish at a pseudo-terminal with the completion
files of cli/ and checks what they offer: option names, format names, and file names after
the @ of a file include. Also checks that `cmake --install` puts each file where its shell
looks, for the prefixes /usr/local and /usr.

    completion_test.py SOURCE_DIR BUILD_DIR
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, BUILD = sys.argv[1], sys.argv[2]
CLI = os.path.join(SOURCE, "cli")
failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}\n{detail}")


class Terminal:
    """An interactive shell on a pseudo-terminal."""

    def __init__(self, argv, env, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)

    def read(self, quiet=0.4, most=8.0):
        """What the shell writes until it has been quiet for `quiet` seconds."""
        out = b""
        end = time.time() + most
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                break
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out.decode("utf-8", "replace")

    def send(self, text, quiet=0.4):
        os.write(self.fd, text.encode())
        return self.read(quiet)

    def close(self):
        try:
            os.write(self.fd, b"\x03\x04exit\n")
        except OSError:
            pass
        os.close(self.fd)
        os.waitpid(self.pid, 0)


def completions_offered(terminal, line):
    """The screen after typing `line` and pressing tab, and after a second tab (which lists
    the choices where the first only completed what they share), with the line cleared after.
    """
    first = terminal.send(line + "\t", quiet=0.6)
    second = terminal.send("\t", quiet=0.6)
    terminal.send("\x03", quiet=0.4)  # drop the line
    return first, second


def drive(argv, setup, cases, env, cwd, shell):
    terminal = Terminal(argv, env, cwd)
    try:
        terminal.read(quiet=1.0)
        for command in setup:
            terminal.send(command + "\n", quiet=0.8)
        for line, expected, unexpected in cases:
            first, second = completions_offered(terminal, line)
            for word in expected:
                check(f"{shell}: '{line}' offers {word}", word in first + second, first + second)
            # A second tab after a completed word lists what may follow it.
            for word in unexpected:
                check(f"{shell}: '{line}' does not offer {word}", word not in first, first)
    finally:
        terminal.close()


def main():
    work = tempfile.mkdtemp(prefix="tavlo-completion-")
    try:
        os.mkdir(os.path.join(work, "home"))
        os.mkdir(os.path.join(work, "dir"))
        for name in ("settings.json", "servers.yaml", "other.txt"):
            open(os.path.join(work, "dir", name), "w").close()
        os.mkdir(os.path.join(work, "dir", "sub"))
        env = {"HOME": os.path.join(work, "home"), "PATH": "/usr/bin:/bin", "TERM": "dumb",
               "LANG": "C.UTF-8", "PS1": "$ ", "PROMPT": "$ "}
        cwd = os.path.join(work, "dir")
        # Cases: the line typed, texts the screen must show, texts it must not.
        cases = [
            ("tavlo --outp", ["--output"], []),
            ("tavlo -o ", ["yaml", "lines", "cbor"], []),
            ("tavlo --input ", ["ndjson", "lines"], []),
            ("tavlo --ea", ["--each"], []),
            ("tavlo cfg: @se", ["settings.json", "servers.yaml"], ["other.txt"]),
            ("tavlo x:@sett", ["settings.json"], ["servers.yaml"]),
        ]
        drive(["bash", "--norc", "--noprofile", "-i"],
              ["bind 'set bell-style none'", "bind 'set show-all-if-ambiguous on'",
               "source /usr/share/bash-completion/bash_completion",
               f"source {CLI}/tavlo.bash"], cases, env, cwd, "bash")
        zdir = os.path.join(work, "zfunc")
        os.mkdir(zdir)
        shutil.copy(os.path.join(CLI, "tavlo.zsh"), os.path.join(zdir, "_tavlo"))
        drive(["zsh", "-f", "-i"],
              [f"fpath=({zdir} $fpath)", "autoload -U compinit && compinit -u -d " +
               os.path.join(work, "zcompdump"), "setopt nobeep"], cases, env, cwd, "zsh")
        # fish answers completions without a terminal.
        for line, expected, unexpected in cases:
            out = subprocess.run(
                ["fish", "--no-config", "-c",
                 f"source {CLI}/tavlo.fish; complete -C '{line}'"],
                capture_output=True, text=True, env=env, cwd=cwd).stdout
            for word in expected:
                check(f"fish: '{line}' offers {word}", word in out, out)
            for word in unexpected:
                check(f"fish: '{line}' does not offer {word}", word not in out, out)

        # Installed files land where their shells look.
        zsh_dirs = subprocess.run(["zsh", "-fc", "print -l $fpath"], capture_output=True,
                                  text=True, env=env).stdout.split()
        # With a fresh HOME, fish reads no configuration of a user.
        fish_dirs = subprocess.run(["fish", "-c", "printf '%s\\n' $fish_complete_path"],
                                   capture_output=True, text=True, env=env).stdout.split()
        for prefix in ("/usr/local", "/usr"):
            dest = os.path.join(work, "install" + prefix.replace("/", "-"))
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                           env=dict(os.environ, DESTDIR=dest), check=True,
                           stdout=subprocess.DEVNULL)
            installed = []
            for root, _, files in os.walk(dest):
                installed += [os.path.join(root, f)[len(dest):] for f in files]
            # bash-completion reads completions/ of each XDG data folder, by default
            # /usr/local/share and /usr/share.
            bash_dirs = ["/usr/local/share/bash-completion/completions",
                         "/usr/share/bash-completion/completions"]
            for shell, name, dirs in (("bash", "tavlo", bash_dirs), ("zsh", "_tavlo", zsh_dirs),
                                      ("fish", "tavlo.fish", fish_dirs)):
                found = [p for p in installed if os.path.basename(p) == name
                         and os.path.dirname(p) in dirs]
                check(f"{prefix}: the {shell} completion is installed where {shell} looks",
                      len(found) == 1, "\n".join(installed))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
