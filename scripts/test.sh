#!/usr/bin/env bash
# Sets everything up, builds the program and its tests, and runs every test.
# Extra arguments go to CMake, e.g. -DQV_SANITIZE=address,undefined; the build folder
# follows from them so that differently built trees never mix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build/test}
labels=${QV_TEST_LABELS:-}
bash "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
args=(--test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600)
[ -z "$labels" ] || args+=(-L "$labels")
ctest "${args[@]}"
