#!/usr/bin/env bash
# Installs what is missing, builds Vornex with its tests (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-test/, and runs the whole suite. Exits non-zero when a
# test fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
# Paths relative to the checkout in ccache's keys, so that another clone reuses the objects.
export CCACHE_BASEDIR="$root"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNEX_SANITIZE=ON >/dev/null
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
skipped=$(grep -c -E 'Test +#[0-9]+: .*\*\*\*Skipped' build-test/ctest.log || true)
[ -n "$total" ] || total=0
[ -n "$failed" ] || failed=$total
passed=$((total - failed - skipped))
echo
if [ "$status" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
  echo "Vornex tests: PASS"
  echo "$passed passed, $failed failed, $skipped skipped"
  exit 0
fi
echo "Vornex tests: FAIL"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$status" -ne 0 ] || status=1
exit "$status"
