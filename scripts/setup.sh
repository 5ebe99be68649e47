#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need (only those that
# are missing, with one `apt-get update`), then configures and builds into the folder $1
# with the extra CMake arguments that follow it. QV_BUILD_TARGET, when set, builds only
# those targets (separated by blanks).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libcurl4-openssl-dev libssl-dev ca-certificates rapidjson-dev
  libzip-dev libpugixml-dev libgsf-1-dev
  libgtest-dev libgmock-dev
  python3 python3-openpyxl python3-xlrd
  fonts-noto-cjk xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
cmake -S "$root" -B "$build" -G Ninja "$@"
target_args=()
[ -z "${QV_BUILD_TARGET:-}" ] || target_args=(--target ${QV_BUILD_TARGET})  # one or more, split on blanks
cmake --build "$build" -j "$(nproc)" "${target_args[@]}"
