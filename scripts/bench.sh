#!/usr/bin/env bash
# Runs Folio's benchmarks on a release build and prints one table: each
# figure, its baseline measured in the same run, their ratio and the target.
#
#   scripts/bench.sh BUILD_DIR        (`make bench` builds BUILD_DIR and calls this)
#
# 1. BUILD_DIR/bench/folio_bench: the in-process figures (frame, transfers,
#    article paths, presenting, refusing archives of zeros), JSON output.
# 2. A headless run of BUILD_DIR/folio over 10000 frames of scripted input.
# 3. The window front end idling on the reading screen under Xvfb (skipped,
#    with the reason in the table, when Xvfb or xdotool is missing).
# 4. The browser reader (make web) in Chromium: bench/web_bench.mjs, its
#    frames on the benchmark magazine, its table printed after the main one,
#    and bench/web_start_bench.mjs, its first picture beside a plain page's
#    with the bytes each fetched (skipped when the site is not built).
# 5. folio-export --collection of 60 small magazines: magazines a second on
#    one core and on all, and the peak memory of 6 against 60.
# Everything a run measured stays in BUILD_DIR/bench-results/.
#
# Knobs: BENCH_REPETITIONS (default 10), BENCH_HEADLESS_RUNS (10),
# BENCH_IDLE_SECONDS (10), BENCH_LONG_FRAMES (200000), BENCH_LONG_RUNS (5);
# for the browser reader BENCH_WEB_SECONDS (5), BENCH_WEB_RUNS (3) and
# BENCH_START_LOADS (9). Benchmarks measure; nothing here fails on a missed
# target.
set -euo pipefail

build=${1:?usage: scripts/bench.sh BUILD_DIR}
build=$(cd "$build" && pwd)
bench=$build/bench/folio_bench
report=$build/bench/folio_bench_report
measure=$build/bench/folio_bench_measure
folio=$build/folio
export=$build/tools/folio-export
repetitions=${BENCH_REPETITIONS:-10}
headless_runs=${BENCH_HEADLESS_RUNS:-10}
idle_seconds=${BENCH_IDLE_SECONDS:-10}
frames=10000

for program in "$bench" "$report" "$measure" "$folio" "$export"; do
  [ -x "$program" ] || { echo "bench: $program is missing; build $build first (make bench does)." >&2; exit 2; }
done

results=$build/bench-results
mkdir -p "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/folio-bench.XXXXXX")
xvfb_pid=
window_pid=
cleanup() {
  # Only the processes this script started, by their ids.
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

figures=$results/whole-program.txt
: > "$figures"
put() { echo "$1=$2" >> "$figures"; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
put machine "${cpu:-unknown CPU}, $(nproc) CPUs, Linux $(uname -r), $(c++ --version 2>/dev/null | head -n1)"

# --- 1. In-process figures ---
echo "bench: in-process benchmarks, $repetitions repetitions each (about two minutes)" >&2
"$bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/benchmarks.json" --benchmark_out_format=json > "$results/benchmarks.txt" 2>&1 ||
  { cat "$results/benchmarks.txt" >&2; echo "bench: $bench failed." >&2; exit 2; }

# The magazine of the whole-program runs: the benchmarks' own, the one of
# the in-process figures. Runs work on a copy, so that the result file they
# write stays out of the build.
mkdir "$work/magazine"
"$bench" --write-magazine "$work/magazine"
mkdir "$work/captures"

# The pointer alternates between two places over the text panel, one frame
# each, after a click past the logo (held through the logo's fade-in).
{
  echo "down left"
  echo "wait 13000"
  echo "up left"
  for ((i = 0; i < frames; i += 2)); do
    printf 'move 300 200\nframes 1\nmove 420 330\nframes 1\n'
  done
} > "$work/frames.script"
# The same start and end with no frames scripted: the run's fixed cost.
head -n 3 "$work/frames.script" > "$work/start.script"

# Reads key=value pairs of folio_bench_measure's line into m_<key>.
read_measure() {
  local pair
  for pair in $(cat "$1"); do eval "m_${pair%%=*}=${pair#*=}"; done
}

# --- 2. Figure 4 and the headless peak memory ---
# Sets best_wall (the fastest run, ns) and max_rss (the largest peak, KB)
# over headless_runs runs of a script; empty best_wall when a run failed.
headless_runs_of() {
  best_wall=
  max_rss=0
  local run
  for ((run = 0; run < headless_runs; ++run)); do
    m_exit=none
    "$measure" "$work/headless.pid" -- "${2:-$folio}" --headless --script "$1" \
      --dir "$work/magazine" --capture-dir "$work/captures" > "$work/headless.measure" || true
    read_measure "$work/headless.measure"
    if [ "$m_exit" != 0 ]; then
      put headless_note "the run ended with exit code $m_exit"
      best_wall=
      return
    fi
    if [ -z "$best_wall" ] || [ "$m_wall_ns" -lt "$best_wall" ]; then best_wall=$m_wall_ns; fi
    if [ "$m_max_rss_kb" -gt "$max_rss" ]; then max_rss=$m_max_rss_kb; fi
  done
}
echo "bench: $headless_runs headless runs of $frames frames, and of none" >&2
headless_runs_of "$work/frames.script"
if [ -n "$best_wall" ]; then
  put headless_frames "$frames"
  put headless_runs "$headless_runs"
  put headless_wall_ns "$best_wall"
  put headless_max_rss_kb "$max_rss"
  headless_runs_of "$work/start.script"
  [ -z "$best_wall" ] || put headless_start_wall_ns "$best_wall"
fi
# The whole program over a long run: BENCH_LONG_FRAMES frames of the same
# moving pointer, BENCH_LONG_RUNS runs, the fastest and the slowest kept.
long_frames=${BENCH_LONG_FRAMES:-200000}
long_runs=${BENCH_LONG_RUNS:-5}
{
  head -n 3 "$work/frames.script"
  for ((i = 0; i < long_frames; i += 2)); do
    printf 'move 300 200\nframes 1\nmove 420 330\nframes 1\n'
  done
} > "$work/long.script"
echo "bench: $long_runs headless runs of $long_frames frames" >&2
long_best=
long_worst=
for ((run = 0; run < long_runs; ++run)); do
  m_exit=none
  "$measure" "$work/headless.pid" -- "$folio" --headless --script "$work/long.script" \
    --dir "$work/magazine" --capture-dir "$work/captures" > "$work/headless.measure" || true
  read_measure "$work/headless.measure"
  [ "$m_exit" = 0 ] || { long_best=; break; }
  if [ -z "$long_best" ] || [ "$m_wall_ns" -lt "$long_best" ]; then long_best=$m_wall_ns; fi
  if [ -z "$long_worst" ] || [ "$m_wall_ns" -gt "$long_worst" ]; then long_worst=$m_wall_ns; fi
done
if [ -n "$long_best" ]; then
  put long_frames "$long_frames"
  put long_wall_ns "$long_best"
  put long_slowest_wall_ns "$long_worst"
fi
# The short run again on a build without the window (BENCH_NOWINDOW_FOLIO,
# which `make bench` builds), to show what the window costs a headless run.
if [ -n "${BENCH_NOWINDOW_FOLIO:-}" ] && [ -x "$BENCH_NOWINDOW_FOLIO" ]; then
  echo "bench: $headless_runs short headless runs of a build without the window" >&2
  headless_runs_of "$work/start.script" "$BENCH_NOWINDOW_FOLIO"
  [ -z "$best_wall" ] || put nowindow_start_wall_ns "$best_wall"
fi

# --- 3. Figure 6: the window idling under Xvfb ---
cpu_ticks() {  # utime + stime of a process, all its threads, in clock ticks
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  stat=${stat##*) }  # past the command name, which may hold blanks
  set -- $stat
  echo $((${12} + ${13}))
}

start_xvfb() {
  command -v Xvfb > /dev/null || { put window_note "Xvfb is not installed"; return 1; }
  command -v xdotool > /dev/null || { put window_note "xdotool is not installed"; return 1; }
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 2048x1600x24 -nolisten tcp -noreset > /dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  local display="" i
  for ((i = 0; i < 100; ++i)); do
    display=$(head -n1 "$work/display" 2> /dev/null || true)
    [ -z "$display" ] || break
    sleep 0.1
  done
  [ -n "$display" ] || { put window_note "Xvfb did not start"; return 1; }
  export DISPLAY=":$display"
}

# window_session SCALE KIND: the window at a scale, past the logo, the
# pointer over the text panel; KIND idle leaves it there, KIND moving moves
# it continuously (a step every 1/70 s, to and fro over the text). Puts
# PREFIX_cpu_percent: the process's CPU time (user + system, all threads,
# from /proc/PID/stat) over the measured wall time.
window_session() {
  local scale=$1 kind=$2 key=$3
  "$measure" "$work/window.pid" -- "$folio" --dir "$work/magazine" --capture-dir "$work/captures" \
    --delay-scale 0 --scale "$scale" --strict > "$work/window.measure" 2> "$work/window.err" &
  local measurer=$!
  local window="" child="" i
  for ((i = 0; i < 100; ++i)); do
    window=$(xdotool search --onlyvisible --name '^Folio' 2> /dev/null | head -n1 || true)
    [ -z "$window" ] || break
    sleep 0.1
  done
  child=$(cat "$work/window.pid" 2> /dev/null || true)
  window_pid=$child
  if [ -z "$window" ] || [ -z "$child" ]; then
    put window_note "the window did not appear"
    return
  fi
  # Past the logo, then the pointer over the text panel; let it settle.
  xdotool mousemove --window "$window" $((320 * scale)) $((240 * scale)) click 1
  sleep 1
  xdotool mousemove --window "$window" $((300 * scale)) $((200 * scale))
  sleep 2
  local mover=""
  if [ "$kind" = moving ]; then
    local steps=$((idle_seconds * 70 + 140)) moves="" x y
    for ((i = 0; i < steps; ++i)); do
      x=$(((300 + (i * 3) % 120) * scale))
      y=$(((200 + (i * 2) % 100) * scale))
      moves+=" mousemove --window $window $x $y sleep 0.0143"
    done
    xdotool $moves > /dev/null 2>&1 &
    mover=$!
    sleep 1
  fi
  local hz start_ticks end_ticks start_ns end_ns
  hz=$(getconf CLK_TCK)
  start_ticks=$(cpu_ticks "$child")
  start_ns=$(date +%s%N)
  sleep "$idle_seconds"
  end_ticks=$(cpu_ticks "$child")
  end_ns=$(date +%s%N)
  [ -z "$mover" ] || { kill "$mover" 2> /dev/null || true; wait "$mover" 2> /dev/null || true; }
  # Releasing Esc ends the program as a user would.
  xdotool key Escape
  for ((i = 0; i < 50; ++i)); do
    kill -0 "$measurer" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$measurer" 2> /dev/null; then
    kill "$child" 2> /dev/null || true
    put window_note "the window did not end on Esc"
    return
  fi
  window_pid=
  wait "$measurer" || true
  read_measure "$work/window.measure"
  put "${key}_cpu_percent" "$(awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    'BEGIN { printf "%.2f", 100 * (t / hz) / (ns / 1e9) }')"
  put "${key}_max_rss_kb" "$m_max_rss_kb"
}

if start_xvfb; then
  echo "bench: the window idling for $idle_seconds s under Xvfb" >&2
  window_session 1 idle window
  put window_idle_seconds "$idle_seconds"
  for scale in 1 2 3; do
    echo "bench: the window at scale $scale, the pointer moving for $idle_seconds s" >&2
    window_session "$scale" moving "window_moving_$scale"
  done
  kill "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=
fi

# --- 5. Figure 8: a collection of magazines exported ---
# Small magazines (the editorial and article 176 of the sample's source,
# made with folio-make), 60 of them on one core and on all, and the peak
# memory of 6 against 60 on all cores.
make=$build/tools/folio-make
sample_source=$(cd "$(dirname "$0")/.." && pwd)/tools/magazine/source
# The search index is written by the set-up's Pagefind.
search_bin=$(cd "$(dirname "$0")/.." && pwd)/tools/export/search/node_modules/.bin
if [ -x "$make" ]; then
  echo "bench: a collection of 60 magazines, on one core and on all" >&2
  cp -r "$sample_source" "$work/small-source"
  find "$work/small-source/texts" -type f ! -name uvodnik.txt ! -name 176.txt -delete
  "$make" --partial "$work/small-source" "$work/small" > /dev/null 2>&1
  mkdir "$work/shelf"
  for ((i = 1; i <= 60; ++i)); do cp -r "$work/small" "$work/shelf/issue-$i"; done
  collection_run() {  # SITE JOBS COUNT: sets m_wall_ns and m_max_rss_kb
    rm -rf "$1"
    local magazines=()
    for ((i = 1; i <= $3; ++i)); do magazines+=("$work/shelf/issue-$i"); done
    m_exit=none
    PATH="$search_bin:$PATH" "$measure" "$work/collection.pid" -- "$export" --collection "$1" -j "$2" --no-reader \
      "${magazines[@]}" \
      > "$work/collection.measure" 2> /dev/null || true
    read_measure "$work/collection.measure"
  }
  collection_run "$work/site-one" 1 60
  [ "$m_exit" = 0 ] && put collection_one_core_per_s "$(awk -v ns="$m_wall_ns" 'BEGIN { printf "%.2f", 60 / (ns / 1e9) }')"
  collection_run "$work/site-all" "$(nproc)" 60
  if [ "$m_exit" = 0 ]; then
    put collection_all_cores_per_s "$(awk -v ns="$m_wall_ns" 'BEGIN { printf "%.2f", 60 / (ns / 1e9) }')"
    put collection_60_max_rss_kb "$m_max_rss_kb"
  fi
  collection_run "$work/site-six" "$(nproc)" 6
  [ "$m_exit" = 0 ] && put collection_6_max_rss_kb "$m_max_rss_kb"
  put collection_cores "$(nproc)"
fi

# --- 4. The browser reader, beside figure 1 of this run ---
site=${FOLIO_WEB_SITE:-$(cd "$(dirname "$0")/.." && pwd)/build-web/site}
if [ -f "$site/index.html" ]; then
  echo "bench: the browser reader in Chromium (about a minute)" >&2
  # The benchmark magazine, published with its manifest, for the frames.
  "$export" --manifest-only "$work/magazine" "$work/web-magazine" > /dev/null
  node "$(dirname "$0")/../bench/web_bench.mjs" "$site" "$results/benchmarks.json" "$work/web-magazine" \
    "$figures" > "$results/web.txt" ||
    echo "bench: the browser reader could not be measured." >&2
  echo "bench: the browser reader's start beside a plain page's, cold cache (about a minute)" >&2
  node "$(dirname "$0")/../bench/web_start_bench.mjs" "$site" "$results/web-start.json" > "$results/web-start.txt" ||
    echo "bench: the browser reader's start could not be measured." >&2
else
  echo "Browser reader: not measured: $site is not built (make web)." > "$results/web.txt"
  : > "$results/web-start.txt"
fi

# The main table (with the module's frame of step 4), then the browser's own.
"$report" "$results/benchmarks.json" "$figures" | tee "$results/table.txt"
cat "$results/web.txt" "$results/web-start.txt"
