#!/usr/bin/env bash
# bindle_attach's member names: files that cannot be attached as they are
# fail the configure step with a message naming each, all of them in one
# round, and so does a program file name that a library cannot hold; the
# same files named with AS are attached, each member holding its own file.
#   attach_names_test.sh PREFIX WORK [GENERATOR]
source "$(dirname "$0")/attach_support.sh"

data=$work/data
mkdir -p "$data/assets" "$data/more" "$data/tree"
printf 'music' > "$data/assets/background_music.txt"
printf 'first level' > "$data/assets/level.dat"
printf 'second level' > "$data/more/level.dat"
printf 'spaced' > "$data/my file.txt"
printf 'notes' > "$data/notes.text"
cp "$here/greeting.txt" "$data/"
# A tree of paths that CMake cannot carry, each read back as another.
faulty=$data/tree
mkdir "$faulty/semi;colon dir"
touch "$faulty/quote\"d.txt" "$faulty/back\\slash.txt" "$faulty/semi;colon.txt" "$faulty/\${x}.txt" "$faulty/zz[open.txt" \
    "$faulty/zzz after the open bracket.txt" "$faulty/semi;colon dir/inside.txt" "$faulty/semi"
ln -s nothing "$faulty/dangling.txt"
ln -s loop.b "$faulty/loop.a"
ln -s loop.a "$faulty/loop.b"

# fault_cases: each case is the messages (one a line), the FILES arguments
# (;-separated), and optionally target properties set after the call
# (;-separated names and values), a DIRECTORY, and the arguments of a
# second call.
fault_cases=(
    "bindle_attach(greet): $data/assets/level.dat and $data/more/level.dat would both be the member \"level.dat\"; give one of them another name with AS <name>"
    "$data/assets/level.dat;$data/more/level.dat" "" "" ""
    "bindle_attach(greet): the name of $data/assets/background_music.txt, \"background_music.txt\", is longer than 8 characters before its last full stop and 4 from it on (it would be cut to backgrou.txt); give the file its member name with $data/assets/background_music.txt AS <name>"
    "$data/assets/background_music.txt" "" "" ""
    "bindle_attach(greet): the name of $data/notes.text, \"notes.text\", is longer than 8 characters before its last full stop and 4 from it on (it would be cut to notes.tex); give the file its member name with $data/notes.text AS <name>"
    "$data/notes.text" "" "" ""
    "bindle_attach(greet): the name of $data/my file.txt, \"my file.txt\", holds a space; give the file its member name with $data/my file.txt AS <name>"
    "$data/my file.txt" "" "" ""
    "bindle_attach(greet): the member name \"my file.txt\" given to $data/greeting.txt holds a space"
    "$data/greeting.txt;AS;my file.txt" "" "" ""
    "bindle_attach(greet): the member name \"mus,ic.txt\" given to $data/greeting.txt holds the character ','"
    "$data/greeting.txt;AS;mus,ic.txt" "" "" ""
    "bindle_attach(greet): the member name \"naïve.txt\" given to $data/greeting.txt holds a character other than '%' to '~'"
    "$data/greeting.txt;AS;naïve.txt" "" "" ""
    "bindle_attach(greet): $data/greeting.txt would be the member \"greet\", the name of the program's own member; give it another name with AS <name>"
    "$data/greeting.txt;AS;greet" "" "" ""
    "bindle_attach(greet): $data/assets/level.dat and $data/greeting.txt would both be the member \"level.dat\"; give one of them another name with AS <name>"
    "$data/assets/level.dat;$data/greeting.txt;AS;level.dat" "" "" ""
    "bindle_attach(greet): the name of $data/assets/background_music.txt, \"background_music.txt\", is longer than 8 characters before its last full stop and 4 from it on (it would be cut to backgrou.txt); give the file its member name with $data/assets/background_music.txt AS <name>
bindle_attach(greet): the member name \"my file.txt\" given to $data/greeting.txt holds a space
bindle_attach(greet): $data/assets/level.dat and $data/more/level.dat would both be the member \"level.dat\"; give one of them another name with AS <name>
bindle_attach(greet): the program's file name \"greet#1\" holds the character '#', so the library cannot hold the program under it; give greet another OUTPUT_NAME"
    "$data/assets/background_music.txt;$data/greeting.txt;AS;my file.txt;$data/assets/level.dat;$data/more/level.dat" \
    "OUTPUT_NAME;greet#1" "" ""
    "bindle_attach(greet): the file $faulty/back\\slash.txt holds '\\', which CMake reads as '/': rename the file
bindle_attach(greet): the directory $faulty/semi;colon dir holds ';', which ends an element of a CMake list: rename the directory
bindle_attach(greet): the file $faulty/semi;colon.txt holds ';', which ends an element of a CMake list: rename the file
bindle_attach(greet): the file $faulty/\${x}.txt holds '\${', which CMake cannot carry in the build's check of the files: rename the file
bindle_attach(greet): the file $faulty/dangling.txt is a symbolic link that leads to no file (to nothing, or round in a loop)
bindle_attach(greet): the file $faulty/loop.a is a symbolic link that leads to no file (to nothing, or round in a loop)
bindle_attach(greet): the file $faulty/loop.b is a symbolic link that leads to no file (to nothing, or round in a loop)
bindle_attach(greet): the file $faulty/quote\"d.txt holds '\"', which CMake cannot carry in the build's check of the files: rename the file
bindle_attach(greet): the file $faulty/zz[open.txt holds an unmatched '[' or ']', which CMake cannot carry in a list: rename the file"
    "" "" "$faulty" ""
    "bindle_attach(greet): DIRECTORY is given 2 times; one call takes one (a second DIRECTORY goes into a call of its own)"
    "$data/greeting.txt;DIRECTORY;$data/assets;DIRECTORY;$data/more" "" "" ""
    "bindle_attach(greet): the file $data/missing.txt does not exist
bindle_attach(greet): the file missing.dat does not exist"
    "$data/missing.txt;missing.dat;$work/attach/made.txt" "" "" ""
    "bindle_attach(greet): the program's file name \"greet.p,g\" holds the character ',', so the library cannot hold the program under it; give greet another OUTPUT_NAME"
    "$data/greeting.txt" "SUFFIX;.p,g" "" ""
    "bindle_attach(greet): $data/greeting.txt would be the member \"hello\", the name of the program's own member; give it another name with AS <name>"
    "$data/greeting.txt;AS;hello" "RUNTIME_OUTPUT_NAME;hello" "" ""
    "bindle_attach(greet): OUTPUT $work/attach/other differs from the OUTPUT $work/attach/greet.out of an earlier call; the program is written to one place
bindle_attach(greet): $data/greeting.txt and $data/more/level.dat would both be the member \"level.dat\"; give one of them another name with AS <name>"
    "$data/greeting.txt;AS;level.dat;OUTPUT;greet.out" "" "" "OUTPUT;other;FILES;$data/more/level.dat"
)
for ((i = 0; i < ${#fault_cases[@]}; i += 5)); do
    wanted=${fault_cases[i]}
    files="${fault_cases[i + 1]} ${fault_cases[i + 2]} ${fault_cases[i + 3]} ${fault_cases[i + 4]}"
    rm -rf "$work/attach"
    if cmake "${generator_flags[@]}" -S "$here/attach" -B "$work/attach" -DCMAKE_PREFIX_PATH="$prefix" \
        -DGREET_FILES="${fault_cases[i + 1]}" -DGREET_PROPERTIES="${fault_cases[i + 2]}" \
        -DGREET_DIRECTORY="${fault_cases[i + 3]}" -DGREET_SECOND_CALL="${fault_cases[i + 4]}" \
        > "$work/attach.log" 2>&1; then
        fail "bindle_attach accepted $files"
        continue
    fi
    # Each message as CMake shows it, on a line of its own: the lines after
    # "CMake Error at", up to the call stack, each indented and long ones
    # broken at spaces.
    got=$(awk '/^CMake Error at/ { on = 1; message = ""; next }
        /^Call Stack/ { if (on) print message; on = 0 }
        on && NF { sub(/^  /, ""); message = message (message == "" ? "" : " ") $0 }' "$work/attach.log")
    if [ "$got" = "$wanted" ]; then pass "bindle_attach refused $files"; else
        fail "bindle_attach on $files said:"
        echo "$got" | sed 's/^/  /'
        echo "  and should have said:"
        echo "$wanted" | sed 's/^/  /'
    fi
done

# A multi-configuration generator: the file name of each build type.
if command -v ninja > /dev/null; then
    rm -rf "$work/attach"
    if cmake -G "Ninja Multi-Config" -S "$here/attach" -B "$work/attach" -DCMAKE_PREFIX_PATH="$prefix" \
        -DGREET_FILES="$data/greeting.txt" -DGREET_PROPERTIES="OUTPUT_NAME_RELEASE;greet#3" > "$work/multi.log" 2>&1; then
        fail "bindle_attach accepted the file name greet#3 of the Release build"
    elif tr -s ' \n' '  ' < "$work/multi.log" | grep -qF "bindle_attach(greet): the program's file name \"greet#3\" \
holds the character '#', so the library cannot hold the program under it; give greet another OUTPUT_NAME"; then
        pass "bindle_attach refused the file name greet#3 of the Release build of a multi-configuration generator"
    else
        fail "the file name greet#3 of the Release build: $(cat "$work/multi.log")"
    fi
fi

# The same files, named with AS: each member holds its own file's bytes.
rm -rf "$work/attach"
named="$data/assets/background_music.txt;AS;music.txt;$data/assets/level.dat;$data/more/level.dat;AS;level2.dat"
named+=";$data/my file.txt;AS;myfile.txt;$data/greeting.txt"
if configure "$work/named.log" "$here/attach" "$work/attach" -DGREET_FILES="$named" &&
    build "$work/named.log" "$work/attach"; then
    check "bindle_attach with AS names: the program runs" "$work/attach/greet"
    mkdir "$work/members"
    (cd "$work/members" && "$prefix/bin/bindle" "$work/attach/greet" '-x*' > /dev/null)
    rm "$work/members/greet"
    listed=$(cd "$work/members" && ls | tr '\n' ' ')
    if [ "$listed" = "greeting.txt level.dat level2.dat music.txt myfile.txt " ] &&
        cmp -s "$work/members/music.txt" "$data/assets/background_music.txt" &&
        cmp -s "$work/members/level.dat" "$data/assets/level.dat" &&
        cmp -s "$work/members/level2.dat" "$data/more/level.dat" &&
        cmp -s "$work/members/myfile.txt" "$data/my file.txt"; then
        pass "bindle_attach with AS names: every member holds its own file"
    else
        fail "bindle_attach with AS names: the members are $listed"
    fi
else
    fail "bindle_attach with AS names did not build"
fi

# With OUTPUT the program with its data is written there, and made again
# at the next build when it is deleted.
rm -rf "$work/attach"
if configure "$work/output.log" "$here/attach" "$work/attach" -DGREET_FILES="$data/greeting.txt;OUTPUT;greet.out" &&
    build "$work/output.log" "$work/attach"; then
    check "OUTPUT: the program there carries its file" "$work/attach/greet.out"
    rm "$work/attach/greet.out"
    if build "$work/output.log" "$work/attach" && [ -x "$work/attach/greet.out" ]; then
        check "OUTPUT: deleted, it is made again at the next build" "$work/attach/greet.out"
    else
        fail "OUTPUT: deleted, the next build did not make it again"
    fi
else
    fail "OUTPUT did not build"
fi
finish
