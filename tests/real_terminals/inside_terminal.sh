#!/bin/sh
# Runs inside the terminal under test. Takes steps one at a time from the pipe RUN/steps and
# leaves what it saw in files under RUN: the terminal's size, the key recording, and for each
# run of the game the terminal's modes and replies before and after, its pid and its status.
run=$1 tools=$2 game=$3

# A prompt, as a shell would write one, so the terminal's own cursor shows before the game.
printf '$ '
stty size > "$run/size.tmp" && mv "$run/size.tmp" "$run/size"
while read -r step < "$run/steps"; do
    case $step in
    record)
        "$tools/key_recorder" "$run/keys"
        ;;
    play-*)
        way=${step#play-}
        stty -g > "$run/$way.stty-before"
        "$tools/terminal_query" "$run/$way.query-before"
        # The child shell leaves its pid and becomes the game, so the pid is the game's.
        sh -c 'echo $$ > "$1"; exec "$2"' sh "$run/$way.pid" "$game"
        status=$?
        stty -g > "$run/$way.stty-after"
        "$tools/terminal_query" "$run/$way.query-after"
        echo "$status" > "$run/$way.status"
        # A prompt, as a shell would write one, whose cursor must be visible.
        printf '$ '
        ;;
    esac
done
