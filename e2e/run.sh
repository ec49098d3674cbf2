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

for tool in Xvfb openbox WebKitWebDriver xdotool xwininfo xprop import identify node npm; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done
for exe in "$bin" "$product"; do
  [[ -x "$exe" ]] || { echo "e2e: $exe not built (run make build)" >&2; exit 1; }
done

# npm ci when node_modules is missing or older than the lock file.
stamp="$here/node_modules/.purlwick-ci-stamp"
if [[ ! -f "$stamp" || "$here/package-lock.json" -nt "$stamp" ]]; then
  (cd "$here" && timeout 600 npm ci --no-audit --no-fund)
  touch "$stamp"
fi

work="$(mktemp -d /tmp/purlwick-e2e.XXXXXX)"
pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -- "-${pids[i]}" 2>/dev/null || kill "${pids[i]}" 2>/dev/null || true
  done
  sleep 0.5
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -9 -- "-${pids[i]}" 2>/dev/null || true
  done
  if ((status != 0)); then
    for log in "$work"/*.log; do
      [[ -s "$log" ]] && { echo "---- $(basename "$log") (last lines)"; tail -n 30 "$log"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# A private display; Xvfb picks a free number and reports it.
exec 3>"$work/display"
setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "e2e: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# Hermetic per-user folders: local storage and caches of the run stay in $work.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 GDK_BACKEND=x11

setsid openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_up=0
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; then wm_up=1; break; fi
  sleep 0.1
done
((wm_up)) || { echo "e2e: openbox did not start" >&2; exit 1; }

port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
setsid WebKitWebDriver --host=127.0.0.1 --port="$port" >"$work/webdriver.log" 2>&1 &
pids+=($!)
driver_up=0
for _ in $(seq 100); do
  if node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/status"; then
    driver_up=1
    break
  fi
  sleep 0.1
done
((driver_up)) || { echo "e2e: WebKitWebDriver did not start" >&2; exit 1; }

mkdir -p "$work/scratch"
export PURLWICK_WEBDRIVER_URL="http://127.0.0.1:$port" PURLWICK_E2E_BIN="$bin" PURLWICK_PRODUCT_BIN="$product" PURLWICK_E2E_TMP="$work/scratch"
cd "$here"
# E2E_TESTS may name single test files (relative to e2e/).
# shellcheck disable=SC2086
timeout 900 node --test --test-concurrency=1 --test-timeout=180000 ${E2E_TESTS:-tests/}
