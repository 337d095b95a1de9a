#!/usr/bin/env bash
# Requests per second of our web server's thumbnail and photo replies against nginx serving
# the same JPEG bytes as static files, both on loopback, measured by wrk.
#
#   bench/webserver/webserver_vs_nginx.sh [SECONDS] [RUNS] [CONNECTIONS]
#
# Each measurement runs RUNS times (default 3) for SECONDS (default 10) with CONNECTIONS
# (default 50); the median counts. Needs a build in build/ (or BUILD=dir), wrk, nginx and
# ImageMagick (scripts/install-deps.sh).
set -euo pipefail

seconds=${1:-10}
runs=${2:-3}
connections=${3:-50}
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$here/build}
cli=$build/bin/telvaris-cli
for tool in wrk nginx convert curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "no $cli: build first (or set BUILD)" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One camera-sized photo in a fresh catalogue.
mkdir -p "$work/pictures" "$work/static"
convert -size 3000x2000 plasma:fractal -quality 90 "$work/pictures/photo.jpg"
"$cli" --home "$work/home" import "$work/pictures" >/dev/null

"$cli" --home "$work/home" serve --port 0 --address 127.0.0.1 >"$work/serve.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q 'http://127.0.0.1:' "$work/serve.out" && break; sleep 0.1; done
ours=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/serve.out" | head -1)
[[ -n $ours ]] || { cat "$work/serve.out" >&2; exit 1; }
thumb_ours="http://$ours/photo.jpg.jpg?h1=thumbphoto&h2=1"
photo_ours="http://$ours/?h1=photo&h2=1"

# nginx serves exactly the bytes our server sends.
curl -sf -o "$work/static/thumb.jpg" "$thumb_ours"
curl -sf -o "$work/static/photo.jpg" "$photo_ours"
chmod 644 "$work/static/"*.jpg
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100;
  client_body_temp_path $work/nginx-body;
  proxy_temp_path $work/nginx-proxy;
  fastcgi_temp_path $work/nginx-fastcgi;
  uwsgi_temp_path $work/nginx-uwsgi;
  scgi_temp_path $work/nginx-scgi;
  types { image/jpeg jpg; }
  server { listen 127.0.0.1:$nginx_port; root $work/static; }
}
CONF
nginx -c "$work/nginx.conf" -g 'daemon off;' 2>>"$work/nginx-error.log" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/thumb.jpg" && break; sleep 0.1; done
cmp -s "$work/static/thumb.jpg" <(curl -sf "http://127.0.0.1:$nginx_port/thumb.jpg") || { echo "nginx does not serve the thumbnail" >&2; exit 1; }

# The median requests per second of RUNS wrk runs; failed requests are reported.
rate() {
  local url=$1 rates=()
  for _ in $(seq "$runs"); do
    local out
    out=$(wrk -t2 -c"$connections" -d"${seconds}s" --timeout 10s "$url")
    rates+=("$(awk '/Requests\/sec/ {print $2}' <<<"$out")")
    if grep -qE 'Socket errors|Non-2xx' <<<"$out"; then
      grep -E 'Socket errors|Non-2xx' <<<"$out" | sed "s|^|  $url: |" >&2
    fi
  done
  printf '%s\n' "${rates[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}

printf 'Thumbnail %s bytes, photo %s bytes; %s runs of %ss, %s connections, median requests per second\n' \
  "$(stat -c %s "$work/static/thumb.jpg")" "$(stat -c %s "$work/static/photo.jpg")" "$runs" "$seconds" "$connections"
printf '%-10s %12s %12s %8s\n' "reply" "telvaris" "nginx" "ratio"
for kind in thumbnail photo; do
  if [[ $kind == thumbnail ]]; then a=$thumb_ours; b="http://127.0.0.1:$nginx_port/thumb.jpg"
  else a=$photo_ours; b="http://127.0.0.1:$nginx_port/photo.jpg"; fi
  ours_rate=$(rate "$a")
  nginx_rate=$(rate "$b")
  printf '%-10s %12.0f %12.0f %8.2f\n' "$kind" "$ours_rate" "$nginx_rate" "$(echo "$ours_rate / $nginx_rate" | bc -l)"
done
