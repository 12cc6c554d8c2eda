#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (address and undefined-behaviour sanitizers, not the
# normal build) and runs each for RUNS inputs, starting from its seed corpus fuzz/corpus/<name>.
# New inputs go to build/fuzz/corpus/<name>; a finding stops the run and is written to
# build/fuzz/findings/<name>/, with a non-zero exit.
#   bash scripts/fuzz.sh [RUNS] [NAME...]      e.g. bash scripts/fuzz.sh 1000000 server_request
# FUZZ_BUILD_JOBS sets the build's parallelism (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5000}
shift || true
all=(server_request control attribution settings script scene records android_message answer_envelope prefs png)
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${all[@]}")

dir=build/fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DFARM_SANITIZE=ON -DFARM_FUZZ=ON -DFARM_TESTS=OFF -DFARM_BENCH=OFF \
  -DFARM_WERROR=ON >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("${n}_fuzz"); done
cmake --build "$dir" -j"${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for n in "${names[@]}"; do
  mkdir -p "$dir/corpus/$n" "$dir/findings/$n"
  echo "== fuzz $n: $runs runs =="
  status=0
  "$dir/fuzz/${n}_fuzz" -runs="$runs" -max_len=65536 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$n/" "$dir/corpus/$n" "fuzz/corpus/$n" >"$dir/$n.log" 2>&1 || status=$?
  grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)|ERROR" "$dir/$n.log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "$dir/$n.log"
    echo "fuzz $n: finding (exit $status), see $dir/findings/$n/ and $dir/$n.log"
    exit 1
  fi
done
echo "fuzzing: no findings"
