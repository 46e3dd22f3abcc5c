"""Who changes the user's HOME while the suite runs: fanotify names the process of every
write, and of every name made, removed or moved, on HOME's file system, and a process is the
suite's when it carries a run's mark. On a developer's busy machine a shell's history, top's
settings or pyenv's shims change meanwhile; those are other programs', not the suite's.
fanotify needs CAP_SYS_ADMIN: without it no writer is known, and every change counts."""

import ctypes
import os
import struct
import threading

import leftovers

FAN_CLASS_NOTIF = 0x0
FAN_CLOEXEC = 0x1
FAN_REPORT_FID = 0x200
FAN_MARK_ADD = 0x1
FAN_MARK_FILESYSTEM = 0x100
FAN_MODIFY = 0x2
FAN_ATTRIB = 0x4
FAN_CLOSE_WRITE = 0x8
FAN_MOVED_FROM = 0x40
FAN_MOVED_TO = 0x80
FAN_CREATE = 0x100
FAN_DELETE = 0x200
FAN_ONDIR = 0x40000000
AT_FDCWD = -100
MAX_HANDLE = 128
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len, mask, fd, pid.
EVENT = struct.Struct("=IBBHQii")
# struct fanotify_event_info_header, then the fsid, then struct file_handle's two fields.
INFO = struct.Struct("=BBH")
HANDLE = struct.Struct("=Ii")
FSID_SIZE = 8


def is_suites(pid):
    """None when the process has gone before it could be asked."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return any(v.startswith(leftovers.MARK.encode() + b"=") for v in f.read().split(b"\0"))
    except OSError:
        return None


class FileHandle(ctypes.Structure):
    _fields_ = [("handle_bytes", ctypes.c_uint), ("handle_type", ctypes.c_int),
                ("f_handle", ctypes.c_ubyte * MAX_HANDLE)]


class WriteWatch:
    """Changes on the file system of home, from start to stop(): writers(path) tells who
    changed a file's content or a directory's names, "suite", "other" or "gone" (not told)."""

    def __init__(self, home):
        self.by_handle = {}
        self.available = False
        self.watching = False
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                            ctypes.c_int, ctypes.c_char_p]
        fd = self.libc.fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_REPORT_FID,
                                     os.O_RDONLY | os.O_LARGEFILE)
        if fd < 0:
            self.error = os.strerror(ctypes.get_errno())
            return
        mask = (FAN_MODIFY | FAN_ATTRIB | FAN_CLOSE_WRITE | FAN_CREATE | FAN_DELETE |
                FAN_MOVED_FROM | FAN_MOVED_TO | FAN_ONDIR)
        if self.libc.fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, mask, AT_FDCWD,
                                   home.encode()) != 0:
            self.error = os.strerror(ctypes.get_errno())
            os.close(fd)
            return
        self.error = None
        self.available = True
        self.watching = True
        self.fd = fd
        threading.Thread(target=self.read, daemon=True).start()

    def works(self):
        return self.available

    def read(self):
        while self.watching:
            try:
                data = os.read(self.fd, 64 * 1024)
            except OSError:
                return
            at = 0
            while at + EVENT.size <= len(data):
                length, _, _, metadata_length, _, _, pid = EVENT.unpack_from(data, at)
                info = at + metadata_length
                if info + INFO.size + FSID_SIZE + HANDLE.size <= at + length:
                    size, kind = HANDLE.unpack_from(data, info + INFO.size + FSID_SIZE)
                    start = info + INFO.size + FSID_SIZE + HANDLE.size
                    key = (kind, bytes(data[start:start + size]))
                    writer = {True: "suite", False: "other", None: "gone"}[
                        pid == os.getpid() or is_suites(pid)]
                    self.by_handle.setdefault(key, set()).add(writer)
                at += length or EVENT.size

    def stop(self):
        self.watching = False

    def writers(self, path):
        """Who changed the file or directory at path; empty when no one was seen to."""
        handle = FileHandle(handle_bytes=MAX_HANDLE)
        mount = ctypes.c_int()
        if self.libc.name_to_handle_at(AT_FDCWD, path.encode(), ctypes.byref(handle),
                                       ctypes.byref(mount), 0) != 0:
            return set()
        key = (handle.handle_type, bytes(handle.f_handle[:handle.handle_bytes]))
        return self.by_handle.get(key, set())
