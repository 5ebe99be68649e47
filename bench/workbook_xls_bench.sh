#!/bin/sh
# Builds and runs the .xls workbook benchmark (Release) in its own build folder.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-xls"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_APP=OFF -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target workbook_xls_bench -j8 >/dev/null
"$build/bench/workbook_xls_bench"
