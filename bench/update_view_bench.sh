#!/usr/bin/env bash
# The control's record load (UpdateView) over loopback, offscreen, in two cases: the demo used
# vehicle from the reference server, and a large description (7 tabs of 60 fields, lists of
# 200 entries, 2,000 models) that bench_update_view generates and serves itself. Prints the
# median first load and reload beside their goals (the demo record no slower than 22 and 10 ms,
# the large description under 60 and 15 ms), then, when valgrind is
# installed, the instructions per call of UpdateView. Last, on the demo record, what the check
# before an update (the record fetched again) costs a save (bench_save_check).
#   bench/update_view_bench.sh [--no-callgrind] [more bench_update_view options]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
cd "$here"

callgrind=1
if [ "${1:-}" = "--no-callgrind" ]; then
  callgrind=0
  shift
fi
command -v valgrind >/dev/null || callgrind=0

bench_workdir "${TMPDIR:-/tmp}/zelvan-bench.XXXXXX"
trap 'exit 130' INT TERM

# Builds quietly; the output is shown when a step fails.
quiet() {
  "$@" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; return 1; }
}

quiet ./zelvan build
server=build/release/server/zelvan-server
bench=build/release/bench/bench_update_view
[ -x "$bench" ] || { echo "bench: no benchmark at $bench" >&2; exit 1; }
[ -x "$server" ] || { echo "bench: no server at $server" >&2; exit 1; }

# Waits for the "BaseHRef  : ..." line of a server started in the background, then for an
# answer on `probe` under it; prints the address.
wait_for() { # output-file pid probe
  local base="" i
  for ((i = 0; i < 300; i++)); do
    base=$(sed -n 's/^BaseHRef *: *//p' "$1")
    [ -n "$base" ] && break
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -n "$base" ] || return 1
  for ((i = 0; i < 100; i++)); do
    curl -fs -o /dev/null "${base}$3" && { echo "$base"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_base() { wait_for "$1" "$2" "AxInfoEquip?XMLC_OutputFormat=XML"; }
# The reference server's root answers its sign-in page without a session.
wait_root() { wait_for "$1" "$2" ""; }

# The reference server asks for a session: the salesman signs in with a password made for the
# run, and the session's address is the base.
password="bench-$RANDOM-$RANDOM"
printf '%s\n' "$password" | "$server" --db "$work/demo.db" --demo --photos "$work/photos" \
  --set-password vendeur >/dev/null
"$server" --db "$work/demo.db" --port 0 --photos "$work/photos" \
  >"$work/demo-server.out" 2>"$work/demo-server.err" &
pids+=($!)
demo_root=$(wait_root "$work/demo-server.out" "$!") ||
  { echo "bench: the reference server did not start:" >&2; cat "$work/demo-server.err" >&2; exit 1; }
demo_base=$(bench_signin "$demo_root" "$password") || { cat "$work/demo-server.err" >&2; exit 1; }

"$bench" --generate "$work/large"
"$bench" --serve "$work/large" >"$work/large-server.out" 2>"$work/large-server.err" &
pids+=($!)
large_base=$(wait_base "$work/large-server.out" "$!") ||
  { echo "bench: the large description's server did not start:" >&2; cat "$work/large-server.err" >&2; exit 1; }

# One reply folder and log per run: the control reuses descriptions younger than 12 hours.
run_case() { # name base [options...]
  local name="$1" base="$2"
  shift 2
  mkdir -p "$work/$name/runtime"
  chmod 700 "$work/$name/runtime"
  TEMP="$work/$name" XDG_STATE_HOME="$work/$name/state" XDG_RUNTIME_DIR="$work/$name/runtime" \
    QT_QPA_PLATFORM=offscreen \
    "$@" --base "$base" --label "$name" "${extra[@]}"
}

# Median instructions of UpdateView per dump name, from the dumps of one callgrind run.
instructions() { # dump-folder
  local f
  for f in "$1"/callgrind.out.*; do
    awk '/^desc: Trigger: Client Request: / { name = $5 } /^(summary|totals):/ { total = $2 }
         END { if (name != "") print name, total }' "$f"
  done | sort -k1,1 -k2,2n | awk '
    { values[$1] = values[$1] " " $2; count[$1]++ }
    END {
      for (name in count) {
        if (name == "warm-up") continue
        n = split(substr(values[name], 2), v, " ")
        median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "  %-34s median %12.0f instructions (%d calls)\n", name ":", median, n
      }
    }' | sort
}

extra=("$@")
for name in demo-used-vehicle large-description; do
  base=$demo_base goals=22,10
  [ "$name" = large-description ] && base=$large_base goals=60,15
  run_case "$name" "$base" "$bench" --goals "$goals"
  if [ "$callgrind" = 1 ]; then
    dumps="$work/$name-callgrind"
    mkdir -p "$dumps"
    run_case "$name-cg" "$base" valgrind --tool=callgrind --quiet \
      --toggle-collect='TAxZelvan::UpdateView(bool)' \
      --callgrind-out-file="$dumps/callgrind.out.%p" "$bench" --callgrind >/dev/null
    echo "  callgrind, UpdateView only:"
    instructions "$dumps"
  fi
  echo
done

# The check before an update: one request more per save, beside the whole save. The options
# given are bench_update_view's, not its own.
save_bench=build/release/bench/bench_save_check
[ -x "$save_bench" ] || { echo "bench: no benchmark at $save_bench" >&2; exit 1; }
extra=()
run_case save-check "$demo_base" "$save_bench"
