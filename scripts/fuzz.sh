#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined sanitizers) and runs each of them.
#
#   scripts/fuzz.sh short    about a minute per target (part of `make test`)
#   scripts/fuzz.sh long     FUZZ_SECONDS per target, default 1800 (`make fuzz`)
#
# Seeds are made afresh from a workspace built through the real commands (fuzz_make_seeds);
# the grown corpus stays in <build>/corpus and the saved reproducers in fuzz/regressions/<target>
# are replayed first. A crash leaves its input in <build>/crashes/<target>/ and fails the run.
# FUZZ_BUILD_DIR (default build-fuzz) and FUZZ_TARGETS ("record dispatch bundle_import") may be set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-short}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(${FUZZ_TARGETS:-record dispatch bundle_import})

case "$mode" in
  # A fixed seed keeps the test command's run repeatable: the same inputs in the same order.
  short) seconds="${FUZZ_SECONDS:-60}"; seed_args=(-seed=1) ;;
  long) seconds="${FUZZ_SECONDS:-1800}"; seed_args=() ;;
  *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac

cxx=""
for c in clang++-16 clang++; do
  if command -v "$c" >/dev/null && "$c" --version | grep -qE 'version (1[6-9]|[2-9][0-9])'; then
    cxx="$c"; break
  fi
done
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang 16 or newer is needed (scripts/install-deps.sh installs clang-16)" >&2
  exit 1
fi
cc="${cxx/clang++/clang}"

CC="$cc" CXX="$cxx" cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# Record writes fsync; a memory-backed temp folder keeps the workspace targets fast.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi

rm -rf "$build/seeds"
"$build/fuzz_make_seeds" "$build/seeds"

status=0
for t in "${targets[@]}"; do
  bin="$build/fuzz_$t"
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  regress="$root/fuzz/regressions/$t"
  if [[ -d "$regress" ]] && compgen -G "$regress/*" >/dev/null; then
    echo "== fuzz $t: replaying $(ls "$regress" | wc -l) saved inputs"
    "$bin" -runs=1 "$regress"/* >"$build/$t-replay.log" 2>&1 || {
      echo "fuzz $t: a saved input fails again (see $build/$t-replay.log)" >&2; status=1; continue; }
  fi
  echo "== fuzz $t: ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 "${seed_args[@]}" -artifact_prefix="$crashes/" "$corpus" "$build/seeds/$t" \
      >"$build/$t.log" 2>&1; then
    echo "fuzz $t: failed; input kept in $crashes/ (log: $build/$t.log)" >&2
    grep -E "ERROR|fuzz check|SUMMARY" "$build/$t.log" | head -5 >&2 || true
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$build/$t.log" | tail -1 || true
  fi
done
exit "$status"
