#!/usr/bin/env bash
# The server's memory under 16 photo uploads at once, each a progressive JPEG of 8000 x 8000
# (the largest picture the check accepts, and the costliest to decode): the server's resident
# size before and its peak (VmHWM) after. The goal is a peak under 400 MB.
#   bench/upload_memory_bench.sh [path/to/zelvan-server]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
server="${1:-$here/build/release/server/zelvan-server}"
uploads="${BENCH_UPLOADS:-16}"

need=()
command -v convert >/dev/null || need+=(imagemagick)
command -v curl >/dev/null || need+=(curl)
bench_install "${need[@]}"
[ -x "$server" ] || { echo "bench: no server at $server (run ./zelvan build)" >&2; exit 1; }

bench_workdir
port=$(free_port)
password="bench-$RANDOM-$RANDOM"
printf '%s\n' "$password" | "$server" --db "$work/bench.db" --demo --photos "$work/photos" \
  --set-password vendeur >/dev/null
# All uploads come from one address and one session: their caps are lifted for the measure.
"$server" --db "$work/bench.db" --port "$port" --photos "$work/photos" \
  --max-per-address 64 --max-per-session 64 >"$work/server.log" 2>&1 &
server_pid=$!
pids+=("$server_pid")
root="http://127.0.0.1:$port/"
bench_wait_url "$root"
base=$(bench_signin "$root" "$password") || { cat "$work/server.log" >&2; exit 1; }

convert -size 8000x8000 plasma:fractal -seed 1 -blur 0x2 -interlace JPEG -quality 60 \
  "$work/large.jpg" 2>/dev/null ||
  convert -size 8000x8000 gradient:red-blue -interlace JPEG -quality 60 "$work/large.jpg"
convert -size 120x90 gradient:red-blue "$work/small.jpg"
echo "picture: $(stat -c %s "$work/large.jpg") bytes, 8000 x 8000, progressive"

mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
status() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$server_pid/status"; }
before=$(status VmRSS)

upload() { # number
  local name reply
  name=$(printf 'V0000101-%02d' "$1")
  reply=$(curl -s -F "NFImage=$name.jpg" -F XMLC_OutputFormat=XML \
    -F "SQLExecute=INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage) VALUES (:NewID, 101, $1, '$name', '2024-12-01%2010:00:00')" \
    -F MAX_FILE_SIZE=4096000 -F "File=@$work/large.jpg;filename=$name.jpg" \
    -F "NFImageMini=${name}m.jpg" -F "File=@$work/small.jpg;filename=${name}m.jpg" \
    "${base}AxInsert")
  case "$reply" in
    *"<LogItems></LogItems>"*) echo ok ;;
    *) echo "refused: $reply" | head -c 300; echo ;;
  esac
}
start=$(date +%s.%N)
senders=()
for i in $(seq 20 $((19 + uploads))); do
  upload "$i" >"$work/upload-$i.txt" &
  senders+=($!)
done
wait "${senders[@]}"
end=$(date +%s.%N)
accepted=$(cat "$work"/upload-*.txt | grep -c '^ok' || true)
grep -hv '^ok' "$work"/upload-*.txt | head -3 || true
peak=$(status VmHWM)
echo "uploads: $accepted of $uploads accepted in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
echo "server resident before: $(mb "$before") MB; peak: $(mb "$peak") MB (goal: under 400 MB)"
