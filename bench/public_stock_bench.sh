#!/usr/bin/env bash
# The public stock pages on loopback: a dealership of 300 published vehicles (two photos each),
# read over one kept-alive connection, as a crawler does. For the list, a vehicle's page, a
# photo, a 304 of the list (If-None-Match) and the XML feed, prints the median, 95th percentile
# and worst time of N requests (BENCH_REQUESTS, 2000 by default); the goal is a page in under
# 5 ms.
#   bench/public_stock_bench.sh [path/to/zelvan-server]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
requests="${BENCH_REQUESTS:-2000}"

command -v curl >/dev/null || bench_install curl
command -v sqlite3 >/dev/null || bench_install sqlite3
[ -x "$server" ] || { echo "bench: no $server (run ./zelvan build)" >&2; exit 1; }

bench_workdir
printf 'bench-admin\n' | "$server" --db "$work/bench.db" --demo --photos "$work/photos" \
  --set-password admin >/dev/null
# 300 published used vehicles for sale, copies of the demo's first, each with the two photos
# of that one.
sqlite3 "$work/bench.db" <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site, idOwner, NVO, InfoMarque,
  InfoModele, InfoVersion, Energie, Boite, InfoCouleur, MEC, KMS, PrixVente, PrixAchat, Publie)
SELECT 50000 + i, 50000 + i, 1, 'ZELVAN', 'LYON', 1, 90000 + i, InfoMarque, InfoModele,
  InfoVersion, Energie, Boite, InfoCouleur, MEC, KMS + i, PrixVente + i, PrixAchat, 1
FROM n, (SELECT * FROM tVehicles WHERE idVO = 102);
INSERT INTO "tVO - Liens Images" (idVO, NumImage, NomImage, DateImage)
SELECT v.idVO, l.NumImage, l.NomImage, l.DateImage FROM tVehicles v
  JOIN "tVO - Liens Images" l ON l.idVO = 102 WHERE v.idVO > 50000;
SQL

port=$(free_port)
"$server" --db "$work/bench.db" --port "$port" --photos "$work/photos" >"$work/server.log" 2>&1 &
pids+=($!)
root="http://127.0.0.1:$port"
bench_wait_url "$root/"
# The feed's token, made on the dealership's page by its administrator.
base=$(curl -fs --data-urlencode login=admin --data-urlencode password=bench-admin \
  "$root/signin" | sed -n 's/.*name="BaseHRef" value="\([^"]*\)".*/\1/p')
jeton=$(curl -fs "${base}admin/concession" | sed -n 's/.*name="jeton" value="\([0-9a-f]*\)".*/\1/p' |
  head -1)
token=$(curl -fs -H "Origin: $root" --data "jeton=$jeton" "${base}admin/jeton-flux" |
  sed -n 's/.*id="jeton-flux">\([0-9a-f]*\)<.*/\1/p')
[ -n "$token" ] || { echo "bench: no feed token" >&2; exit 1; }

python3 - "$port" "$requests" "$token" <<'PY'
import http.client, statistics, sys, time
port, n, token = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
conn = http.client.HTTPConnection("127.0.0.1", port)

def get(path, headers={}):
    conn.request("GET", path, headers=headers)
    r = conn.getresponse()
    body = r.read()
    return r.status, r.getheader("ETag"), len(body)

status, etag, _ = get("/stock/ZELVAN/")
cases = [
    ("list of 312 vehicles", "/stock/ZELVAN/", {}),
    ("vehicle page", "/stock/ZELVAN/50150", {}),
    ("photo", "/stock/ZELVAN/photos/V0000102-01.jpg", {}),
    ("list, 304", "/stock/ZELVAN/", {"If-None-Match": etag}),
    ("XML feed (312)", "/feeds/ZELVAN/annonces.xml?jeton=" + token, {}),
]
worst_page = 0.0
for name, path, headers in cases:
    times = []
    for _ in range(n):
        start = time.perf_counter()
        status, _, size = get(path, headers)
        times.append((time.perf_counter() - start) * 1000)
        assert status in (200, 304), (path, status)
    times.sort()
    p95 = times[int(len(times) * 0.95)]
    print(f"{name:22} {size:8d} bytes  median {statistics.median(times):6.2f} ms"
          f"  p95 {p95:6.2f} ms  worst {times[-1]:6.2f} ms")
    if "page" in name or "list" in name:
        worst_page = max(worst_page, p95)
print(f"goal: a page under 5 ms (p95): {'met' if worst_page < 5 else 'NOT met'}"
      f" ({worst_page:.2f} ms)")
PY
