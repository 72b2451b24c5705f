#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds (default 60), all at
# once, with AddressSanitizer and UndefinedBehaviorSanitizer (the manifest
# target, the browser reader's own script, with Node), and prints one line
# per target: executions, executions a second and findings. Exits non-zero
# on any finding.
#
#   scripts/fuzz.sh [SECONDS]
#   TARGETS="archive source" scripts/fuzz.sh [SECONDS]    (some of them)
#
# build-fuzz/fuzz/corpus/<target> keeps what each run found for the next one;
# findings (crash-*, leak-*, timeout-*, oom-* files) land in
# build-fuzz/fuzz/findings/<target>/ and are replayed with
#   build-fuzz/fuzz/fuzz_<target> FILE      (node fuzz/manifest_fuzz.mjs FILE)
set -eu

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not \"$seconds\"" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFOLIO_FUZZ=ON -DFOLIO_TESTS=OFF -DFOLIO_WINDOW=OFF >/dev/null
fi
# Building folio_fuzz also writes the seed corpora into $build/fuzz/seeds/.
cmake --build "$build" --target folio_fuzz -j "$jobs"

out=$build/fuzz
# target, largest input, dictionary
targets=(
  "article 70000 article.dict"
  "picture 380000 -"
  "sprites 120000 -"
  "font 5000 -"
  "cursor 1300 -"
  "script 4096 script.dict"
  "settings 4096 settings.dict"
  "source 16384 source.dict"
  "archive 100000 archive.dict"
  "manifest 16384 manifest.dict"
)
if [ -n "${TARGETS:-}" ]; then  # a subset, by name: TARGETS="archive source"
  chosen=()
  for entry in "${targets[@]}"; do
    case " $TARGETS " in *" ${entry%% *} "*) chosen+=("$entry") ;; esac
  done
  targets=("${chosen[@]}")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
for entry in "${targets[@]}"; do
  read -r name maxlen dict <<<"$entry"
  mkdir -p "$out/corpus/$name" "$out/findings/$name"
  args=(-max_total_time="$seconds" -max_len="$maxlen" -timeout=30 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$out/findings/$name/")
  [ "$dict" = - ] || args+=(-dict="$root/fuzz/dicts/$dict")
  case $name in
    manifest)
      # Bounded in real time too: a page stuck in its own promises never
      # reaches the harness's clock.
      timeout $((seconds + 120)) node "$root/fuzz/manifest_fuzz.mjs" "${args[@]}" "$out/corpus/$name" \
        "$out/seeds/$name" >"$out/$name.log" 2>&1 &
      ;;
    archive)
      # libarchive reserves what a damaged header claims (gigabytes) and
      # reads only what the file holds; glibc's malloc returns null where
      # it cannot. The memory the process uses is bounded by -rss_limit_mb.
      # The I/O helper's thread frees what a call held after the call has
      # returned, which libFuzzer's count of an input's allocations takes
      # for a leak and checks at great cost: leaks are looked for when the
      # process ends.
      ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1" "$out/fuzz_$name" "${args[@]}" \
        -malloc_limit_mb=2147483647 -detect_leaks=0 "$out/corpus/$name" "$out/seeds/$name" >"$out/$name.log" 2>&1 &
      ;;
    *)
      "$out/fuzz_$name" "${args[@]}" "$out/corpus/$name" "$out/seeds/$name" >"$out/$name.log" 2>&1 &
      ;;
  esac
  pids+=($!)
done

status=0
i=0
for entry in "${targets[@]}"; do
  read -r name _ <<<"$entry"
  code=0
  wait "${pids[$i]}" || code=$?
  i=$((i + 1))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/$name.log" | tail -n 1)
  findings=$(find "$out/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  line=$(printf '%-8s %10s executions (%s a second), %s findings' "$name" "${runs:-?}" "${speed:-?}" "$findings")
  if [ "$findings" -ne 0 ]; then
    status=1
    line="$line (in $out/findings/$name/)"
  elif [ "$code" -ne 0 ]; then
    status=1
    line="$line; the fuzzer failed with exit code $code (see $out/$name.log)"
  fi
  echo "$line"
done
exit $status
