#!/usr/bin/env bash
# Runs every test stage (or the ones named): native, sanitize, fuzz, ui, e2e, package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
stages=("$@")
((${#stages[@]})) || stages=(native sanitize fuzz ui e2e package)

for stage in "${stages[@]}"; do
  case "$stage" in
    native)
      echo "== native tests"
      ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
      ;;
    sanitize)
      [[ -x "$root/scripts/sanitize.sh" ]] && { echo "== sanitizer build"; bash "$root/scripts/sanitize.sh"; }
      ;;
    fuzz)
      [[ -x "$root/scripts/fuzz.sh" ]] && { echo "== fuzz (short)"; bash "$root/scripts/fuzz.sh" short; }
      ;;
    ui)
      if [[ -f "$root/ui/package.json" ]]; then
        echo "== page tests"
        bash "$root/scripts/ui-deps.sh"
        (cd "$root/ui" && npx eslint . && npx vitest run)
      fi
      ;;
    e2e)
      [[ -x "$root/e2e/run.sh" ]] && { echo "== real-window tests"; bash "$root/e2e/run.sh"; }
      ;;
    package)
      echo "== Debian package and installed application"
      bash "$root/scripts/package-check.sh"
      ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
done
true
