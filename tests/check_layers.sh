#!/bin/sh
# Fails when the console or the core layer includes a POSIX header or a header of the
# terminal or ui layer: those two layers are standard C++ only and know no terminal.
set -eu
src="$1"
# Standard C++ headers have no .h; these are the C and POSIX ones that would tie a layer
# to a platform.
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((terminal|ui)/|[a-z0-9_/]+\.h[>"])'
found=0
for layer in console core; do
    if grep -rnE "$pattern" "$src/$layer"; then
        found=1
    fi
done
if [ "$found" -ne 0 ]; then
    echo "console and core must include no POSIX, C or terminal/ui header (see above)" >&2
    exit 1
fi
echo "console and core include standard C++ headers and their own layers only"
