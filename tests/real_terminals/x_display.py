"""A private X display for the real-terminal suite: Xvfb, keys through XTEST, windows and
screenshots, and waiting on conditions with a deadline instead of sleeping."""

import os
import subprocess
import time

# How often a condition is looked at again while it is awaited.
POLL_INTERVAL = 0.02


class Failure(Exception):
    """A check that failed, with a message that names what was expected and what was seen."""


def wait_for(condition, timeout, what):
    """Returns condition()'s first true value; fails after timeout seconds without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"gave up after {timeout:g} s waiting for {what}")
        time.sleep(POLL_INTERVAL)


def attempt(condition):
    """The condition as a wait_for condition: a Failure inside it counts as not yet."""
    def tried():
        try:
            return condition()
        except Failure:
            return None
    return tried


def wait_for_steady(shoot, timeout, what, accept=lambda image: image):
    """Takes shots until two in a row are alike, so that nothing is caught half drawn or in
    a passing notice, and accept() takes the second: returns accept's value. A Failure from
    shoot() or accept() counts as not yet."""
    last = [None]

    def steady():
        image = shoot()
        previous, last[0] = last[0], image
        if previous is None or previous.ppm != image.ppm:
            return None
        return accept(image)
    return wait_for(attempt(steady), timeout, what)


class Image:
    """An RGB picture read from a binary PPM."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("screenshot is not an 8-bit binary PPM")
        self.width = int(fields[1])
        self.height = int(fields[2])
        self.ppm = ppm
        self.data = memoryview(ppm)[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return (self.data[i], self.data[i + 1], self.data[i + 2])

    def save_png(self, path):
        subprocess.run(["convert", "ppm:-", "png:" + path], input=self.ppm, check=True)


class Display:
    """Xvfb on a free display number, stopped by stop()."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.bound = False

    def stop(self):
        self.server.terminate()
        self.server.wait()

    def run(self, *args, check=True, env=None):
        """Runs a command on this display; env adds to or replaces its environment."""
        result = subprocess.run(list(args), env=dict(self.env, **(env or {})),
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def visible_windows(self):
        out = self.run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "", check=False)
        return {int(w) for w in out.split()}

    def window_geometry(self, window):
        out = self.run("xwininfo", "-id", str(window))
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Width"]), int(values["Height"]))

    def window_exists(self, window):
        return self.run("xwininfo", "-id", str(window), check=False) != ""

    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", str(window))

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def num_lock(self, on):
        self.run("numlockx", "on" if on else "off")

    def type(self, text):
        self.run("xdotool", "type", text)

    def close_window(self, window):
        """Closes the window as a window manager's close does: the terminal's connection
        ends and the terminal goes, hanging up the programs that ran in it."""
        self.run("xdotool", "windowkill", str(window), check=False)

    def bind_keysyms(self, keysyms):
        """Puts keysyms the keyboard map lacks on free keys for good. xdotool would map them
        only for the moment of the key press, and a terminal that reads the new map late
        misses the key."""
        if self.bound:
            return
        self.bound = True
        free = [line.split()[1] for line in self.run("xmodmap", "-pke").splitlines()
                if len(line.split()) == 3 and int(line.split()[1]) > 8]
        if len(free) < len(keysyms):
            raise Failure(f"the keyboard map has {len(free)} free keys, {len(keysyms)} needed")
        for keycode, keysym in zip(free, keysyms):
            self.run("xmodmap", "-e", f"keycode {keycode} = {keysym} {keysym}")

    def screenshot(self, window):
        shot = subprocess.run(
            f"xwd -silent -id {window} | convert xwd:- -depth 8 ppm:-", shell=True,
            env=self.env, capture_output=True)
        if shot.returncode != 0 or not shot.stdout:
            raise Failure(f"screenshot failed: {shot.stderr.decode().strip()}")
        return Image(shot.stdout)
