#!/usr/bin/env bash
# bindle_attach with DIRECTORY and MANIFEST on a tree of 237 files, against
# the same files attached by hand with FILES ... AS ..., and the tree
# changed between builds.
#   attach_tree_test.sh PREFIX WORK [GENERATOR]
source "$(dirname "$0")/attach_support.sh"

# bindle_attach with DIRECTORY and MANIFEST: a tree of 237 files in nested
# directories, with long names, names that collide once cut to 8.3, names
# alike but for case, and names of every kind of byte, attached to
# tree_check (in C and in C++) with greeting.txt named by FILES beside
# them; each program finds every file by its path, with exact bytes.
tree=$work/tree
tree_directories=(textures sounds music "levels/world 1/stage_01" fonts shaders scripts
    "ui/menus/main/buttons/large/pressed/hover/with a path longer than seventy-nine characters")
for directory in "${tree_directories[@]}"; do
    mkdir -p "$tree/$directory"
    for ((i = 1; i <= 25; i++)); do
        printf '%s, track %d\n' "$directory" $i > "$tree/$directory/background_music_track_$(printf %02d $i).ogg"
    done
done
for name in Hero.png hero.png HERO.PNG photo.jpeg data.json README .config archive.tar.gz trailing. \
    "with space.txt" 'price$list.txt' '#hash.txt' 'comma,semi.txt' '50%&(1).txt' "it's.txt" '*.png' '??=what?.txt' \
    '@=+~!{}.txt' 'sprite[1].png' AS FILES DIRECTORY MANIFEST OUTPUT "naïve café.txt" $'bell\a.wav' \
    $'tab\there.txt' 'col:on|pipe`tick^.txt' $'nel\xc2\x85.txt' $'raw\x85\x9b.bin' "$(printf 'x%.0s' {1..200}).dat"; do
    printf 'the file %s\n' "$name" > "$tree/textures/$name"
done
: > "$tree/sounds/empty.bin"
printf "$(printf '\\%03o' {0..255})\r\n" > "$tree/sounds/bytes.bin"
head -c 300000 /dev/urandom > "$tree/music/noise.raw"
ln -s textures/hero.png "$tree/link to hero.png"
# A file outside the tree, through a symbolic link; and a path of 3,000
# bytes, twelve directories of 240 characters deep.
printf 'outside\n' > "$work/outside.txt"
ln -s ../../outside.txt "$tree/sounds/outside.txt"
deep=$tree/deep
for ((i = 0; i < 12; i++)); do deep+=/$(printf "d$i%.0s" {1..80} | cut -c1-240); done
mkdir -p "$deep"
printf 'deep\n' > "$deep/$(printf 'f%.0s' {1..200}).txt"
# Not attached: a FIFO and a device, also through symbolic links, what
# lies behind a symbolic link to a directory, and empty directories.
mkfifo "$tree/fifo"
ln -s fifo "$tree/fifo link"
ln -s /dev/zero "$tree/sounds/zero"
ln -s textures "$tree/textures link"
ln -s . "$tree/music/loop"
mkdir -p "$tree/empty/empty too"
tree_paths=$(cd "$tree" && find . -xtype f | sed 's|^\./||' | LC_ALL=C sort)
tree_absent=(fifo "fifo link" sounds/zero empty "empty/empty too" "textures link/hero.png" music/loop/noise.raw textures textures/ textures/hero.pn ./textures/hero.png TEXTURES/hero.png
    /textures/hero.png)

# tree_run DIRECTORY [PATH...]: runs both programs of the build in DIRECTORY
# on the tree's paths (and the paths given, which must not be known), which
# must print the same; leaves the C program's "MEMBER\tPATH" lines in
# $work/names.
tree_run() {
    local build=$1
    shift
    { sed 's/^/+/' <<< "$tree_paths"; printf -- '-%s\n' "${tree_absent[@]}" "$@"; } > "$work/tree.input"
    "$build/tree_check" "$tree" < "$work/tree.input" > "$work/names" 2> "$work/tree.errors" &&
        "$build/tree_check_cpp" "$tree" < "$work/tree.input" > "$work/names_cpp" 2>> "$work/tree.errors" &&
        cmp -s "$work/names" "$work/names_cpp" && [ "$(cut -f2- "$work/names")" = "$tree_paths" ]
}

# tree_members: the member names of the C program, as bindle lists them.
tree_members() { members "$work/tree-build/tree_check"; }

# tree_build NAME CMAKE_FLAGS...: configures and builds attach_tree in
# $work/NAME and prints the milliseconds that took.
tree_build() {
    local name=$1 start
    shift
    rm -rf "${work:?}/$name"
    start=$(date +%s%N)
    configure "$work/$name.log" "$here/attach_tree" "$work/$name" "$@" && build "$work/$name.log" "$work/$name" &&
        echo $((($(date +%s%N) - start) / 1000000))
}

# The same files attached by hand, as a user would without DIRECTORY: each
# with AS and a numbered name, and a header of bindle_member_name written
# for them.
c_string() {  # the text as the body of a C string literal
    local LC_ALL=C text=$1 literal= i byte
    for ((i = 0; i < ${#text}; i++)); do
        byte=${text:i:1}
        case $byte in
            [\"\\?]) literal+="\\$byte" ;;
            [[:print:]]) literal+=$byte ;;
            *) literal+=$(printf '\\%03o' "'$byte") ;;
        esac
    done
    printf '%s' "$literal"
}
hand=$work/tree-by-hand
mkdir -p "$hand"
{
    echo "set(TREE_MANIFEST_DIRECTORY [==[$hand]==])"
    echo "set(TREE_FILES"
    i=0
    while IFS= read -r path; do
        i=$((i + 1))
        extension=${path##*/}
        [[ $extension == ?*.* ]] && extension=.${extension##*.} || extension=
        [[ $extension =~ ^\.[A-Za-z0-9_+-]{1,3}$ ]] || extension=
        printf '  [==[%s/%s]==] AS a%05d%s\n' "$tree" "$path" $i "$extension"
        printf '        {"%s", "a%05d%s"},\n' "$(c_string "$path")" $i "$extension" >> "$hand/table"
    done <<< "$tree_paths"
    echo ")"
} > "$hand/files.cmake"
{
    printf '#include <stddef.h>\n#include <string.h>\n'
    printf 'static inline const char* bindle_member_name(const char* path) {\n'
    printf '    static const char* const table[][2] = {\n%s\n    };\n' "$(cat "$hand/table")"
    printf '    size_t i;\n    for (i = 0; path && i < sizeof table / sizeof table[0]; ++i)\n'
    printf '        if (strcmp(path, table[i][0]) == 0) return table[i][1];\n    return NULL;\n}\n'
} > "$hand/tree_manifest.h"

if tree_time=$(tree_build tree-build -DTREE_DIRECTORY="$tree") && tree_run "$work/tree-build"; then
    pass "DIRECTORY: all $(wc -l < "$work/names") files found by their paths, with their bytes, in C and C++"
    members=$(tree_members)
    generated=$(cut -f1 "$work/names" | LC_ALL=C sort)
    if ! grep -qvE '^[0-9A-Za-z_+-]{1,8}(\.[0-9A-Za-z_+-]{1,3})?$' <<< "$generated" &&
        [ -z "$(uniq -d <<< "$generated")" ] &&
        [ "$(LC_ALL=C sort <<< "$members")" = "$(printf '%s\n' tree_che greeting.txt $generated | LC_ALL=C sort)" ]; then
        pass "DIRECTORY: the members are the program, greeting.txt and the tree's files, under distinct 8.3 names"
    else
        fail "DIRECTORY: the members are: $(tr '\n' ' ' <<< "$members")"
    fi
    if grep -aq "^[0-9a-v]\{8\}\.png	textures/hero.png$" "$work/names" &&
        grep -aq "^[0-9a-v]\{8\}	textures/photo.jpeg$" "$work/names"; then
        pass "DIRECTORY: an extension is kept where it fits"
    else
        fail "DIRECTORY: extensions: $(grep -aE '	textures/(hero.png|photo.jpeg)$' "$work/names" | tr '\n\t' '  ')"
    fi
else
    fail "DIRECTORY: $(cat "$work/tree.errors" 2> /dev/null)"
fi
cp "$work/names" "$work/names.first"

# Configure and build time against the same files attached by hand, which
# is measured again once where the first try misses the bound.
for try in 1 2; do
    if hand_time=$(tree_build tree-by-hand-build -DTREE_BY_HAND="$hand/files.cmake") &&
        tree_run "$work/tree-by-hand-build"; then
        [ $try = 1 ] || tree_time=$(tree_build tree-build -DTREE_DIRECTORY="$tree") || tree_time=
        echo "configure and build of the tree: DIRECTORY ${tree_time:-?} ms, FILES ... AS ... by hand $hand_time ms"
        if [ -n "$tree_time" ] && [ "$tree_time" -le $((2 * hand_time)) ]; then
            pass "DIRECTORY: configure and build within 2 times those of the same files by hand"
            break
        elif [ $try = 2 ]; then
            fail "DIRECTORY: configure and build take more than 2 times those of the same files by hand"
        fi
    else
        fail "the tree attached by hand: $(cat "$work/tree.errors" 2> /dev/null)"
        break
    fi
done

# tree_rebuilt: the tree's paths again, and the build of the directory form
# brought up to date by `cmake --build` alone, and run.
tree_rebuilt() {
    tree_paths=$(cd "$tree" && find . -xtype f | sed 's|^\./||' | LC_ALL=C sort)
    build "$work/tree-build.log" "$work/tree-build" && tree_run "$work/tree-build" "$@"
}

# A file added: the next build attaches it, and no other name changes.
added="levels/world 1/stage_01/an added level with a long name.dat"
printf 'added\n' > "$tree/$added"
if tree_rebuilt && [ "$(grep -avF "	$added" "$work/names")" = "$(cat "$work/names.first")" ]; then
    pass "DIRECTORY: a file added is attached at the next build, and no other member name changes"
else
    fail "DIRECTORY: after a file was added: $(cat "$work/tree.errors") $(diff -a "$work/names.first" "$work/names")"
fi

# A file changed and one removed: the next build has the new bytes and no
# longer knows the removed path.
cp "$work/names" "$work/names.second"
printf 'changed\n' > "$tree/textures/Hero.png"
rm "$tree/textures/data.json"
if tree_rebuilt textures/data.json &&
    [ "$(grep -av '	textures/data.json$' "$work/names.second")" = "$(cat "$work/names")" ] &&
    [ "$(tree_members | wc -l)" = $(($(wc -l < "$work/names") + 2)) ]; then
    pass "DIRECTORY: a file changed and one removed are seen at the next build"
else
    fail "DIRECTORY: after a change and a removal: $(cat "$work/tree.errors")"
fi

# greeting.txt given the member name of textures/hero.png by FILES: that
# file alone takes another name.
hero=$(grep -a "	textures/hero.png$" "$work/names" | cut -f1)
cp "$work/names" "$work/names.third"
if quietly "$work/tree-build.log" cmake -S "$here/attach_tree" -B "$work/tree-build" -DTREE_CLASH="$hero" &&
    tree_rebuilt && [ "$(grep -av '	textures/hero.png$' "$work/names.third")" = \
        "$(grep -av '	textures/hero.png$' "$work/names")" ] &&
    ! grep -aq "^$hero	" "$work/names" &&
    (cd "$work" && "$prefix/bin/bindle" "$work/tree-build/tree_check" "-x$hero" > /dev/null) &&
    cmp -s "$work/$hero" "$here/greeting.txt"; then
    pass "DIRECTORY: a member name that FILES takes moves only the file of the tree that had it"
else
    fail "DIRECTORY: after greeting.txt took the name $hero: $(cat "$work/tree.errors")"
fi

finish
