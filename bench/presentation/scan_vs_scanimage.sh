#!/usr/bin/env bash
# One page from SANE's test backend, A4 at 300 dpi in colour (2480 x 3508), scanned into
# the catalogue with `telvaris-cli scan` (read, kept as PNG in Scans, imported with its
# reduced copy and thumbnail) against `scanimage` writing the same page to a PNG file.
# Runs alternate; prints the medians and their ratio (scanimage's time / ours).
#
#   bench/presentation/scan_vs_scanimage.sh [RUNS]      (default: 7 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
cli="$root/build/bin/telvaris-cli"
[[ -x "$cli" ]] || { echo "Build first: cmake --build build --target telvaris-cli" >&2; exit 1; }
command -v scanimage >/dev/null || { echo "scanimage is missing: scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The test backend alone, with room for an A4 page.
mkdir sane
echo test >sane/dll.conf
cat >sane/test.conf <<'CONF'
number_of_devices 1
test-picture "Color pattern"
geometry_max 300.0
br_x 210.0
br_y 297.0
CONF
export SANE_CONFIG_DIR="$work/sane"

now() { date +%s.%N; }
ours() {
  rm -rf home
  local start; start=$(now)
  "$cli" --home "$work/home" scan --mode Color --resolution 300 >/dev/null 2>&1
  echo "$(now) - $start" | bc
}
theirs() {
  rm -f page.png
  local start; start=$(now)
  scanimage -d test:0 --mode Color --resolution 300 -x 210 -y 297 --format=png -o page.png
  echo "$(now) - $start" | bc
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Both made the same picture: check once, and warm the caches.
ours >/dev/null
theirs >/dev/null
ourPage=$(ls home/Scans/*.png)
[[ $(identify -format '%wx%h' "$ourPage") == $(identify -format '%wx%h' page.png) ]] ||
  { echo "the pages differ: $(identify -format '%wx%h' "$ourPage") against $(identify -format '%wx%h' page.png)" >&2; exit 1; }
"$cli" --home "$work/home" photos | grep -q "Scans" || { echo "the page is not in the catalogue" >&2; exit 1; }
echo "page: $(identify -format '%wx%h' page.png), ours $(du -k "$ourPage" | cut -f1) KB, scanimage's $(du -k page.png | cut -f1) KB"

ourTimes=(); theirTimes=()
for ((r = 0; r < runs; r++)); do
  ourTimes+=("$(ours)")
  theirTimes+=("$(theirs)")
done
ourMedian=$(median "${ourTimes[@]}")
theirMedian=$(median "${theirTimes[@]}")
printf 'telvaris-cli scan, page to photo in the catalogue: median %.2f s of %d runs\n' "$ourMedian" "$runs"
printf 'scanimage, page to PNG file:                       median %.2f s of %d runs\n' "$theirMedian" "$runs"
printf 'ratio (scanimage / ours): %.2f  (target >= 0.8)\n' "$(echo "$theirMedian / $ourMedian" | bc -l)"
