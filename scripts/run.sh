#!/usr/bin/env bash
# On a fresh machine: installs what is needed, builds everything, prepares ./demo/ with the
# client and a generated demo catalogue, starts a local application server with the same
# catalogue, and starts the client there. The server stops when the client exits.
#
# The demo folder is the client's program folder: its working copies (Top.cds, Obj.cds,
# Func.cds), the settings file Dezezivav.ini and the ARC/ folder live beside the program.
# A catalogue is generated only when a working copy is missing or empty, so what the demo
# has saved survives the next run; delete ./demo/ to start afresh.
#
# It needs a desktop (DISPLAY or WAYLAND_DISPLAY); on a machine without one, run it under a
# virtual X server: xvfb-run -a ./scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

script=run
logs=build/logs

# Before anything else: without a display the client cannot start, so nothing is installed
# or built in vain.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "$script: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the" \
        "client's window cannot open. On a machine without a desktop, run it under a virtual" \
        "X server (Debian package xvfb):" >&2
    echo "    xvfb-run -a ./scripts/run.sh" >&2
    exit 1
fi

# shellcheck source=scripts/steps.sh
. scripts/steps.sh

if [ "${KODRUN_SKIP_INSTALL:-}" != 1 ]; then
    ./scripts/install-deps.sh --run
fi
step configure "configuring (build/)" cmake --preset default
step build "building Dezezivav, Vizivozez and cds" \
    cmake --build --preset default -j "$(nproc)" --target Dezezivav Vizivozez cds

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
  step demo "generating the demo catalogue in $demo/" \
    build/bin/cds generate --functions 3000 --seed 1 "$demo/"
fi

# --- local application server -------------------------------------------------------------
# Vizivozez serves the demo catalogue from demo/Vizivozez.db on a free port of this machine's
# loopback addresses, so that the connect button (or F5) has a server to refresh from. A fresh
# client's settings file points at it; a settings file that already names localhost:PORT gets
# the same port again when it is free. The server stops when the client exits.
db="$demo/Vizivozez.db"
server_log="$demo/Vizivozez.log"
ini="$demo/Dezezivav.ini"

if [ ! -s "$db" ]; then
  catalogue=$(mktemp -d)
  fill_server() {
    # Another catalogue than the demo working copies, so that a refresh visibly brings news.
    build/bin/cds generate --functions 4000 --seed 2 "$catalogue/" &&
      rm -f "$db" &&
      build/bin/Vizivozez init --db "$db" &&
      build/bin/Vizivozez import --db "$db" --top "$catalogue/Top.cds" \
        --obj "$catalogue/Obj.cds" --func "$catalogue/Func.cds"
  }
  status=0
  step server-catalogue "filling the server's catalogue $db" fill_server || status=$?
  rm -rf "$catalogue"
  [ "$status" = 0 ] || exit "$status"
fi

server_pid=
server_port=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# start_server PORT (0: any free one): on success sets server_pid and server_port.
start_server() {
  local out listen
  out=$(mktemp)
  # Both loopback addresses, since localhost may name ::1 first; IPv4 alone where there is
  # no IPv6.
  for listen in "--listen 127.0.0.1 --listen ::1" "--listen 127.0.0.1"; do
    # shellcheck disable=SC2086
    build/bin/Vizivozez serve --db "$db" $listen --port "$1" >"$out" 2>>"$server_log" &
    server_pid=$!
    for _ in $(seq 100); do
      server_port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$out")
      if [ -n "$server_port" ]; then
        rm -f "$out"
        return 0
      fi
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_server
  done
  rm -f "$out"
  return 1
}

wanted_port=
if [ -f "$ini" ]; then
  wanted_port=$(tr -d '\r' <"$ini" |
    sed -n 's/^[Nn][Ee][Tt][Cc][Oo][Mm][Pp][[:space:]]*=[[:space:]]*localhost:\([0-9][0-9]*\)[[:space:]]*$/\1/p' |
    head -n 1)
fi
if { [ -z "$wanted_port" ] || ! start_server "$wanted_port"; } && ! start_server 0; then
  echo "run: the application server did not start (see $server_log); starting the client alone" >&2
elif [ ! -e "$ini" ]; then
  printf '[CLIENT]\r\nNetComp=localhost:%s\r\n' "$server_port" >"$ini"
  echo "run: Vizivozez serves the demo catalogue on localhost:$server_port"
elif [ "$server_port" = "$wanted_port" ]; then
  echo "run: Vizivozez serves the demo catalogue on localhost:$server_port"
else
  echo "run: Vizivozez serves the demo catalogue on localhost:$server_port" \
    "(type it into the server name box to use it)"
fi

status=0
"./$demo/Dezezivav" || status=$?
exit "$status"
