"""The terminals the suite runs the game in: how each opens at 80x25 with a command, at its
default settings."""

import os

# Mesa's software renderer for the terminals that draw with OpenGL.
SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1"}


class Terminal:
    def __init__(self, name, command, env=None, startup=10, detached=None, end_session=None):
        self.name = name
        self.command = command  # given the command to run, the argv that opens the window
        self.env = env or {}
        self.startup = startup  # seconds a cold start may take
        # A multiplexer's session outlives its window: a command whose output, given to
        # detached[1], tells that the session has let go of the window; and the command
        # that ends the session.
        self.detached = detached
        self.end_session = end_session


def joined(cmd):
    return " ".join(cmd)


def tmux(run_dir):
    return ["tmux", "-S", f"{run_dir}/tmux.socket", "-f", "/dev/null"]


def screen(run_dir):
    # A session name of its own, so ending it touches no other screen session.
    return ["screen", "-S", "textlife-test-" + os.path.basename(run_dir)]


def all_terminals(run_dir):
    return [
        Terminal("xterm", lambda c: ["xterm", "-geometry", "80x25", "-e", *c]),
        Terminal("urxvt", lambda c: ["urxvt", "-geometry", "80x25", "-e", *c]),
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
    ]
