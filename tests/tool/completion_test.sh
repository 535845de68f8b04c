#!/usr/bin/env bash
# Drives bindle's bash completion as bash does: sets COMP_WORDS and
# COMP_CWORD, calls the completion function and compares COMPREPLY, byte
# for byte, with what it must be. The library is a real one, made by the
# tool under test.
#
#   completion_test.sh BINDLE COMPLETION_FILE
set -euo pipefail
bindle=$1
completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A library whose names share beginnings, one of them needing quotes in
# the shell; a directory and files for the file-name switches.
printf 'title' > title.txt
printf 'one' > level1.map
printf 'two' > level2.map
printf 'and' > 'a&b.txt'
printf 'title.txt level1.map level2.map a&b.txt\n' > game.lst
"$bindle" game.lib -fgame.lst > /dev/null
mkdir lists
printf 'x' > lists/one.lst
printf 'x' > 'l*'  # a file name that is also a pattern
cp game.lib -- -h
cp game.lib game-copy.lib

# shellcheck source=/dev/null
source "$completion"
failures=0

# expect WANTED WORD...: completes the last word of `bindle WORD...`; the
# candidates, one a line, in any order (bash sorts them to show them).
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$bindle" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    # The tool must answer at once; a wait for a key would hang here.
    _bindle
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    wanted=$(printf '%s\n' "$wanted" | sort)
    if [[ $got == "$wanted" ]]; then
        echo "ok: bindle $*"
    else
        echo "FAILED: bindle $*"
        echo "  wanted: $(printf '%q' "$wanted")"
        echo "  got:    $(printf '%q' "$got")"
        failures=$((failures + 1))
    fi
}

members=$'-xtitle.txt\n-xlevel1.map\n-xlevel2.map\n-xa\\&b.txt'
expect "$members" game.lib -x
expect $'-xlevel1.map\n-xlevel2.map' game.lib -xle
expect '-xlevel2.map' game.lib -xlevel2
expect '' game.lib -xnone
expect '' game.lib -Xti                                # -X finds no value: nothing to complete
expect '-dtitle.txt' game.lib -dti
expect $'/rlevel1.map\n/rlevel2.map' game.lib /rlev
expect '-xa\&b.txt' game.lib -xa
expect '-xtitle.txt' game.lib -v -xt                  # any later word
expect '-xtitle.txt' "$work/game.lib" -xt             # a library given by its path
expect '' game.lib -rlevel1.map ''                      # the new name: nothing
expect '' missing.lib -x                                # no such library
expect '' lists -x                                      # a directory
expect '' title.txt -x                                  # no library
expect '' -h -x                                         # a switch word, though a file of that name exists
expect '' /h -x
expect $'-h\n-v\n-f\n-a\n-u\n-x\n-d\n-r' game.lib ''
expect $'-h\n-v\n-f\n-a\n-u\n-x\n-d\n-r' game.lib -
expect "${members//-x//x}" game.lib /x
expect $'/h\n/v\n/f\n/a\n/u\n/x\n/d\n/r' game.lib /
expect $'-fgame.lst\n-fgame.lib\n-fgame-copy.lib' game.lib -fgame
expect '-flists/' game.lib -fli
expect '-alists/one.lst' game.lib -alists/
expect '-ulists/one.lst' game.lib -ulists/   # -u takes a file name as -a does
expect $'-al\\*\n-alevel1.map\n-alevel2.map\n-alists/' game.lib -al   # l* offered once, as itself
expect $'l*\nlevel1.map\nlevel2.map\nlists' l
expect '' game.lib -Ali
expect $'--help\n--version' --
expect '--version' --v
expect $'game-copy.lib\ngame.lib\ngame.lst' game

# Another program's exclusive lock on the library (any user who may read a
# file may take one) holds the completion up not at all: listing takes no
# lock. This shell holds the lock itself; a completion that waited for it
# would never end, so a limit of a few seconds shows it.
if command -v flock > /dev/null; then
    exec 9< game.lib
    flock -x 9
    started=$SECONDS
    expect "$members" game.lib -x 9<&-
    if ((SECONDS - started > 5)); then
        echo "FAILED: the completion waited $((SECONDS - started)) s for a lock"
        failures=$((failures + 1))
    fi
    exec 9<&-
fi

# The tool found on the PATH, as `bindle` is typed.
PATH=$(dirname "$bindle"):$PATH
COMP_WORDS=(bindle game.lib -xti)
COMP_CWORD=2
_bindle
if [[ ${COMPREPLY[*]} == -xtitle.txt ]]; then echo "ok: bindle on the PATH"; else
    echo "FAILED: bindle on the PATH: ${COMPREPLY[*]}"
    failures=$((failures + 1))
fi

[[ $(complete -p bindle) == "complete -F _bindle bindle" ]] || {
    echo "FAILED: not registered: $(complete -p bindle)"
    failures=$((failures + 1))
}
echo "completion checks: $failures failed"
exit $((failures > 0))
