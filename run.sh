#!/usr/bin/env bash
# Builds the release programs, lays out a run folder with a blank virtual card and runs the host in the foreground.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

bin=build/release/bin
run=run
mkdir -p "$run"
for f in cardbridge encodertest pms-client virtual-encoder libqxusbapi.so libtamrexapi.so; do
  install -m 0755 "$bin/$f" "$run/$f"
done
# The host never creates its database; an existing one (and Option.ini, the logs, the card) is kept.
if [ ! -f "$run/Client.mdb" ]; then
  sqlite3 "$run/Client.mdb" < cardbridge/records/schema.sql
fi
unset QX_VIRTUAL_ENCODER_DIR
# The virtual encoder keeps its state in virtual-encoder.d/ beside its libraries.
if [ ! -f "$run/virtual-encoder.d/card.mfd" ]; then
  "$run/virtual-encoder" place --blank
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
port=8883
if [ -f "$run/Option.ini" ]; then
  found=$(awk -F= 'BEGIN{IGNORECASE=1} /^[[:space:]]*\[/{s=tolower($0)} s~/\[sysoption\]/ && tolower($1)~/^[[:space:]]*memberportno[[:space:]]*$/{gsub(/[[:space:]\r]/,"",$2); print $2; exit}' "$run/Option.ini")
  [[ "$found" =~ ^[0-9]+$ ]] && port=$found
fi
echo "cardbridge serves the PMS on port $port (Ctrl-C stops it)."
echo "Try:  $run/pms-client --port $port write M123   and   $run/pms-client --port $port read"
exec "$run/cardbridge"
