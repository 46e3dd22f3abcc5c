"""What terminal_query's replies tell of the terminal's state: the cursor's shape, colour,
visibility and blink, and metaSendsEscape, before and after the game."""

import re

# The replies terminal_query gets, by what they tell.
STATE_REPLIES = (
    ("cursor shape (DECSCUSR)", re.compile(rb"\x1bP1\$r(\d*) q")),
    ("cursor colour", re.compile(rb"\x1b\]12;([^\x07\x1b]*)")),
    ("cursor shown (DECTCEM)", re.compile(rb"\x1b\[\?25;(\d)\$y")),
    ("cursor blink", re.compile(rb"\x1b\[\?12;(\d)\$y")),
    ("metaSendsEscape", re.compile(rb"\x1b\[\?1036;(\d)\$y")),
)


def terminal_state(replies):
    state = {}
    for name, pattern in STATE_REPLIES:
        found = pattern.search(replies)
        if found:
            state[name] = found.group(1).decode(errors="replace") or "default"
    # DECSCUSR 0 and 1 are both the blinking block; kitty answers 0 after 1 and 1 after 0.
    if state.get("cursor shape (DECSCUSR)") == "0":
        state["cursor shape (DECSCUSR)"] = "1"
    return state


def state_differences(before, after):
    """What differs between the state told before the game and after it, one line each."""
    return [f"{name} was {before.get(name, 'not told')} before the game, "
            f"{after.get(name, 'not told')} after it"
            for name in sorted(set(before) | set(after)) if before.get(name) != after.get(name)]
