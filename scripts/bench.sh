#!/usr/bin/env bash
# Runs every benchmark executable (<build>/bench/*_bench) and prints a table of each hot path's
# time as a ratio to its floor measured in the same run. Raw results stay in <build>/bench/results/.
#   BUILD_DIR (default build); BENCH_ARGS are passed to every executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
results="$build/bench/results"
mkdir -p "$results"

shopt -s nullglob
benches=("$build"/bench/*_bench)
if ((${#benches[@]} == 0)); then
  echo "bench: no benchmark executables in $build/bench (build with PURLWICK_BUILD_BENCH=ON)" >&2
  exit 1
fi
for exe in "${benches[@]}"; do
  name="$(basename "$exe")"
  echo "== $name"
  # shellcheck disable=SC2086
  "$exe" --benchmark_out="$results/$name.json" --benchmark_out_format=json ${BENCH_ARGS:-}
done

# label | executable | benchmark | floor   (a name matches exactly or as a prefix before "/")
python3 - "$results" <<'PY'
import json, os, sys
rows = [
    ("increment_main vs read + write_atomic", "counters_bench",
     "BM_IncrementMainThroughHandler", "BM_FloorReadPlusWriteAtomic"),
    ("list_projects, 1,000 projects vs parallel read", "projects_bench",
     "BM_ListProjects/1000", "BM_FloorParallelRead/1000"),
    ("list_projects, 10,000 projects vs parallel read", "projects_bench",
     "BM_ListProjects/10000", "BM_FloorParallelRead/10000"),
    ("render_pdf_page cached vs read + base64", "patterns_bench",
     "BM_RenderCached", "BM_FloorReadBase64"),
    ("render_pdf_page uncached vs Poppler + JPEG", "patterns_bench",
     "BM_RenderUncached", "BM_FloorPopplerJpeg"),
    ("export_project, 200 MB vs libzip write", "bundles_bench",
     "BM_ExportProject", "BM_FloorLibzipWrite"),
    ("import_project, 200 MB vs libzip read", "bundles_bench",
     "BM_ImportProject", "BM_FloorLibzipRead"),
]
results = sys.argv[1]
unit_ns = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

def load(exe):
    path = os.path.join(results, exe + ".json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [b for b in json.load(f).get("benchmarks", [])
                if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred")]

def find(benches, key):
    for b in benches:
        n = b["name"]
        if n == key or n.startswith(key + "/"):
            return b
    return None

def ns(b, field):
    return b[field] * unit_ns[b.get("time_unit", "ns")]

def fmt(t):
    for u, d in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if t >= d:
            return f"{t / d:.3g} {u}"
    return f"{t:.3g} ns"

print()
print("CPU ratios count the calling thread only (the listing and the floors read on other threads).")
print()
print("| hot path | time | floor | ratio (real) | ratio (CPU) |")
print("|---|---:|---:|---:|---:|")
for label, exe, key, floor_key in rows:
    benches = load(exe)
    b, f = find(benches, key), find(benches, floor_key)
    if not b or not f:
        print(f"| {label} | not measured | | | |")
        continue
    real = ns(b, "real_time") / ns(f, "real_time")
    cpu = ns(b, "cpu_time") / ns(f, "cpu_time") if ns(f, "cpu_time") > 0 else float("nan")
    print(f"| {label} | {fmt(ns(b, 'real_time'))} | {fmt(ns(f, 'real_time'))} | {real:.2f} | {cpu:.2f} |")
PY
