#!/usr/bin/env bash
# Runs `npm ci` in ui/ when its node_modules is missing or older than the lock file.
set -euo pipefail
cd "$(dirname "$0")/../ui" 2>/dev/null || exit 0
[[ -f package-lock.json ]] || exit 0
stamp=node_modules/.purlwick-ci-stamp
if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
  npm ci --no-audit --no-fund
  touch "$stamp"
fi
