#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
QV_BUILD_TARGET=Quillvane_v01_7_58S bash "$root/scripts/setup.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release
exec "$root/build/release/app/Quillvane_v01_7_58S"
