#!/usr/bin/env bash
# bindle_attach called three times on one program (a file, and two
# directories sharing one manifest, the second one empty at first), the
# directories changed between builds; and the same project in a cross
# build, where the tool that attaches must be one that runs on this machine.
#   attach_calls_test.sh PREFIX WORK [GENERATOR]
source "$(dirname "$0")/attach_support.sh"

printf 'hello' > "$work/file.txt"
# A directory whose path a glob would read as a pattern.
first="$work/first [1]*?"
mkdir -p "$first/sub" "$work/second"
printf 'first a' > "$first/a.txt"
printf 'first b' > "$first/sub/b.dat"
calls=$work/calls
newline=$'new\nline.txt'

# lookup_says WHAT BUILD EXPECTED PATH...: lookup of BUILD on the paths
# prints EXPECTED, "PATH\tBYTES" a line, the member names left out.
lookup_says() {
    local what=$1 build=$2 expected=$3
    shift 3
    if "$build/lookup" "$@" > "$work/lookup.out" 2>&1 &&
        [ "$(cut -f1,3 "$work/lookup.out")" = "$expected" ]; then
        pass "$what"
    else
        fail "$what: $(cat "$work/lookup.out")"
    fi
}
# member_of PATH: the member name lookup printed for PATH
member_of() { grep -a "^$1	" "$work/lookup.out" | cut -f2; }

if configure "$work/calls.log" "$here/attach_calls" "$calls" -DCALLS_FILE="$work/file.txt" \
    -DCALLS_FIRST="$first" -DCALLS_SECOND="$work/second" && build "$work/calls.log" "$calls"; then
    lookup_says "three calls: every file found by its path" "$calls" "a.txt	first a
sub/b.dat	first b
missing" a.txt sub/b.dat missing
    b=$(member_of sub/b.dat)
    if [ "$(members "$calls/lookup" | LC_ALL=C sort | tr '\n' ' ')" = \
        "$(printf '%s\n' lookup greeting.txt "$(member_of a.txt)" "$b" | LC_ALL=C sort | tr '\n' ' ')" ]; then
        pass "three calls: the program, the file and both directories' files are attached once each"
    else
        fail "three calls: the members are $(members "$calls/lookup" | tr '\n' ' ')"
    fi

    before=$(stat -c %y "$calls/lookup")
    sleep 1
    build "$work/calls.log" "$calls"
    if [ "$(stat -c %y "$calls/lookup")" = "$before" ]; then pass "a build with nothing changed attaches nothing"; else
        fail "a build with nothing changed linked and attached the program again"
    fi

    # Files come into the empty directory; one is renamed in the other.
    printf 'second x' > "$work/second/x"
    printf 'second newline' > "$work/second/$newline"
    mv "$first/a.txt" "$first/c.txt"
    if build "$work/calls.log" "$calls"; then
        lookup_says "files added to an empty directory and one renamed: found at the next build" "$calls" \
            "a.txt
c.txt	first a
sub/b.dat	first b
x	second x
new
line.txt	second newline" a.txt c.txt sub/b.dat x "$newline"
        if [ "$(member_of sub/b.dat)" = "$b" ]; then pass "a file that stayed kept its member name"; else
            fail "sub/b.dat changed its member name from $b to $(member_of sub/b.dat)"
        fi
    else
        fail "the build after files were added and renamed"
    fi

    # A path in both directories: the next build's configure step says so.
    mkdir "$work/second/sub"
    printf 'second b' > "$work/second/sub/b.dat"
    if cmake --build "$calls" > "$work/both.log" 2>&1; then fail "a path in both directories of one manifest was taken"
    elif tr -s ' \n' '  ' < "$work/both.log" | grep -qF "bindle_attach(lookup): $first/sub/b.dat and \
$work/second/sub/b.dat would both be the path \"sub/b.dat\" of the manifest $calls/lookup.manifest/calls.h; give \
one directory a MANIFEST of its own"; then
        pass "a path in both directories of one manifest is reported with both files"
    else
        fail "a path in both directories of one manifest: $(cat "$work/both.log")"
    fi
    rm -r "$work/second/sub"
else
    fail "three calls of bindle_attach did not build"
fi

# The build tree inside a directory it attaches, also named through a
# symbolic link: not attached, and what the build writes there does not
# make the next build configure again.
ln -s . "$work/via"
for inside in "$first/sub/build" "$work/via/${first#$work/}/sub/build"; do
    if configure "$work/inside.log" "$here/attach_calls" "$inside" -DCALLS_FILE="$work/file.txt" \
        -DCALLS_FIRST="$first" -DCALLS_SECOND="$work/second" && build "$work/inside.log" "$inside" &&
        cmake --build "$inside" > "$work/inside-again.log" 2>&1 &&
        cmake --build "$inside" >> "$work/inside-again.log" 2>&1; then
        if grep -q "Configuring" "$work/inside-again.log"; then fail "a build tree $inside configures at each build"
        elif members "$inside/lookup" | grep -qv '^lookup$\|^greeting.txt$' &&
            [ "$(members "$inside/lookup" | wc -l)" = "$(members "$calls/lookup" | wc -l)" ]; then
            pass "a build tree $inside is neither attached nor seen as a change"
        else
            fail "a build tree $inside: the members are $(members "$inside/lookup" | tr '\n' ' ')"
        fi
    else
        fail "a build tree $inside did not build"
    fi
    rm -rf "$inside"
done

# The program written inside a directory it carries, to OUTPUT or by its
# output directory: it never carries itself, so it does not grow from build
# to build, and a build with nothing changed does nothing.
for way in output directory; do
    own=$work/own-$way
    flags=(-DCALLS_OUTPUT="$work/second/lookup.out")
    program=$work/second/lookup.out
    if [ $way = directory ]; then
        flags=(-DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$work/second/bin")
        program=$work/second/bin/lookup
    fi
    if configure "$work/own.log" "$here/attach_calls" "$own" -DCALLS_FILE="$work/file.txt" -DCALLS_FIRST="$first" \
        -DCALLS_SECOND="$work/second" "${flags[@]}" && build "$work/own.log" "$own" && build "$work/own.log" "$own" &&
        size=$(stat -c %s "$program") && build "$work/own.log" "$own" && cmake --build "$own" > "$work/own-again.log" 2>&1; then
        if [ "$(stat -c %s "$program")" = "$size" ] && ! grep -q "Configuring\|Linking" "$work/own-again.log" &&
            [ "$(members "$program" | wc -l)" = "$(members "$calls/lookup" | wc -l)" ]; then
            pass "a program written inside its own directory ($way) does not carry itself"
        else
            fail "a program written inside its own directory ($way): $(stat -c %s "$program") bytes, was $size; \
members $(members "$program" | tr '\n' ' ')"
        fi
    else
        fail "a program written inside its own directory ($way) did not build"
    fi
    rm -rf "$own" "$work/second/lookup.out" "$work/second/bin"
done

# A cross build (for this machine's processor, so that its programs still
# run here): the tool must be a host's. BINDLE_EXECUTABLE names one, or
# CMAKE_CROSSCOMPILING_EMULATOR runs the target's; each is a script that
# notes that it ran.
cat > "$work/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR target)
TOOLCHAIN
printf '#!/bin/sh\necho host >> "%s/ran"\nexec "%s/bin/bindle" "$@"\n' "$work" "$prefix" > "$work/host-bindle"
printf '#!/bin/sh\necho emulator >> "%s/ran"\nexec "$@"\n' "$work" > "$work/emulator"
chmod +x "$work/host-bindle" "$work/emulator"
for way in host emulator; do
    rm -f "$work/ran"
    flags=(-DBINDLE_EXECUTABLE="$work/host-bindle")
    [ $way = host ] || flags=(-DCMAKE_CROSSCOMPILING_EMULATOR="$work/emulator")
    if configure "$work/cross-$way.log" "$here/attach_calls" "$work/cross-$way" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCALLS_FILE="$work/file.txt" -DCALLS_FIRST="$first" -DCALLS_SECOND="$work/second" "${flags[@]}" &&
        build "$work/cross-$way.log" "$work/cross-$way" && [ "$(cat "$work/ran" 2> /dev/null)" = $way ]; then
        lookup_says "a cross build attaches with the tool that $way gives" "$work/cross-$way" "sub/b.dat	first b" sub/b.dat
    else
        fail "a cross build with the tool that $way gives: the tool that ran: $(cat "$work/ran" 2> /dev/null)"
    fi
done
# A cross build for this machine's own kind of processor runs the target's
# tool as it is.
sed "s/CMAKE_SYSTEM_PROCESSOR target/CMAKE_SYSTEM_PROCESSOR $(uname -m)/" "$work/toolchain.cmake" > "$work/native.cmake"
if configure "$work/cross-native.log" "$here/attach_calls" "$work/cross-native" -DCMAKE_TOOLCHAIN_FILE="$work/native.cmake" \
    -DCALLS_FILE="$work/file.txt" -DCALLS_FIRST="$first" -DCALLS_SECOND="$work/second" &&
    build "$work/cross-native.log" "$work/cross-native"; then
    lookup_says "a cross build for this machine's processor attaches with the target's tool" "$work/cross-native" \
        "sub/b.dat	first b" sub/b.dat
else
    fail "a cross build for this machine's processor did not build"
fi
if ! PATH=/usr/bin:/bin command -v bindle > /dev/null; then
    if PATH=/usr/bin:/bin cmake "${generator_flags[@]}" -S "$here/attach_calls" -B "$work/cross-none" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCALLS_FILE="$work/file.txt" \
        -DCALLS_FIRST="$first" -DCALLS_SECOND="$work/second" > "$work/cross-none.log" 2>&1; then
        fail "a cross build without a host's tool configured"
    elif tr -s ' \n' '  ' < "$work/cross-none.log" | grep -qF "bindle_attach(lookup): a cross build attaches with a \
bindle that runs on this machine; set BINDLE_EXECUTABLE to one, or CMAKE_CROSSCOMPILING_EMULATOR"; then
        pass "a cross build without a host's tool is refused at the configure step"
    else
        fail "a cross build without a host's tool: $(cat "$work/cross-none.log")"
    fi
fi
finish
