#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent:
# packages already present are skipped, and the package lists are refreshed
# at most once per run, only when something is missing.
set -euo pipefail
# shellcheck source=scripts/install-packages.sh
source "$(dirname "$0")/install-packages.sh"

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

install_packages setup "${PACKAGES[@]}"
