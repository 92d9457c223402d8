#!/usr/bin/env bash
# The managers' stock page for a dealership of 10,000 vehicles in stock, on SQLite and on
# PostgreSQL. The demo database (the release server's --demo; init-db --demo on PostgreSQL) gets
# 10,000 vehicles in stock of every kind on both sites of ZELVAN, entered over the last 200
# days (one in ten sold), two cost lines each and a sale-price change in the audit for one in
# ten; as many delivered ones of its past, and 5,000 in stock of the other dealership, ALPES.
# The administrator signed in, each request is timed over one kept-alive connection: the
# median and the slowest of 21 (after one that warms the caches). Goal: each under 200 ms.
#   bench/stock_page_bench.sh [path/to/zelvan-server]
#   BENCH_PG=0 bench/stock_page_bench.sh     # SQLite only
# PostgreSQL: a throwaway cluster in the temporary folder when run as root (Debian's
# postgresql), else BENCH_DB_OWNER_URL (an empty database's owner) and BENCH_DB_URL (the same
# database as the servers' role, zelvan_app).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
runs="${BENCH_RUNS:-21}"
[ -x "$server" ] || { echo "bench: no server at $server (run ./zelvan build)" >&2; exit 1; }

bench_workdir
pg_data=""
pg_bin=""
bench_on_exit() {
  if [ -n "$pg_data" ]; then
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
password="bench-$RANDOM-$RANDOM"

# The rows to add, as CSV files in $work (vehicles, cost lines, audit), made once: the same
# stock on both databases.
python3 - "$work" <<'PY'
import csv, datetime, sys
work = sys.argv[1]
today = datetime.date.today()
day = lambda n: (today - datetime.timedelta(days=n)).isoformat()
brands = [("RENAULT", "CLIO"), ("RENAULT", "MEGANE"), ("PEUGEOT", "208"), ("PEUGEOT", "3008"),
          ("CITROEN", "C3"), ("VOLKSWAGEN", "GOLF"), ("TOYOTA", "YARIS"), ("DACIA", "SANDERO")]
with open(f"{work}/vehicles.csv", "w", newline="") as v, \
     open(f"{work}/costs.csv", "w", newline="") as c, \
     open(f"{work}/audit.csv", "w", newline="") as a:
    vw, cw, aw = csv.writer(v), csv.writer(c), csv.writer(a)
    line = 0
    # In stock and delivered for ZELVAN, in stock for ALPES.
    for i in range(25000):
        vid = 1000000 + i
        concession = "ALPES" if i >= 20000 else "ZELVAN"
        site = "ANNECY" if concession == "ALPES" else ("LYON", "VILLEFRANCHE")[i % 2]
        kind = i % 10
        type_vo = 1 if kind < 5 else 2 if kind < 8 else 3
        statut = "DEMONSTRATION" if kind == 7 else "DIRECTION" if kind >= 8 else ""
        entered = (i * 37) % 200
        sold = day(entered - 5) if i % 10 == 3 and entered >= 5 else ""
        delivered = day(max(0, entered - 20)) if 10000 <= i < 20000 else ""
        brand, model = brands[i % len(brands)]
        price = 8000 + (i * 131) % 30000
        plate = f"{chr(65 + i % 26)}{chr(65 + i // 26 % 26)}-{i % 1000:03d}-{chr(65 + i // 676 % 26)}{chr(65 + i // 17576 % 26)}"
        vw.writerow([vid, vid, type_vo, statut, concession, site, 3 if concession == "ZELVAN" else 4,
                     500000 + i, plate, brand, model, day(entered), sold, delivered,
                     price * 8 // 10, price, 0, 1])
        if concession == "ZELVAN":
            for k in range(2):
                line += 1
                cw.writerow([5000000 + line, vid, day(max(0, entered - 3 - k)),
                             ("INTERNE", "EXTERNE")[k], 120 + (i * 7 + k * 50) % 900])
            if i % 10 == 0 and i < 10000:
                aw.writerow([day(max(0, entered - 15)) + " 10:00:00", 3, "UPDATE", "tVehicles",
                             f"idVO={vid}", f"idVO={vid}\nPrixVente={price + 1000}\n",
                             f"PrixVente={price}\n"])
PY

# The demo database on TARGET (a file, or a PostgreSQL owner's address) with the bench's rows.
fill() { # target
  case "$1" in
    postgres*)
      "$server" init-db --db "$1" --app-role zelvan_app --demo --photos "$work/photos" >/dev/null
      printf '%s\n' "$password" | "$server" --db "$1" --set-password admin >/dev/null
      local c
      # COPY into a table under row-level security is refused: through temporary tables.
      for c in ZELVAN ALPES; do
        PGOPTIONS="-c app.concession=$c" psql "$1" -XAtq -v ON_ERROR_STOP=1 >/dev/null <<SQL
update "tVehicles" set "DateLivraison" = '2024-12-31' where "Concession" = '$c' and "idVO" < 1000000;
create temp table v (like "tVehicles");
\copy v ("idVO", "idTVO", "TypeVO", "StatutVD", "Concession", "Site", "idOwner", "NVO", "Immatriculation", "InfoMarque", "InfoModele", "DateEntree", "DateOrdre", "DateLivraison", "PrixAchat", "PrixVente", "PrixReprise", "ModeTVA") from '$work/vehicles.csv' with (format csv, null '')
insert into "tVehicles" select * from v where "Concession" = '$c';
SQL
      done
      PGOPTIONS="-c app.concession=ZELVAN" psql "$1" -XAtq -v ON_ERROR_STOP=1 >/dev/null <<SQL
create temp table f (like "tVO - Frevo");
\copy f ("idFrevo", "idVO", "DateFrevo", "TypeFrevo", "MontantHT") from '$work/costs.csv' with (format csv)
insert into "tVO - Frevo" select * from f;
create temp table a ("At" text, "idUser" bigint, "Action" text, "TableName" text, "RowKey" text, "OldValues" text, "NewValues" text);
\copy a from '$work/audit.csv' with (format csv)
insert into "tAudit" ("At", "idUser", "Action", "TableName", "RowKey", "OldValues", "NewValues") select * from a;
analyze "tVehicles", "tVO - Frevo", "tAudit";
SQL
      ;;
    *)
      printf '%s\n' "$password" | "$server" --db "$1" --demo --photos "$work/photos" \
        --set-password admin >/dev/null
      python3 - "$1" "$work" <<'PY'
import csv, sqlite3, sys
db, work = sys.argv[1], sys.argv[2]
con = sqlite3.connect(db)
none = lambda row: [None if x == "" else x for x in row]
con.execute("UPDATE tVehicles SET DateLivraison = '2024-12-31' WHERE idVO < 1000000")
con.executemany("INSERT INTO tVehicles (idVO, idTVO, TypeVO, StatutVD, Concession, Site, idOwner,"
                " NVO, Immatriculation, InfoMarque, InfoModele, DateEntree, DateOrdre,"
                " DateLivraison, PrixAchat, PrixVente, PrixReprise, ModeTVA)"
                " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                (none(r) for r in csv.reader(open(f"{work}/vehicles.csv"))))
con.executemany('INSERT INTO "tVO - Frevo" (idFrevo, idVO, DateFrevo, TypeFrevo, MontantHT)'
                " VALUES (?,?,?,?,?)", csv.reader(open(f"{work}/costs.csv")))
con.executemany("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey, OldValues, NewValues)"
                " VALUES (?,?,?,?,?,?,?)", csv.reader(open(f"{work}/audit.csv")))
con.commit()
con.execute("ANALYZE")
con.close()
PY
      ;;
  esac
}

# Times the page's requests on the server at BASE: "name median_ms max_ms bytes" lines.
measure() { # base
  python3 - "$1" "$runs" <<'PY'
import http.client, statistics, sys, time, urllib.parse
base, runs = sys.argv[1], int(sys.argv[2])
url = urllib.parse.urlsplit(base)
conn = http.client.HTTPConnection(url.hostname, url.port)
requests = [
    ("page", "stock"),
    ("oldest-first", "stock?tri=jours"),
    ("vo-over-90", "stock?genre=vo&tranche=plus-de-90"),
    ("page-25", "stock?page=25"),
    ("csv-vo", "stock?format=csv&genre=vo"),
    ("vehicle-prices", "stock?vehicule=1005000"),
]
for name, path in requests:
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        conn.request("GET", url.path + path)
        res = conn.getresponse()
        body = res.read()
        times.append(time.perf_counter() - start)
        if res.status != 200:
            sys.exit(f"bench: {path} answered {res.status}: {body[:300]!r}")
    rest = times[1:]
    print(f"{name} {statistics.median(rest) * 1000:.1f} {max(rest) * 1000:.1f} {len(body)}")
PY
}

run() { # label server-target fill-target
  fill "$3"
  local port pid root base
  port=$(free_port)
  "$server" --db "$2" --port "$port" --photos "$work/photos" >"$work/server.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  root="http://127.0.0.1:$port/"
  bench_wait_url "$root"
  base=$(curl -fs --data-urlencode login=admin --data-urlencode "password=$password" \
    "${root}signin" | sed -n 's/.*name="BaseHRef" value="\([^"]*\)".*/\1/p')
  [ -n "$base" ] || { echo "bench: sign-in failed" >&2; cat "$work/server.log" >&2; exit 1; }
  local in_stock
  in_stock=$(curl -fs "${base}stock" | sed -n 's/.*<figcaption>\([0-9]*\) véhicule.*/\1/p')
  echo "$1: $in_stock vehicles in stock on the page"
  printf '  %-16s %10s %10s %10s\n' request "median ms" "max ms" bytes
  measure "$base" | while read -r name median max bytes; do
    printf '  %-16s %10s %10s %10s%s\n' "$name" "$median" "$max" "$bytes" \
      "$(awk -v m="$median" 'BEGIN { if (m >= 200) print "  over 200 ms" }')"
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pids=()
}

run SQLite "$work/stock.db" "$work/stock.db"

# PostgreSQL: the addresses given, else a cluster of our own as root.
if [ "${BENCH_PG:-1}" != 0 ]; then
  owner="${BENCH_DB_OWNER_URL:-}"
  app="${BENCH_DB_URL:-}"
  if [ -z "$owner" ] && [ "$(id -u)" -eq 0 ] && id postgres >/dev/null 2>&1; then
    pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
    [ -x "$pg_bin/initdb" ] || { echo "bench: no initdb (Debian package postgresql)" >&2; exit 1; }
    chmod 711 "$work"
    mkdir "$work/pg"
    chown postgres "$work/pg"
    chmod 644 "$work"/*.csv
    pg_data="$work/pg/data"
    runuser -u postgres -- "$pg_bin/initdb" -D "$pg_data" -A trust -U postgres >/dev/null
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg/log" -w \
      -o "-k $work/pg -c listen_addresses=''" start >/dev/null
    psql -h "$work/pg" -U postgres -d postgres -XAtq -v ON_ERROR_STOP=1 \
      -c 'CREATE ROLE zelvan_owner LOGIN' -c 'CREATE ROLE zelvan_app LOGIN NOBYPASSRLS' \
      -c 'CREATE DATABASE stock OWNER zelvan_owner' >/dev/null
    owner="postgresql:///stock?host=$work/pg&user=zelvan_owner"
    app="postgresql:///stock?host=$work/pg&user=zelvan_app"
  fi
  if [ -n "$owner" ] && [ -n "$app" ]; then
    run PostgreSQL "$app" "$owner"
  else
    echo "PostgreSQL: skipped (run as root, or give BENCH_DB_OWNER_URL and BENCH_DB_URL)"
  fi
fi
