#!/usr/bin/env bash
# The real-window benchmarks (e2e/bench/window.mjs): start-up, click to screen, page steps, a
# big pattern and closing, each beside its floor, in a private X session like the real-window
# tests'.
# Figures go to <build>/bench/results/window.json, which scripts/bench.sh puts in its table.
#   BUILD_DIR (default build); BENCH_STARTUP_RUNS (10), BENCH_CLICKS (200),
#   BENCH_CLOSE_RUNS (10), BENCH_WINDOW (startup,clicks,close) choose how much runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
here="$root/e2e"
build="${BUILD_DIR:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
bin="$build/purlwick-e2e"
product="$build/purlwick"
tools="$build/bench/window"
mkdir -p "$build/bench/results"
out="$build/bench/results/window.json"
rm -f "$out"

for tool in Xvfb dbus-daemon dbus-send openbox WebKitWebDriver xdotool xwininfo xprop node npm; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done
for exe in "$bin" "$product" "$tools/frame_probe" "$tools/bare_window" "$tools/clicker" "$tools/poppler_pages"; do
  [[ -x "$exe" ]] || { echo "bench: $exe not built (run make build)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/purlwick-bench-window.XXXXXX)"
# shellcheck source=../e2e/lib/session.sh
source "$here/lib/session.sh"

mkdir -p "$work/scratch"
export PURLWICK_WEBDRIVER_URL="http://127.0.0.1:$port" PURLWICK_E2E_BIN="$bin" PURLWICK_PRODUCT_BIN="$product"
export PURLWICK_E2E_TMP="$work/scratch" PURLWICK_BENCH_TOOLS="$tools" PURLWICK_BENCH_OUT="$out"
cd "$here"
timeout 900 node bench/window.mjs
