#!/usr/bin/env bash
# Builds everything and runs all tests: the unit and end-to-end tests with the
# default compiler, then a short run of every fuzz target built with clang.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j2
# The main window and its views once more on a real X server, for the screenshots in
# build/screenshots.
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
  "$root/build/tests/ui_tests" --gtest_filter='MainWindow.LayoutAtTwoSizesInBothLanguages:ProgramTest.EachViewWithPhotos' >/dev/null

cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DTELVARIS_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz"
ctest --test-dir "$root/build-fuzz" --output-on-failure
