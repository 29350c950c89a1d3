#!/usr/bin/env bash
# What building and installing need and give:
#   build_test.sh SOURCE_DIR without-test-tools
#       a configure without GoogleTest or Google Benchmark says so and still builds the
#       three programs (and the packages), no test;
#   build_test.sh SOURCE_DIR cmake-install BUILD_DIR
#       `cmake --install` puts the three programs in place and keeps a catalogue that is
#       already in the client's folder.
source_dir=$1
case_set=$2
. "$source_dir/tests/packaging/testlib.sh"

without_test_tools() {
    command -v ninja >/dev/null || skip "ninja is not installed"
    local out rc=0
    out=$(cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON 2>&1) || rc=$?
    [ "$rc" = 0 ] || fail "the configure failed:"$'\n'"$out"
    expect_contains "$out" "Tests are skipped: GoogleTest is not installed" "the configure"
    expect_contains "$out" "Benchmarks are skipped" "the configure"
    local targets
    targets=$(ninja -C "$work/build" -t targets all | sed 's/:.*//')
    for t in Dezezivav Vizivozez cds package; do
        grep -qx "$t" <<<"$targets" || fail "no target $t without the test tools"
    done
    if grep -qE '^kodrun_[a-z_]+_tests$' <<<"$targets"; then
        fail "test programs without GoogleTest: $(grep -E '^kodrun_[a-z_]+_tests$' <<<"$targets" | head -3)"
    fi
    echo "ok: without the test tools the programs build and the tests are left out, with a message"
}

cmake_install() {
    local build_dir=$1 prefix=$work/Kodrun
    cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        fail "cmake --install failed:"$'\n'"$(cat "$work/install.log")"
    for f in Dezezivav cds bin/Vizivozez; do
        [ -x "$prefix/$f" ] || fail "cmake --install did not install $f"
    done
    [ -s "$prefix/Func.cds" ] || fail "a fresh folder gets no demo catalogue"
    # Installing again over a folder in use keeps the user's catalogue.
    printf 'mine' >"$prefix/Func.cds"
    cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        fail "the second cmake --install failed:"$'\n'"$(cat "$work/install.log")"
    [ "$(cat "$prefix/Func.cds")" = mine ] || fail "cmake --install replaced the user's catalogue"
    echo "ok: cmake --install installs the three programs and keeps a catalogue in place"
}

case $case_set in
    without-test-tools) without_test_tools ;;
    cmake-install) cmake_install "$3" ;;
    *) fail "unknown case set $case_set" ;;
esac
