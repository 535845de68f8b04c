#!/bin/sh
# The tests that stop, fail and fill up the editing commands, again with
# their scratch directories on a file system whose files share blocks: XFS
# with reflinks, on a loop device made here and removed at the end, where
# create, add, update and delete share the unchanged blocks instead of
# copying them. The file system is also filled up for real there.
#
#     shared_blocks_test.sh TOOL_TESTS
#
# Needs root, mkfs.xfs (Debian's xfsprogs) and a free loop device; where any
# of them is missing, or the image cannot be mounted, it says so and ends
# with status 77, which the test counts as skipped.
set -u
tool_tests=$1
filter='EveryCommand/Faults.*:Commands/Crash.*:Commands/Signals.*:Commands/FullDisk.*:Commands/Sharing.*:FullFileSystem.*'

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "mounting a loop device needs root"
command -v mkfs.xfs > /dev/null || skip "no mkfs.xfs (apt-get install xfsprogs)"

work=$(mktemp -d "${TMPDIR:-/tmp}/bindle-shared-XXXXXX") || skip "no directory for the image"
mounted=
cleanup() {
    [ -n "$mounted" ] && umount "$work/mnt"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Room for the large library of large_library.h, its new copy and a
# temporary file, one test at a time; the full-disk test fills it all.
truncate -s 512M "$work/xfs.img" || skip "no room for a 512 MiB image"
mkfs.xfs -q -m reflink=1 "$work/xfs.img" || skip "mkfs.xfs cannot make an XFS with reflinks"
mkdir "$work/mnt"
mount -o loop "$work/xfs.img" "$work/mnt" 2> "$work/mount.err" || skip "cannot mount: $(cat "$work/mount.err")"
mounted=yes

echo "scratch directories on $(findmnt -n -o FSTYPE "$work/mnt" 2> /dev/null || echo xfs) at $work/mnt"
TMPDIR="$work/mnt" BINDLE_TEST_SCRATCH="$work/mnt" BINDLE_TEST_FILL_SCRATCH=1 "$tool_tests" --gtest_filter="$filter"
