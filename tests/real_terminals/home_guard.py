"""A private HOME and XDG directories for each terminal the suite starts, and the check that
the user's own HOME is left as it was: no terminal reads or writes the user's settings."""

import os
import shutil

# The XDG base directories and their default places under HOME.
XDG_DIRS = {
    "XDG_CONFIG_HOME": ".config",
    "XDG_DATA_HOME": ".local/share",
    "XDG_STATE_HOME": ".local/state",
    "XDG_CACHE_HOME": ".cache",
}

# How many changed paths a failure names before it only counts the rest.
NAMED_CHANGES = 20


class PrivateHome:
    """An empty HOME with empty XDG directories at path, as on a machine where no terminal
    ever ran; remove() takes it away again."""

    def __init__(self, path):
        self.path = path
        self.env = {"HOME": path}
        for variable, under in XDG_DIRS.items():
            directory = os.path.join(path, under)
            os.makedirs(directory, mode=0o700)
            self.env[variable] = directory

    def write_settings(self, settings):
        """Writes the files of settings, {path under HOME: text}."""
        for under, text in settings.items():
            path = os.path.join(self.path, under)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def snapshot(root, leave_out=()):
    """Every path under root (root itself included) with its modification time, size and inode, on
    root's file system only, without following symbolic links; the directories in leave_out
    (the suite's own output) and what is under them are not looked at."""
    # Walked from its real path, every path met is a real path too (links are not followed).
    root = os.path.realpath(root)
    skipped = {os.path.realpath(path) for path in leave_out}
    root_dev = os.lstat(root).st_dev
    found = {}
    pending = [root]
    while pending:
        directory = pending.pop()
        try:
            stat = os.lstat(directory)
        except OSError:
            continue
        found[directory] = (stat.st_mtime_ns, stat.st_size, stat.st_ino)
        try:
            entries = list(os.scandir(directory))
        except OSError:
            continue
        for entry in entries:
            if entry.path in skipped:
                continue
            try:
                stat = entry.stat(follow_symlinks=False)
            except OSError:
                continue
            if entry.is_dir(follow_symlinks=False) and stat.st_dev == root_dev:
                pending.append(entry.path)
            else:
                found[entry.path] = (stat.st_mtime_ns, stat.st_size, stat.st_ino)
    return found


def changes(before, after):
    """What differs between two snapshots, one line a path, sorted by path."""
    lines = []
    for path in sorted(set(before) | set(after)):
        if path not in after:
            lines.append(f"{path} was removed")
        elif path not in before:
            lines.append(f"{path} was made")
        elif before[path] != after[path]:
            lines.append(f"{path} was changed")
    if len(lines) > NAMED_CHANGES:
        lines[NAMED_CHANGES:] = [f"and {len(lines) - NAMED_CHANGES} more paths"]
    return lines


def others_changes(before, after, writers):
    """The paths that only other programs than the suite's changed, made or removed, as
    writers(path) tells ("suite", "other", or "gone" for a process not told) of a file's
    content or a directory's names: a change made or removed with no writer of its own
    counts by its directory's. The rest counts against the suite, and so does a change no
    one was seen to make."""
    others = set()
    for path in sorted(set(before) | set(after)):
        if before.get(path) == after.get(path):
            continue
        own = writers(path) if path in after else set()
        if own == {"other"}:
            others.add(path)
        elif not own and (path not in before or path not in after):
            if writers(os.path.dirname(path)) == {"other"}:
                others.add(path)
    return others


def user_home():
    """The user's HOME where it is one to check: not unset, not the root directory."""
    home = os.environ.get("HOME", "")
    if not home or os.path.realpath(home) == "/" or not os.path.isdir(home):
        return None
    return home
