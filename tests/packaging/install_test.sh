#!/usr/bin/env bash
# The Debian package installed for real, into a copy-on-write view of this machine's root (an
# overlay in a mount namespace of its own, so the machine itself is not changed): dpkg takes
# it, the package makes the system user and the database folder, systemd accepts the
# installed unit, the service's user fills the default database with the installed program,
# and the package upgrades and removes cleanly.
#   install_test.sh SOURCE_DIR BUILD_DIR CDS
source_dir=$1
build_dir=$2
cds=$3
. "$source_dir/tests/packaging/testlib.sh"

[ "$(id -u)" = 0 ] || skip "needs root (a mount namespace and dpkg)"
for tool in unshare chroot dpkg cpack mount; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
unshare --mount true 2>/dev/null || skip "this machine refuses mount namespaces"

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" -G DEB >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
"$cds" generate --functions 25 --seed 5 "$work/catalogue/" >/dev/null
mkdir -p "$work/upper" "$work/scratch" "$work/root"

cat >"$work/inside.sh" <<INSIDE
set -eu
mount -t overlay overlay -o lowerdir=/,upperdir=$work/upper,workdir=$work/scratch $work/root ||
    exit 77
mount --bind /proc $work/root/proc
mount --bind /dev $work/root/dev
in_root() { chroot $work/root "\$@"; }
mkdir -p $work/root/tmp/kodrun-package
cp $work/out/vizivozez_*_amd64.deb $work/root/tmp/kodrun-package/vizivozez.deb
cp $work/catalogue/*.cds $work/root/tmp/kodrun-package/
chmod -R a+rX $work/root/tmp/kodrun-package
if in_root getent passwd vizivozez >/dev/null; then
    echo "this machine has a user vizivozez already"
    exit 77
fi

in_root dpkg -i /tmp/kodrun-package/vizivozez.deb
in_root getent passwd vizivozez
echo "state: \$(in_root stat -c '%U:%G %a' /var/lib/vizivozez)"
if command -v systemd-analyze >/dev/null; then
    echo "verify: [\$(in_root systemd-analyze verify --man=no vizivozez.service 2>&1)]"
fi
# The administrator's import as the service's user, into the default database.
chroot --userspec=vizivozez:vizivozez $work/root /usr/bin/Vizivozez import \\
    --top /tmp/kodrun-package/Top.cds --obj /tmp/kodrun-package/Obj.cds \\
    --func /tmp/kodrun-package/Func.cds
echo "database: \$(in_root stat -c '%U' /var/lib/vizivozez/Vizivozez.db)"
# An upgrade (the same package again), then a removal; the catalogue stays.
in_root dpkg -i /tmp/kodrun-package/vizivozez.deb
in_root dpkg -r vizivozez
[ ! -e $work/root/usr/bin/Vizivozez ] || { echo "the program stayed after the removal"; exit 1; }
[ -s $work/root/var/lib/vizivozez/Vizivozez.db ] || { echo "the removal lost the catalogue"; exit 1; }
echo "removed"
INSIDE

program_before=$([ -e /usr/bin/Vizivozez ] && echo yes || echo no)
rc=0
out=$(unshare --mount --fork bash "$work/inside.sh" 2>&1) || rc=$?
[ "$rc" != 77 ] || skip "no overlay of the root here, or a user vizivozez exists: $out"
[ "$rc" = 0 ] || fail "installing the package (status $rc):"$'\n'"$out"
expect_contains "$out" "vizivozez:x:" "the system user"
expect_contains "$out" ":/usr/sbin/nologin" "the system user's shell"
expect_contains "$out" "state: vizivozez:vizivozez 750" "the database folder"
expect_contains "$out" "database: vizivozez" "the default database"
expect_contains "$out" "imported 1 topics" "the import"
expect_contains "$out" "removed" "the removal"
if command -v systemd-analyze >/dev/null; then
    expect_contains "$out" "verify: []" "systemd-analyze verify of the installed unit"
fi
# The machine itself is as it was.
! getent passwd vizivozez >/dev/null || fail "the test left a user vizivozez on the machine"
[ "$program_before" = yes ] || [ ! -e /usr/bin/Vizivozez ] ||
    fail "/usr/bin/Vizivozez appeared on the machine"
echo "ok: the package installs, makes its user and folder, upgrades and removes"
