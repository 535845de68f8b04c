# What the bindle_attach checks share, sourced by each of them:
#   SCRIPT PREFIX WORK [GENERATOR]
# PREFIX is an installed Bindle, WORK a directory the check may fill (made
# anew), GENERATOR the CMake generator of every project it builds (the
# default one when not given). Each check prints "ok: ..." or "FAILED: ..."
# a line, and ends with status 1 when anything failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../consumer" && pwd)
prefix=$1
work=$2
generator=${3:-}
generator_flags=()
if [ -n "$generator" ]; then generator_flags=(-G "$generator"); fi
rm -rf "$work"
mkdir -p "$work"
failures=0
pass() { echo "ok: $1"; }
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}
finish() {
    echo "$failures failed"
    exit $((failures > 0))
}

# quietly LOG COMMAND...: runs it with its output added to LOG, which is
# shown when it fails.
quietly() {
    local log=$1
    shift
    "$@" >> "$log" 2>&1 || {
        cat "$log"
        return 1
    }
}

# configure LOG SOURCE BUILD CMAKE_FLAGS...: configures the project in
# SOURCE into BUILD with the installed Bindle and the chosen generator.
configure() {
    local log=$1 source=$2 build=$3
    shift 3
    quietly "$log" cmake "${generator_flags[@]}" -S "$source" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" "$@"
}

# build LOG BUILD: builds it, -j 4
build() { quietly "$1" cmake --build "$2" -j 4; }

# members PROGRAM: its member names, one a line, as bindle lists them
# (from the program's directory, as the tool takes no space in a name)
members() { (cd "$(dirname "$1")" && "$prefix/bin/bindle" "$(basename "$1")" -v) | tr -d '\r' | tail -n +5 | cut -f1; }

# check WHAT PROGRAM: it prints greeting.txt, byte for byte
check() {
    if "$2" > "$work/output" 2>&1 && cmp -s "$work/output" "$here/greeting.txt"; then
        pass "$1"
    else
        fail "$1: $(cat "$work/output")"
    fi
}
