#!/usr/bin/env python3
"""What a windowed program prints reaches the console of a Windows command
prompt under Wine, not only a redirection.

    console_output_test.py <wine64> <console_writer.exe>

`cmd /c console_writer.exe` runs in a pseudo-terminal, where Wine gives cmd
a console drawn on that terminal: what the console shows comes back as the
terminal's UTF-8. Then the same with standard output and error redirected
to pipes: the bytes are the program's UTF-8. Needs WINEPREFIX (scripts/with-wine).
"""

import os
import pty
import select
import subprocess
import sys
import time

LIMIT = 60  # seconds for Wine to start and end; every wait below is bounded
OUT = "_retail_/\u00c4CCOUNT/2026-12-15T21-04-05Z-0123456789ab.lua.gz"
ERR = "standard error \u2026"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def on_terminal(argv):
    """What the program's run shows on a terminal, as text."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(argv[0], argv)
    shown = b""
    end = time.monotonic() + LIMIT
    ended = False
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the terminal closed: the run is over
                break
            if not chunk:
                break
            shown += chunk
        elif ended:
            break
        elif os.waitpid(pid, os.WNOHANG)[0]:
            ended = True  # read what is left, then stop
    else:
        os.kill(pid, 9)
        raise SystemExit("the run did not end in %d s; shown: %r" % (LIMIT, shown))
    os.close(fd)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    return shown.decode("utf-8", "replace")


def main():
    wine, exe = sys.argv[1:3]
    if not os.environ.get("WINEPREFIX"):
        raise SystemExit("WINEPREFIX is not set: run under scripts/with-wine")
    argv = [wine, "cmd", "/c", windows_path(os.path.abspath(exe))]

    shown = on_terminal(argv)
    assert OUT in shown, "standard output did not reach the console: %r" % shown
    assert ERR in shown, "standard error did not reach the console: %r" % shown

    done = subprocess.run(argv, capture_output=True, timeout=LIMIT, stdin=subprocess.DEVNULL)
    assert done.stdout.replace(b"\r\n", b"\n") == (OUT + "\n").encode(), done.stdout
    assert done.stderr.replace(b"\r\n", b"\n").endswith((ERR + "\n").encode()), done.stderr
    print("console output: passed")


if __name__ == "__main__":
    main()
