#!/bin/sh
# Fails when groff has anything to say about the manual page: every warning is a fault.
# Usage: check_manual.sh GROFF PAGE
set -u

if [ "$#" -ne 2 ]; then
    echo "usage: $0 GROFF PAGE" >&2
    exit 2
fi
groff="$1"
page="$2"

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
