#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the engine's batch against a local fake
# server, reading a large reply through the REST runtime, and the workbook layer beside
# openpyxl (.xlsx) and xlrd (.xls). Arguments go to every benchmark: --quick runs each on a
# small input in seconds (as CI does). The build folder is build/bench, or $QV_BENCH_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_DIR:-$root/build/bench}
targets=(engine_bench reply_bench workbook_xlsx_bench workbook_xls_bench)
QV_BUILD_TARGET="${targets[*]}" bash "$root/scripts/setup.sh" "$build" \
  -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_APP=OFF -DQV_BUILD_BENCH=ON >/dev/null
for target in "${targets[@]}"; do
  echo "== $target $*"
  "$build/bench/$target" "$@"
done
