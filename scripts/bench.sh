#!/usr/bin/env bash
# Runs every benchmark executable (<build>/bench/*_bench) and the real-window benchmarks
# (scripts/bench-window.sh), and prints a table of each measure beside its floor measured in the
# same run. Raw results stay in <build>/bench/results/.
#   BUILD_DIR (default build); BENCH_ARGS are passed to every executable; BENCH_WINDOW=none
#   leaves out the real-window benchmarks.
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

if [[ "${BENCH_WINDOW:-}" != none ]]; then
  echo "== real window"
  BUILD_DIR="$build" bash "$root/scripts/bench-window.sh"
fi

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
    ("choose_workspace, 10,000 projects + 1,000 patterns vs set-up + one listing", "workspace_bench",
     "BM_ChooseWorkspace", "BM_FloorSetUpPlusListing"),
    ("render_pdf_page cached vs read + base64", "patterns_bench",
     "BM_RenderCached", "BM_FloorReadBase64"),
    ("render_pdf_page uncached vs Poppler + JPEG", "patterns_bench",
     "BM_RenderUncached", "BM_FloorPopplerJpeg"),
    ("render_pdf_page uncached, first 60 pages of 200 with links vs Poppler + JPEG", "patterns_bench",
     "BM_RenderLongDocumentUncached", "BM_FloorPopplerJpegLongDocument"),
    ("big pattern: 50 of 300 pages drawn, from a task pool vs Poppler + JPEG", "big_pattern_bench",
     "BM_PageThroughBigPattern", "BM_FloorPopplerJpegPages"),
    ("export_project, 200 MB vs libzip write", "bundles_bench",
     "BM_ExportProject", "BM_FloorLibzipWrite"),
    ("import_project, 200 MB vs libzip read", "bundles_bench",
     "BM_ImportProject", "BM_FloorLibzipRead"),
    ("import_project, 1 GB from its file vs libzip read", "import_memory_bench",
     "BM_ImportHugeBundle", "BM_FloorLibzipReadHuge"),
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

huge = find(load("import_memory_bench"), "BM_ImportHugeBundle")
print()
print("| memory | figure |")
print("|---|---:|")
if huge:
    print(f"| import_project, 1 GB bundle: rise of peak resident memory (getrusage) | {huge['peak_rss_rise_mb']:.0f} MB |")
else:
    print("| import_project, 1 GB bundle: rise of peak resident memory | not measured |")
big = find(load("big_pattern_bench"), "BM_PageThroughBigPattern")
if big:
    print(f"| big pattern, resident memory of the process after pages 1 / 10 / 50 | "
          f"{big['rss_mb_page_1']:.0f} / {big['rss_mb_page_10']:.0f} / {big['rss_mb_page_50']:.0f} MB |")
else:
    print("| big pattern, resident memory after pages 1 / 10 / 50 | not measured |")

path = os.path.join(results, "window.json")
window = {}
if os.path.exists(path):
    with open(path) as f:
        window = json.load(f)
print()
print("Real window (Xvfb, software rendering); times in ms, median [p95], ratio of medians.")
print()
print("| measure | median [p95] | floor | floor median [p95] | ratio |")
print("|---|---:|---|---:|---:|")

def ms(s):
    return f"{s['median']:.1f} [{s['p95']:.1f}]"

def row(label, s, floor_label, f):
    if not s or not f:
        print(f"| {label} | not measured | {floor_label} | | |")
        return
    print(f"| {label} | {ms(s)} | {floor_label} | {ms(f)} | {s['median'] / f['median']:.2f} |")

# A click's goal: its floor plus the command's own time from the native benchmark of this run.
def goal(label, s, f, exe, key, command):
    native = find(load(exe), key)
    if not native:
        print(f"| … goal for the {label}: floor + {command} (native benchmark not run) | | | | |")
        return
    limit = f["median"] + ns(native, "real_time") / 1e6
    verdict = "met" if s["median"] <= limit else "not met"
    print(f"| … goal: floor + {command} natively ({ns(native, 'real_time') / 1e6:.2f}) | ≤ {limit:.1f}: {verdict} | | | |")

st = window.get("startup", {})
app, bare = st.get("app", {}), st.get("bare", {})
row(f"start-up to the workspace chooser ({app.get('first_frame_ms', {}).get('n', 0)} runs)",
    app.get("first_frame_ms"), "bare GTK + WebKitGTK window", bare.get("first_frame_ms"))
if app and bare:
    print(f"| start-up spread (min–max) | {app['first_frame_ms']['min']:.0f}–{app['first_frame_ms']['max']:.0f} "
          f"| bare window | {bare['first_frame_ms']['min']:.0f}–{bare['first_frame_ms']['max']:.0f} | |")
    print(f"| resident memory after start, all processes (RSS / PSS MB) | {app['rss_mb']['median']:.0f} / "
          f"{app['pss_mb']['median']:.0f} | bare window | {bare['rss_mb']['median']:.0f} / {bare['pss_mb']['median']:.0f} "
          f"| {app['rss_mb']['median'] / bare['rss_mb']['median']:.2f} |")
c = window.get("clicks", {})
row(f"main counter \"+\": click to frame ({c.get('counter', {}).get('n', 0)} clicks)", c.get("counter"),
    "button changing a number", c.get("counter_floor"))
if c:
    gap = c["counter"]["median"] - c["counter_floor"]["median"]
    print(f"| … gap to the floor | {gap:.1f} | increment_main round trip from the page | "
          f"{ms(c['increment_main_round_trip'])} | |")
    print(f"| … click event to new number in the document | {ms(c['counter_page_to_dom'])} | floor button | "
          f"{ms(c['counter_floor_page_to_dom'])} | |")
    print(f"| … bridge round trip of a trivial command | {ms(c['get_workspace_path_round_trip'])} | | | |")
    goal("main counter", c["counter"], c["counter_floor"], "counters_bench", "BM_IncrementMainThroughHandler", "increment_main")
row(f"page step, 100-page PDF, cached ({c.get('page_step', {}).get('n', 0)} steps)", c.get("page_step"),
    "swapping two decoded images", c.get("page_step_floor"))
if c:
    goal("page step", c["page_step"], c["page_step_floor"], "patterns_bench", "BM_RenderCached", "cached render_pdf_page")
    print(f"| page step, first visit (drawn natively while the page before it showed) | {ms(c['page_uncached_100'])} | | | |")
cl = window.get("close", {})
row(f"closing: Alt+F4 to exit, a note typed just before ({cl.get('app', {}).get('n', 0)} runs)", cl.get("app"),
    "bare window's Alt+F4 to exit", cl.get("bare"))
big = window.get("big_pattern")
if big:
    print(f"| 300-page PDF, 50 pages: click to frame per page | {ms(big['page_ms'])} | Poppler + JPEG per page "
          f"({big['page_width_px']} px wide) | {big['floor_ms_per_page']:.1f} | {big['page_ms']['median'] / big['floor_ms_per_page']:.2f} |")
    print(f"| … Poppler opening the 300-page document | {big['floor_open_ms']:.1f} | | | |")
    print(f"| … resident memory, app + web processes (RSS MB): page 1 / 10 / 50 / most | "
          f"{big['rss_mb_first_page']:.0f} / {big['rss_mb_page_10']:.0f} / {big['rss_mb_page_50']:.0f} / {big['rss_mb_max']:.0f} | | | |")
    one, fifty = big["rss_mb_by_process_page_1"], big["rss_mb_by_process_page_50"]
    split = ", ".join(f"{name} {one.get(name, 0):.0f} → {fifty[name]:.0f}" for name in sorted(fifty))
    print(f"| … by process, page 1 → 50 (RSS MB) | {split} | | | |")
else:
    print("| 300-page PDF, 50 pages | not measured | | | |")
PY
