"""Runs the game on the Linux console of a QEMU machine (VGA text mode, vgacon) and compares
the console's text memory, cell by cell in character and attribute, and its cursor with the
screen the program itself holds after the same keys.

Usage: console_suite.py KERNEL INITRAMFS MODEL_TOOL RUN_DIR"""

import argparse
import os
import signal
import subprocess
import sys
import time

from model import cell_differences, model_after, screen_text
from qemu_machine import Failure, Machine

# The whole run, boot included, must end within this.
SUITE_LIMIT = 240
# A machine under KVM is up in a second or two; one that is not by then never comes up.
KVM_BOOT_LIMIT = 6
TCG_BOOT_LIMIT = 60
# How long the console gets to show what the program drew.
SETTLE_LIMIT = 5
# The pause after Ctrl+C drops the keys typed meanwhile; the key that ends it comes after.
BREAK_PAUSE = 1.0
READY = "textlife-console-ready"
# The names of the checks passed so far.
PASSED = []


def passed(name):
    PASSED.append(name)
    print(f"ok   {name}", flush=True)

# What the Linux console sends for each key (its default keymap), as the key decoder's table
# has it: the bytes for the model, the QEMU key codes for the machine.
KEYS = {
    "Ins": (["insert"], "\\x1b[2~"),
    "Del": (["delete"], "\\x1b[3~"),
    "Home": (["home"], "\\x1b[1~"),
    "End": (["end"], "\\x1b[4~"),
    "Left": (["left"], "\\x1b[D"),
    "Right": (["right"], "\\x1b[C"),
    "Backspace": (["backspace"], "\\x7f"),
    "Esc": (["esc"], "\\x1b"),
    "Tab": (["tab"], "\\t"),
    "Enter": (["ret"], "\\r"),
    # The console sends End for Ctrl+End; Ctrl+E deletes to the end there.
    "Ctrl+End": (["ctrl", "end"], "\\x1b[4~"),
    "Ctrl+E": (["ctrl", "e"], "\\x05"),
    "Ctrl+C": (["ctrl", "c"], "\\x03"),
}
SYMBOLS = {" ": ["spc"], "-": ["minus"], ".": ["dot"], "/": ["slash"], "\r": ["ret"],
           "=": ["equal"], "&": ["shift", "7"]}


def qcodes_of(ch):
    if ch.isdigit() or ch.islower():
        return [ch]
    if ch.isupper():
        return ["shift", ch.lower()]
    return SYMBOLS[ch]


def spelled(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r")


class ConsoleRun:
    """The console with one run of the program on it, and the keys that run has had."""

    def __init__(self, machine, tool, term, shapes=True):
        self.machine = machine
        self.tool = tool
        self.term = term
        # False: the cursor keeps the console's own shape, an underline, whatever the model's.
        self.shapes = shapes
        self.chunks = []

    def type(self, text):
        for ch in text:
            self.machine.press(*qcodes_of(ch))
        self.chunks.append(spelled(text))

    def key(self, name):
        qcodes, spelling = KEYS[name]
        self.machine.press(*qcodes)
        self.chunks.append(spelling)

    def check(self, name, rows=range(1, 26), cursor_checked=True):
        """Waits for the console to show the model's screen and cursor; fails with the first
        differences when it does not."""
        model = model_after(self.tool, self.chunks)
        deadline = time.monotonic() + SETTLE_LIMIT
        while True:
            cells, cursor = self.machine.snapshot()
            problems = cell_differences(cells, model, rows)
            if cursor_checked:
                problems += cursor_differences(
                    cursor, model.cursor if self.shapes else dict(model.cursor, shape="underline"))
            if not problems:
                passed(f"{self.term}: {name}")
                return model
            if time.monotonic() > deadline:
                raise Failure(f"{self.term}: {name}: the console differs from the model:\n  " +
                              "\n  ".join(problems) + "\nconsole:\n" + screen_text(cells) +
                              "\nmodel:\n" + screen_text(model.cells))
            time.sleep(0.1)


def cursor_differences(cursor, want):
    if not want["visible"]:
        return ["the console shows a cursor the model hides"] if cursor["shown"] else []
    if not cursor["shown"]:
        return ["the console hides the cursor the model shows"]
    problems = []
    if (cursor["row"], cursor["column"]) != (want["row"], want["column"]):
        problems.append(f"cursor at {cursor['row']},{cursor['column']}, model at "
                        f"{want['row']},{want['column']}")
    # vgacon's underline covers the cell's last sixth; its lower half starts mid-cell.
    height = cursor["last_line"] - cursor["first_line"] + 1
    shape = "underline" if height <= 3 else "half_block"
    if shape != want["shape"]:
        problems.append(f"cursor scan lines {cursor['first_line']}-{cursor['last_line']} "
                        f"({shape}), model {want['shape']}")
    return problems


class KvmMemo:
    """Remembers, beside the kernel, that KVM did not boot it on this host with this QEMU, so
    later runs go straight to TCG instead of waiting out KVM_BOOT_LIMIT each time (KVM nested
    in a virtual machine may run the firmware and then hang as the kernel leaves real mode)."""

    def __init__(self, kernel):
        self.path = os.path.join(os.path.dirname(kernel), "kvm-does-not-boot")
        try:
            qemu = subprocess.run(["qemu-system-x86_64", "--version"], capture_output=True,
                                  text=True, check=False).stdout.splitlines()[:1]
        except OSError:
            qemu = []
        self.key = f"{os.uname().release} {' '.join(qemu)}\n"

    def failed_before(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return f.read() == self.key
        except OSError:
            return False

    def note_failure(self):
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(self.key)

    def forget(self):
        try:
            os.remove(self.path)
        except FileNotFoundError:
            pass


def start_machine(kernel, initramfs, run_dir):
    # -pidfile: the calling script ends QEMU by it if this process is killed first.
    base = ["qemu-system-x86_64", "-m", "256", "-display", "none", "-monitor", "none",
            "-nic", "none", "-no-reboot", "-pidfile", os.path.join(run_dir, "qemu.pid"),
            "-kernel", kernel, "-initrd", initramfs,
            "-append", "console=ttyS0 console=tty0 vga=normal quiet loglevel=1"]
    accel = os.environ.get("TEXTLIFE_CONSOLE_ACCEL")
    memo = KvmMemo(kernel)
    if accel:
        tries = [accel]
    elif not os.access("/dev/kvm", os.R_OK | os.W_OK):
        tries = ["tcg"]
    elif memo.failed_before():
        print(f"note: KVM did not boot this kernel here before ({memo.path}); TCG alone "
              "(remove that file, or set TEXTLIFE_CONSOLE_ACCEL=kvm, to try KVM again)",
              flush=True)
        tries = ["tcg"]
    else:
        tries = ["kvm", "tcg"]
    for i, way in enumerate(tries):
        limit = KVM_BOOT_LIMIT if way == "kvm" else TCG_BOOT_LIMIT
        started = time.monotonic()
        try:
            machine = Machine(base + ["-accel", way], run_dir, READY, limit)
        except Failure as error:
            if way == "kvm":
                memo.note_failure()
            if i + 1 == len(tries):
                raise
            print(f"note: no boot under {way} ({error}); trying {tries[i + 1]}", flush=True)
            continue
        if way == "kvm":
            memo.forget()
        print(f"booted under {way} in {time.monotonic() - started:.1f} s", flush=True)
        return machine
    raise Failure("no way to run the machine")


def check_vgacon(machine):
    log = machine.serial()
    if "Console: colour VGA+ 80x25" not in log or "vtcon: (S) VGA+" not in log:
        raise Failure("the console is not vgacon in 80x25 text mode:\n" + log)
    if "frame buffer" in log or "fb0" in log:
        raise Failure("a frame buffer console took over:\n" + log)
    passed("the console is vgacon, colour VGA+ 80x25")


def wait_for_status(machine, count):
    """The serial line's count-th exit status of the program."""
    deadline = time.monotonic() + SETTLE_LIMIT
    while True:
        statuses = [line.split()[-1] for line in machine.serial().splitlines()
                    if line.startswith("textlife exit status")]
        if len(statuses) >= count:
            return statuses[count - 1]
        if time.monotonic() > deadline:
            raise Failure(f"the program's exit status #{count} never came: "
                          + machine.serial()[-400:])
        time.sleep(0.1)


def linux_run(machine, tool):
    """TERM=linux, as init starts the program: every check up to the Ctrl+C stop."""
    run = ConsoleRun(machine, tool, "TERM=linux")
    run.check("start-up screen")
    run.type("n")
    run.check("the x question, its cursor an underline")
    run.type("99\r")
    run.check("a refused answer: Redo from start")
    for text in ["10\r", "5\r", "n11\r5\r", "n12\r5\r", "r"]:
        run.type(text)
    run.check("a blinker after Run")
    # More Runs: the console keeps a cursor saved at the counter and the Runs come back to it.
    run.type("rrr")
    run.check("the blinker after four Runs")

    run.type("n")
    run.type("1234")
    run.check("an answer typed")
    for name in ["Left", "Left"]:
        run.key(name)
    run.check("Left")
    run.key("Ins")
    run.check("Ins: insert, its cursor a lower half block")
    run.type("5")
    run.check("a digit inserted")
    run.key("Home")
    run.check("Home")
    run.key("Del")
    run.check("Del")
    run.key("Ins")
    run.type("7")
    run.check("Ins again: overwrite, an underline cursor")
    run.key("End")
    run.check("End")
    run.key("Backspace")
    run.check("Backspace")
    run.key("Right")
    run.key("Tab")
    run.check("Right at the end, then Tab")
    run.key("Home")
    run.key("Right")
    run.key("Ctrl+End")
    run.check("Ctrl+End, sent by the console as End")
    run.key("Home")
    run.key("Right")
    run.key("Ctrl+E")
    run.check("Ctrl+E: delete to the end")
    run.key("Esc")
    run.check("Esc clears the answer")
    run.type("20\r20\r")
    run.check("the answer after editing")

    run.type("n3")
    run.key("Ctrl+C")
    run.check("Ctrl+C in an answer: *Break*, Hit any key to return to system")
    time.sleep(BREAK_PAUSE)
    run.type("x")
    status = wait_for_status(machine, 1)
    if status != "0":
        raise Failure(f"TERM=linux: the stop after Ctrl+C ended with status {status}, not 0")
    passed("TERM=linux: a key after the pause ends the program with status 0")


def xterm_run(machine, tool):
    """TERM=xterm-256color, started from the console's shell: the questions to the terminal,
    the screens, Quit, and the shell after it."""
    for ch in "textlife-as xterm-256color\r":
        machine.press(*qcodes_of(ch))
    # The console takes no DECSCUSR, the cursor shape xterm's terminal type makes the program
    # send: the cursor stays the console's underline in insert and overwrite alike.
    run = ConsoleRun(machine, tool, "TERM=xterm-256color", shapes=False)
    run.check("start-up screen, no answer of the console taken for a key")
    run.type("n")
    run.check("the x question, its cursor an underline")
    run.type("0\r")
    run.check("a refused answer: Redo from start")
    run.key("Ins")
    run.type("10")
    run.check("Ins: insert, the cursor still the console's underline")
    run.type("\r5\rn11\r5\rn12\r5\rr")
    run.check("a blinker after Run")
    run.type("q")
    status = wait_for_status(machine, 2)
    if status != "0":
        raise Failure(f"TERM=xterm-256color: Quit ended with status {status}, not 0")
    final = run.check("after Quit: the last screen stays on rows 1-24", rows=range(1, 25),
                      cursor_checked=False)
    if final.state != "status 0":
        raise Failure(f"the model did not end on Quit: {final.state}")
    cells, cursor = machine.snapshot()
    prompt = "".join(chr(ch) for ch, _ in cells[24]).rstrip()
    if prompt != "/ #" or not cursor["shown"] or (cursor["row"], cursor["column"]) != (25, 5):
        raise Failure(f"after Quit row 25 holds {prompt!r}, the cursor {cursor}: not the "
                      "shell's prompt and its cursor")
    passed("after Quit: the shell's prompt on row 25, its cursor shown after it")

    for ch in "echo typed-back\r":
        machine.press(*qcodes_of(ch))
    deadline = time.monotonic() + SETTLE_LIMIT
    while True:
        cells, _ = machine.snapshot()
        rows = ["".join(chr(ch) for ch, _ in row).rstrip() for row in cells]
        if rows[-3] == "/ # echo typed-back" and rows[-2] == "typed-back":
            break
        if time.monotonic() > deadline:
            raise Failure("after Quit the console's shell does not echo what is typed:\n" +
                          screen_text(cells))
        time.sleep(0.1)
    passed("after Quit the console's shell echoes what is typed and runs it")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kernel")
    parser.add_argument("initramfs")
    parser.add_argument("model_tool")
    parser.add_argument("run_dir")
    args = parser.parse_args()

    def out_of_time(signum, frame):
        raise Failure(f"the console suite took longer than {SUITE_LIMIT} s")
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(SUITE_LIMIT)

    machine = None
    try:
        machine = start_machine(args.kernel, args.initramfs, args.run_dir)
        check_vgacon(machine)
        linux_run(machine, args.model_tool)
        xterm_run(machine, args.model_tool)
    except Failure as error:
        print(f"FAIL {error}", flush=True)
        print(f"{len(PASSED)} passed, 1 failed")
        return 1
    finally:
        signal.alarm(0)
        if machine:
            machine.close()
    print(f"{len(PASSED)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
