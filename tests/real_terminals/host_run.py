"""Runs the game in a host that is a program inside a terminal (vim, Emacs, dtach, byobu...):
the host in a tmux pane of the suite's own, keys sent through tmux as the host's terminal
sends them, and the host's screen read through tmux, cell by cell against the program's own
screen for the same keys."""

import os
import signal
import subprocess
import time

import home_guard
import leftovers
import pane_screen
import shell_steps
from hosts import EDITING_KEYS, KEY_NAMES
from outcomes import Outcomes
from replies import state_differences, terminal_state
from x_display import Failure, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
# How long a host may take to show what the program wrote.
SHOW_LIMIT = 10
# The x prompt's answer, edited by every key of EDITING_KEYS, and then the y answer.
ANSWER_BEFORE, ANSWER_AFTER = "12", "3"
Y_ANSWER = "4"

TMUX_CONF = """set -g status off
set -g default-terminal tmux-256color
set -sg escape-time 10
"""


class Pane:
    """A tmux server of its own with one pane running the host."""

    def __init__(self, run_dir, env, argv, size):
        self.socket = os.path.join(run_dir, "outer.socket")
        conf = os.path.join(run_dir, "outer.conf")
        with open(conf, "w") as f:
            f.write(TMUX_CONF)
        self.env = env
        self.columns, self.rows = size
        self.tmux("-f", conf, "new-session", "-d", "-s", "host", "-x", str(self.columns), "-y",
                  str(self.rows), "--", *argv)

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-S", self.socket, *args], env=self.env,
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def keys(self, *names):
        self.tmux("send-keys", "-t", "host", *names)

    def text(self, text):
        self.tmux("send-keys", "-t", "host", "-l", text)

    def screen(self):
        return pane_screen.parse_capture(self.tmux("capture-pane", "-p", "-e", "-t", "host"),
                                         self.rows, self.columns)

    def cursor(self, hidden_too=False):
        """(row, column) 1-based of the pane's cursor, None while it is hidden."""
        x, y, shown = self.tmux("display", "-p", "-t", "host",
                                "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return (int(y) + 1, int(x) + 1) if shown == "1" or hidden_too else None

    def pid(self):
        return int(self.tmux("display", "-p", "-t", "host", "#{pane_pid}").strip())

    def end(self):
        self.tmux("kill-server", check=False)


class HostRun(Outcomes):
    def __init__(self, host, game, tools, run_dir):
        super().__init__(host.name, host.cannot)
        self.host = host
        self.game = game
        self.tools = tools
        self.model_tool = os.path.join(tools, "model_screen")
        self.run_dir = run_dir
        self.pane = None

    def path(self, name):
        return os.path.join(self.run_dir, name)

    def run(self):
        os.mkfifo(self.path("steps"))
        home = home_guard.PrivateHome(self.path("home"))
        home.write_settings(self.host.settings)
        # tmux servers the host starts (byobu's) keep their sockets under the run too.
        os.makedirs(self.path("tmux"), mode=0o700)
        env = dict(os.environ, **home.env, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   TMUX_TMPDIR=self.path("tmux"), NO_AT_BRIDGE="1",
                   **{leftovers.MARK: self.run_dir})
        env.pop("TMUX", None)
        env.pop("DISPLAY", None)
        inner = self.path("inner.sh")
        with open(inner, "w") as f:
            f.write(f"#!/bin/sh\nexec sh {HERE}/inside_terminal.sh {self.run_dir} "
                    f"{self.tools} {self.game}\n")
        os.chmod(inner, 0o755)
        try:
            self.pane = Pane(self.run_dir, env, self.host.command(inner), self.host.size)
            wait_for(lambda: os.path.exists(self.path("size")), 30, "the shell inside the host")
            open(self.path("read-next"), "w").close()
            for check, body in (("keys and Quit", self.check_keys_and_quit),
                                ("Ctrl+C stop", self.check_stop)):
                try:
                    body()
                except Failure as failure:
                    self.fail(check, str(failure))
                    self.end_game()
            if self.host.reattach:
                try:
                    self.check_reattach()
                except Failure as failure:
                    self.fail("attach again", str(failure))
        except Failure as failure:
            self.failures.append(("start", str(failure)))
        finally:
            if self.pane:
                self.pane.end()
            self.left = leftovers.end(self.run_dir)
            home.remove()
        return self.finished()

    # The shell inside the host, as in the terminals' runs.

    def step(self, name):
        shell_steps.hand_step(self.run_dir, name, "the host")

    def file(self, name, what):
        path = self.path(name)
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, SHOW_LIMIT, what)
        with open(path, "rb") as f:
            return f.read()

    def end_game(self):
        for way in ("quit", "stop", "attach"):
            try:
                pid = int(open(self.path(way + ".pid")).read())
            except (OSError, ValueError):
                continue
            if not os.path.exists(self.path(way + ".status")):
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                # The shell after Quit reads a line before it takes the next step.
                self.pane.keys("Enter")

    # The screen.

    def cursor(self):
        return self.pane.cursor()

    def model(self, chunks):
        return pane_screen.Model(self.model_tool, chunks)

    def wait_for_screen(self, model, rows, what):
        """Until the host shows the program's screen on rows; fails naming what differs."""
        deadline = time.monotonic() + SHOW_LIMIT
        while True:
            found = pane_screen.differences(model, self.pane.screen(), rows)
            cursor_ok = (model.cursor is None or self.host.hides_cursor or
                         self.cursor() == model.cursor)
            if not found and cursor_ok:
                return
            if time.monotonic() > deadline:
                if not found:
                    found = [f"the cursor at {self.cursor()}, the program's at "
                             f"{model.cursor}"]
                shown = "\n".join("".join(c for c, _, _ in row).rstrip()
                                   for row in self.pane.screen())
                with open(self.path("differs.txt"), "a") as f:
                    f.write(f"{what}:\n{shown}\n")
                raise Failure(f"{what}: {'; '.join(found)}")
            time.sleep(0.05)

    def settled_size(self):
        """Waits until the host gives the shell 25 x 80 cells, as it does once its own
        window has its size."""
        size = None
        deadline = time.monotonic() + SHOW_LIMIT
        while time.monotonic() < deadline:
            if os.path.exists(self.path("size-now")):
                os.remove(self.path("size-now"))
            self.step("size")
            size = self.file("size-now", "the host's size").split()
            if size == [b"25", b"80"]:
                return
            time.sleep(0.2)
        raise Failure(f"the host gives the program {b' x '.join(size).decode()} rows x "
                      "columns, not 25 x 80")

    def start_game(self, way):
        self.settled_size()
        self.step("play-" + way)
        self.file(way + ".pid", "the game to start")
        # The size the game starts with: a host may settle its window after the shell began.
        size = self.file(way + ".size", "the size the game starts with").split()
        if size != [b"25", b"80"]:
            raise Failure(f"the host gives the program {b' x '.join(size).decode()} rows x "
                          "columns, not 25 x 80")
        self.wait_for_screen(self.model([]), range(1, 26), "the start-up screen")

    def game_gone(self, way):
        pid = int(self.file(way + ".pid", "the game's pid"))
        wait_for(lambda: leftovers.process_gone(pid), SHOW_LIMIT, f"the game to end ({way})")

    def check_after(self, way, chunks, what):
        """The game ended: its last screen on rows 1-24, row 25 blank for the prompt with
        the cursor shown at its start, and the terminal's modes as they were. After Quit, the
        shell's next command reads as it was typed, with nothing the game left before it."""
        self.game_gone(way)
        last = self.model(chunks)
        self.wait_for_screen(last, range(1, 25), f"the last screen after {what}")
        if way == "quit":
            row = "".join(c for c, _, _ in self.pane.screen()[24]).rstrip()
            if row:
                self.fail(what, f"row 25 shows {row!r}, where the prompt comes")
            if not self.host.hides_cursor:
                cursor = wait_for(self.cursor, SHOW_LIMIT, "the prompt's cursor")
                if cursor != (25, 1):
                    self.fail(what, f"the prompt's cursor stands at row {cursor[0]}, column "
                              f"{cursor[1]}, not row 25, column 1")
            self.pane.text("echo next")
            self.pane.keys("Enter")
            line = self.file("next", "the shell's next command").decode(errors="replace")
            if line.strip("\n") != "echo next":
                self.fail("next command", f"the shell read {line!r} where \"echo next\" was "
                          "typed")
        status = self.file(way + ".status", f"the game to end after {what}").strip()
        if way != "quit":
            wait_for(lambda: "".join(c for c, _, _ in self.pane.screen()[24]).rstrip() == "$",
                     SHOW_LIMIT, "the prompt \"$ \" on row 25")
        if status != b"0":
            self.fail(what, f"the game ended with status {status.decode()}, not 0")
        before = self.file(way + ".stty-before", "the modes before").strip()
        after = self.file(way + ".stty-after", "the modes after").strip()
        if before != after:
            self.fail(what, f"stty -g before {before.decode()}, after {after.decode()}")
        # The cursor and modes the host tells, where it answers (ansi-term answers nothing).
        with open(self.path(way + ".query-before"), "rb") as f:
            told_before = terminal_state(f.read())
        with open(self.path(way + ".query-after"), "rb") as f:
            told_after = terminal_state(f.read())
        for difference in state_differences(told_before, told_after):
            self.fail(what, difference)

    def check_keys_and_quit(self):
        self.start_game("quit")
        chunks = ["n"]
        self.pane.keys("n")
        self.wait_for_screen(self.model(chunks), range(1, 26), "the x prompt")
        self.pane.text(ANSWER_BEFORE)
        chunks.append(ANSWER_BEFORE)
        self.wait_for_screen(self.model(chunks), range(1, 26), f"the answer {ANSWER_BEFORE}")
        for name, sent in EDITING_KEYS:
            if name in self.host.cannot_keys:
                self.cannot.append((KEY_NAMES[name], self.host.cannot_keys[name]))
                continue
            if name:
                self.pane.keys(name)
            else:
                self.pane.text(sent)
            chunks.append(sent)
            self.wait_for_screen(self.model(chunks), range(1, 26),
                                 f"after {KEY_NAMES[name] if name else sent}")
        self.pane.text(ANSWER_AFTER)
        self.pane.keys("Enter")
        self.pane.text(Y_ANSWER)
        self.pane.keys("Enter")
        chunks += [ANSWER_AFTER, "\r", Y_ANSWER, "\r"]
        model = self.model(chunks)
        if model.ended or "Tick" not in model.row_text(23):
            raise Failure("the answers the keys make are not a cell (the suite's fault)")
        self.wait_for_screen(model, range(1, 26), "the screen after the answers")
        self.pane.keys("q")
        self.check_after("quit", chunks + ["q"], "Quit")

    def check_stop(self):
        self.start_game("stop")
        self.pane.keys("n")
        self.wait_for_screen(self.model(["n"]), range(1, 26), "the x prompt")
        self.pane.keys(*self.host.ctrl_c)
        # The stop drops keys typed during its pause, then takes one: keep offering one
        # until the game has gone, and no more, for the shell after it.
        pid = int(self.file("stop.pid", "the game's pid"))
        deadline = time.monotonic() + SHOW_LIMIT
        while not leftovers.process_gone(pid) and time.monotonic() < deadline:
            self.pane.keys("Space")
            try:
                wait_for(lambda: leftovers.process_gone(pid), 0.5, "the stop to end")
            except Failure:
                pass
        self.check_after("stop", ["n", "\x03", " "], "the Ctrl+C stop")

    def check_reattach(self):
        """dtach's own redraw (Ctrl+L) repaints the whole game and opens New cell; with
        -r winch it repaints and no key comes."""
        self.start_game("attach")
        self.pane.keys("C-\\")  # detach; the pane is cleared and attaches again
        chunks = ["\x0c"]
        self.wait_for_screen(self.model(chunks), range(1, 26),
                             "the game after attaching again (Ctrl+L)")
        self.pane.text("1")
        self.pane.keys("Enter")
        self.pane.text("1")
        self.pane.keys("Enter")
        chunks += ["1", "\r", "1", "\r"]
        self.wait_for_screen(self.model(chunks), range(1, 26), "the cell placed")
        self.pane.keys("C-\\")
        self.wait_for_screen(self.model(chunks), range(1, 26),
                             "the game after attaching again (-r winch)")
        self.pane.keys("q")
        status = self.file("attach.status", "the game to end")
        if status.strip() != b"0":
            raise Failure(f"the game ended with status {status.decode().strip()}")
