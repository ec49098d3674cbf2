#!/usr/bin/env bash
# The native test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then run.
# The build directory (SAN_BUILD_DIR, default build-san) is reused between runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SAN_BUILD_DIR:-$root/build-san}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURLWICK_SANITIZE=ON \
  -DPURLWICK_BUILD_APP=OFF -DPURLWICK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# Any finding (leaks included) stops the test that made it.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
