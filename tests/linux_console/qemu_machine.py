"""A QEMU machine on its QMP socket: keys pressed through send-key, the VGA text screen read
from the machine's memory and the cursor from the VGA CRT controller, while it is stopped."""

import json
import os
import socket
import subprocess
import time

TEXT_MEMORY = 0xB8000
ROWS, COLUMNS = 25, 80
CRTC_INDEX, CRTC_DATA = 0x3D4, 0x3D5
# CRT controller registers: cursor start (bit 5 hides the cursor) and end scan lines, the
# screen's start address and the cursor's location, both in cells from the text memory.
CURSOR_START, CURSOR_END = 0x0A, 0x0B
START_HIGH, START_LOW = 0x0C, 0x0D
LOCATION_HIGH, LOCATION_LOW = 0x0E, 0x0F


class Failure(Exception):
    pass


class Machine:
    def __init__(self, command, run_dir, ready_marker, boot_limit):
        self.run_dir = run_dir
        self.serial_path = os.path.join(run_dir, "serial.log")
        self.socket_path = os.path.join(run_dir, "qmp.sock")
        self.process = subprocess.Popen(
            command + ["-serial", f"file:{self.serial_path}",
                       "-qmp", f"unix:{self.socket_path},server=on,wait=off"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(run_dir, "qemu.err"), "w"))
        self.sock = None
        self.buffer = b""
        try:
            self.wait_for_serial(ready_marker, boot_limit)
            self.connect()
        except BaseException:
            self.close()
            raise

    def serial(self):
        try:
            with open(self.serial_path, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def wait_for_serial(self, text, limit):
        deadline = time.monotonic() + limit
        while text not in self.serial():
            if self.process.poll() is not None:
                raise Failure(f"QEMU ended (status {self.process.returncode}) before "
                              f"{text!r} on the serial line")
            if time.monotonic() > deadline:
                raise Failure(f"no {text!r} on the serial line within {limit} s")
            time.sleep(0.05)

    def connect(self):
        deadline = time.monotonic() + 10
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(self.socket_path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise Failure("QEMU's QMP socket never opened")
                time.sleep(0.05)
        self.sock.settimeout(20)
        self.receive()  # the greeting
        self.command("qmp_capabilities")

    def receive(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failure("QEMU closed its QMP socket")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self.receive()
            if "event" in reply:
                continue
            if "error" in reply:
                raise Failure(f"QMP {name}: {reply['error'].get('desc')}")
            return reply.get("return")

    def human(self, line):
        return self.command("human-monitor-command", **{"command-line": line})

    # --- keys ---

    def press(self, *qcodes, hold_ms=40):
        """One key, with the modifiers before it held down: press("ctrl", "c")."""
        self.command("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes],
                     **{"hold-time": hold_ms})

    # --- the screen, read while the machine stands still ---

    def crtc(self, index):
        self.human(f"o /b {CRTC_INDEX:#x} {index:#x}")
        reply = self.human(f"i /b {CRTC_DATA:#x}")
        # "port[0x03d5] = 0x0e"
        return int(reply.strip().rsplit("=", 1)[1], 16)

    def snapshot(self):
        """The 25 rows of (character, attribute) pairs and the cursor: (row, column) from 1,
        its first and last scan lines and whether the controller shows it."""
        self.command("stop")
        try:
            saved_index = int(self.human(f"i /b {CRTC_INDEX:#x}").strip().rsplit("=", 1)[1], 16)
            start = self.crtc(START_HIGH) << 8 | self.crtc(START_LOW)
            location = self.crtc(LOCATION_HIGH) << 8 | self.crtc(LOCATION_LOW)
            cursor_start, cursor_end = self.crtc(CURSOR_START), self.crtc(CURSOR_END)
            self.human(f"o /b {CRTC_INDEX:#x} {saved_index:#x}")
            path = os.path.join(self.run_dir, "screen.bin")
            self.command("pmemsave", val=TEXT_MEMORY + 2 * start, size=2 * ROWS * COLUMNS,
                         filename=path)
            with open(path, "rb") as f:
                memory = f.read()
        finally:
            self.command("cont")
        cells = [[(memory[2 * (r * COLUMNS + c)], memory[2 * (r * COLUMNS + c) + 1])
                  for c in range(COLUMNS)] for r in range(ROWS)]
        offset = location - start
        cursor = {
            "row": offset // COLUMNS + 1,
            "column": offset % COLUMNS + 1,
            "first_line": cursor_start & 0x1F,
            "last_line": cursor_end & 0x1F,
            "shown": not cursor_start & 0x20 and (cursor_start & 0x1F) <= (cursor_end & 0x1F)
            and 0 <= offset < ROWS * COLUMNS,
        }
        return cells, cursor

    def close(self):
        if self.sock:
            try:
                self.sock.close()
            except OSError:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
