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
echo "== fuzz harnesses, briefly =="
FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 3000
echo "all tests passed"
