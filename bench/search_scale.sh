#!/usr/bin/env bash
# The search panel's statements (AxQuery) as the fleet grows: demo databases filled to 100,
# 100,000 and 1,000,000 vehicles (and as many customers), the salesman signed in, each search and
# browse request (number and registration, first/next/previous, on TVO, TVD and TVN; customers by
# name) timed over one kept-alive connection. Prints the median of 21 per size and its ratio to
# the 100-vehicle median; the goal is a ratio of at most 2 at 1,000,000.
#   bench/search_scale.sh [path/to/zelvan-server]
#   BENCH_SIZES="100 100000" bench/search_scale.sh     # other sizes (the first is the base)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
sizes="${BENCH_SIZES:-100 100000 1000000}"
runs="${BENCH_RUNS:-21}"

[ -x "$server" ] || { echo "bench: no server at $server (run ./zelvan build)" >&2; exit 1; }

bench_workdir
password="bench-$RANDOM-$RANDOM"

# Adds vehicles and customers to the demo database up to COUNT of each, in one INSERT ... SELECT
# over a recursive CTE per table. Kinds, dealerships and sites are spread so that every view and
# every site grows; numbers and registrations are scrambled so that key order is not row order.
fill() {
  python3 - "$1" "$2" <<'PY'
import sqlite3, sys
db, count = sys.argv[1], int(sys.argv[2])
con = sqlite3.connect(db)
have = con.execute("SELECT count(*) FROM tVehicles").fetchone()[0]
add = max(0, count - have)
con.execute("BEGIN")
con.execute("""
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1),
h(i, k, s, x) AS (SELECT i, i % 10, (i / 10) % 3, (i * 2654435761) % 4294967296 FROM n)
INSERT INTO tVehicles (idVO, idTVO, TypeVO, StatutVD, Concession, Site, idOwner, NVO,
                       Immatriculation, InfoMarque, InfoModele, InfoVersion, DateEntree)
SELECT 1000000 + i, 1000000 + i,
       CASE WHEN k < 4 THEN 1 WHEN k < 8 THEN 2 ELSE 3 END,
       CASE k WHEN 6 THEN '' WHEN 7 THEN 'DEMONSTRATION' WHEN 8 THEN 'DIRECTION' END,
       CASE s WHEN 2 THEN 'ALPES' ELSE 'ZELVAN' END,
       CASE s WHEN 0 THEN 'LYON' WHEN 1 THEN 'VILLEFRANCHE' ELSE 'ANNECY' END,
       1, 100000 + x % 9000000,
       char(65 + x % 26, 65 + x / 26 % 26) || '-' || printf('%03d', x / 676 % 1000) || '-' ||
         char(65 + x / 676000 % 26, 65 + x / 17576000 % 26),
       'RENAULT', 'CLIO', 'CLIO TCE 90 ZEN', '2024-05-02'
FROM h""", (add,))
have = con.execute("SELECT count(*) FROM tClients").fetchone()[0]
con.execute("""
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1),
h(i, s, x) AS (SELECT i, (i / 10) % 3, (i * 2654435761) % 4294967296 FROM n)
INSERT INTO tClients (idClient, Concession, Site, idOwner, CliCivilite, CliNom, CliPrenom)
SELECT 1000000 + i, CASE s WHEN 2 THEN 'ALPES' ELSE 'ZELVAN' END,
       CASE s WHEN 0 THEN 'LYON' WHEN 1 THEN 'VILLEFRANCHE' ELSE 'ANNECY' END, 1, 'M.',
       char(65 + x % 26, 65 + x / 26 % 26, 65 + x / 676 % 26, 65 + x / 17576 % 26) ||
         printf('%04d', x / 456976 % 10000),
       'JEAN'
FROM h""", (max(0, count - have),))
con.commit()
PY
}

# Times the requests against a signed-in server: prints "name median_ms" lines.
measure() {
  python3 - "$1" "$2" "$runs" <<'PY'
import http.client, statistics, sys, time, urllib.parse, sqlite3
base, db, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
url = urllib.parse.urlsplit(base)
con = sqlite3.connect(db)
conn = http.client.HTTPConnection(url.hostname, url.port)
concession, site = "ZELVAN", "LYON"  # the salesman's

def middle(view, key):
    n = con.execute(f"SELECT count({key}) FROM {view} WHERE Concession=? AND Site=?",
                    (concession, site)).fetchone()[0]
    return con.execute(f"SELECT {key} FROM {view} WHERE Concession=? AND Site=? AND {key} IS NOT NULL"
                       f" ORDER BY {key} LIMIT 1 OFFSET ?", (concession, site, n // 2)).fetchone()[0]

def literal(v):
    return str(v) if isinstance(v, int) else "'" + str(v).replace("'", "''") + "'"

def statement(view, key, columns, value, direction):
    op = {0: ">=", 1: ">", -1: "<"}[direction]
    return (f"Select {columns} from (select * from {view} VO ) where ({key}{op}{literal(value)})"
            f" and (Concession='{concession}') and (Site='{site}') order by {key}"
            + (" desc" if direction < 0 else ""))

def timed(sql):
    path = url.path + "AxQuery?XMLC_OutputFormat=XML&SQL=" + urllib.parse.quote(sql, safe="")
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        conn.request("GET", path)
        body = conn.getresponse().read()
        times.append(time.perf_counter() - start)
    if b"<LogItem>" in body or b"<idtVO>0</idtVO>" in body:
        sys.exit("bench: no row for " + sql + ":\n" + body.decode("utf-8", "replace"))
    return statistics.median(times[1:]) * 1000  # the first warms the caches

vehicle = "NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation"
for view in ("TVO", "TVD", "TVN"):
    for key, label in (("NVO", "number"), ("Immatriculation", "registration")):
        value = middle(view, key)
        for direction, dname in ((0, "first"), (1, "next"), (-1, "previous")):
            print(f"{view}-{label}-{dname} {timed(statement(view, key, vehicle, value, direction)):.3f}")
value = middle("TCL", "CliNom")
for direction, dname in ((0, "first"), (1, "next"), (-1, "previous")):
    print(f"TCL-name-{dname} {timed(statement('TCL', 'CliNom', 'idClient', value, direction)):.3f}")
PY
}

for size in $sizes; do
  db="$work/search-$size.db"
  printf '%s\n' "$password" | "$server" --db "$db" --demo --photos "$work/photos-$size" \
    --set-password vendeur >/dev/null
  fill "$db" "$size"
  port=$(free_port)
  "$server" --db "$db" --port "$port" --photos "$work/photos-$size" >"$work/server-$size.log" 2>&1 &
  pid=$!
  pids+=($pid)
  root="http://127.0.0.1:$port/"
  bench_wait_url "$root"
  base=$(bench_signin "$root" "$password") || { cat "$work/server-$size.log" >&2; exit 1; }
  measure "$base" "$db" >"$work/times-$size"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$db" "$db-wal" "$db-shm"
done

# One line a request: the median at each size, then the ratios to the first size.
python3 - "$work" $sizes <<'PY'
import sys
work, sizes = sys.argv[1], sys.argv[2:]
times = {}
for s in sizes:
    for line in open(f"{work}/times-{s}"):
        name, ms = line.split()
        times.setdefault(name, {})[s] = float(ms)
head = "request".ljust(26) + "".join(f"{s + ' (ms)':>16}" for s in sizes) + \
       "".join(f"{'x ' + s:>12}" for s in sizes[1:])
print(head)
worst = 0.0
for name, row in times.items():
    ratios = [row[s] / row[sizes[0]] for s in sizes[1:]]
    worst = max([worst] + ratios)
    print(name.ljust(26) + "".join(f"{row[s]:16.3f}" for s in sizes) +
          "".join(f"{r:12.2f}" for r in ratios))
print(f"worst ratio: {worst:.2f} (goal: at most 2)")
PY
