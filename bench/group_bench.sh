#!/usr/bin/env bash
# A dealership group's load: 64 salesmen (each his own session; a quarter cost-line inserts, a
# quarter mileage updates, the rest record replies and searches) for BENCH_DURATION seconds
# (30), against one server on SQLite, then against 1, 2 and 4 servers behind nginx (round
# robin) on one database. Prints for each run the rate, p50, p99 and max latency, the writes
# acknowledged and the rows found after the run (they must be equal), then the scaling ratio of
# 4 servers to 1. Goals: at least 2.5x, and p99 under 100 ms.
#   bench/group_bench.sh [path/to/zelvan-server] [path/to/group_load]
# The group's database: BENCH_DB_URL (postgresql://..., the servers' role) when given, with
# BENCH_DB_OWNER_URL (an empty database's owner: init-db --app-role BENCH_DB_APP_ROLE, zelvan_app
# by default, the passwords and the counts); else, when the server speaks PostgreSQL and this
# runs as root, a throwaway cluster in the temporary folder (initdb, pg_ctl as the postgres
# user, a Unix socket of its own); else a SQLite file, said so.
# BENCH_RUNS picks runs among "sqlite 1 2 4" (all by default); BENCH_CLIENTS (64);
# BENCH_SERVER_ARGS are added to every server's arguments (e.g. "--session-idle 40": the
# sessions' last-seen writes, every 10 s instead of every minute, then fall within the run).
# BENCH_STOCK copies the demo dealership's 90 vehicles that many times (20 by default: 1,800
# vehicles, a dozen sites' stock), so that the cost lines of a run spread as a group's do; 1
# keeps the demo's own 90, on which a 30 s run piles about a thousand lines on each used vehicle
# (every record reply then lists them all).
# BENCH_PHOTOS=folder or s3 adds photos to the load (group_load --photos: a twelfth of the reads
# are photos read back, and the salesmen of the login vendeur upload photos of their vehicles);
# with s3 the servers keep them in a bucket of an S3 server on loopback (npm's
# @20minutes/s3rver under Node, installed into the temporary folder, its objects on disk), the
# demo's photos copied there by migrate-photos. That S3 server is a single Node process: it
# measures the server's side of object storage (signing, staging, the copy at commit, reads
# through libcurl), not what a real store's own latency would add.
# Each server gets a processor of its own (0 to 3), PostgreSQL the processors after them but
# the last three, and nginx and the load those three, as if each were a host of its own: that
# is what adding a server adds. This is the default on 10 processors or more; BENCH_PIN=0 lets
# the system place everything, and then one server already takes every processor the machine
# has, so that 4 can do little more than 1 (the ratio then measures the machine).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
load="${2:-$here/build/release/bench/group_load}"
duration="${BENCH_DURATION:-30}"
clients="${BENCH_CLIENTS:-64}"
runs="${BENCH_RUNS:-sqlite 1 2 4}"
stock="${BENCH_STOCK:-20}"
case "$stock" in ""|*[!0-9]*|0*) echo "bench: BENCH_STOCK is a number of copies, 1 or more" >&2; exit 2 ;; esac

# Processor sets when pinned; empty, the system places everything.
pin_server=() pin_database=() pin_front=()
cpus=$(nproc)
pin="${BENCH_PIN:-$([ "$cpus" -ge 10 ] && echo 1 || echo 0)}"
if [ "$pin" = 1 ]; then
  [ "$cpus" -ge 10 ] || { echo "bench: BENCH_PIN=1 needs 10 processors ($cpus here)" >&2; exit 2; }
  pin_database=(taskset -c "4-$((cpus - 4))")
  pin_front=(taskset -c "$((cpus - 3))-$((cpus - 1))")
fi

[ -x /usr/sbin/nginx ] || bench_install nginx-light
[ -x "$server" ] || { echo "bench: no server at $server (run ./zelvan build)" >&2; exit 1; }
[ -x "$load" ] || { echo "bench: no load client at $load (run ./zelvan build)" >&2; exit 1; }

bench_workdir
pg_data=""
bench_on_exit() {
  if [ -n "$pg_data" ]; then
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

password="bench-$RANDOM-$RANDOM"
export BENCH_PASSWORD="$password"

photos="${BENCH_PHOTOS:-}"
case "$photos" in ""|folder|s3) ;; *) echo "bench: BENCH_PHOTOS is folder or s3" >&2; exit 2 ;; esac
# What the sed expression SCRIPT prints of FILE once it prints anything, within 20 s (else nothing).
wait_for_line() { # file script
  local found="" _
  for _ in $(seq 1 400); do
    found=$(sed -n "$2" "$1")
    [ -n "$found" ] && break
    sleep 0.05
  done
  echo "$found"
}

load_photos=()
[ -n "$photos" ] && load_photos=(--photos "$work/photos")
store_config=()
s3_pid=""
# The S3 server for BENCH_PHOTOS=s3, and the servers' configuration that names it.
start_s3() {
  command -v node >/dev/null && command -v npm >/dev/null || bench_install nodejs npm
  npm install --prefix "$work/s3" --no-audit --no-fund --no-save @20minutes/s3rver@4.0.4 >/dev/null 2>&1 ||
    { echo "bench: npm install @20minutes/s3rver failed" >&2; exit 1; }
  local secret="bench-s3-$RANDOM$RANDOM" port=""
  # Its listings past a page are DES-tokened: OpenSSL 3's legacy provider.
  "${pin_front[@]}" node --openssl-legacy-provider "$here/tests/s3_test_server.js" \
    "$work/s3/node_modules/@20minutes/s3rver" "$work/s3/data" photos BENCHKEY "$secret" \
    </dev/null >"$work/s3.out" 2>&1 &
  s3_pid=$!
  pids+=("$s3_pid")
  port=$(wait_for_line "$work/s3.out" 's/^listening \([0-9]*\)$/\1/p')
  [ -n "$port" ] || { echo "bench: the S3 server did not start:" >&2; cat "$work/s3.out" >&2; exit 1; }
  umask 077
  printf 'photos = s3://photos/bench\ns3-endpoint = http://127.0.0.1:%s\ns3-access-key-id = BENCHKEY\ns3-secret-access-key = %s\n' \
    "$port" "$secret" >"$work/s3.conf"
  umask 022
  store_config=(--config "$work/s3.conf")
}
# Ends the servers and nginx of a run; the S3 server stays for the next.
stop_servers() {
  local p keep=()
  for p in "${pids[@]}"; do
    if [ "$p" = "$s3_pid" ]; then keep+=("$p"); else kill "$p" 2>/dev/null || true; fi
  done
  for p in "${pids[@]}"; do [ "$p" = "$s3_pid" ] || wait "$p" 2>/dev/null || true; done
  pids=("${keep[@]}")
}
# The demo's photos into the bucket (once; later runs find them there and equal).
copy_photos() {
  [ "$photos" = s3 ] || return 0
  "$server" migrate-photos --from "$work/photos" --to s3://photos/bench "${store_config[@]}" >/dev/null
}

# The demo dealership in DB (a file, or a PostgreSQL database's owner address), its three
# logins given the bench's password.
make_database() { # db
  local login demo=(--demo --photos "$work/photos")
  case "$1" in
    postgres*)
      "$server" init-db --db "$1" --app-role "${BENCH_DB_APP_ROLE:-zelvan_app}" "${demo[@]}" >/dev/null
      demo=() ;;
  esac
  for login in vendeur compta admin; do
    printf '%s\n' "$password" | "$server" --db "$1" "${demo[@]}" --set-password "$login" >/dev/null
  done
  [ "$stock" -gt 1 ] && copy_stock "$1"
  copy_photos
  return 0
}

# Copies 1 to BENCH_STOCK - 1 of the demo dealership's vehicles, 1000 * k above the originals
# (numbers included), as group_load --stock expects them.
copy_stock() { # db
  local cols='"TypeVO", "StatutVD", "Concession", "Site", "idOwner", "Immatriculation", "NumeroSerie",
    "InfoMarque", "InfoModele", "InfoVersion", "InfoTypeVersion", "InfoCouleur", "InfoOptions",
    "Energie", "CV", "KMS", "MEC", "DateEntree", "Fournisseur", "Destination", "Vendeur", "Acheteur",
    "PrixAchat", "PrixCatalogue", "PrixVente", "PrixReprise", "TPVO", "ModeTVA", "DateLivraison",
    "TypeGarantie", "DureeGarantie", "PrixGarantie", "StatutVN", "DateOrdre", "DateCdeVW",
    "PremiereMain", "Commentaires"'
  run_sql "$1" "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < $((stock - 1)))
    INSERT INTO \"tVehicles\" (\"idVO\", \"idTVO\", \"NVO\", $cols)
    SELECT \"idVO\" + 1000 * n, \"idTVO\" + 1000 * n, \"NVO\" + 1000 * n, $cols
    FROM \"tVehicles\", k WHERE \"Concession\" = 'ZELVAN' AND \"idVO\" BETWEEN 101 AND 190"
  run_sql "$1" 'ANALYZE "tVehicles"'
  local n
  n=$(scalar "$1" 'SELECT count(*) FROM "tVehicles" WHERE "Concession" = '"'ZELVAN'")
  [ "$n" -eq $((90 * stock)) ] || { echo "bench: $n vehicles after the copies, not $((90 * stock))" >&2; exit 1; }
}

# The first column of a query's first row. Names are quoted as the schema writes them, which
# both databases read alike.
scalar() { # db sql
  case "$1" in
    # Row security shows the owner too only the dealership its session names: the demo's.
    postgres*) PGOPTIONS='-c app.concession=ZELVAN' psql "$1" -XAtq -c "$2" ;;
    *) python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30)
print(c.execute(sys.argv[2]).fetchone()[0])' "$1" "$2" ;;
  esac
}

# Runs a statement as the database's owner, in the demo dealership on PostgreSQL.
run_sql() { # db sql
  case "$1" in
    postgres*) PGOPTIONS='-c app.concession=ZELVAN' psql "$1" -XAtq -v ON_ERROR_STOP=1 -c "$2" >/dev/null ;;
    *) python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30)
c.execute(sys.argv[2])
c.commit()' "$1" "$2" ;;
  esac
}

# Starts N servers on DB; their ports in $ports.
start_servers() { # db n
  local i out port
  ports=()
  for ((i = 0; i < $2; i++)); do
    out="$work/server-$i.out"
    # Each salesman connects from a workstation address of his own; behind nginx the servers
    # take it from X-Forwarded-For, as nginx (127.0.0.1) is their trusted proxy.
    # shellcheck disable=SC2086
    [ "$pin" = 1 ] && pin_server=(taskset -c "$i")
    "${pin_server[@]}" "$server" --db "$1" --port 0 --photos "$work/photos" "${store_config[@]}" --trusted-proxy 127.0.0.1 ${BENCH_SERVER_ARGS:-} \
      >"$out" 2>"$work/server-$i.err" &
    pids+=($!)
    port=$(wait_for_line "$out" 's/^BaseHRef *: http:\/\/127\.0\.0\.1:\([0-9]*\)\/$/\1/p')
    [ -n "$port" ] || { echo "bench: server $i did not start:" >&2; cat "$work/server-$i.err" >&2; exit 1; }
    ports+=("$port")
  done
}

# nginx in front of the servers of $ports; its port in $nginx_port.
start_nginx() {
  local upstream="" p
  for p in "${ports[@]}"; do upstream+="    server 127.0.0.1:$p;"$'\n'; done
  nginx_port=$(free_port)
  mkdir -p "$work/nginx-tmp"
  # Writes travel in GETs: nginx must never resend one to another server (proxy_next_upstream).
  # Its idle connections go before the servers let theirs go (2 s), so none is used as it closes.
  cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  proxy_max_temp_file_size 0;
  upstream zelvan {
$upstream    keepalive 128;
    keepalive_timeout 1s;
  }
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      proxy_pass http://zelvan;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
      proxy_set_header X-Forwarded-Proto \$scheme;
      proxy_set_header X-Forwarded-Host \$http_host;
      proxy_next_upstream off;
      proxy_read_timeout 60s;
    }
  }
}
CONF
  "${pin_front[@]}" /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/nginx-error.log" &
  pids+=($!)
  bench_wait_url "http://127.0.0.1:$nginx_port/"
  curl -fs -o /dev/null "http://127.0.0.1:$nginx_port/" ||
    { echo "bench: nginx did not answer:" >&2; cat "$work/nginx-error.log" >&2; exit 1; }
}

# Runs the load against PORT, then counts what the database holds of it.
declare -A rate p99
failed=0
measure() { # label db port tag (db: where every dealership's rows are seen)
  local label="$1" db="$2" port="$3" tag="$4" audit_from line
  local links_from
  audit_from=$(scalar "$db" 'SELECT coalesce(max("idAudit"), 0) FROM "tAudit"')
  links_from=$(scalar "$db" 'SELECT count(*) FROM "tVO - Liens Images" WHERE "NumImage" >= 10')
  line=$("${pin_front[@]}" "$load" --port "$port" --clients "$clients" --seconds "$duration" --tag "$tag" --sources 127.0.10 --stock "$stock" "${load_photos[@]}")
  stop_servers
  local -A f
  local kv
  for kv in $line; do f[${kv%%=*}]=${kv#*=}; done
  local lines audited
  lines=$(scalar "$db" "SELECT count(*) FROM \"tVO - Frevo\" WHERE \"LibelleFrevo\" LIKE 'BENCH-$tag-%'")
  audited=$(scalar "$db" "SELECT count(*) FROM \"tAudit\" WHERE \"idAudit\" > $audit_from AND \"Action\" = 'UPDATE' AND \"TableName\" = 'tVehicles'")
  local acked=$((f[inserts] + f[updates])) found=$((lines + audited)) verdict="equal"
  if [ "$acked" -ne "$found" ] || [ "${f[inserts]}" -ne "$lines" ]; then
    verdict="DIFFERENT"
    failed=1
  fi
  printf '%-34s %8s %8s %8s %9s %22s %22s  %s\n' "$label" "${f[rate]}" "${f[p50]}" "${f[p99]}" "${f[max]}" \
    "$acked (${f[inserts]}+${f[updates]})" "$found ($lines+$audited)" "$verdict"
  printf '    writes: p50 %s, p99 %s, max %s ms; reads and searches: p50 %s, p99 %s, max %s ms\n' \
    "${f[write_p50]}" "${f[write_p99]}" "${f[write_max]}" "${f[read_p50]}" "${f[read_p99]}" "${f[read_max]}"
  if [ -n "$photos" ]; then
    local links
    links=$(( $(scalar "$db" 'SELECT count(*) FROM "tVO - Liens Images" WHERE "NumImage" >= 10') - links_from ))
    printf '    photos (%s): %s read back, p50 %s, p99 %s ms; %s uploads acknowledged, %s links found, p50 %s, p99 %s, max %s ms\n' \
      "$photos" "${f[photo_reads]}" "${f[photo_p50]}" "${f[photo_p99]}" "${f[uploads]}" "$links" \
      "${f[upload_p50]}" "${f[upload_p99]}" "${f[upload_max]}"
    if [ "$links" -ne "${f[uploads]}" ]; then echo "    uploads acknowledged and links found DIFFERENT"; failed=1; fi
  fi
  [ "${f[refused]}" = 0 ] || echo "    ${f[refused]} requests refused or failed (not counted as acknowledged)"
  rate[$tag]=${f[rate]}
  p99[$tag]=${f[p99]}
}

# A throwaway PostgreSQL cluster in the temporary folder, run as the postgres user (it refuses
# root), listening on a Unix socket of its own only, with the owner's and the servers' roles.
pg_bin=""
start_postgres() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
  [ -n "$pg_bin" ] || pg_bin=$(dirname "$(command -v initdb || echo .)")
  [ -x "$pg_bin/initdb" ] || { echo "bench: no initdb (Debian package postgresql)" >&2; return 1; }
  chmod 711 "$work"
  mkdir "$work/pg"
  chown postgres "$work/pg"
  pg_data="$work/pg/data"
  runuser -u postgres -- "$pg_bin/initdb" -D "$pg_data" -A trust -U postgres >/dev/null
  # Four servers of 128 connections each.
  "${pin_database[@]}" runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg/log" -w \
    -o "-k $work/pg -c listen_addresses='' -c max_connections=1200" start >/dev/null
  psql -h "$work/pg" -U postgres -d postgres -XAtq -v ON_ERROR_STOP=1 \
    -c 'CREATE ROLE zelvan_owner LOGIN' -c 'CREATE ROLE zelvan_app LOGIN NOBYPASSRLS' >/dev/null
  own_cluster=1
}

# A new database of our own cluster for one run, so that no run works through the rows the
# runs before it added; its addresses in $group_db and $group_owner_db.
fresh_postgres_database() { # name
  psql -h "$work/pg" -U postgres -d postgres -XAtq -v ON_ERROR_STOP=1 \
    -c "CREATE DATABASE $1 OWNER zelvan_owner" >/dev/null
  group_db="postgresql:///$1?host=$work/pg&user=zelvan_app"
  group_owner_db="postgresql:///$1?host=$work/pg&user=zelvan_owner"
}

# The group's database: the address given, else a cluster of our own when the server speaks
# PostgreSQL and this runs as root (BENCH_PG=0 keeps SQLite).
group_db="${BENCH_DB_URL:-}"
group_owner_db="${BENCH_DB_OWNER_URL:-$group_db}"
own_cluster=0
if [ -z "$group_db" ] && [ "${BENCH_PG:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] && id postgres >/dev/null 2>&1 &&
  "$server" --help 2>&1 | grep -q 'postgresql://'; then
  start_postgres
fi
group_kind="PostgreSQL"
if [ -z "$group_db" ] && [ "$own_cluster" = 0 ]; then
  if "$server" --help 2>&1 | grep -q 'postgresql://'; then
    group_kind="SQLite (for PostgreSQL: BENCH_DB_URL, or run as root for a cluster of our own)"
  else
    group_kind="SQLite (this server speaks no PostgreSQL yet)"
  fi
fi

[ "$photos" = s3 ] && start_s3
echo "group_bench: $clients clients for ${duration} s per run; $((90 * stock)) vehicles; $cpus processors;" \
  "$([ "$pin" = 1 ] && echo "each server on a processor of its own (BENCH_PIN=0: unpinned)" || echo "unpinned (the servers share the machine's processors)")"
printf '%-34s %8s %8s %8s %9s %22s %22s\n' "run" "req/s" "p50 ms" "p99 ms" "max ms" "writes acknowledged" "rows found"
for run in $runs; do
  case "$run" in
    sqlite)
      db="$work/sqlite-one.db"
      make_database "$db"
      start_servers "$db" 1
      measure "1 server, SQLite, direct" "$db" "${ports[0]}" sqlite ;;
    1 | 2 | 4)
      if [ "$group_kind" = PostgreSQL ]; then
        # A database given is made once and shared by the runs; our own cluster makes one a run.
        [ "$own_cluster" = 1 ] && { fresh_postgres_database "zelvan_g$run"; rm -f "$work/pg-made"; }
        db="$group_db"
        [ -f "$work/pg-made" ] || { make_database "$group_owner_db"; touch "$work/pg-made"; }
      else
        db="$work/group-$run.db"
        make_database "$db"
      fi
      start_servers "$db" "$run"
      start_nginx
      [ "$group_kind" = PostgreSQL ] && db="$group_owner_db"
      measure "$run server(s) + nginx, ${group_kind%% *}" "$db" "$nginx_port" "g$run" ;;
    *) echo "bench: unknown run $run (sqlite, 1, 2, 4)" >&2; exit 2 ;;
  esac
done

echo "group database: $group_kind"
[ -n "$photos" ] && echo "photos: $([ "$photos" = s3 ] && echo "s3://photos/bench on an S3 server on loopback (@20minutes/s3rver, one Node process)" || echo "a folder")"
if [ -n "${rate[g1]:-}" ] && [ -n "${rate[g4]:-}" ]; then
  awk -v a="${rate[g4]}" -v b="${rate[g1]}" \
    'BEGIN { printf "scaling, 4 servers / 1 server: %.2fx (goal: at least 2.5x)\n", a / b }'
fi
for tag in "${!p99[@]}"; do
  awk -v p="${p99[$tag]}" -v t="$tag" 'BEGIN { if (p >= 100) printf "p99 of run %s: %s ms (goal: under 100 ms)\n", t, p }'
done
[ "$failed" -eq 0 ] || { echo "bench: acknowledged writes and rows found differ" >&2; exit 1; }
