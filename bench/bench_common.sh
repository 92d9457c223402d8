# shellcheck shell=bash
# Sourced by the bench scripts: the packages a bench needs, a temporary folder removed on exit
# with the processes started in the background, free ports, the salesman's sign-in.

# Installs the Debian packages given (none: nothing) when run as root; else says which.
bench_install() { # package...
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@"
  else
    echo "bench: install first: sudo apt-get install -y $*" >&2
    exit 1
  fi
}

# Makes $work (mktemp -d with the arguments given) and $pids; both are cleaned up on exit,
# after bench_on_exit when the script defines it (what must stop before $work goes).
bench_workdir() { # [mktemp options...]
  work="$(mktemp -d "$@")"
  pids=()
  trap bench_cleanup EXIT
}
# Ends the processes of $pids and waits for them.
bench_stop() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
bench_cleanup() {
  bench_stop
  if declare -F bench_on_exit >/dev/null; then bench_on_exit || true; fi
  rm -rf "$work"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits up to 10 s for URL to answer; the step after it says when it did not.
bench_wait_url() { # url
  local _
  for _ in $(seq 1 200); do
    curl -fs -o /dev/null "$1" && return 0
    sleep 0.05
  done
  return 0
}

# Signs the salesman in on the server at ROOT; prints the session's base address.
bench_signin() { # root password
  local base
  base=$(curl -fs --data-urlencode login=vendeur --data-urlencode "password=$2" "${1}signin" |
    sed -n 's/.*name="BaseHRef" value="\([^"]*\)".*/\1/p')
  [ -n "$base" ] || { echo "bench: sign-in failed" >&2; return 1; }
  echo "$base"
}
