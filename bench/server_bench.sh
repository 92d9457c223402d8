#!/usr/bin/env bash
# AxInfoVO of a demo record under wrk through a signed-in session (the token in the path, the
# session looked up for every request), against nginx serving the same reply as a static file.
# Prints both rates and their ratio; the goal is a ratio of at least 0.3 with 32 connections.
#   bench/server_bench.sh [path/to/zelvan-server]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
connections="${BENCH_CONNECTIONS:-32}"
duration="${BENCH_DURATION:-10s}"
threads="${BENCH_THREADS:-4}"

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
bench_install "${need[@]}"
[ -x "$server" ] || { echo "bench: no server at $server (run ./zelvan build)" >&2; exit 1; }

bench_workdir
server_port=$(free_port)
nginx_port=$(free_port)

password="bench-$RANDOM-$RANDOM"
printf '%s\n' "$password" | "$server" --db "$work/bench.db" --demo --photos "$work/photos" \
  --set-password vendeur >/dev/null
# wrk's connections all come from one address and one session: the caps that keep one caller
# from starving the others are lifted for the measure.
"$server" --db "$work/bench.db" --port "$server_port" --photos "$work/photos" \
  --max-per-address 64 --max-per-session 64 >"$work/server.log" 2>&1 &
pids+=($!)
root="http://127.0.0.1:$server_port/"
bench_wait_url "$root"
base=$(bench_signin "$root" "$password") || { cat "$work/server.log" >&2; exit 1; }

path="AxInfoVO?XMLC_OutputFormat=XML&idTVO=${BENCH_ID:-101}&UserID=${BENCH_USER:-1}"
curl -fs -o "$work/reply.xml" "${base}${path}"
if grep -q '<LogItem>' "$work/reply.xml"; then
  echo "bench: the demo record answers an error:" >&2
  cat "$work/reply.xml" >&2
  exit 1
fi

mkdir -p "$work/www"
cp "$work/reply.xml" "$work/www/reply.xml"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location / { default_type text/xml; }
  }
}
CONF
mkdir -p "$work/tmp"
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
bench_wait_url "http://127.0.0.1:$nginx_port/reply.xml"

rate() { wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/Requests\/sec/ {print $2}'; }
server_rate=$(rate "${base}${path}")
static_rate=$(rate "http://127.0.0.1:$nginx_port/reply.xml")
ratio=$(awk -v a="$server_rate" -v b="$static_rate" 'BEGIN { printf "%.3f", a / b }')
echo "zelvan-server AxInfoVO (session): $server_rate requests/s ($connections connections)"
echo "nginx static reply:               $static_rate requests/s ($connections connections)"
echo "ratio: $ratio (goal: at least 0.3)"
