"""Tests of the real-terminal suite's own reading of screenshots, replies and key files, on
made-up screens and files, so a fault in the suite is not taken for one of the game."""

import os
import subprocess
import tempfile
import unittest

import home_guard
import home_writers
import leftovers
import key_checks
import pane_screen
import run_suite
import screen_checks
from x_display import Failure, Image, wait_for, wait_for_steady

CELL_W, CELL_H = 8, 16
LEFT, TOP = 3, 5  # the window's border around the text area
BLACK = (0, 0, 0)
GREY = (170, 170, 170)
RED = (205, 0, 0)
CYAN = (0, 205, 205)


class Screen:
    """An 80x25 text area drawn as a terminal would: glyphs as blocks of ink in cells."""

    def __init__(self):
        self.width = LEFT * 2 + 80 * CELL_W
        self.height = TOP * 2 + 25 * CELL_H
        self.pixels = bytearray(BLACK * (self.width * self.height))

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                i = (y * self.width + x) * 3
                self.pixels[i:i + 3] = bytes(colour)

    def cell(self, row, column):
        return LEFT + (column - 1) * CELL_W, TOP + (row - 1) * CELL_H

    def letter(self, row, column, colour):
        x, y = self.cell(row, column)
        self.fill(x + 2, y + 3, x + 6, y + 12, colour)

    def dot(self, row, column, colour=GREY):
        x, y = self.cell(row, column)
        self.fill(x + 3, y + 10, x + 5, y + 12, colour)

    def underline(self, row, column, colour=GREY):
        x, y = self.cell(row, column)
        self.fill(x, y + CELL_H - 2, x + CELL_W, y + CELL_H, colour)

    def image(self):
        header = f"P6\n{self.width} {self.height}\n255\n".encode()
        return Image(header + bytes(self.pixels))


def game_screen():
    """The start-up screen: dots, the x label "1", the command line and the counter."""
    screen = Screen()
    for row in range(1, 21):
        for column in range(1, 76):
            screen.dot(row, column)
    screen.letter(21, 1, GREY)
    command = "New cell   Delete cell   Clear all        Run   Quit"
    for column, ch in enumerate(command, 1):
        if ch != " ":
            screen.letter(23, column, RED if column in (1, 12, 26, 43, 49) else GREY)
    for column in range(65, 69):
        screen.letter(23, column, GREY)
    screen.letter(23, 70, CYAN)
    return screen


class GridTest(unittest.TestCase):
    def test_finds_the_cells_from_the_command_letters_and_the_dots(self):
        grid = screen_checks.Grid(game_screen().image())
        self.assertAlmostEqual(grid.width, CELL_W, delta=0.05)
        self.assertAlmostEqual(grid.height, CELL_H, delta=0.05)
        x, y = grid.corner(23, 12)
        self.assertLessEqual(abs(x - (LEFT + 11 * CELL_W + 1)), 1)
        self.assertLessEqual(abs(y - (TOP + 22 * CELL_H + 1)), 2)

    def test_a_screen_without_the_command_line_has_no_grid(self):
        screen = game_screen()
        for column in (1, 12, 26, 43, 49):
            screen.letter(23, column, GREY)
        with self.assertRaises(Failure):
            screen_checks.Grid(screen.image())


class StartScreenTest(unittest.TestCase):
    def problems(self, screen):
        image = screen.image()
        return screen_checks.check_start_screen(image, screen_checks.Grid(game_screen().image()))

    def test_the_right_colours_pass(self):
        self.assertEqual(self.problems(game_screen()), [])

    def test_each_wrong_colour_is_named(self):
        cases = [
            ("counter grey", lambda s: s.letter(23, 70, GREY), "no cyan counter"),
            ("Tick cyan", lambda s: s.letter(23, 66, CYAN), "\"Tick\" at column 66"),
            ("name red", lambda s: s.letter(23, 13, RED), "column 13 is not grey"),
            ("field cell missing", lambda s: s.fill(*s.cell(7, 30), *[v + d for v, d in zip(
                s.cell(7, 30), (CELL_W, CELL_H))], BLACK), "row 7, column 30 shows no"),
            ("background grey", lambda s: s.fill(*s.cell(25, 80), s.width, s.height, GREY),
             "background at row 25, column 80"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                screen = game_screen()
                change(screen)
                problems = self.problems(screen)
                self.assertTrue(any(expected in p for p in problems), problems)


class CursorTest(unittest.TestCase):
    def test_an_underline_counts_and_an_empty_cell_does_not(self):
        screen = game_screen()
        grid = screen_checks.Grid(screen.image())
        self.assertEqual(screen_checks.cursor_pixels(screen.image(), grid, 23, 70 + 5, 78), 0)
        screen.underline(24, 30)
        count = screen_checks.cursor_pixels(screen.image(), grid, 24, 30, 40)
        self.assertGreaterEqual(count, CELL_W - 2)


class CursorLookTest(unittest.TestCase):
    def look(self, *shots):
        grid = screen_checks.Grid(game_screen().image())
        images = []
        for colour in shots:
            screen = game_screen()
            if colour:
                x, y = screen.cell(24, 30)
                screen.fill(x, y, x + CELL_W, y + CELL_H, colour)
            images.append(screen.image())
        return screen_checks.CursorLook(images, grid, 24, 30, 40, CELL_W / 2)

    def test_blink_and_colour_are_told_apart(self):
        steady_black = self.look(BLACK, None, None)  # black on black: never seen
        steady_grey = self.look(GREY, GREY, GREY)
        blinking_grey = self.look(GREY, None, GREY)
        steady_red = self.look(RED, RED, RED)
        self.assertEqual(str(steady_black), "not seen")
        self.assertEqual(str(steady_grey), f"steady block, colour {GREY}")
        self.assertEqual(str(blinking_grey), f"blinking block, colour {GREY}")
        self.assertTrue(steady_grey.same_as(self.look(GREY, GREY)))
        self.assertFalse(steady_grey.same_as(blinking_grey))
        self.assertFalse(steady_grey.same_as(steady_red))
        self.assertFalse(steady_grey.same_as(steady_black))

    def test_shots_before_the_cursor_is_first_drawn_are_passed_over(self):
        self.assertEqual(str(self.look(None, None, GREY, GREY)), f"steady block, colour {GREY}")

    def test_a_block_and_an_underline_are_told_apart(self):
        grid = screen_checks.Grid(game_screen().image())
        images = []
        for _ in range(2):
            screen = game_screen()
            screen.underline(24, 30)
            images.append(screen.image())
        underline = screen_checks.CursorLook(images, grid, 24, 30, 40, CELL_W / 2)
        block = self.look(GREY, GREY)
        self.assertEqual(str(underline), f"steady underline or bar, colour {GREY}")
        self.assertFalse(underline.same_as(block))
        self.assertTrue(block.same_as(self.look(GREY, GREY, GREY)))


class TerminalStateTest(unittest.TestCase):
    def test_replies_are_read_by_what_they_tell(self):
        replies = (b"\x1bP1$r2 q\x1b\\\x1b]12;rgb:0000/0000/0000\x1b\\\x1b[?25;1$y"
                   b"\x1b[?12;2$y\x1b[?1036;2$y\x1b[?64;1c")
        self.assertEqual(run_suite.terminal_state(replies), {
            "cursor shape (DECSCUSR)": "2", "cursor colour": "rgb:0000/0000/0000",
            "cursor shown (DECTCEM)": "1", "cursor blink": "2", "metaSendsEscape": "2"})

    def test_shape_0_and_1_are_the_same_blinking_block(self):
        zero = run_suite.terminal_state(b"\x1bP1$r0 q\x1b\\\x1b[?62c")
        one = run_suite.terminal_state(b"\x1bP1$r1 q\x1b\\\x1b[?62c")
        two = run_suite.terminal_state(b"\x1bP1$r2 q\x1b\\\x1b[?62c")
        self.assertEqual(zero, one)
        self.assertNotEqual(one, two)

    def test_a_terminal_that_answers_only_attributes_tells_nothing(self):
        self.assertEqual(run_suite.terminal_state(b"\x1b[?62;22c"), {})


class SteadyShotTest(unittest.TestCase):
    def shots(self, *screens):
        images = iter([s.image() for s in screens])
        return lambda: next(images)

    def test_the_shot_is_taken_once_two_in_a_row_are_alike(self):
        drawing, hint, done = game_screen(), game_screen(), game_screen()
        drawing.fill(0, 200, drawing.width, drawing.height, BLACK)
        hint.letter(14, 35, GREY)
        shoot = self.shots(drawing, drawing, hint, done, done)
        taken = wait_for_steady(shoot, 5, "a steady screen",
                                lambda image: (image, screen_checks.Grid(image)))
        self.assertEqual(taken[0].ppm, done.image().ppm)

    def test_a_screen_that_keeps_changing_is_never_taken(self):
        first, second = game_screen(), game_screen()
        second.letter(14, 35, GREY)
        images = [first.image(), second.image()]
        count = [0]

        def shoot():
            count[0] += 1
            return images[count[0] % 2]
        with self.assertRaises(Failure):
            wait_for_steady(shoot, 0.3, "a steady screen")


class HomeGuardTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.directory.name, "home")
        os.makedirs(os.path.join(self.home, ".config", "konsole"))
        self.write(".config/konsolerc", "[General]\n")
        self.ours = os.path.join(self.home, "tree", "build", "terminal-shots")
        os.makedirs(self.ours)

    def tearDown(self):
        self.directory.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.home, name), "w", encoding="utf-8") as f:
            f.write(text)

    def test_each_change_under_home_is_named(self):
        before = home_guard.snapshot(self.home, [self.ours])
        self.write(".config/konsolerc", "[General]\nConfigVersion=1\n")
        self.write(".config/konsole/new.profile", "")
        after = home_guard.snapshot(self.home, [self.ours])
        real = os.path.realpath(self.home)
        self.assertEqual(home_guard.changes(before, after), [
            f"{real}/.config/konsole was changed",
            f"{real}/.config/konsole/new.profile was made",
            f"{real}/.config/konsolerc was changed"])

    def test_a_removed_file_is_named(self):
        before = home_guard.snapshot(self.home)
        os.remove(os.path.join(self.home, ".config", "konsolerc"))
        changed = home_guard.changes(before, home_guard.snapshot(self.home))
        self.assertIn(f"{os.path.realpath(self.home)}/.config/konsolerc was removed", changed)

    def test_the_suites_own_output_and_an_untouched_home_show_no_change(self):
        before = home_guard.snapshot(self.home, [self.ours])
        with open(os.path.join(self.ours, "xterm-start.png"), "w") as f:
            f.write("png")
        self.assertEqual(home_guard.changes(before, home_guard.snapshot(self.home, [self.ours])),
                         [])

    def test_what_only_other_programs_wrote_is_theirs(self):
        before = home_guard.snapshot(self.home, [self.ours])
        self.write(".bash_history", "ls\n")          # a shell, meanwhile
        self.write(".config/konsolerc", "[New]\n")  # a terminal the suite started
        os.makedirs(os.path.join(self.home, ".config", "kitty"))  # no one seen
        os.makedirs(os.path.join(self.home, ".pyenv"))  # a name made by another
        after = home_guard.snapshot(self.home, [self.ours])
        real = os.path.realpath(self.home)
        seen = {f"{real}/.bash_history": {"other"}, real: {"other"},
                f"{real}/.config/konsolerc": {"suite", "other"}}
        self.assertEqual(home_guard.others_changes(before, after, lambda p: seen.get(p, set())),
                         {f"{real}/.bash_history", f"{real}/.pyenv", real})
        # A name removed by another, and one removed by the suite.
        os.remove(os.path.join(self.home, ".bash_history"))
        os.rmdir(os.path.join(self.home, ".config", "kitty"))
        seen[f"{real}/.config"] = {"suite"}
        removed = home_guard.others_changes(after, home_guard.snapshot(self.home, [self.ours]),
                                            lambda p: seen.get(p, set()))
        self.assertIn(f"{real}/.bash_history", removed)
        self.assertNotIn(f"{real}/.config/kitty", removed)

    @unittest.skipUnless(home_writers.WriteWatch("/tmp").works(), "fanotify needs root")
    def test_the_writers_are_told_apart_by_the_runs_mark(self):
        watch = home_writers.WriteWatch(self.home)
        env = dict(os.environ, **{leftovers.MARK: "/some/run"})
        ours = os.path.join(self.home, "ours")
        theirs = os.path.join(self.home, "theirs")
        subprocess.run(["sh", "-c", f"echo x > {ours}; sleep 0.2"], env=env, check=True)
        subprocess.run(["sh", "-c", f"echo x > {theirs}; sleep 0.2"], check=True)
        wait_for(lambda: watch.writers(ours) and watch.writers(theirs), 5, "the writes")
        watch.stop()
        self.assertEqual(watch.writers(ours), {"suite"})
        self.assertEqual(watch.writers(theirs), {"other"})
        # The directory's names: made by both.
        self.assertEqual(watch.writers(self.home), {"suite", "other"})

    def test_a_private_home_holds_empty_xdg_directories_and_goes_when_removed(self):
        private = home_guard.PrivateHome(os.path.join(self.directory.name, "private"))
        self.assertEqual(private.env["HOME"], private.path)
        for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                         "XDG_CACHE_HOME"):
            self.assertTrue(private.env[variable].startswith(private.path + "/"), variable)
            self.assertEqual(os.listdir(private.env[variable]), [])
        private.remove()
        self.assertFalse(os.path.exists(private.path))


class KeyFileTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.directory.name, "some.keys")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write("# a comment\nUp | 1b 5b 41 | 0 72\nF11 | kept | -\nShift+Ins | - | -\n")

    def tearDown(self):
        self.directory.cleanup()

    def test_what_differs_from_the_file_is_reported_and_kept_keys_are_not_pressed(self):
        lines = key_checks.read_key_file(self.path)
        self.assertEqual([line.key for line in lines], ["Up", "F11", "Shift+Ins"])
        sent = {"Up": b"\x1bOA", "Shift+Ins": b""}
        self.assertEqual(key_checks.compare(lines, sent),
                         ["Up sends 1b 4f 41, the data file holds 1b 5b 41"])
        self.assertEqual(key_checks.compare(lines, {"Up": b"\x1b[A", "Shift+Ins": b""}), [])

    def test_a_line_without_three_fields_is_refused(self):
        with open(self.path, "a", encoding="utf-8") as f:
            f.write("Down | 1b 5b 42\n")
        with self.assertRaises(Failure):
            key_checks.read_key_file(self.path)

    def test_recording_keeps_the_pc_keys_only_where_the_bytes_are_the_same(self):
        lines = key_checks.read_key_file(self.path)
        out = os.path.join(self.directory.name, "new.keys")
        key_checks.write_key_file(out, "some", lines, {"Up": b"\x1bOA", "Shift+Ins": b""})
        self.assertEqual([(l.key, l.sent, l.pc) for l in key_checks.read_key_file(out)],
                         [("Up", "1b 4f 41", "?"), ("F11", "kept", "-"), ("Shift+Ins", "-", "-")])


if __name__ == "__main__":
    unittest.main()


class PaneScreenTest(unittest.TestCase):
    """The host's screen as capture-pane gives it, against a made-up model."""

    class Model:
        def __init__(self, rows):
            self.cells = [[(c, fg, 0) for c, fg in row] + [(" ", 7, 0)] * (80 - len(row))
                          for row in rows] + [[(" ", 7, 0)] * 80] * (25 - len(rows))

    def test_characters_and_colours_in_any_shade_are_compared(self):
        model = self.Model([[("N", 4), ("e", 7)], [(".", 7)]])
        # SGR 31 red, Emacs's red3 as a 256-colour index, the default foreground for grey.
        for capture in ("\x1b[31mN\x1b[37me\n.", "\x1b[38;5;160mN\x1b[39me\n\x1b[40m."):
            pane = pane_screen.parse_capture(capture, 25, 80)
            self.assertEqual(pane_screen.differences(model, pane, range(1, 26)), [], capture)

    def test_each_wrong_cell_is_named(self):
        model = self.Model([[("N", 4), ("e", 7)]])
        pane = pane_screen.parse_capture("\x1b[36mN\x1b[0mx\n\x1b[41m ", 25, 80)
        self.assertEqual(pane_screen.differences(model, pane, range(1, 3)), [
            "row 1, column 1: 'N' in cyan, not red",
            "row 1, column 2: 'x' where the program has 'e'",
            "row 2, column 1: background red, not black"])
