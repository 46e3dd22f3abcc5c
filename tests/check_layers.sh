#!/bin/sh
# Fails when a layer includes what it must not: console, core, input and output are
# standard C++ only (no C or POSIX header) and know no layer above them or beside them; of
# the terminal's code only tty touches POSIX, and it knows nothing of the game.
set -eu
src="$1"
# Standard C++ headers have no .h; these are the C and POSIX ones that would tie a layer
# to a platform.
posix='[a-z0-9_/]+\.h[>"]'
# check LAYER FORBIDDEN [posix]: LAYER includes no header of the FORBIDDEN layers, nor a
# POSIX or C one unless the third argument allows it.
check() {
    layer="$1"
    forbidden="$2"
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](($forbidden)/"
    if [ "${3:-}" = posix ]; then
        pattern="$pattern)"
    else
        pattern="$pattern|$posix)"
    fi
    if grep -rnE "$pattern" "$src/$layer"; then
        echo "$layer includes a header it must not (see above)" >&2
        found=1
    fi
}
found=0
check console 'core|input|output|tty|ui|patterns|app'
check core 'console|input|output|tty|ui|patterns|app'
check input 'core|output|tty|ui|patterns|app'
check output 'core|input|tty|ui|patterns|app'
# The terminal's one POSIX room sits beneath the game: it knows the console, not the game.
check tty 'core|ui|patterns|app' posix
# The web page's host is the other room beneath the console, with Emscripten's headers.
check web 'core|ui|patterns|app|tty' posix
check ui 'input|output|tty|patterns|app'
if [ "$found" -ne 0 ]; then
    exit 1
fi
echo "each layer includes the layers below it only; POSIX only in tty and web (and patterns)"
