#!/usr/bin/env bash
# The service as its unit runs it, from the Debian package: as an unprivileged user that has
# only CAP_NET_BIND_SERVICE, in a network namespace of its own (loopback up, so port 211 is
# free): the first start creates the missing database, the server answers on port 211 (that
# no catalogue has been imported yet), the catalogue imported as the service's user is served,
# and SIGTERM ends it with status 0.
#   service_test.sh SOURCE_DIR BUILD_DIR CDS
source_dir=$1
build_dir=$2
cds=$3
. "$source_dir/tests/packaging/testlib.sh"

[ "$(id -u)" = 0 ] || skip "needs root (a network namespace and a change of user)"
for tool in unshare setpriv ip dpkg-deb cpack; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
unshare --net true 2>/dev/null || skip "this machine refuses network namespaces"
user=nobody
group=$(id -gn "$user" 2>/dev/null) || skip "there is no user $user"

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" -G DEB >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
root=$work/root
mkdir "$root"
dpkg-deb -x "$work/out"/vizivozez_*_amd64.deb "$root"
unit=$root/usr/lib/systemd/system/vizivozez.service

# The unit's own commands, with the program and the state folder of the unpacked package.
state=$work/state
mkdir -m 750 "$state"
chown "$user:$group" "$state"
unit_command() {
    sed -n "s/^$1=//p" "$unit" |
        sed -e "s|/usr/bin/Vizivozez|$root/usr/bin/Vizivozez|g" -e "s|/var/lib/vizivozez|$state|g"
}
start_pre=$(unit_command ExecStartPre)
start=$(unit_command ExecStart)
[ -n "$start_pre" ] && [ -n "$start" ] || fail "the unit has no ExecStartPre or ExecStart"
grep -qx "User=vizivozez" "$unit" || fail "the unit does not run as vizivozez"

"$cds" generate --functions 40 --seed 7 "$work/catalogue/" >/dev/null
chmod -R a+rX "$work/catalogue"

cat >"$work/inside.sh" <<INSIDE
set -eu
ip link set lo up
# Not a function: the server started in the background must be the process that \$! names.
as_service="setpriv --reuid=$user --regid=$group --clear-groups
    --inh-caps=-all,+net_bind_service --ambient-caps=-all,+net_bind_service
    --bounding-set=-all,+net_bind_service"
\$as_service $start_pre
[ -f "$state/Vizivozez.db" ] || { echo "the first start made no database"; exit 1; }
\$as_service $start >"$work/serve.out" 2>"$work/serve.log" &
server=\$!
for _ in \$(seq 100); do
    grep -q '^port 211\$' "$work/serve.out" && break
    kill -0 \$server 2>/dev/null || { echo "the server ended"; cat "$work/serve.log"; exit 1; }
    sleep 0.1
done
grep -q '^port 211\$' "$work/serve.out" || { echo "not listening on 211"; exit 1; }
# A fresh database answers, with the error of a catalogue not imported yet.
if "$cds" fetch 127.0.0.1 DataSetProviderFunc "$work/empty.cds" 2>"$work/fresh.err"; then
    echo "fresh: a catalogue was served"
else
    echo "fresh: \$(cat "$work/fresh.err")"
fi
# What the administrator imports as the service's user is served on the next connection.
\$as_service $root/usr/bin/Vizivozez import --db "$state/Vizivozez.db" \\
    --top "$work/catalogue/Top.cds" --obj "$work/catalogue/Obj.cds" \\
    --func "$work/catalogue/Func.cds" 2>>"$work/serve.log"
"$cds" fetch 127.0.0.1 DataSetProviderFunc "$work/fetched.cds"
echo "imported: \$("$cds" verify --set functions "$work/fetched.cds")"
kill -TERM \$server
status=0
wait \$server || status=\$?
echo "stopped: \$status"
INSIDE

out=$(unshare --net bash "$work/inside.sh" 2>&1) ||
    fail "in the namespace:"$'\n'"$out"$'\n'"$(cat "$work/serve.log" 2>/dev/null)"
expect_contains "$out" "fresh: cds fetch: No catalogue has been imported" "the first start"
expect_contains "$out" "imported: 40 records" "after the import"
expect_contains "$out" "stopped: 0" "SIGTERM"
# The database belongs to the service's user, so the service can always write it.
[ "$(stat -c %U "$state/Vizivozez.db")" = "$user" ] || fail "the database is not $user's"
echo "ok: the service on port 211 as $user with only CAP_NET_BIND_SERVICE"
