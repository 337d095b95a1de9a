#!/usr/bin/env bash
# Photo transfer to and from telvaris-service on loopback. Each run exports the reduced
# copies of PHOTOS imported photos into a new album (telvaris-cli service export) and imports
# that album into an empty home (telvaris-cli service import); beside it, curl uploads the
# same reduced copies one request (one process, one TLS handshake) each in a loop, and
# downloads them again the same way. Runs alternate; prints the medians in photos per second
# and the ratios (above 1: ours is faster).
#   bench/service/transfer_vs_curl.sh [PHOTOS] [RUNS] [BUILD]   (defaults: 200 photos, 3 runs)
set -euo pipefail
photos=${1:-200}
runs=${2:-3}
build=${3:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
server=
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
user="bench user"
password="bench password"
source "$here/loopback_service.sh"
start_loopback_service "$user" "$password"
url="https://127.0.0.1:$port/dllFunctionAsp.html"

# Camera-sized pictures of different colours; the import makes their reduced copies.
mkdir -p pictures
for i in $(seq "$photos"); do
  convert -size 1600x1200 "gradient:hsl($(( i * 37 % 360 )),80%,40%)-hsl($(( i * 91 % 360 )),60%,70%)" \
    -quality 90 "pictures/photo$(printf %04d "$i").jpg"
done
home() {
  mkdir -p "$1"
  printf 'service.base=https://127.0.0.1:%s\nservice.caFile=%s\n' "$port" "$work/cert.pem" > "$1/TelvarisExtra.ini"
}
home source
"$bin/telvaris-cli" --home source import pictures >/dev/null
store=source/PhotosTelvarisDatabase/images
count=$(ls "$store" | wc -l)
[ "$count" -eq "$photos" ] || { echo "only $count of $photos photos were imported" >&2; exit 1; }

cli() { "$bin/telvaris-cli" --home "$1" service "${@:2}" --user "$user" --password-file pw; }
seconds() { local start=$(date +%s.%N); "$@" >/dev/null; echo "$(date +%s.%N) - $start" | bc -l; }
rate() { echo "$photos / $1" | bc -l; }
form() { /usr/bin/curl -s --noproxy '*' --cacert cert.pem "$url" "$@"; }
album_id() { cli source albums | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }

curl_upload() {
  local id=$1 file
  for file in "$store"/*; do
    form -o /dev/null -F "h1=NEW DATA$(basename "$file")" -F "h2=$user" -F "h3=$password" -F h4=HTML -F h6=Image \
      -F "h7=$(basename "$file").jpg" -F h8=PRIVATE -F "h9=$id" -F "file=@$file;type=image/jpeg"
  done
}
curl_download() {
  local file
  mkdir -p downloaded
  for file in "$store"/*; do
    form -o "downloaded/$(basename "$file")" --data-urlencode h1=ReturnUIDasFile --data-urlencode "h2=$user" \
      --data-urlencode "h3=$password" --data-urlencode "h5=$(basename "$file")" -d h6=640 -d h7=640
  done
}

export_rates=() import_rates=() upload_rates=() download_rates=()
for run in $(seq "$runs"); do
  export_rates+=("$(rate "$(seconds cli source export "Run$run")")")
  home "empty$run"
  import_rates+=("$(rate "$(seconds cli "empty$run" import "Run$run")")")
  [ "$(ls "empty$run/PhotosTelvarisDatabase/images" | wc -l)" -eq "$photos" ] || { echo "the import of run $run is short" >&2; exit 1; }

  form -o /dev/null -d h1=NEW+DATA --data-urlencode "h2=$user" --data-urlencode "h3=$password" -d h4=HTML -d h6=Folder \
    --data-urlencode "h7=images/Curl$run"
  upload_rates+=("$(rate "$(seconds curl_upload "$(album_id "Curl$run")")")")
  download_rates+=("$(rate "$(seconds curl_download)")")
  cmp -s downloaded/"$(ls "$store" | head -1)" "$store/$(ls "$store" | head -1)" || { echo "curl's download differs" >&2; exit 1; }
  rm -rf downloaded
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
e=$(median "${export_rates[@]}") i=$(median "${import_rates[@]}")
u=$(median "${upload_rates[@]}") d=$(median "${download_rates[@]}")
printf '%d reduced copies (%s), medians of %d runs, photos per second:\n' "$photos" "$(du -sh "$store" | cut -f1)" "$runs"
printf '  export (telvaris-cli service export)  %7.1f   curl upload loop   %7.1f   ratio %.2f\n' "$e" "$u" "$(echo "$e / $u" | bc -l)"
printf '  import (telvaris-cli service import)  %7.1f   curl download loop %7.1f   ratio %.2f\n' "$i" "$d" "$(echo "$i / $d" | bc -l)"
