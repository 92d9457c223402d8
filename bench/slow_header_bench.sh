#!/usr/bin/env bash
# The ordinary record load during a slow-header attack: clients that open connections and
# trickle a header line every half second, never ending their head, reconnecting when cut.
#   spread: 1,024 connections, 16 from each of 64 loopback addresses; the ordinary load from
#           127.0.0.1;
#   shared: 16 connections from 127.0.0.2, and the ordinary load from that same address (a
#           neighbour behind a site's shared address).
# Prints, for each, the ordinary loads answered and their median and worst time; the goal is
# every load answered, in under 1 s.
#   bench/slow_header_bench.sh [path/to/zelvan-server] [path/to/slow_header_load]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
load="${2:-$here/build/release/bench/slow_header_load}"
seconds="${BENCH_SECONDS:-15}"

command -v curl >/dev/null || bench_install curl
for f in "$server" "$load"; do
  [ -x "$f" ] || { echo "bench: no $f (run ./zelvan build)" >&2; exit 1; }
done
# Each side holds over a thousand sockets.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

bench_workdir
password="bench-$RANDOM-$RANDOM"
printf '%s\n' "$password" | "$server" --db "$work/bench.db" --demo --photos "$work/photos" \
  --set-password vendeur >/dev/null

run() { # name addresses per-address ordinary-address
  local port root base
  port=$(free_port)
  "$server" --db "$work/bench.db" --port "$port" --photos "$work/photos" >"$work/server-$1.log" 2>&1 &
  pids+=($!)
  root="http://127.0.0.1:$port/"
  bench_wait_url "$root"
  base=$(bench_signin "$root" "$password") || { cat "$work/server-$1.log" >&2; exit 1; }
  printf '%s: ' "$1"
  "$load" "$port" "/${base#http://*/}" "$2" "$3" "$4" "$seconds"
  bench_stop
}
run spread 64 16 127.0.0.1
run shared 1 16 127.0.0.2
