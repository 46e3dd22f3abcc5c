#!/bin/sh
# Runs inside the terminal under test. Takes steps one at a time from the pipe RUN/steps and
# leaves what it saw in files under RUN: the terminal's size, the key recording, and for each
# run of the game the terminal's modes and replies before and after, its pid and its status.
run=$1 tools=$2 game=$3

# A prompt, as a shell would write one, so the terminal's own cursor shows before the game.
printf '$ '
# Some terminals (qterminal) start the shell before they give the window its size.
while [ "$(stty size)" = "0 0" ]; do sleep 0.1; done
stty size > "$run/size.tmp" && mv "$run/size.tmp" "$run/size"
while read -r step < "$run/steps"; do
    case $step in
    record)
        "$tools/key_recorder" "$run/keys"
        ;;
    size)
        # The size now: a host may settle its window a while after the shell began.
        stty size > "$run/size-now.tmp" && mv "$run/size-now.tmp" "$run/size-now"
        ;;
    play-*)
        way=${step#play-}
        stty size > "$run/$way.size"
        stty -g > "$run/$way.stty-before"
        "$tools/terminal_query" "$run/$way.query-before"
        # The child shell leaves its pid and becomes the game, so the pid is the game's.
        sh -c 'echo $$ > "$1"; exec "$2"' sh "$run/$way.pid" "$game"
        status=$?
        stty -g > "$run/$way.stty-after"
        # Where asked, the line the shell would read as its next command after Quit,
        # before anything else reads the terminal: whatever the game left in it comes first.
        if [ "$way" = quit ] && [ -e "$run/read-next" ]; then
            IFS= read -r line
            printf '%s\n' "$line" > "$run/next.tmp" && mv "$run/next.tmp" "$run/next"
        fi
        "$tools/terminal_query" "$run/$way.query-after"
        echo "$status" > "$run/$way.status"
        # A prompt, as a shell would write one, whose cursor must be visible.
        printf '$ '
        ;;
    esac
done
