# The real-window session shared by e2e/run.sh and scripts/bench-window.sh, sourced with `work`
# set to a fresh temporary folder: a private Xvfb display, hermetic per-user folders, a private
# session bus, openbox and WebKitWebDriver (port in `port`). Everything started is stopped, and
# `work` removed, on exit. A failing step exits with the last lines of the logs.
e2e_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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

# npm ci when node_modules is missing or older than the lock file.
stamp="$e2e_dir/node_modules/.purlwick-ci-stamp"
if [[ ! -f "$stamp" || "$e2e_dir/package-lock.json" -nt "$stamp" ]]; then
  (cd "$e2e_dir" && timeout 600 npm ci --no-audit --no-fund)
  touch "$stamp"
fi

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

# A private session bus, on which the application keeps to one instance: one running on the
# desktop's own bus can neither take a test's start nor be taken by it.
setsid dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S "$XDG_RUNTIME_DIR/bus" ]] && break; sleep 0.1; done
[[ -S "$XDG_RUNTIME_DIR/bus" ]] || { echo "e2e: dbus-daemon did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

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

