#!/usr/bin/env bash
# Fuzzes the configuration reader and image loader with libFuzzer for [seconds] (default 60).
# Builds tests/fuzz with clang into build-fuzz/ (or $ZVFIRM_BUILD_DIR-fuzz), starts from
# the seed files in tests/fuzz/corpus/, and keeps what it learns in build-fuzz/corpus/.
# A failing input is written to build-fuzz/artifacts/; run it again with
#   build-fuzz/tests/fuzz/load_configuration_fuzzer build-fuzz/artifacts/<file>
# Ends with one line: executions, executions per second and peak memory (libFuzzer's
# final figures); the whole output is kept in build-fuzz/fuzz.log.
# Not part of scripts/test.sh or the CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${ZVFIRM_BUILD_DIR:-$top/build}-fuzz
clang=${CLANGXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$clang" ]; then
  echo "fuzz.sh needs clang++ (Debian: apt-get install clang)" >&2
  exit 1
fi

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$clang" -DZVFIRM_SANITIZE=ON -DZVFIRM_BUILD_FUZZERS=ON \
  -DZVFIRM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target load_configuration_fuzzer

mkdir -p "$build/corpus" "$build/artifacts"
cd "$build"
# Leaks end the run like any other fault (-detect_leaks=1): a harness or loader that keeps
# memory per input would otherwise show only as a growing footprint. LeakSanitizer finds
# none; what grew was AddressSanitizer's quarantine of freed blocks (256 MB by default),
# filled by the images and stretched files of megabytes each, on top of the allocator's
# own caches. A 32 MB quarantine still catches a use of a recently freed block.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32
log=$build/fuzz.log
set +e
./tests/fuzz/load_configuration_fuzzer -max_total_time="$seconds" -max_len=8192 \
  -dict="$top/tests/fuzz/load_configuration.dict" -artifact_prefix="$build/artifacts/" \
  -detect_leaks=1 -print_final_stats=1 "$build/corpus" "$top/tests/fuzz/corpus" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# The figures libFuzzer prints at its end (-print_final_stats), in one line.
stat() { sed -n "s/^stat::$1: *\([0-9]*\).*/\1/p" "$log" | tail -n1; }
echo "fuzz: $(stat number_of_executed_units) executions in ${seconds} s," \
  "$(stat average_exec_per_sec) per second, peak memory $(stat peak_rss_mb) MB (exit $status)"
exit "$status"
