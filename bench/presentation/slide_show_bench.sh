#!/usr/bin/env bash
# The slide show's figures on Xvfb with Mesa's software OpenGL (llvmpipe):
#   the classic mode on a 1920 x 1080 screen, the animated mode at 1280 x 800, and the memory
#   after stepping through 500 photos.
#   bench/presentation/slide_show_bench.sh [build folder]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build}
bench=$build/bench/slide_show_bench
run() {
  local screen=$1; shift
  xvfb-run -a -s "-screen 0 ${screen}x24" env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$bench" "$@" 2>/dev/null
}
run 1920x1080 classic 21
run 1280x800 animated 5
run 1920x1080 memory 500
