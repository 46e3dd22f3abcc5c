# What the tests here share: the program's path, the version built, a scratch directory
# and a check that says what it compared. Sourced, not run.
program="${TEXTLIFE_ROOT:-}/usr/games/textlife"
examples="${TEXTLIFE_ROOT:-}/usr/share/doc/textlife/examples"
# The version the package was built as: the first line of debian/changelog.
version="$(sed -n '1s/^textlife (\([^)]*\)).*/\1/p' "$(dirname "$0")/../changelog")"
cd "${AUTOPKGTEST_TMP:-$(mktemp -d)}" || exit 1
failures=0

# check WHAT GOT EXPECTED
check() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        printf 'FAIL: %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

finish() {
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
}
