#!/usr/bin/env bash
# Runs the real-window tests: starts a private X server, a window manager and WebKitWebDriver,
# runs e2e/tests with node, and stops everything it started. Every step is time-limited.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
bin="$build/purlwick-e2e"
product="$build/purlwick"

for tool in Xvfb dbus-daemon dbus-send openbox WebKitWebDriver xdotool xwininfo xprop import identify python3 node npm; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done
for exe in "$bin" "$product"; do
  [[ -x "$exe" ]] || { echo "e2e: $exe not built (run make build)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/purlwick-e2e.XXXXXX)"
# shellcheck source=lib/session.sh
source "$here/lib/session.sh"

mkdir -p "$work/scratch"
export PURLWICK_WEBDRIVER_URL="http://127.0.0.1:$port" PURLWICK_E2E_BIN="$bin" PURLWICK_PRODUCT_BIN="$product" PURLWICK_E2E_TMP="$work/scratch"
cd "$here"
# E2E_TESTS may name single test files (relative to e2e/).
# shellcheck disable=SC2086
timeout 900 node --test --test-concurrency=1 --test-timeout=180000 ${E2E_TESTS:-tests/}
