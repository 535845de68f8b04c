#!/usr/bin/env bash
# Builds the fuzz targets (if needed) and runs each for a bounded time.
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# TARGET is reader, list_file, scanner, split_path or tool; all of them when
# none is given. Each runs alone, one process at a time, from a copy of its
# committed corpus fuzz/corpus/TARGET in fuzz/corpus-work/TARGET (git-ignored,
# kept between runs so that the corpus grows). Findings land in
# fuzz/corpus-work/findings/TARGET/. Prints per target the executions done,
# the coverage reached and whether anything was found; exits 1 when anything
# was, 2 on wrong use.
#
# Environment: FUZZ_RUNS=N also stops each target after N executions;
# FUZZ_BUILD_DIR (default build-fuzz at the top of the repository) is the
# build tree; CC and CXX default to clang and clang++.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
all_targets=(reader list_file scanner split_path tool)

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]   (targets: ${all_targets[*]})" >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    case " ${all_targets[*]} " in
        *" $target "*) ;;
        *)
            echo "$0: unknown target $target (targets: ${all_targets[*]})" >&2
            exit 2
            ;;
    esac
done

build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
if [[ ! -f $build/CMakeCache.txt ]]; then
    CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$top" -B "$build" -DBINDLE_FUZZ=ON -DBINDLE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}" >/dev/null

# Options of each target beyond the common ones: inputs longer than a target
# can look at only slow it down.
options_for() {
    case $1 in
        scanner) echo "-max_len=256" ;;
        split_path) echo "-max_len=256" ;;
        reader) echo "-max_len=20000" ;;
        *) echo "" ;;
    esac
}

work=$top/fuzz/corpus-work
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
found_any=0
for target in "${targets[@]}"; do
    corpus=$work/$target
    findings=$work/findings/$target
    log=$work/$target.log
    mkdir -p "$corpus" "$findings"
    cp -n "$here/corpus/$target"/* "$corpus/" 2>/dev/null || true
    dictionary=()
    [[ -f $here/dict/$target.dict ]] && dictionary=("-dict=$here/dict/$target.dict")
    before=$(find "$findings" -type f | wc -l)
    runs=()
    [[ -n ${FUZZ_RUNS:-} ]] && runs=("-runs=$FUZZ_RUNS")
    set +e
    # shellcheck disable=SC2046
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" "${runs[@]}" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$findings/" "${dictionary[@]}" $(options_for "$target") "$corpus" >"$log" 2>&1
    status=$?
    set -e
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    seconds_taken=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$log" | grep -oE 'in [0-9]+' | tail -1 || true)
    if [[ $status -ne 0 || $(find "$findings" -type f | wc -l) -ne $before ]]; then
        found_any=1
        verdict="FOUND something (exit $status); see $log and $findings/"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|== fuzz check)' "$log" | head -5 | sed 's/^/    /' || true
    else
        verdict="nothing found"
    fi
    echo "$target: ${executions:-?} executions ${seconds_taken:+$seconds_taken s, }${coverage:-no coverage line}; $verdict"
done
exit $found_any
