#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the `fuzz` preset, clang with ASan and UBSan), writes their
# seed corpus with fuzz_seeds, replays every regression input under fuzz/regressions/<harness>/
# and then fuzzes each harness for SECONDS seconds on its seeds and its corpus of earlier runs
# (build-fuzz/corpus/<harness>/). A crash, leak, time-out or out-of-memory input that a run
# finds is kept as fuzz/regressions/<harness>/<kind>-<hash>: commit it with the fix, and
# every later run replays it.
#
#   scripts/fuzz.sh [--smoke] [SECONDS] [HARNESS...]
#
# --smoke: 10 seconds per harness (the default without it is 60). Exit status 1 when a
# regression input fails or a run finds something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
harnesses=()
for arg in "$@"; do
  case "$arg" in
    --smoke) seconds=10 ;;
    ''|*[!0-9]*) harnesses+=("$arg") ;;
    *) seconds="$arg" ;;
  esac
done
all=(packet_binary packet_xml settings_file jsonl filter wire_frames client_connection
     server_connection)
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" \
  --target fuzz_seeds $(printf 'fuzz_%s ' "${harnesses[@]}")

bin=build-fuzz/bin
seeds=build-fuzz/seeds
rm -rf "$seeds"
"$bin/fuzz_seeds" "$seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One harness: its regression inputs replayed, then fuzzed; what it says goes to
# build-fuzz/<harness>.summary, and its exit status tells whether it failed.
run_harness() {
  local h=$1 regressions="fuzz/regressions/$1" corpus="build-fuzz/corpus/$1"
  local summary="build-fuzz/$1.summary"
  mkdir -p "$regressions" "$corpus"
  : >"$summary"
  local kept
  mapfile -t kept < <(find "$regressions" -type f ! -name '.*' | sort)
  if [ ${#kept[@]} -gt 0 ]; then
    echo "==== $h: replaying ${#kept[@]} regression inputs" >>"$summary"
    if ! "$bin/fuzz_$h" -rss_limit_mb=4096 "${kept[@]}" >"build-fuzz/$h-replay.log" 2>&1; then
      echo "FAILED: a regression input of $h fails (build-fuzz/$h-replay.log)" >>"$summary"
      tail -30 "build-fuzz/$h-replay.log" >>"$summary"
      return 1
    fi
  fi
  echo "==== $h: fuzzing for $seconds s" >>"$summary"
  if ! "$bin/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$regressions/" \
       "$corpus" "$seeds/$h" >"build-fuzz/$h.log" 2>&1; then
    echo "FAILED: $h found an input that fails, kept in $regressions/ (build-fuzz/$h.log)" \
      >>"$summary"
    tail -40 "build-fuzz/$h.log" >>"$summary"
    return 1
  fi
  { grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "build-fuzz/$h.log" |
      tr '\n' ' '; echo; } >>"$summary"
}

# The harnesses run side by side, one a core; their summaries are printed in order.
slots=$(nproc)
declare -A pids=()
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do
    wait -n || true
  done
  run_harness "$h" &
  pids[$h]=$!
done
status=0
for h in "${harnesses[@]}"; do
  wait "${pids[$h]}" || status=1
  cat "build-fuzz/$h.summary"
done
exit "$status"
