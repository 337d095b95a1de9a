#!/usr/bin/env bash
# Soak of telvaris-service on loopback: wrk with 50 connections for 10 s (a program's mix of
# logins, lists, name checks and static pages), with 40 idle connections held open
# meanwhile. Prints wrk's summary (errors and non-2xx replies appear when there are any), a
# request from a fresh client while the idle ones wait, and the server's resident memory at
# start and after each of three runs (growth shows from run to run). A reply within the
# program's own 10 s read time-out counts as answered. Usage: bench/service/soak.sh [BUILD]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
idle=()
server=
trap 'kill $server "${idle[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
source "$here/loopback_service.sh"
start_loopback_service "soak user" "soak password"
url="https://127.0.0.1:$port"
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$server/status"; }

echo "resident memory at start: $(rss)"
# Idle clients: TCP connections that never finish their TLS handshake, and TLS connections
# that never send a request.
for _ in $(seq 20); do
  sleep 45 >"/dev/tcp/127.0.0.1/$port" &
  idle+=($!)
  sleep 45 | openssl s_client -quiet -connect "127.0.0.1:$port" -CAfile cert.pem >/dev/null 2>&1 &
  idle+=($!)
done
sleep 1
fresh=$(/usr/bin/curl -s --noproxy '*' --max-time 5 --cacert cert.pem -o /dev/null -w '%{http_code} in %{time_total}s' \
  "$url/") || fresh="no answer within 5 s"

echo "a fresh client beside 40 idle connections: $fresh"
for run in 1 2 3; do
  echo "run $run:"
  wrk -t2 -c50 -d10s --timeout 10s -s "$here/soak.lua" "$url" | grep -E 'Requests/sec|Non-2xx|Socket errors|Latency|requests in'
  echo "resident memory after run $run: $(rss)"
done
