#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DFARM_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

echo "== normal build =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARM_SANITIZE=ON -DFARM_BENCH=OFF
echo "== monkey run, briefly, under the sanitizers =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  FARM_BUILD=build/asan FARM_NO_BUILD=1 bash scripts/monkey.sh 1500 7 0.05 >build/asan/monkey.log 2>&1 ||
  { tail -n 60 build/asan/monkey.log; exit 1; }
grep "^monkey:" build/asan/monkey.log
echo "== fuzz harnesses, briefly =="
FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 3000
echo "all tests passed"
