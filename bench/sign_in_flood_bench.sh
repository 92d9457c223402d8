#!/usr/bin/env bash
# A signed-in record during a flood of failed sign-ins: 256 connections at once from 64
# loopback addresses (127.0.0.2 ..) posting wrong passwords for invented logins for 15 s, while
# the salesman loads a demo record 20 times through his session. Prints the record's load times
# (median, worst, failures), what the flood got (401: checked, 429: throttled at once, 503: the
# hashes' turns taken and a few waiting, answered at once) and the server's memory (VmHWM,
# VmRSS) before, during and after. Goal: every load under 1 s.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench_common.sh
. bench/bench_common.sh
server=${1:-build/release/server/zelvan-server}
[ -x "$server" ] || { echo "Construisez d'abord : ./zelvan build" >&2; exit 2; }
bench_workdir

password="bench-$RANDOM-$RANDOM"
printf '%s\n' "$password" | "$server" --db "$work/bench.db" --demo --photos "$work/photos" \
  --set-password vendeur >/dev/null
port=$(free_port)
"$server" --db "$work/bench.db" --photos "$work/photos" --port "$port" \
  > "$work/server.log" 2>&1 &
pids+=($!)
spid=$!
root="http://127.0.0.1:$port/"
bench_wait_url "${root}signin"
base=$(bench_signin "$root" "$password") || { cat "$work/server.log" >&2; exit 1; }
memory() { awk '/VmHWM|VmRSS/ {printf "%s %.0f MB  ", $1, $2 / 1024}' "/proc/$spid/status"; echo; }
echo "memory before:  $(memory)"

python3 - "$port" "$base" > "$work/result.txt" <<'PY' &
import http.client, sys, threading, time, urllib.parse, statistics
port, base = int(sys.argv[1]), sys.argv[2]
stop = time.time() + 15
counts = {}
lock = threading.Lock()
def flood(n):
    source = "127.0.0.%d" % (2 + n % 64)
    i = 0
    while time.time() < stop:
        i += 1
        body = urllib.parse.urlencode({"login": "faux-%d-%d" % (n, i), "password": "x"})
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=30, source_address=(source, 0))
            c.request("POST", "/signin", body, {"Content-Type": "application/x-www-form-urlencoded"})
            status = c.getresponse().status
            c.close()
        except Exception:
            status = "error"
        with lock:
            counts[status] = counts.get(status, 0) + 1
threads = [threading.Thread(target=flood, args=(n,)) for n in range(256)]
for t in threads: t.start()
time.sleep(2)
times, failed = [], 0
path = urllib.parse.urlsplit(base).path + "AxInfoVO?XMLC_OutputFormat=XML&idTVO=101&UserID=1"
for _ in range(20):
    start = time.time()
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        c.request("GET", path)
        r = c.getresponse()
        body = r.read()
        ok = r.status == 200 and b"<LogItems></LogItems>" in body
    except Exception:
        ok = False
    times.append(time.time() - start)
    failed += not ok
    time.sleep(0.5)
for t in threads: t.join()
print("record during the flood: median %.3f s, worst %.3f s, %d of 20 failed"
      % (statistics.median(times), max(times), failed))
print("flood answers: " + ", ".join("%s: %d" % (k, v) for k, v in sorted(counts.items(), key=str)))
PY
flood=$!
sleep 8
echo "memory during:  $(memory)"
wait "$flood"
cat "$work/result.txt"
sleep 2
echo "memory after:   $(memory)"
