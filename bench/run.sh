#!/usr/bin/env bash
# Builds the benchmarks (Release) in build/bench and runs them: the engine's batch against
# a local fake server, reading a large reply through the REST runtime, and the workbook
# layer beside openpyxl (.xlsx) and xlrd (.xls).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
targets=(engine_bench reply_bench workbook_xlsx_bench workbook_xls_bench)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_APP=OFF -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)" >/dev/null
for target in "${targets[@]}"; do
  echo "== $target"
  "$build/bench/$target"
done
