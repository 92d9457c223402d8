#!/usr/bin/env bash
# Stock import speed and memory on SQLite: a used-vehicle file of 10,000 and 100,000 lines
# (bench/import_stock_file.py: windows-1252, ';', French amounts and dates) imported into a
# new demo database by the release build, for the demo's administrator. Prints each import's
# time, its rate in vehicles a second and its maximum resident size (/usr/bin/time -v): the
# memory stays flat in the file's size, since the file is read a line at a time.
# Goal: 100,000 vehicles in under 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
server=build/release/server/zelvan-server
[ -x "$server" ] || { echo "Construisez d'abord : ./zelvan build" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "Il faut /usr/bin/time (paquet Debian time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for lines in 10000 100000; do
  db="$work/bench-$lines.db"
  # The demo database is made before the server listens: stop it once it does.
  "$server" --db "$db" --demo --port 0 > "$work/server.txt" 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q '^Connexion' "$work/server.txt" && break; sleep 0.1; done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  python3 bench/import_stock_file.py "$lines" "$work/stock.csv"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$server" --db "$db" import --kind vo --login admin \
    "$work/stock.csv" > "$work/report.txt"
  end=$(date +%s.%N)
  tail -1 "$work/report.txt"
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  awk -v n="$lines" -v s="$start" -v e="$end" -v rss="$rss" 'BEGIN {
    t = e - s; printf "import of %d vehicles: %.2f s, %.0f vehicles/s, max RSS %.1f MB\n", n, t, n / t, rss / 1024 }'
done
