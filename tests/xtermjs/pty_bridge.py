"""Runs a program in a pseudo-terminal of 80x25 and joins that terminal to this process's
standard input and output, as a terminal emulator's own side would: what comes in is typed,
what the program writes comes out. Ends when the program has ended and its output is all
out, with one line on standard error, "exit N" or "signal N".

Usage: pty_bridge.py TERM PROGRAM [ARG...]"""

import fcntl
import os
import select
import struct
import subprocess
import sys
import termios


def main():
    term, argv = sys.argv[1], sys.argv[2:]
    master, slave = os.openpty()
    # The size is there before the program can ask for it.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM=term, LANG="C.UTF-8")
    child = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                             start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    inputs = [sys.stdin.fileno(), master]
    while master in inputs:
        ready, _, _ = select.select(inputs, [], [])
        if sys.stdin.fileno() in ready:
            data = os.read(sys.stdin.fileno(), 4096)
            if data:
                os.write(master, data)
            else:
                inputs.remove(sys.stdin.fileno())
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: the program's side has closed
                data = b""
            if data:
                os.write(sys.stdout.fileno(), data)
            else:
                inputs.remove(master)
    status = child.wait()
    print(f"exit {status}" if status >= 0 else f"signal {-status}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
