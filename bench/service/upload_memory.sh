#!/usr/bin/env bash
# telvaris-service on loopback: the peak resident memory (VmHWM) of the service while eight
# clients upload at once to their own album, first eight hostile pictures (a progressive
# 12000 x 12000 JPEG of a few megabytes, whose decoding would hold every coefficient), then
# eight progressive 4000 x 4000 ones that it takes. Made here by cjpeg (libjpeg-turbo-progs).
# Usage: bench/service/upload_memory.sh [BUILD]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
server=
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# Soft bands and a few lines, as dense as the hostile files seen in use (a few megabytes).
picture() {
  python3 - "$1" "$2" <<'PY' | cjpeg -progressive -quality 85 > "$3"
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
rows = [bytes(((x // 3) * 255 // w + k * 4 + x % 3 * 40 + (x // 3 % 400 == 0) * 90) % 256 for x in range(3 * w))
        for k in range(64)]
out = sys.stdout.buffer
out.write(b"P6 %d %d 255\n" % (w, h))
for y in range(h):
    out.write(rows[y * 64 // h])
PY
}
picture 12000 12000 hostile.jpg
picture 4000 4000 allowed.jpg
echo "hostile: 12000 x 12000 progressive, $(stat -c %s hostile.jpg) bytes; allowed: 4000 x 4000 progressive, $(stat -c %s allowed.jpg) bytes"

source "$here/loopback_service.sh"
start_loopback_service "bench user" "bench password"
url="https://127.0.0.1:$port/dllFunctionAsp.html"
ask() { /usr/bin/curl -s --noproxy '*' --cacert cert.pem -o "${out:-/dev/null}" -w '%{http_code}' "$@" "$url"; }
account=(-F "h2=bench user" -F "h3=bench password" -F h4=HTML)
out=album ask "${account[@]}" -F "h1=NEW DATA" -F h6=Folder -F "h7=images/Bench" >/dev/null
folder=$(grep -o '"FOLDER  [0-9A-F-]\{36\}' album | head -1 | cut -c10-)
peak() { grep VmHWM "/proc/$server/status" | tr -s ' ' | cut -d' ' -f2; }

for kind in hostile allowed; do
  echo 5 > "/proc/$server/clear_refs"
  before=$(peak)
  statuses=()
  clients=()
  for i in $(seq 8); do
    uid=$(printf '0A1B2C3D-0000-4000-8000-%012d' "$i")
    ask "${account[@]}" -F "h1=NEW DATA$uid" -F h6=Image -F "h7=$kind.jpg" -F h8=PRIVATE -F "h9=$folder" \
      -F "file=@$kind.jpg;filename=$kind.jpg" > "status$i" &
    clients+=($!)
  done
  wait "${clients[@]}"
  for i in $(seq 8); do statuses+=("$(cat "status$i")"); done
  echo "$kind x8: answers ${statuses[*]}; service peak resident $((before / 1024)) MB before, $(( $(peak) / 1024 )) MB during"
done
