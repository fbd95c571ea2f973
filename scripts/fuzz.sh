#!/usr/bin/env bash
# The long fuzz runs: builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer, leaks checked) in build-fuzz/ and runs each for a while, one at a
# time, on a working copy of its seed corpus (the inputs found interesting are kept there, in
# build-fuzz/corpus/<Name>/, for the next run). A fault stops the target's run; libFuzzer writes
# the input as build-fuzz/faults/<Name>/crash-..., leak-... or timeout-...: fix the program, then
# keep the input in tests/fuzz/regressions/<Name>/, which the test command replays.
#
#   scripts/fuzz.sh [-t SECONDS] [NAME...]     (default: 300 seconds, every target)
#
# The bounded runs of the test command (ctest -L fuzz in build-test) are the same targets
# under a small mutation driver; see docs/reliability.md, "Fuzzing".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=300
if [ "${1:-}" = "-t" ]; then
    seconds=$2
    shift 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(IniFile Sjis Expression ReportTemplate CsvRows Script Postcode UpdateList)
fi

# clang and its libFuzzer runtime are needed here only, not by the build or the test command:
# installed on first use rather than listed in scripts/packages.txt for every machine.
fuzz_packages=(clang libclang-rt-14-dev)
if ! command -v clang++ >/dev/null || ! dpkg -s "${fuzz_packages[@]}" >/dev/null 2>&1; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y "${fuzz_packages[@]}"
fi

export CCACHE_BASEDIR="$root"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNEX_FUZZ=ON \
    -DVORNEX_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/Fuzz}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

max_len() {
    case $1 in
    ReportTemplate | CsvRows) echo 16384 ;;
    Script) echo 8192 ;;
    *) echo 4096 ;;
    esac
}

status=0
for name in "${targets[@]}"; do
    work="build-fuzz/corpus/$name"
    faults="build-fuzz/faults/$name"
    mkdir -p "$work" "$faults"
    dict=()
    [ -f "tests/fuzz/dict/$name.dict" ] && dict=("-dict=tests/fuzz/dict/$name.dict")
    echo "== $name: $seconds s"
    # The kept fault inputs first: each must pass before new ones are looked for.
    if compgen -G "tests/fuzz/regressions/$name/*" >/dev/null &&
        ! "build-fuzz/fuzz/${name}Fuzz" -runs=0 "tests/fuzz/regressions/$name"/* \
            >"build-fuzz/$name-regressions.log" 2>&1; then
        status=1
        echo "$name: a kept fault input fails again (build-fuzz/$name-regressions.log)"
        continue
    fi
    if ! "build-fuzz/fuzz/${name}Fuzz" "$work" "tests/fuzz/corpus/$name" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$name")" \
        -print_final_stats=1 -artifact_prefix="$faults/" \
        2>"build-fuzz/$name.log"; then
        status=1
        echo "$name: FAULT (build-fuzz/$name.log, input in $faults/)"
    fi
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "build-fuzz/$name.log" || true
    grep -E '^(==[0-9]+==ERROR|SUMMARY)' "build-fuzz/$name.log" | head -n 3 || true
done
exit "$status"
