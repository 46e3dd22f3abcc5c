"""Who writes into the user's HOME while the suite runs: fanotify names the process of every
write on HOME's file system, and a process is the suite's when it carries a run's mark. On a
developer's busy machine a shell's history or top's settings are written meanwhile; those are
other programs', not the suite's. fanotify needs CAP_SYS_ADMIN: without it no writer is
known, and every change counts."""

import ctypes
import os
import struct
import threading

import leftovers

FAN_CLASS_NOTIF = 0x0
FAN_CLOEXEC = 0x1
FAN_MARK_ADD = 0x1
FAN_MARK_FILESYSTEM = 0x100
FAN_MODIFY = 0x2
FAN_CLOSE_WRITE = 0x8
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len, mask, fd, pid.
EVENT = struct.Struct("=IBBHQii")


def is_suites(pid):
    """None when the process has gone before it could be asked."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return any(v.startswith(leftovers.MARK.encode() + b"=") for v in f.read().split(b"\0"))
    except OSError:
        return None


class WriteWatch:
    """Writes on the file system of home, from start() to stop(): by_inode maps each inode
    written under home to the writers, "suite", "other" or "gone" (not told)."""

    def __init__(self, home):
        self.home = os.path.realpath(home) + "/"
        self.by_inode = {}
        self.watching = False
        self.fd = -1
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                       ctypes.c_int, ctypes.c_char_p]
        fd = libc.fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, os.O_RDONLY | os.O_LARGEFILE)
        if fd < 0:
            self.error = os.strerror(ctypes.get_errno())
            return
        if libc.fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM,
                              FAN_MODIFY | FAN_CLOSE_WRITE, -100, home.encode()) != 0:
            self.error = os.strerror(ctypes.get_errno())
            os.close(fd)
            return
        self.error = None
        self.watching = True
        self.fd = fd
        self.stopping = False
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def works(self):
        return self.watching

    def read(self):
        while not self.stopping:
            try:
                data = os.read(self.fd, 64 * 1024)
            except OSError:
                return
            at = 0
            while at + EVENT.size <= len(data):
                length, _, _, _, _, fd, pid = EVENT.unpack_from(data, at)
                at += length or EVENT.size
                if fd < 0:
                    continue
                try:
                    path = os.readlink(f"/proc/self/fd/{fd}")
                    if path.startswith(self.home):
                        kind = {True: "suite", False: "other", None: "gone"}[is_suites(pid)]
                        if pid == os.getpid():
                            kind = "suite"
                        self.by_inode.setdefault(os.fstat(fd).st_ino, set()).add(kind)
                except OSError:
                    pass
                finally:
                    os.close(fd)

    def stop(self):
        if self.fd >= 0:
            self.stopping = True
            # A write of our own wakes the reader for its last look.
            os.close(self.fd)
            self.fd = -1
