#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent:
# packages already present are skipped, and the package lists are refreshed
# at most once per run, only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libglm-dev libtinygltf-dev
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core libstb-dev
  libopenal-dev nlohmann-json3-dev libcurl4-openssl-dev libenet-dev
  libboost-dev libssl-dev libsqlite3-dev
  xvfb xauth libgl1-mesa-dri openssl iproute2
  clang libclang-rt-14-dev clang-format clang-tidy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "setup: these packages are missing and installing them needs root, but sudo is not available: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done."
