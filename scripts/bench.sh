#!/usr/bin/env bash
# Builds the benchmarks in their own build folder and runs them, outside ctest. The catalogue
# benchmark runs on four generated catalogues written into a temporary folder (removed
# afterwards): `cds generate --functions 100000` (about 113 MiB) as generated, in sort order,
# and with its records shuffled (`--shuffle`, as a file from another tool), then the same at
# 1,000,000 functions (about 1.2 GB each; needs about 5 GB of disk; `--no-large` skips them).
# Every Google Benchmark program also writes its JSON (--benchmark_out) into
# build-bench/results/<time>/<program>[-<catalogue>].json, so that two runs can be compared
# (for example with Google Benchmark's tools/compare.py).
#
#   scripts/bench.sh                           every benchmark program
#   scripts/bench.sh bench_catalogue           only the named ones
#   scripts/bench.sh --no-large bench_catalogue
#
# Arguments after "--" go to every benchmark program (Google Benchmark flags).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --test

build=build-bench
names=()
large=1
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  if [ "$1" = "--no-large" ]; then large=0; else names+=("$1"); fi
  shift
done
[ "${1:-}" = "--" ] && shift

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKODRUN_BUILD_BENCH=ON >/dev/null
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(ninja -C "$build" -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
fi
cmake --build "$build" --target cds "${names[@]}" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$build/results/$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$results"

# label, functions, shuffle seed ("-": the sets' sort order)
catalogues=("100k 100000 -" "100k-shuffled 100000 7")
[ "$large" = 1 ] && catalogues+=("1m 1000000 -" "1m-shuffled 1000000 7")

for name in "${names[@]}"; do
  echo "==== $name"
  case "$name" in
    bench_catalogue)
      for c in "${catalogues[@]}"; do
        read -r label functions seed <<<"$c"
        dir="$work/$label"
        if [ "$seed" = "-" ]; then
          "$build/bin/cds" generate --functions "$functions" "$dir" >/dev/null
        else
          "$build/bin/cds" generate --functions "$functions" --shuffle "$seed" "$dir" >/dev/null
        fi
        echo "---- $name on $label ($functions functions$([ "$seed" = "-" ] || echo ", shuffled"))"
        "$build/bin/$name" --catalogue="$dir" --benchmark_out="$results/$name-$label.json" \
          --benchmark_out_format=json "$@"
        rm -rf "$dir"
      done
      ;;
    bench_search)
      "$build/bin/cds" generate --functions 100000 "$work/catalogue" >/dev/null
      "$build/bin/$name" --catalogue "$work/catalogue"
      ;;
    *) "$build/bin/$name" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" ;;
  esac
done
echo "JSON results: $results"
