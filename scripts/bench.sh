#!/usr/bin/env bash
# Builds the benchmarks in their own build folder and runs them, outside ctest. The catalogue
# benchmark runs on `cds generate --functions 100000` (about 100 MB) written into a temporary
# folder, which is removed afterwards.
#
#   scripts/bench.sh                 every benchmark program
#   scripts/bench.sh bench_catalogue only the named ones
#
# Arguments after "--" go to every benchmark program (Google Benchmark flags).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build-bench
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKODRUN_BUILD_BENCH=ON >/dev/null
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(ninja -C "$build" -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
fi
cmake --build "$build" --target cds "${names[@]}" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/cds" generate --functions 100000 "$work/catalogue"

for name in "${names[@]}"; do
  echo "==== $name"
  case "$name" in
    bench_catalogue) "$build/bin/$name" --catalogue="$work/catalogue" "$@" ;;
    bench_search) "$build/bin/$name" --catalogue "$work/catalogue" ;;
    *) "$build/bin/$name" "$@" ;;
  esac
done
