"""The terminals the suite runs the game in: how each opens at 80x25 with a command, at its
default settings."""

import os

# Mesa's software renderer for the terminals that draw with OpenGL.
SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1"}


class Terminal:
    def __init__(self, name, command, env=None, startup=10, detached=None, end_session=None,
                 users_cursor=False, checks=None, settings=None, cannot=None):
        self.name = name
        self.command = command  # given the command to run, the argv that opens the window
        self.env = env or {}
        self.startup = startup  # seconds a cold start may take
        # Files written into the private HOME before the start, by their paths under it: for
        # a terminal whose window size is a setting and no option.
        self.settings = settings or {}
        # The checks a terminal cannot carry, each with the reason: the suite names them
        # instead of failing, and fails if one passes after all.
        self.cannot = cannot or {}
        # A multiplexer's session outlives its window: a command whose output, given to
        # detached[1], tells that the session has let go of the window; and the command
        # that ends the session.
        self.detached = detached
        self.end_session = end_session
        # The game leaves the terminal's cursor as the user set it (colour, shape, blink): it
        # can neither tell nor reset it. The answer cursor is then the user's, not the game's.
        self.users_cursor = users_cursor
        # The checks to run, by name (run_suite.CHECKS); None: every one.
        self.checks = checks


def joined(cmd):
    return " ".join(cmd)


def tmux(run_dir):
    return ["tmux", "-S", f"{run_dir}/tmux.socket", "-f", "/dev/null"]


def screen(run_dir):
    # A session name of its own, so ending it touches no other screen session.
    return ["screen", "-S", "textlife-test-" + os.path.basename(run_dir)]


# qterminal's window, in pixels, that holds 80x25 cells in its default font, with no menu
# bar or tab bar.
QTERMINAL_SETTINGS = {".config/qterminal.org/qterminal.ini": """[General]
MenuVisible=false
HideTabBarWithOneTab=true
AskOnExit=false
[MainWindow]
size=@Size(822 540)
fixedSize=@Size(822 540)
"""}


TERMINATOR_SETTINGS = {".config/terminator/config": """[global_config]
[profiles]
  [[default]]
    show_titlebar = False
    scrollbar_position = hidden
"""}


def more_terminals():
    """PuTTY's terminal, GNOME Terminal (on a session bus of its own), zutty, Eterm,
    terminator and qterminal. terminator and qterminal take their size in pixels: these hold
    80x25 cells of their default fonts."""
    return [
        Terminal("pterm", lambda c: ["pterm", "-geometry", "80x25", "-e", *c],
                 cannot={"insert cursor": "pterm has one cursor shape (no DECSCUSR)"}),
        Terminal("gnome-terminal", lambda c: ["dbus-run-session", "--", "gnome-terminal",
                                              "--wait", "--geometry=80x25", "--", *c],
                 startup=30),
        Terminal("zutty", lambda c: ["zutty", "-geom", "80x25", "-e", *c],
                 env=SOFTWARE_GL, startup=30,
                 cannot={"insert cursor": "zutty has one cursor shape (no DECSCUSR)"}),
        # Eterm's theme draws a picture behind the text, and a scroll bar and buttons
        # beside it, which the screenshots would read as the screen's.
        Terminal("Eterm", lambda c: ["Eterm", "-g", "80x25", "--scrollbar", "0",
                                     "--buttonbar", "0", "-P", "none", "-e", *c],
                 cannot={"insert cursor": "Eterm has one cursor shape (no DECSCUSR)"}),
        # Without its title bar, red when the window has the focus, and its scroll bar.
        Terminal("terminator", lambda c: ["terminator", "--no-dbus", "--geometry=725x468",
                                          "-x", *c],
                 settings=TERMINATOR_SETTINGS, startup=30),
        Terminal("qterminal", lambda c: ["qterminal", "-e", joined(c)],
                 settings=QTERMINAL_SETTINGS, startup=30,
                 cannot={"insert cursor": "qterminal can neither tell nor give back its "
                         "cursor shape, so the game leaves it as its user set it"}),
    ]


def all_terminals(run_dir):
    return [
        Terminal("xterm", lambda c: ["xterm", "-geometry", "80x25", "-e", *c]),
        Terminal("urxvt", lambda c: ["urxvt", "-geometry", "80x25", "-e", *c],
                 users_cursor=True),
        Terminal("kitty", lambda c: ["kitty", "-o", "initial_window_width=80c",
                                     "-o", "initial_window_height=25c",
                                     "-o", "remember_window_size=no", *c],
                 env=SOFTWARE_GL, startup=30),
        Terminal("alacritty", lambda c: ["alacritty", "-o", "window.dimensions.columns=80",
                                         "-o", "window.dimensions.lines=25", "-e", *c],
                 env=SOFTWARE_GL, startup=30),
        Terminal("st", lambda c: ["stterm", "-g", "80x25", "-e", *c]),
        Terminal("mlterm", lambda c: ["mlterm", "-g", "80x25", "-e", *c]),
        Terminal("sakura", lambda c: ["sakura", "--columns", "80", "--rows", "25",
                                      "-e", joined(c)]),
        Terminal("lxterminal", lambda c: ["lxterminal", "--no-remote", "--geometry=80x25",
                                          "-e", joined(c)]),
        Terminal("xfce4-terminal", lambda c: ["xfce4-terminal", "--disable-server",
                                              "--geometry", "80x25", "-x", *c]),
        # konsole shows its new size over the screen for a moment after each resize.
        Terminal("konsole", lambda c: ["konsole", "--nofork", "-p", "TerminalColumns=80",
                                       "-p", "TerminalRows=25",
                                       "-p", "ShowTerminalSizeHint=false", "-e", *c],
                 startup=30),
        # tmux's status line takes a row of the window.
        Terminal("xterm+tmux", lambda c: ["xterm", "-geometry", "80x26", "-e",
                                          *tmux(run_dir), "new-session", *c],
                 detached=([*tmux(run_dir), "list-clients"], lambda out: not out.strip()),
                 end_session=[*tmux(run_dir), "kill-server"]),
        Terminal("xterm+screen", lambda c: ["xterm", "-geometry", "80x25", "-e",
                                            *screen(run_dir), *c],
                 detached=([*screen(run_dir)[:1], "-ls", screen(run_dir)[2]],
                           lambda out: "Detached" in out),
                 end_session=[*screen(run_dir), "-X", "quit"]),
    ] + cursor_setting_terminals() + more_terminals()


def cursor_setting_terminals():
    """Terminals that can neither tell nor reset their cursor, with the user's own cursor
    settings: after Quit the cursor must be as it was before the game."""
    def urxvt(*options):
        return lambda c: ["urxvt", "-geometry", "80x25", *options, "-e", *c]
    quit_only = ("Quit",)
    return [
        Terminal("urxvt-cr-red", urxvt("-cr", "red"), users_cursor=True, checks=quit_only),
        Terminal("urxvt-blink", urxvt("-xrm", "URxvt.cursorBlink: true"), users_cursor=True,
                 checks=quit_only),
        Terminal("urxvt-underline", urxvt("-xrm", "URxvt.cursorUnderline: true"),
                 users_cursor=True, checks=quit_only),
        Terminal("urxvt-dark", urxvt("-bg", "black", "-fg", "white"), users_cursor=True,
                 checks=quit_only),
        # Eterm's theme draws a picture under the text and red parts in its frame: a plain
        # black background and no scrollbar, with a cursor colour of the user's own.
        Terminal("eterm", lambda c: ["Eterm", "-g", "80x25", "-P", "", "-b", "black",
                                     "-f", "white", "--scrollbar", "0", "-c", "yellow",
                                     "-e", *c],
                 users_cursor=True, checks=quit_only),
    ]
