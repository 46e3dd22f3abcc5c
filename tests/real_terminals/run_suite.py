"""Runs the game in real terminals on a private X display and checks the keys, the screen
and the terminal after each way out. Usage: run_suite.py GAME TOOLS_DIR [--only NAME ...]
[--shots DIR] [--record DIR]; TOOLS_DIR holds key_recorder and terminal_query."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import home_guard
import home_writers
import key_checks
import leftovers
import screen_checks
import shell_steps
from screen_checks import COMMAND_ROW, ANSWER_COLUMN
from host_run import HostRun
from hosts import all_hosts
from outcomes import Outcomes
from replies import terminal_state, state_differences
from terminals import all_terminals
from x_display import Display, Failure, attempt, wait_for, wait_for_steady

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_DATA = os.path.join(HERE, "..", "terminal_keys")
# The slowest default cursor blink among the terminals (VTE's) is 1.2 s on and off; a cursor
# is looked for over two of those before it counts as invisible.
BLINK_WATCH = 2.5
# A closed window must take the game with it within this time.
GONE_AFTER_CLOSE = 1.0
# GNU screen hangs up the programs of a detached session a second after it is told to
# end (sleep(1) there takes as long); the game must not add to that.
GONE_AFTER_SESSION_END = 1.5


class Session:
    """One terminal window running inside_terminal.sh, driven through files in run_dir."""

    def __init__(self, display, terminal, game, tools, run_dir):
        self.display = display
        self.terminal = terminal
        self.run_dir = run_dir
        os.mkfifo(self.path("steps"))
        # The terminal, its multiplexer and the game find no settings and leave none behind.
        self.home = home_guard.PrivateHome(self.path("home"))
        self.home.write_settings(terminal.settings)
        # No GTK terminal starts the accessibility bus, and whatever else is started from
        # the terminal carries the run's mark, so that it ends with the run.
        self.env = dict(terminal.env, **self.home.env, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        NO_AT_BRIDGE="1", **{leftovers.MARK: run_dir})
        self.left = []
        before = display.visible_windows()
        argv = terminal.command([os.path.join(HERE, "inside_terminal.sh"), run_dir, tools, game])
        self.log = open(self.path("terminal.log"), "w")
        env = dict(display.env, **self.env)
        try:
            self.process = subprocess.Popen(argv, env=env, stdout=self.log, stderr=self.log,
                                            stdin=subprocess.DEVNULL, start_new_session=True,
                                            cwd=run_dir)
        except OSError as error:
            raise Failure(f"cannot start {argv[0]}: {error}") from None

        def window_or_exit():
            if self.process.poll() is not None:
                raise Failure(f"{argv[0]} ended with status {self.process.returncode} "
                              f"before its window appeared: {self.log_text()}")
            new = display.visible_windows() - before
            return min(new) if new else None
        self.window = wait_for(window_or_exit, terminal.startup, "the terminal's window")
        wait_for(lambda: os.path.exists(self.path("size")), terminal.startup,
                 "the shell inside the terminal")
        size = open(self.path("size")).read().split()
        if size != ["25", "80"]:
            raise Failure(f"the terminal has {' x '.join(size)} rows x columns, not 25 x 80")
        display.focus(self.window)

    def path(self, name):
        return os.path.join(self.run_dir, name)

    def log_text(self):
        self.log.flush()
        with open(self.path("terminal.log"), errors="replace") as f:
            return f.read().strip()[-2000:] or "(nothing on its output)"

    def step(self, name):
        shell_steps.hand_step(self.run_dir, name, "the terminal")

    def file(self, name, timeout=10, what=None, empty_ok=False):
        """A file the terminal's side writes, once it is there and, unless it may be empty
        (the replies of a terminal that answers nothing), has something in it."""
        path = self.path(name)
        wait_for(lambda: os.path.exists(path) and (empty_ok or os.path.getsize(path) > 0),
                 timeout, what or name)
        with open(path, "rb") as f:
            return f.read()

    def shot(self):
        return self.display.screenshot(self.window)

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        # A multiplexer's server left its window's process group; a check that failed
        # early may have left its session behind.
        if self.terminal.end_session:
            self.display.run(*self.terminal.end_session, check=False, env=self.env)
        self.left = leftovers.end(self.run_dir)
        self.log.close()
        self.home.remove()


# The ways out of the game that the suite takes, by the names of their files.
WAYS = {"quit": "Quit", "stop": "the Ctrl+C stop", "term": "SIGTERM"}

class TerminalRun(Outcomes):
    def __init__(self, display, terminal, game, tools, run_dir, shots, record):
        super().__init__(terminal.name, terminal.cannot)
        self.display = display
        self.terminal = terminal
        self.game_path = game
        self.tools = tools
        self.run_dir = run_dir
        self.shots = shots
        self.record = record
        self.grid = None
        self.game = None

    def save(self, image, name):
        if self.shots:
            image.save_png(os.path.join(self.shots, f"{self.terminal.name}-{name}.png"))

    def run(self):
        session = None
        try:
            session = Session(self.display, self.terminal, self.game_path, self.tools,
                              self.run_dir)
            # The game runs first, so its first run meets the terminal as it started; the
            # key recorder sets the terminal up as the game does and undoes it the same way.
            for check, way, body in (("Quit", "quit", self.check_quit),
                                     (WAYS["stop"], "stop", self.check_stop),
                                     (WAYS["term"], "term", self.check_term),
                                     ("keys", None, self.check_keys),
                                     ("window closed", None, self.check_close)):
                if self.terminal.checks is not None and check not in self.terminal.checks:
                    continue
                try:
                    body(session)
                except Failure as failure:
                    self.fail(check, str(failure))
                    if session.process.poll() is not None:
                        break
                    if way:
                        try:
                            self.end_game(session, way)
                        except Failure as stuck:
                            self.fail(check, str(stuck))
                            break
        except Failure as failure:
            self.fail("start", str(failure))
        finally:
            if session:
                session.close()
                self.left = session.left
        return self.finished()

    # Keys.

    def check_keys(self, session):
        path = key_checks.data_file(KEY_DATA, self.terminal.name)
        if not os.path.exists(path):
            path = key_checks.data_file(KEY_DATA, "xterm") if self.record else path
        lines = key_checks.read_key_file(path)
        session.step("record")
        pid = int(session.file("keys.ready", what="the key recorder to start").split()[0])
        try:
            sent = key_checks.record_keys(self.display, session.path("keys"), lines)
        finally:
            os.kill(pid, signal.SIGTERM)
        if self.record:
            key_checks.write_key_file(
                key_checks.data_file(self.record, self.terminal.name), self.terminal.name,
                lines, sent)
        for problem in key_checks.compare(lines, sent):
            self.fail("keys", problem)

    # The game's screen and the ways out.

    def start_game(self, session, way):
        session.step("play-" + way)
        pid = int(session.file(way + ".pid", what="the game to start"))

        self.game = pid

        try:
            image, grid = wait_for_steady(
                session.shot, 10, "the game's first screen, steady (red command letters)",
                lambda image: (image, screen_checks.Grid(image)))
        except Failure:
            # What the screen showed instead, for whoever looks into it.
            self.save(session.shot(), way + "-not-steady")
            raise
        if self.grid is None:
            self.grid = grid
        return pid, image

    def end_game(self, session, way):
        """After a failed check the game may still run: SIGTERM ends it, so the next check
        starts at the shell."""
        if self.game and not leftovers.process_gone(self.game):
            os.kill(self.game, signal.SIGTERM)
            session.file(way + ".status", what=f"the game to end after SIGTERM ({way})")
        self.game = None

    def wait_for_prompt(self, session):
        """The answer row: the command line is gone once the x prompt stands there."""
        def no_red():
            image = session.shot()
            letters = [c for c in screen_checks.COMMAND_LETTER_COLUMNS
                       if screen_checks.count_in_cell(image, self.grid, COMMAND_ROW, c,
                                                      screen_checks.is_red)]
            return image if not letters else None
        return wait_for(no_red, 5, "the x prompt to replace the command line")

    def wait_for_ink(self, session, row, column):
        return wait_for(lambda: screen_checks.count_in_cell(
            session.shot(), self.grid, row, column, screen_checks.is_grey_ink), 5,
            f"text to appear at row {row}, column {column}")

    def visible(self):
        """Cursor pixels that make a cursor seen: half a cell's width of underline."""
        return max(2, self.grid.width / 2)

    def watch_cursor(self, session, row, column, empty_column, name, enough):
        """Shots of (row, column) over two blink periods, until one shows at least enough
        cursor pixels; returns the most seen and saves that shot."""
        deadline = time.monotonic() + BLINK_WATCH
        best, best_image = -1, None
        while True:
            image = session.shot()
            count = screen_checks.cursor_pixels(image, self.grid, row, column, empty_column)
            if count > best:
                best, best_image = count, image
            if best >= enough or time.monotonic() > deadline:
                break
        self.save(best_image, name)
        return best

    def cursor_shots(self, session):
        """Shots of the window through two blink periods, once it holds still; cut short
        once a blink has come and gone (the first shot again after one unlike it)."""
        first = wait_for_steady(session.shot, 5, "the terminal's window to hold still")
        images = [first]
        changed = False
        deadline = time.monotonic() + BLINK_WATCH
        while time.monotonic() < deadline:
            images.append(session.shot())
            if images[-1].ppm != first.ppm:
                changed = True
            elif changed:
                break
        return images

    def check_ways_out_state(self, session, way):
        check = f"after {WAYS[way]}"
        status = session.file(way + ".status", what=f"the game to end ({way})").strip()
        if way != "term" and status != b"0":
            self.fail(check, f"the game ended with status {status.decode()}, not 0")
        before = session.file(way + ".stty-before").strip()
        after = session.file(way + ".stty-after").strip()
        if before != after:
            self.fail(check, f"stty -g before {before.decode()}, after {after.decode()}")
        before = terminal_state(session.file(way + ".query-before", empty_ok=True))
        after = terminal_state(session.file(way + ".query-after", empty_ok=True))
        for difference in state_differences(before, after):
            self.fail(check, difference)

    def check_quit(self, session):
        # The shell's prompt, row 1, before the game: the terminal's own cursor. kitty stops
        # blinking 15 s after the last key, so a key comes first, as the Quit key comes
        # before the cursor after it: Shift alone, which sends nothing.
        self.display.key("shift")
        cursor_before = self.cursor_shots(session)
        _, image = self.start_game(session, "quit")
        self.save(image, "start")
        for problem in screen_checks.check_start_screen(image, self.grid):
            self.fail("start-up screen", problem)

        self.display.key("n")
        self.wait_for_prompt(session)
        self.display.type("12")
        self.wait_for_ink(session, COMMAND_ROW, ANSWER_COLUMN + 1)
        if not self.terminal.users_cursor:
            self.check_answer_cursors(session)
        self.display.key("Return")
        self.display.type("5")
        self.display.key("Return")
        wait_for(attempt(lambda: screen_checks.Grid(session.shot())), 5,
                 "the command line to return")
        self.check_runs(session)
        self.display.key("q")
        self.check_ways_out_state(session, "quit")
        cursor_after = self.cursor_shots(session)
        prompt = [screen_checks.cursor_pixels(image, self.grid, 25, 3, 10)
                  for image in cursor_after]
        self.save(cursor_after[prompt.index(max(prompt))], "after-quit")
        if max(prompt) < self.visible():
            self.fail("prompt cursor", f"not visible after Quit ({max(prompt)} pixels)")
        before = screen_checks.CursorLook(cursor_before, self.grid, 1, 3, 10, self.visible())
        after = screen_checks.CursorLook(cursor_after, self.grid, 25, 3, 10, self.visible())
        # The shape is compared where the game leaves the cursor as the user set it. GNU
        # screen in xterm ends with an underline where xterm had its steady block before
        # (the game's DECSCUSR 0 passes through screen): not yet mended, so not compared.
        if not before.same_as(after, shape=self.terminal.users_cursor):
            self.fail("prompt cursor", f"{before} before the game, {after} after Quit")

    def check_answer_cursors(self, session):
        """The game's answer cursor: seen, an underline in overwrite mode, and a block in
        insert mode."""
        cursor = ANSWER_COLUMN + 2
        overwrite = self.watch_cursor(session, COMMAND_ROW, cursor, 40, "overwrite",
                                      self.visible())
        if overwrite < self.visible():
            self.fail("overwrite cursor", f"not visible in the answer ({overwrite} pixels)")
        # Insert mode shows a block where overwrite showed an underline.
        self.display.key("Insert")
        insert = self.watch_cursor(session, COMMAND_ROW, cursor, 40, "insert",
                                   max(overwrite * 2 + 1, self.visible()))
        if insert <= overwrite * 2:
            self.fail("insert cursor", f"insert mode shows {insert} cursor pixels, overwrite "
                      f"{overwrite}: Insert did not turn the underline into a block")

    def check_runs(self, session):
        # Two more cells make a blinker of the one the dialogue placed, (11..13, 5); four Runs
        # turn it upright and level again, drawn with the moves this terminal is known to
        # carry (the cursor saved at the counter, where it has DECSC). Every screen keeps the
        # start-up screen's colours, and every other Run shows the same field.
        for x in ("11", "13"):
            self.display.key("n")
            self.wait_for_prompt(session)
            self.display.type(x)
            self.display.key("Return")
            self.display.type("5")
            self.display.key("Return")
            wait_for(attempt(lambda: screen_checks.Grid(session.shot())), 5,
                     "the command line to return")
        shots = [wait_for_steady(session.shot, 5, "the blinker placed")]
        for run in range(1, 5):
            self.display.key("r")
            before = screen_checks.counter_cells(shots[-1], self.grid)
            shots.append(wait_for_steady(
                session.shot, 5, f"Run {run} drawn",
                lambda image: image
                if screen_checks.counter_cells(image, self.grid) != before else None))
            self.save(shots[-1], f"run-{run}")
            for problem in screen_checks.check_start_screen(shots[-1], self.grid):
                self.fail(f"screen after Run {run}", problem)
        fields = [screen_checks.field_cells(image, self.grid) for image in shots]
        if fields[0] == fields[1]:
            self.fail("Runs", "the first Run left the blinker as it was")
        for a, b in ((0, 2), (1, 3), (2, 4)):
            if fields[a] != fields[b]:
                self.fail("Runs", f"the field after Run {b} is not the field after Run {a}")

    def check_stop(self, session):
        self.start_game(session, "stop")
        self.display.key("n")
        self.wait_for_prompt(session)
        self.display.key("ctrl+c")
        # The stop drops keys typed during its pause, then takes one: keep offering one.
        done = session.path("stop.status")
        deadline = time.monotonic() + 10
        while not os.path.exists(done) and time.monotonic() < deadline:
            self.display.key("space")
            try:
                wait_for(lambda: os.path.exists(done), 0.5, "the stop to end")
            except Failure:
                pass
        self.check_ways_out_state(session, "stop")

    def check_term(self, session):
        pid, _ = self.start_game(session, "term")
        os.kill(pid, signal.SIGTERM)
        self.check_ways_out_state(session, "term")

    def check_close(self, session):
        pid, _ = self.start_game(session, "close")
        self.display.close_window(session.window)
        if self.terminal.end_session:
            # A multiplexer keeps its session when its terminal goes, as its users expect;
            # the game must go when the session is ended.
            command, says_detached = self.terminal.detached
            wait_for(lambda: says_detached(self.display.run(*command, check=False,
                                                            env=session.env)), 5,
                     "the session to let go of its closed window")
            if leftovers.process_gone(pid):
                raise Failure(f"the game ended with its window; {self.terminal.name} keeps "
                              "its session")
            self.display.run(*self.terminal.end_session, env=session.env)
        bound = GONE_AFTER_SESSION_END if self.terminal.end_session else GONE_AFTER_CLOSE
        start = time.monotonic()
        try:
            wait_for(lambda: leftovers.process_gone(pid), 5, "the game to end after its window closed")
        except Failure:
            raise Failure("the game still runs 5 s after its window was closed") from None
        took = time.monotonic() - start
        if took > bound:
            raise Failure(f"the game ran on for {took:.1f} s after its "
                          f"{'session ended' if self.terminal.end_session else 'window closed'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("game")
    parser.add_argument("tools")
    parser.add_argument("--only", nargs="*", default=None)
    parser.add_argument("--shots")
    parser.add_argument("--record")
    args = parser.parse_args()
    game, tools = os.path.abspath(args.game), os.path.abspath(args.tools)
    for path in (game, *(os.path.join(tools, tool)
                         for tool in ("key_recorder", "terminal_query", "model_screen"))):
        if not os.access(path, os.X_OK):
            print(f"{path} is missing: build it first", file=sys.stderr)
            return 2
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    if args.record:
        os.makedirs(args.record, exist_ok=True)

    display = Display()
    failures = []
    passed = failed = 0
    base = tempfile.mkdtemp(prefix="textlife-terminals-")
    # The suite's own files may lie under HOME; everything else there must stay as it was.
    home = home_guard.user_home()
    ours = [path for path in (base, args.shots, args.record) if path]
    watch = home_writers.WriteWatch(home) if home else None
    home_before = home_guard.snapshot(home, ours) if home else None
    try:
        runs = [(terminal.name, lambda run_dir, terminal=terminal: TerminalRun(
                    display, terminal, game, tools, run_dir, args.shots, args.record))
                for terminal in all_terminals(base)]
        runs += [(host.name, lambda run_dir, host=host: HostRun(host, game, tools, run_dir))
                 for host in all_hosts(base)]
        for name, make_run in runs:
            if args.only and name not in args.only:
                continue
            run_dir = os.path.join(base, name)
            os.makedirs(run_dir)
            started = time.monotonic()
            one = make_run(run_dir)
            found = one.run()
            took = time.monotonic() - started
            print(f"{'FAIL' if found else 'pass'} {name} ({took:.0f} s)", flush=True)
            if found:
                failed += 1
            else:
                passed += 1
            for check, message in found:
                print(f"  {name}: {check}: {message}", flush=True)
            for check, reason in one.cannot:
                print(f"  {name} cannot carry {check}: {reason}", flush=True)
            if one.left:
                print(f"  {name}: ended what it left running: {', '.join(one.left)}", flush=True)
            failures += found
    finally:
        display.stop()
        shutil.rmtree(base, ignore_errors=True)
    if home:
        home_after = home_guard.snapshot(home, ours)
        watch.stop()
        others = home_guard.others_changes(home_before, home_after, watch.writers)
        for change in home_guard.changes({p: v for p, v in home_before.items() if p in others},
                                         {p: v for p, v in home_after.items() if p in others}):
            print(f"  HOME: {change} by another program meanwhile (not counted)", flush=True)
        changed = home_guard.changes(
            {p: v for p, v in home_before.items() if p not in others},
            {p: v for p, v in home_after.items() if p not in others})
        for change in changed:
            print(f"  HOME: {change} during the run", flush=True)
        if changed and watch.works():
            print(f"  HOME: {home} changed while the suite ran, by a program it started or "
                  "by one no change was seen from", flush=True)
        elif changed:
            print(f"  HOME: {home} changed while the suite ran: by a program it started, or "
                  f"by another that ran meanwhile (writers not told apart: fanotify: "
                  f"{watch.error})", flush=True)
        failures += [("HOME", change) for change in changed]
    else:
        print("HOME is unset or /: not checked for changes", flush=True)
    if failures:
        print(f"{len(failures)} real-terminal checks failed")
    else:
        print("every real-terminal check passed")
    # One closing line that counts the terminals, as test runners end theirs.
    print(f"terminals: {passed} passed, {failed} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
