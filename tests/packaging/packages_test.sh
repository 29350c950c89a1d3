#!/usr/bin/env bash
# Builds the packages of a finished build with cpack and looks inside them.
#   packages_test.sh SOURCE_DIR BUILD_DIR VERSION MAN_PAGES(ON|OFF) server-deb|client-folder
source_dir=$1
build_dir=$2
version=$3
man_pages=$4
case_set=$5
. "$source_dir/tests/packaging/testlib.sh"

command -v cpack >/dev/null || skip "cpack is not installed"

make_packages() {
    cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
        fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
}

# The Debian packages of the libraries a program file needs directly (its NEEDED entries).
library_packages() {
    local lib path
    for lib in $(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ {print $NF; exit}')
        [ -n "$path" ] || fail "$1 needs $lib, which this machine does not have"
        dpkg -S "$(readlink -f "$path")" 2>/dev/null | cut -d: -f1 | head -n 1 ||
            dpkg -S "$path" | cut -d: -f1 | head -n 1
    done | sort -u
}

# The package owning a file, wherever usr-merge put it.
owner_of() {
    dpkg -S "$1" 2>/dev/null | cut -d: -f1 | head -n 1
}

server_deb() {
    command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed (Debian: dpkg)"
    make_packages
    local deb=$work/out/vizivozez_${version}_amd64.deb
    [ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work/out")"

    local info contents
    info=$(dpkg-deb --info "$deb")
    expect_contains "$info" "Package: vizivozez" "control"
    expect_contains "$info" "Version: $version" "control"
    expect_contains "$info" "Architecture: amd64" "control"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    # The user is made by adduser in postinst; every library the program loads comes from a
    # package it depends on.
    expect_contains "$depends" "adduser" "Depends"
    mkdir "$work/root"
    dpkg-deb -x "$deb" "$work/root"
    local program=$work/root/usr/bin/Vizivozez
    [ -x "$program" ] || fail "no /usr/bin/Vizivozez in the package"
    command -v readelf >/dev/null && command -v dpkg >/dev/null && for p in $(library_packages "$program"); do
        expect_contains ", $depends," ", $p " "Depends (for a library of Vizivozez)"
    done

    contents=$(dpkg-deb --contents "$deb")
    local want=(./usr/bin/Vizivozez ./usr/lib/systemd/system/vizivozez.service)
    [ "$man_pages" = ON ] && want+=(./usr/share/man/man1/Vizivozez.1.gz)
    for f in "${want[@]}"; do
        grep -q " $f\$" <<<"$contents" || fail "$f is not in the package:"$'\n'"$contents"
    done
    [ "$man_pages" = ON ] || echo "note: man pages not checked (help2man was missing at configure)"

    mkdir "$work/control"
    dpkg-deb -e "$deb" "$work/control"
    for script in postinst prerm postrm; do
        [ -x "$work/control/$script" ] || fail "no executable $script in the package"
        sh -n "$work/control/$script" || fail "$script is not valid sh"
    done

    # The installed program names itself and uses the service's database by default.
    local out
    out=$("$program" --version)
    [ "$out" = "Vizivozez (Kodrun-client) $version" ] || fail "--version printed \"$out\""
    expect_contains "$("$program" --help)" \
        "Without --db the database is /var/lib/vizivozez/Vizivozez.db." "--help"

    # systemd accepts the unit as it is, its program in the unpacked package.
    if command -v systemd-analyze >/dev/null; then
        mkdir "$work/units"
        sed "s|/usr/bin/Vizivozez|$program|g" "$work/root/usr/lib/systemd/system/vizivozez.service" \
            >"$work/units/vizivozez.service"
        local verify rc=0
        verify=$(systemd-analyze verify --man=no "$work/units/vizivozez.service" 2>&1) || rc=$?
        [ "$rc" = 0 ] && [ -z "$verify" ] ||
            fail "systemd-analyze verify (status $rc):"$'\n'"$verify"
        echo "ok: systemd-analyze verify accepts the unit"
    else
        echo "note: systemd-analyze is not installed (Debian: systemd): the unit is not verified"
    fi
    echo "ok: the server's package"
}

client_folder() {
    make_packages
    local name=kodrun-client-${version}-linux-x86_64
    local archive=$work/out/$name.tar.gz
    [ -f "$archive" ] || fail "no $name.tar.gz in: $(ls "$work/out")"

    # One folder, holding the program, cds, the README, the menu entry, its icon and the
    # command that installs them.
    local tops
    tops=$(tar tzf "$archive" | cut -d/ -f1 | sort -u)
    [ "$tops" = "$name" ] || fail "the archive's top entries: $tops"
    # A folder whose name has a blank and a quote, as users' folders may.
    local parent="$work/my \"apps\""
    mkdir -p "$parent"
    tar xzf "$archive" -C "$parent"
    local folder=$parent/$name
    local want=(Dezezivav cds README.txt kodrun-client.desktop kodrun-client.svg
        install-desktop-entry.sh Top.cds Obj.cds Func.cds)
    [ "$man_pages" = ON ] && want+=(man/Dezezivav.1 man/cds.1)
    for f in "${want[@]}"; do
        [ -e "$folder/$f" ] || fail "$f is not in the folder"
    done
    for f in Dezezivav cds install-desktop-entry.sh; do
        [ -x "$folder/$f" ] || fail "$f is not executable"
    done
    for p in Dezezivav cds; do
        local out
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$folder/$p" --version)
        [ "$out" = "$p (Kodrun-client) $version" ] || fail "$p --version printed \"$out\""
    done

    # The README's one apt-get line names every package whose libraries the programs load,
    # and the Qt platform plugins.
    local line
    line=$(grep -m1 'apt-get install' "$folder/README.txt") || fail "no apt-get line in README.txt"
    if command -v readelf >/dev/null && command -v dpkg >/dev/null; then
        local base=" libc6 libgcc-s1 libstdc++6 "
        for p in $(library_packages "$folder/Dezezivav") $(library_packages "$folder/cds"); do
            case $base in *" $p "*) continue ;; esac
            expect_contains "$line " " $p " "README's apt-get line"
        done
        local plugin
        plugin=$(owner_of "libqxcb.so")
        [ -z "$plugin" ] || expect_contains "$line " " $plugin " "README's apt-get line"
    fi

    # Started offscreen from another folder, the program opens the demo catalogue beside it
    # and, on the system's request to end, saves it back whole and ends with status 0. The
    # files are made stale while it runs, so that its close has to write what it holds.
    local count_before
    count_before=$("$folder/cds" verify --set functions "$folder/Func.cds")
    mkdir -m 700 "$work/runtime"
    (cd / && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$work/runtime" "$folder/Dezezivav") >"$work/client.log" 2>&1 &
    local pid=$!
    for _ in $(seq 300); do
        grep -qs "^DirExec=" "$folder/Dezezivav.ini" && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended:"$'\n'"$(cat "$work/client.log")"
        sleep 0.1
    done
    grep -qs "^DirExec=" "$folder/Dezezivav.ini" || { kill -KILL "$pid"; fail "the program did not start"; }
    # The folder the program took as its own is the unpacked one.
    [ "$(tr -d '\r' <"$folder/Dezezivav.ini" | sed -n 's/^DirExec=//p')" = "$folder/" ] ||
        fail "DirExec is not the program's folder: $(grep DirExec "$folder/Dezezivav.ini")"
    sleep 1
    touch "$folder/Func.cds"
    local inode_before
    inode_before=$(stat -c %i "$folder/Func.cds")
    kill -TERM "$pid"
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" = 0 ] || fail "the program ended with status $rc:"$'\n'"$(cat "$work/client.log")"
    [ "$(stat -c %i "$folder/Func.cds")" != "$inode_before" ] ||
        fail "the program did not save the catalogue it had open"
    [ "$("$folder/cds" verify --set functions "$folder/Func.cds")" = "$count_before" ] ||
        fail "the saved catalogue is not the demo catalogue"
    echo "ok: the unpacked folder starts offscreen with its demo catalogue ($count_before)"

    # The one command of the README puts the program into the user's application menu.
    local data=$work/data
    XDG_DATA_HOME=$data HOME=$work/home "$folder/install-desktop-entry.sh" >/dev/null
    local entry=$data/applications/kodrun-client.desktop
    [ -f "$entry" ] || fail "no menu entry in $data/applications"
    [ -f "$data/icons/hicolor/scalable/apps/kodrun-client.svg" ] || fail "no icon installed"
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    # The desktop entry format's quoting, undone: the path of the program in the folder.
    local unquoted
    unquoted=$(printf '%s' "$exec_line" | sed -e 's/\\\\/\\/g' -e 's/^"//' -e 's/"$//' \
        -e 's/\\\(["`$\\]\)/\1/g')
    [ "$unquoted" = "$folder/Dezezivav" ] || fail "Exec=$exec_line does not name $folder/Dezezivav"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
    fi
    echo "ok: the menu entry names the program of the folder"
}

case $case_set in
    server-deb) server_deb ;;
    client-folder) client_folder ;;
    *) fail "unknown case set $case_set" ;;
esac
