#!/usr/bin/env bash
# telvaris-service on loopback: LOGIN requests per second with 20 concurrent clients (wrk),
# login round trips per second over one kept-alive TLS connection (curl), and the time of
# a single login, which is mostly the password hash. Usage: bench/service/login_bench.sh [BUILD]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
server=
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
source "$here/loopback_service.sh"
start_loopback_service "bench user" "bench password"
url="https://127.0.0.1:$port/dllFunctionAsp.html"
form="h1=LOGIN&h2=bench+user&h3=bench+password&h8=DO+NOT+GENERATE+MENU"

single=()
for _ in $(seq 5); do
  single+=("$(/usr/bin/curl -s --noproxy '*' --cacert cert.pem -o /dev/null -w '%{time_total}' -d "$form" "$url")")
done
median=$(printf '%s\n' "${single[@]}" | sort -n | sed -n 3p)
echo "single login (new connection): median ${median}s of 5"

# One curl process, one connection: the TLS session and connection are reused.
n=20
args=()
for _ in $(seq $n); do args+=(-d "$form" "$url" -o /dev/null); done
start=$(date +%s.%N)
/usr/bin/curl -s --noproxy '*' --cacert cert.pem "${args[@]}"
end=$(date +%s.%N)
echo "login round trips, one kept-alive TLS connection: $(echo "$n / ($end - $start)" | bc -l | xargs printf '%.1f')/s"

# A reply within the program's own 10 s read time-out counts as answered, as in the soak.
wrk -t2 -c20 -d10s --timeout 10s -s "$here/login.lua" "$url" | grep -E 'Requests/sec|Non-2xx|Socket errors|Latency'
