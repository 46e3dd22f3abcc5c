#!/bin/sh
# Fails when a C++ source or header of the project differs from what clang-format makes of it
# with the repository's .clang-format, and names each place.
# Usage: check_format.sh CLANG_FORMAT SOURCE_DIR
set -u

if [ "$#" -ne 2 ]; then
    echo "usage: $0 CLANG_FORMAT SOURCE_DIR" >&2
    exit 2
fi
clang_format="$1"
cd "$2" || exit 1

files="$(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort)"
if [ -z "$files" ]; then
    echo "no sources found under $2" >&2
    exit 1
fi
# shellcheck disable=SC2086 # one word per file; the project's names hold no blanks
if ! "$clang_format" --dry-run --Werror $files; then
    echo "clang-format would change the files above: run $clang_format -i on them" >&2
    exit 1
fi
echo "$(printf '%s\n' "$files" | wc -l) files formatted as .clang-format says"
