#!/usr/bin/env bash
# Imports camera-size JPEGs with `telvaris-cli import` (reduced copies, thumbnails and rows)
# and, side by side, makes 640 x 640 quality-70 copies of the same files with two
# vipsthumbnail processes. Runs alternate; prints the medians in photos per second and
# their ratio. Then imports 2000 tiny pictures, whose decoding and encoding cost next to
# nothing, to show the import's own work per photo (walk, look-ups, rows, store files).
#
#   bench/import/import_vs_vipsthumbnail.sh [PHOTOS] [RUNS]      (defaults: 60 photos, 5 runs)
#
# The photos are made from real photographs of Debian's plasma-workspace-wallpapers
# package (downloaded, not installed), enlarged to 4000 x 3000 like a 12-megapixel camera's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-60}
runs=${2:-5}
cli="$root/build/bin/telvaris-cli"
[[ -x "$cli" ]] || { echo "Build first: scripts/build.sh" >&2; exit 1; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing: scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download plasma-workspace-wallpapers >/dev/null 2>&1 ||
  { echo "cannot download plasma-workspace-wallpapers" >&2; exit 1; }
dpkg-deb -x plasma-workspace-wallpapers_*.deb deb
mapfile -t sources < <(ls deb/usr/share/wallpapers/{Autumn,BytheWater,ColdRipple,FallenLeaf,EveningGlow,ColorfulCups,OneStandsOut,Path,Kite}/contents/images/2560x1600.jpg)
mkdir photos
for ((i = 0; i < count; i++)); do
  source=${sources[i % ${#sources[@]}]}
  # Each file differs a little, as a camera's do.
  convert "$source" -resize 4000x3000^ -gravity center -extent 4000x3000 \
    -modulate 100,$((95 + i % 10)) -quality 92 "photos/IMG_$(printf %04d "$i").jpg" 2>/dev/null
done
echo "made $count photos of 4000 x 3000 ($(du -sh photos | cut -f1))"

now() { date +%s.%N; }
ours() {
  rm -rf home
  local start; start=$(now)
  "$cli" --home "$work/home" import photos >/dev/null
  echo "$(now) - $start" | bc
}
vips() {
  rm -rf out; mkdir out
  local files=(photos/*.jpg) half=$(( (count + 1) / 2 ))
  local start; start=$(now)
  vipsthumbnail --size '640x640>' -o "$work/out/%s.jpg[Q=70]" "${files[@]:0:half}" &
  vipsthumbnail --size '640x640>' -o "$work/out/%s.jpg[Q=70]" "${files[@]:half}" &
  wait
  echo "$(now) - $start" | bc
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours >/dev/null # warm the file cache and the program
ourTimes=(); vipsTimes=()
for ((r = 0; r < runs; r++)); do
  ourTimes+=("$(ours)")
  vipsTimes+=("$(vips)")
done
ourMedian=$(median "${ourTimes[@]}")
vipsMedian=$(median "${vipsTimes[@]}")
ourRate=$(echo "$count / $ourMedian" | bc -l)
vipsRate=$(echo "$count / $vipsMedian" | bc -l)
printf 'telvaris-cli import:        %6.1f photos/s (median %.2f s of %d runs)\n' "$ourRate" "$ourMedian" "$runs"
printf 'vipsthumbnail, 2 processes: %6.1f photos/s (median %.2f s of %d runs)\n' "$vipsRate" "$vipsMedian" "$runs"
printf 'ratio (ours / vipsthumbnail): %.2f  (target >= 1.0)\n' "$(echo "$ourRate / $vipsRate" | bc -l)"

# Our own work per photo: 2000 pictures of 32 x 24, minus a run over an empty folder.
mkdir tiny empty
convert -size 32x24 gradient:red-blue tiny/seed.jpg
for ((i = 0; i < 2000; i++)); do cp tiny/seed.jpg "tiny/t$i.jpg"; done
rm tiny/seed.jpg
tiny() { rm -rf home; local start; start=$(now); "$cli" --home "$work/home" import "$1" >/dev/null; echo "$(now) - $start" | bc; }
tinyTimes=(); emptyTimes=()
for ((r = 0; r < runs; r++)); do
  tinyTimes+=("$(tiny tiny)")
  emptyTimes+=("$(tiny empty)")
done
perPhoto=$(echo "($(median "${tinyTimes[@]}") - $(median "${emptyTimes[@]}")) * 1000 / 2000" | bc -l)
printf 'own work per photo (2000 tiny pictures): %.2f ms  (target <= 2 ms)\n' "$perPhoto"
