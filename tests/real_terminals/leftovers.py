"""Every process a terminal or host starts ends with its run. Each run's environment carries
a mark of its own, which every process started from it inherits, daemons that leave the
process group included (a session bus, sakura's accessibility bus); at the end of the run
whatever still carries the mark is ended."""

import os
import signal
import time

MARK = "TEXTLIFE_SUITE_RUN"


def process_gone(pid):
    """Ended: no such process, or one that waits only to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


def marked(run_dir):
    """{pid: command name} of the processes that carry the run's mark."""
    wanted = f"{MARK}={run_dir}".encode()
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/comm") as f:
                found[int(entry)] = f.read().strip()
        except OSError:
            continue
    return found


def end(run_dir):
    """Ends every process of the run that is still there; returns their names, sorted."""
    names = []
    for _ in range(5):
        left = marked(run_dir)
        if not left:
            break
        for pid, name in left.items():
            try:
                os.kill(pid, signal.SIGKILL)
                names.append(name)
            except ProcessLookupError:
                pass
        # A killed process keeps its environment until it is reaped; its parent, ended too,
        # hands it to init, which reaps it.
        time.sleep(0.2)
    return sorted(set(names))
