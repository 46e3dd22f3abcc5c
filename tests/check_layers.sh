#!/bin/sh
# Fails when a layer includes what it must not: console, core, input and output are standard C++
# only (no C or POSIX header) and know no layer above them or beside them on the terminal
# side; of the terminal's code only the terminal layer itself touches POSIX.
set -eu
src="$1"
# Standard C++ headers have no .h; these are the C and POSIX ones that would tie a layer
# to a platform.
posix='[a-z0-9_/]+\.h[>"]'
check() {
    layer="$1"
    forbidden="$2"
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](($forbidden)/|$posix)"
    if grep -rnE "$pattern" "$src/$layer"; then
        echo "$layer must include no POSIX or C header, nor one of: $forbidden (see above)" >&2
        found=1
    fi
}
found=0
check console 'core|input|output|terminal|ui|patterns|app'
check core 'console|input|output|terminal|ui|patterns|app'
check input 'core|output|terminal|ui|patterns|app'
check output 'core|input|terminal|ui|patterns|app'
if [ "$found" -ne 0 ]; then
    exit 1
fi
echo "console, core, input and output include standard C++ headers and the layers below them only"
