#!/bin/sh
# Fails when groff has anything to say about the manual page (every warning is a fault), when
# lexgrog (what man-db's whatis and apropos read) finds no NAME line, or when the page's
# header names another version than the program's.
# Usage: check_manual.sh GROFF PAGE VERSION
set -u

if [ "$#" -ne 3 ]; then
    echo "usage: $0 GROFF PAGE VERSION" >&2
    exit 2
fi
groff="$1"
page="$2"
version="$3"

if [ ! -r "$page" ]; then
    echo "cannot read $page" >&2
    exit 1
fi

# -z formats without writing the result, so only warnings and errors come out.
output="$("$groff" -ww -man -z "$page" 2>&1)"
status=$?
if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    printf '%s\n' "$output"
    echo "groff -ww -man -z $page: exit status $status, output above" >&2
    exit 1
fi
echo "groff -ww -man -z $page: no warnings"

if ! command -v lexgrog >/dev/null 2>&1; then
    echo "lexgrog is not installed (man-db; scripts/install-deps --test installs it)" >&2
    exit 1
fi
if ! whatis_line="$(lexgrog "$page")" || ! printf '%s\n' "$whatis_line" | grep -q '"textlife - '; then
    printf '%s\n' "$whatis_line"
    echo "lexgrog finds no NAME line in $page" >&2
    exit 1
fi
echo "lexgrog: $whatis_line"

if ! grep -q "^\.TH TEXTLIFE 6 [^ ]* \"textlife $version\"" "$page"; then
    grep '^\.TH' "$page"
    echo "the .TH line of $page does not name version $version" >&2
    exit 1
fi
echo ".TH names version $version"
