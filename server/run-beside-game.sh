#!/usr/bin/env bash
# Runs the studio server on loopback beside a command (the game), which gets --server URL, and
# stops the server when the command ends. Environment: STUDIO_SERVER (the binary),
# STUDIO_CONTENT_DIR, STUDIO_DATA_DIR (kept when given, else a temporary folder).
set -euo pipefail

server=${STUDIO_SERVER:?set STUDIO_SERVER to the studio-server binary}
content=${STUDIO_CONTENT_DIR:-}
data=${STUDIO_DATA_DIR:-}
temporary=""
if [ -z "$data" ]; then
  temporary=$(mktemp -d)
  data="$temporary/data"
fi

args=(--port 0 --data-dir "$data")
[ -n "$content" ] && args+=(--content-dir "$content")

fifo=$(mktemp -u)
mkfifo "$fifo"
"$server" "${args[@]}" >"$fifo" &
server_pid=$!

cleanup() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$fifo"
  if [ -n "$temporary" ]; then rm -rf "$temporary"; fi
}
trap cleanup EXIT

exec 3<"$fifo"
read -r line <&3 || { echo "studio-server did not start" >&2; exit 1; }
port=${line##*:}
case "$line" in
  "listening on 127.0.0.1:"*) ;;
  *) echo "studio-server said: $line" >&2; exit 1 ;;
esac

"$@" --server "http://127.0.0.1:$port"
