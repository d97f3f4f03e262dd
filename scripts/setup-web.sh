#!/usr/bin/env bash
# Installs what the browser build and its test need beyond the desktop setup:
# Debian's Emscripten (it works offline; its ports are never used), the
# header-only libraries it compiles from, and Chromium for the headless test.
# Idempotent, like scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

PACKAGES=(emscripten nodejs libstb-dev libglm-dev libtinygltf-dev nlohmann-json3-dev fonts-dejavu-core
          chromium python3 curl)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-web: every package is installed."
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "setup-web: these packages are missing and installing them needs root, but sudo is not available: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "setup-web: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup-web: done."
