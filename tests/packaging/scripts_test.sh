#!/usr/bin/env bash
# The set-up scripts on a system they are not run on: install-deps.sh with the package tools,
# id and sudo replaced by stand-ins that record what they are asked, and run.sh without a
# display.
#   scripts_test.sh SOURCE_DIR install-deps|run-without-display
source_dir=$1
case_set=$2
. "$source_dir/tests/packaging/testlib.sh"

# A copy of the scripts folder, so that nothing runs in the real tree.
repo=$work/repo
mkdir -p "$repo/scripts"
cp "$source_dir/scripts/install-deps.sh" "$source_dir/scripts/run.sh" \
    "$source_dir/scripts/steps.sh" "$repo/scripts/"

# A PATH of only the tools the scripts use, plus stand-ins.
bin=$work/bin
mkdir -p "$bin"
for tool in bash sh env dirname grep sed tail mkdir cat true; do
    ln -s "$(type -P "$tool")" "$bin/$tool"
done
record=$work/record.log

stand_in() {  # stand_in NAME BODY
    printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$bin/$1"
    chmod 755 "$bin/$1"
}

install_deps_cases() {
    stand_in id 'if [ "$1" = -u ]; then echo "$FAKE_UID"; else echo "uid=$FAKE_UID"; fi'
    stand_in locale 'echo C; echo POSIX; [ -n "${FAKE_NO_LOCALE:-}" ] || echo ru_RU.utf8'
    stand_in dpkg-query 'name=${!#}
        for m in $FAKE_MISSING; do [ "$m" = "$name" ] && exit 1; done
        echo "install ok installed"'
    stand_in apt-get 'echo "apt-get DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >>"$RECORD"'
    # sudo resets the environment as the real one does; -n fails when a password is needed.
    stand_in sudo.real 'if [ "$1" = -n ]; then
            shift
            [ "$FAKE_SUDO" = nopasswd ] || { echo "sudo: a password is required" >&2; exit 1; }
        fi
        echo "sudo $*" >>"$RECORD"
        exec env -i PATH="$PATH" RECORD="$RECORD" "$@"'

    # name | uid | sudo (none, password, nopasswd) | missing packages | mode | no locale |
    # expected status | expected in the output | expected record ("-": nothing asked)
    local cases=(
        "nothing missing|1000|none||--test||0||-"
        "user without sudo|1000|none|hyperfine help2man|--test||1|apt-get install -y --no-install-recommends help2man hyperfine|-"
        "sudo wants a password, no terminal|1000|password|hyperfine|--test||1|apt-get install -y --no-install-recommends hyperfine|-"
        "password-less sudo keeps DEBIAN_FRONTEND|1000|nopasswd|hyperfine|--test||0||apt-get DEBIAN_FRONTEND=noninteractive install -y -q --no-install-recommends hyperfine"
        "root uses apt-get directly|0|none|qt6-base-dev|--run||0||apt-get DEBIAN_FRONTEND=noninteractive install -y -q --no-install-recommends qt6-base-dev"
        "running needs no test packages|1000|none|libgtest-dev libbenchmark-dev|--run||0||-"
        "testing needs the test packages|1000|none|libgtest-dev|--test||1|libgtest-dev|-"
        "the locale is missing|1000|none||--test|1|1|locale-gen|-"
        "running needs no locale|1000|none||--run|1|0||-"
    )
    local entry name uid sudo missing mode nolocale status want recorded
    for entry in "${cases[@]}"; do
        IFS='|' read -r name uid sudo missing mode nolocale status want recorded <<<"$entry"
        rm -f "$record" "$bin/sudo"
        [ "$sudo" = none ] || ln -s sudo.real "$bin/sudo"
        local out rc=0
        out=$(env -i PATH="$bin" RECORD="$record" FAKE_UID="$uid" FAKE_SUDO="$sudo" \
            FAKE_MISSING="$missing" FAKE_NO_LOCALE="$nolocale" \
            bash "$repo/scripts/install-deps.sh" "$mode" </dev/null 2>&1) || rc=$?
        [ "$rc" = "$status" ] || fail "$name: status $rc, expected $status; output:"$'\n'"$out"
        [ "$status" = 0 ] && [ -z "$want" ] && [ "$recorded" = - ] && [ -n "$out" ] &&
            fail "$name: expected a silent exit, got:"$'\n'"$out"
        [ -z "$want" ] || expect_contains "$out" "$want" "$name"
        if [ "$recorded" = - ]; then
            [ ! -s "$record" ] || fail "$name: nothing should be installed, but:"$'\n'"$(cat "$record")"
        else
            expect_contains "$(cat "$record" 2>/dev/null)" "$recorded" "$name"
        fi
        echo "ok: $name"
    done

    # Without apt-get it names the Debian packages it needs.
    rm -f "$bin/apt-get" "$bin/dpkg-query" "$bin/sudo"
    local out rc=0
    out=$(env -i PATH="$bin" FAKE_UID=1000 bash "$repo/scripts/install-deps.sh" --run \
        </dev/null 2>&1) || rc=$?
    [ "$rc" != 0 ] || fail "no apt-get: status 0"
    expect_contains "$out" "qt6-base-dev" "no apt-get"
    expect_contains "$out" "no apt-get" "no apt-get"
    echo "ok: no apt-get"
}

run_without_display() {
    # A stand-in install-deps.sh records that it ran and stops the script there.
    cat >"$repo/scripts/install-deps.sh" <<STANDIN
#!/usr/bin/env bash
echo installing >>"$record"
exit 1
STANDIN
    chmod 755 "$repo/scripts/install-deps.sh"
    local out rc=0
    out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u KODRUN_SKIP_INSTALL bash "$repo/scripts/run.sh" 2>&1) ||
        rc=$?
    [ "$rc" != 0 ] || fail "run.sh without a display: status 0"
    expect_contains "$out" "xvfb-run -a ./scripts/run.sh" "run.sh without a display"
    [ ! -e "$record" ] || fail "run.sh without a display started installing"
    [ ! -e "$repo/build" ] || fail "run.sh without a display made build/"
    echo "ok: without a display it says how and installs nothing"

    # With a display (X or Wayland) it goes on to the installation.
    for display in "DISPLAY=:99" "WAYLAND_DISPLAY=wayland-0"; do
        rm -f "$record"
        rc=0
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u KODRUN_SKIP_INSTALL "$display" bash "$repo/scripts/run.sh" 2>&1) ||
            rc=$?
        [ -s "$record" ] || fail "run.sh with $display did not install:"$'\n'"$out"
        echo "ok: with $display it installs"
    done
}

case $case_set in
    install-deps) install_deps_cases ;;
    run-without-display) run_without_display ;;
    *) fail "unknown case set $case_set" ;;
esac
