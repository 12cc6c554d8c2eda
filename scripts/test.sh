#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Line tables only: stack traces keep their files and lines, while the objects are a tenth of the
# size and build faster (the three builds together stay a few gigabytes on a small machine).
lean_debug=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
df -h . | awk 'NR==2 {print "disk: " $4 " free"}'

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DFARM_WERROR=ON "${lean_debug[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # A test that fails once on a loaded machine gets one more try; its first failure stays in the
  # log (--output-on-failure), so a flaky test is seen and mended, not hidden.
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 --repeat until-pass:2
}

echo "== normal build (at ${SECONDS} s) =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (at ${SECONDS} s) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARM_SANITIZE=ON -DFARM_BENCH=OFF
echo "== monkey run, briefly, under the sanitizers (at ${SECONDS} s) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  FARM_BUILD=build/asan FARM_NO_BUILD=1 bash scripts/monkey.sh 1500 7 0.05 >build/asan/monkey.log 2>&1 ||
  { tail -n 60 build/asan/monkey.log; exit 1; }
grep "^monkey:" build/asan/monkey.log
echo "== fuzz harnesses, briefly (at ${SECONDS} s) =="
FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 3000
echo "== the page in headless Chromium (at ${SECONDS} s) =="
FARM_WEB_JOBS=$jobs bash scripts/web.sh
(cd tests/web && node --test)
echo "all tests passed in ${SECONDS} s"
