# Sourced by the scripts that drive Chromium (test-xtermjs, test-web, bench-web): the npm
# packages at the versions in tests/xtermjs/package-lock.json, and a run directory whose
# HOME is its own, removed with everything run in it on every way out.

# Installs the packages into build/xtermjs, not into the machine; sets browser_modules.
install_browser_packages() {
    browser_modules="$PWD/build/xtermjs/node_modules"
    out=build/xtermjs
    mkdir -p "$out"
    if ! cmp -s tests/xtermjs/package-lock.json "$out/package-lock.json" ||
        [ ! -d "$out/node_modules" ]; then
        cp tests/xtermjs/package.json tests/xtermjs/package-lock.json "$out/"
        # --ignore-scripts: no package runs code at install (puppeteer would fetch a
        # browser). npm's cache goes into the build tree, not the user's ~/.npm.
        (cd "$out" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error \
            --cache "$PWD/.npm-cache")
    fi
}

# Makes run_dir, and gives Chromium and node a HOME of their own there, so the run reads
# and writes none of the user's settings (Chromium writes its crash settings and dconf's
# cache under HOME otherwise).
start_run_dir() {
    run_dir="$(mktemp -d "/tmp/textlife-$1.XXXXXX")"
    trap stop_run EXIT
    trap 'exit 130' INT TERM HUP
    for dir in home home/.config home/.local/share home/.local/state home/.cache; do
        mkdir -p "$run_dir/$dir"
    done
    export HOME="$run_dir/home" XDG_CONFIG_HOME="$run_dir/home/.config" \
        XDG_DATA_HOME="$run_dir/home/.local/share" XDG_STATE_HOME="$run_dir/home/.local/state" \
        XDG_CACHE_HOME="$run_dir/home/.cache"
}

# node takes Chromium (and the program) with it; whatever is left goes here.
stop_run() {
    if [ -n "${session:-}" ]; then kill -9 -- "-$session" 2>/dev/null || true; fi
    rm -rf "$run_dir"
}

# Runs node with the packages, in a session of its own that stop_run ends, for at most
# five minutes.
run_node() {
    NODE_PATH="$browser_modules" setsid timeout -k 5 300 node "$@" &
    session=$!
    wait "$session"
}
