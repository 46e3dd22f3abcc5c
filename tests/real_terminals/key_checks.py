"""The key check: presses every key of a terminal's data file while the key recorder runs in
the terminal, and compares what arrived with what the file holds."""

import os

from x_display import Failure, wait_for

# Pressed after every key: its byte ends the key's recording. No key in the files sends it.
SENTINEL_KEY = "ctrl+backslash"
SENTINEL = b"\x1c"
KEPT = "kept"


class KeyLine:
    def __init__(self, key, sent, pc):
        self.key = key  # as xdotool presses it; "type:" and text for typed text
        self.sent = sent  # hex bytes, "-" for nothing, KEPT for a key not pressed
        self.pc = pc  # the PC keys the game must get from those bytes

    def expected_bytes(self):
        return b"" if self.sent == "-" else bytes.fromhex(self.sent)


def data_file(directory, terminal):
    return os.path.join(directory, terminal + ".keys")


def read_key_file(path):
    if not os.path.exists(path):
        raise Failure(f"no data file {path}: record one with run_suite.py --record")
    lines = []
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            text = text.rstrip("\n")
            if not text or text.startswith("#"):
                continue
            fields = [field.strip() for field in text.split("|")]
            if len(fields) != 3:
                raise Failure(f"{path}:{number}: not three fields")
            lines.append(KeyLine(*fields))
    return lines


def spelled(data):
    return " ".join(f"{b:02x}" for b in data) if data else "-"


# A keypad key with NumLock on, as "NumLock KP_Home" (the key that is 7 then).
NUM_LOCK = "NumLock "


# The typed characters of the data files that are not on the keyboard map, by keysym.
TYPED_KEYSYMS = {"é": "eacute", "£": "sterling", "ü": "udiaeresis", "€": "EuroSign",
                 "ß": "ssharp", "Ω": "Greek_OMEGA"}


def keysyms(key):
    """What xdotool presses for a key of a data file, in order."""
    if key.startswith(NUM_LOCK):
        key = key[len(NUM_LOCK):]
    if key.startswith("type:"):
        return [TYPED_KEYSYMS.get(c, c) for c in key[len("type:"):]]
    return [key]


def press(display, key):
    display.key(*keysyms(key), SENTINEL_KEY)


def record_keys(display, recording, lines):
    """Presses each key that is not kept, and its sentinel; returns {key: bytes sent}."""
    def content():
        with open(recording, "rb") as f:
            return f.read()

    # The first sentinel ends whatever arrived before the first key.
    display.key(SENTINEL_KEY)
    start = wait_for(lambda: content().rfind(SENTINEL) + 1, 5, "the recorder to get the first key")
    display.bind_keysyms(sorted(TYPED_KEYSYMS.values()))
    sent = {}
    num_lock = False
    display.num_lock(num_lock)
    for key in [line.key for line in lines if line.sent != KEPT]:
        if key.startswith(NUM_LOCK) != num_lock:
            num_lock = not num_lock
            display.num_lock(num_lock)
        press(display, key)
        def sentinel_seen():
            end = content().find(SENTINEL, start)
            return end + 1 if end >= 0 else 0
        try:
            end = wait_for(sentinel_seen, 5, f"the key pressed after {key}")
        except Failure as failure:
            raise Failure(f"after {key}: {failure}") from None
        sent[key] = content()[start:end - 1]
        start = end
    display.num_lock(False)
    return sent


def compare(lines, sent):
    """What the terminal sent that its data file does not hold."""
    problems = []
    for line in lines:
        if line.sent == KEPT:
            continue
        got = sent.get(line.key)
        if got is not None and got != line.expected_bytes():
            problems.append(f"{line.key} sends {spelled(got)}, the data file holds {line.sent}")
    return problems


def write_key_file(path, terminal, lines, sent):
    """Writes what was recorded, keeping the kept keys and the PC keys already in the file;
    "?" marks the PC keys of a spelling that changed, for a person to fill in."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"# What {terminal} sends for each key, recorded by scripts/test-terminals.\n"
                "# key as xdotool presses it | bytes sent (hex; - nothing; kept: the terminal\n"
                "# takes it for a menu, help, a new window or full screen, so it is not\n"
                "# pressed) | PC keys the game must get (a character code, 0 and a scan code\n"
                "# for an extended key; - none)\n")
        for line in lines:
            if line.sent == KEPT:
                bytes_sent = KEPT
            else:
                bytes_sent = spelled(sent.get(line.key, b""))
            pc = line.pc if bytes_sent == line.sent else "?"
            f.write(f"{line.key} | {bytes_sent} | {pc}\n")
