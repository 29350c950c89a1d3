#!/usr/bin/env bash
# Installs what the tests need, checks the formatting, builds everything and runs every test
# with ctest under the Russian desktop locale, then builds the tree under AddressSanitizer +
# UndefinedBehaviorSanitizer (the window and exchange suites offscreen) and runs its tests
# again under the C locale, then runs the fuzz harnesses briefly.
#
# With CI=true (the CI run) warnings are errors. KODRUN_SKIP_SANITIZE=1 leaves out the
# sanitizer build, KODRUN_SKIP_FUZZ=1 the fuzz harnesses, KODRUN_SKIP_INSTALL=1 the package
# check.
set -euo pipefail
cd "$(dirname "$0")/.."

script=test
logs=build/logs
# shellcheck source=scripts/steps.sh
. scripts/steps.sh

if [ "${KODRUN_SKIP_INSTALL:-}" != 1 ]; then
    ./scripts/install-deps.sh --test
fi

jobs=${KODRUN_JOBS:-$(nproc)}
# The CI build: warnings are errors, and less debug information is written (it changes no
# generated code; the sanitizer build keeps line tables for its reports), which makes the
# run a fifth shorter. Set on every configure, so that a local run after a CI one is the
# usual build again.
if [ "${CI:-}" = true ]; then
    default_options=(-DKODRUN_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
    sanitize_options=(-DKODRUN_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
else
    default_options=(-DKODRUN_WERROR=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG"
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG")
    sanitize_options=(-DKODRUN_WERROR=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g -DCMAKE_C_FLAGS_DEBUG=-g)
fi

# Every C++ file of the tree is formatted by the repository's .clang-format.
check_format() {
    local files
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
    else
        mapfile -t files < <(find . -path './build*' -prune -o -path ./demo -prune -o \
            \( -name '*.cpp' -o -name '*.h' \) -type f -print)
    fi
    local existing=()
    for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
    clang-format --dry-run -Werror "${existing[@]}"
}

# run_ctest PRESET LOGNAME DESCRIPTION [ctest options]: the tests' noise goes to the log; the
# output of every failing test and ctest's summary are printed in every case.
run_ctest() {
    local preset=$1 name=$2 what=$3
    shift 3
    mkdir -p "$logs"
    local log="$logs/$name.log" status=0
    echo "$script: $what"
    ctest --preset "$preset" -j "$jobs" --output-on-failure "$@" >"$log" 2>&1 || status=$?
    awk '
        /^ *[0-9]+\/[0-9]+ Test +#/ { failing = ($0 !~ / Passed / && $0 !~ /Skipped/) }
        /tests passed, / { summary = 1 }
        summary { print; next }
        /^ *Start +[0-9]+: / { next }
        failing { print }
    ' "$log"
    if [ "$status" != 0 ]; then
        echo "$script: failed: $what (the whole output is in $log)" >&2
    fi
    return "$status"
}

# The test tool chain must be there: without GoogleTest the configure step leaves the tests
# out, which is no pass.
require_tests() {
    if grep -q "Tests are skipped" "$logs/$1.log"; then
        echo "$script: the test packages are missing (see $logs/$1.log):" \
            "run scripts/install-deps.sh --test" >&2
        exit 1
    fi
}

step format "checking the formatting (clang-format)" check_format

step configure "configuring the default build (build/)" \
    cmake --preset default "${default_options[@]}"
require_tests configure
step build "building the default build" cmake --build --preset default -j "$jobs"
# A failing suite does not stop the run: the sanitizer build's results count as well.
failed=()
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
    run_ctest default ctest "testing the default build (LANG=ru_RU.UTF-8)" ||
    failed+=("the default build's tests")

if [ "${KODRUN_SKIP_SANITIZE:-}" != 1 ]; then
    step configure-sanitize "configuring the sanitizer build (build-sanitize/)" \
        cmake --preset sanitize "${sanitize_options[@]}"
    require_tests configure-sanitize
    step build-sanitize "building the sanitizer build" cmake --build --preset sanitize -j "$jobs"
    LANG=C LC_ALL=C \
        run_ctest sanitize ctest-sanitize "testing the sanitizer build (LANG=C)" -LE nosan ||
        failed+=("the sanitizer build's tests")
fi
# The fuzz harnesses, 10 s each on their seeds, after replaying every regression input.
if [ "${KODRUN_SKIP_FUZZ:-}" != 1 ]; then
    step fuzz "fuzzing (scripts/fuzz.sh --smoke: the regression inputs, then 10 s a harness)" \
        ./scripts/fuzz.sh --smoke || failed+=("the fuzz harnesses")
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "$script: FAILED: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')" >&2
    exit 1
fi
echo "$script: all passed"
