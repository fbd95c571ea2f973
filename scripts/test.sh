#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ files, builds Vornex with its tests
# (Debug, AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors) in build-test/,
# and runs the whole suite. Ends with the list of skipped tests and why each skipped. Exits
# non-zero when a file is not formatted, the build fails or a test fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh

# Every C++ file of the checkout as .clang-format lays it out (clang-format -i <file> mends one).
format_status=0
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git -C "$root" ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
format_log=$(mktemp)
if ! clang-format --dry-run -Werror "${sources[@]}" >"$format_log" 2>&1; then
  format_status=1
  echo "Vornex format check: these files differ from .clang-format (clang-format -i <file>):"
  grep -oE '^[^ :]+\.(cpp|h):' "$format_log" | sort -u | sed -e 's/:$//' -e 's/^/  /'
else
  echo "Vornex format check: ${#sources[@]} files formatted."
fi
rm -f "$format_log"

# Paths relative to the checkout in ccache's keys, so that another clone reuses the objects; the
# build folder is left out of them too (the Debug build's -g would otherwise put it in every key).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNEX_SANITIZE=ON \
  -DVORNEX_WERROR=ON >/dev/null
cmake --build build-test

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir build-test --output-on-failure -j2 --timeout 600 | tee build-test/ctest.log || status=$?

# ctest's own summary: "NN% tests passed, F tests failed out of T"; skipped tests count apart.
summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' build-test/ctest.log | tail -n 1 || true)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
mapfile -t skipped_tests < <(sed -n -E 's/.*Test +#[0-9]+: (.*[^ .])[ .]+\*\*\*Skipped.*/\1/p' build-test/ctest.log)
skipped=${#skipped_tests[@]}
[ -n "$total" ] || total=0
[ -n "$failed" ] || failed=$total
passed=$((total - failed - skipped))

# Why each skipped: ctest keeps every test's output in LastTest.log. A GoogleTest skip prints
# "<file>:<line>: Skipped" and its reason on the next line; otherwise the output's last line.
skip_reasons() {
  awk -v wanted="$(printf '%s\n' "${skipped_tests[@]}")" '
    BEGIN { n = split(wanted, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    /^Output:$/ { out = 1; reason = ""; last = ""; take = 0; next }
    /^<end of output>$/ {
      out = 0
      if (name in want) reasons[name] = reason != "" ? reason : last
      next
    }
    out {
      if (take) { if (reason == "") reason = $0; take = 0 }
      if ($0 ~ /: Skipped$/) take = 1
      if ($0 ~ /[^ \t]/ && $0 !~ /^-+$/) last = $0
    }
    END { for (i = 1; i <= n; i++) if (list[i] != "") printf "  %s: %s\n", list[i], (list[i] in reasons && reasons[list[i]] != "" ? reasons[list[i]] : "(no reason given)") }
  ' build-test/Testing/Temporary/LastTest.log
}

echo
if [ "$status" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ] && [ "$format_status" -eq 0 ]; then
  echo "Vornex tests: PASS"
  result=0
else
  echo "Vornex tests: FAIL"
  [ "$format_status" -eq 0 ] || echo "(C++ files not formatted: see the list at the start)"
  [ "$status" -ne 0 ] || status=1
  result=$status
fi
echo "$passed passed, $failed failed, $skipped skipped"
if [ "$skipped" -gt 0 ]; then
  echo "Skipped tests and why:"
  skip_reasons
fi
exit "$result"
