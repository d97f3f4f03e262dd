#!/usr/bin/env bash
# Installs what the browser build and its test need beyond the desktop setup:
# Debian's Emscripten (it works offline; its ports are never used), the
# header-only libraries it compiles from, and Chromium for the headless test.
# Idempotent, like scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# shellcheck source=scripts/install-packages.sh
source scripts/install-packages.sh

PACKAGES=(emscripten nodejs libstb-dev libglm-dev libtinygltf-dev nlohmann-json3-dev fonts-dejavu-core
          chromium python3 curl)

install_packages setup-web "${PACKAGES[@]}"
