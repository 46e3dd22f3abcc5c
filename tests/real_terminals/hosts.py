"""The hosts the suite runs the game in that are programs inside a terminal: vim's and
neovim's :terminal, Emacs's ansi-term and vterm, dtach and byobu. Each runs in a tmux pane of
the suite's own, and what it shows there is read through tmux."""

# Where Debian keeps Emacs's vterm and the module it needs.
VTERM_LISP = "/usr/share/emacs/site-lisp/elpa/vterm-0.0.2"
VTERM_MODULE = "/usr/lib/x86_64-linux-gnu/emacs-libvterm"

# The keys of the answer editor the suite presses, each by tmux's name for it (tmux sends
# it as the host's terminal would) and as xterm sends it (what the program's own screen is
# computed from); a name of None is text typed. After the answer 12 they leave 53 (3 where
# Ins does not arrive, 53 too where Del does not either).
EDITING_KEYS = [("Left", "\x1b[D"), ("DC", "\x1b[3~"), ("Home", "\x1b[H"),
                ("IC", "\x1b[2~"), (None, "5"), ("End", "\x1b[F"), ("BSpace", "\x7f"),
                ("C-Left", "\x1b[1;5D"), ("C-Right", "\x1b[1;5C"), ("Right", "\x1b[C")]
# What people call those keys, for the messages.
KEY_NAMES = {"Left": "Left", "DC": "Del", "Home": "Home", "IC": "Ins", "End": "End",
             "BSpace": "Backspace", "C-Left": "Ctrl+Left", "C-Right": "Ctrl+Right",
             "Right": "Right"}


# Emacs in a terminal reads Ins as <insertchar>, which turns on its own overwrite mode.
INSERT_CHAR = "Emacs takes it for <insertchar>, its overwrite mode"


class Host:
    def __init__(self, name, command, size=(80, 26), ctrl_c=("C-c",), cannot=None,
                 cannot_keys=None, reattach=False, hides_cursor=False, settings=None):
        self.name = name
        # Given the command to run inside it, the argv of the host.
        self.command = command
        # The tmux pane's columns and rows: the host's own lines (a command line, a mode
        # line) take some beyond the game's 80x25.
        self.size = size
        # The keys, by tmux's names, that give the program Ctrl+C through the host.
        self.ctrl_c = ctrl_c
        # Checks, and keys of EDITING_KEYS by tmux's name, that the host cannot carry,
        # each with the reason: the suite names them instead of failing.
        self.cannot = cannot or {}
        self.cannot_keys = cannot_keys or {}
        # dtach: the session is left and attached again, by Ctrl+L and by SIGWINCH.
        self.reattach = reattach
        # The host keeps its cursor hidden in the pane, and not always where the program's
        # stands (neovim 0.7): the cursor is not checked there.
        self.hides_cursor = hides_cursor
        # Files written into the private HOME before the start, by their paths under it.
        self.settings = settings or {}


def emacs(run_dir, body, load_path=()):
    loads = [arg for path in load_path for arg in ("-L", path)]
    return ["emacs", "-nw", "-Q", *loads, "--eval",
            f"(progn (menu-bar-mode -1) (setq inhibit-startup-screen t) {body})"]


def all_hosts(run_dir):
    return [
        Host("vim", lambda c: ["vim", "-N", "-u", "NONE", "-U", "NONE", "-i", "NONE", "-n",
                               "--cmd", "set laststatus=0 shortmess+=I noruler noshowcmd",
                               "-c", f"terminal ++curwin ++rows=25 ++cols=80 {c}"]),
        Host("neovim", lambda c: ["nvim", "--clean", "-n", "-i", "NONE", "--cmd",
                                  "set laststatus=0 shortmess+=I noruler noshowcmd",
                                  "-c", f"terminal {c}", "-c", "startinsert"],
             hides_cursor=True),
        # Emacs's term takes the key after C-c for itself: C-c C-c sends Ctrl+C on.
        Host("ansi-term", lambda c: emacs(run_dir, f'(ansi-term "{c}")'), size=(81, 27),
             ctrl_c=("C-c", "C-c"), cannot_keys={"IC": INSERT_CHAR}),
        # vterm keeps its terminal at least 80 columns wide (vterm-min-window-width), also in
        # a window of 80, where Emacs keeps one for its continuation mark.
        Host("vterm", lambda c: emacs(run_dir, f'(require (quote vterm)) (setq vterm-shell '
                                      f'"{c}") (vterm)', (VTERM_LISP, VTERM_MODULE)),
             size=(80, 27), ctrl_c=("C-c", "C-c"),
             cannot_keys={"DC": "vterm sends nothing for it", "IC": INSERT_CHAR}),
        Host("dtach", lambda c: ["sh", "-c", f"dtach -c {run_dir}/dtach.socket -z {c}; clear; "
                                 f"dtach -a {run_dir}/dtach.socket -z; clear; "
                                 f"dtach -a {run_dir}/dtach.socket -z -r winch; sleep 600"],
             size=(80, 25), reattach=True),
        # byobu's status line takes the pane's last row. Its tmux is told apart from the
        # suite's by the private TMUX_TMPDIR.
        # Its status line shows nothing, so byobu does not look for updates with apt-get.
        Host("byobu", lambda c: ["env", "-u", "TMUX", "byobu", "new-session", c],
             settings={".byobu/status": 'tmux_left=""\ntmux_right=""\n'}),
    ]
