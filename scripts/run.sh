#!/usr/bin/env bash
# On a fresh machine: installs what is needed, builds everything, prepares ./demo/ with the
# client and a generated demo catalogue, and starts the client there.
#
# The demo folder is the client's program folder: its working copies (Top.cds, Obj.cds,
# Func.cds), the settings file Dezezivav.ini and the ARC/ folder live beside the program.
# A catalogue is generated only when a working copy is missing or empty, so what the demo
# has saved survives the next run; delete ./demo/ to start afresh.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake --preset default
cmake --build --preset default -j "$(nproc)"

demo=demo
mkdir -p "$demo"

# The program file is replaced by a rename, so a copy that is still running keeps its own.
cp build/bin/Dezezivav "$demo/.Dezezivav.new"
mv -f "$demo/.Dezezivav.new" "$demo/Dezezivav"

catalogue_complete=1
for name in Top.cds Obj.cds Func.cds; do
  [ -s "$demo/$name" ] || catalogue_complete=0
done
if [ "$catalogue_complete" = 0 ]; then
  echo "run: generating the demo catalogue in $demo/"
  build/bin/cds generate --functions 3000 --seed 1 "$demo/"
fi

# --- local application server -------------------------------------------------------------
# (Reserved for the exchange work: start Vizivozez on this machine with the demo catalogue,
# so that the connect button has a server to refresh from.)

exec "./$demo/Dezezivav"
