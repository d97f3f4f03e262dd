#!/usr/bin/env bash
# Builds the browser game into build/web/app (tavrikon.html, .js, .wasm,
# .data and the page's scripts). The generated models, sounds and pictures
# come from the native asset generator, so the dev preset's resources are
# built first (TAVRIK_RESOURCES_PRESET=asan takes the sanitizer build's
# instead, as CI does, so that it builds no third native tree).
#   scripts/web.sh           build
#   scripts/web.sh serve     build, then serve build/web/app on 127.0.0.1:8765
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-web.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1 NODE_PATH=/usr/share/nodejs
jobs="${TAVRIK_JOBS:-$(nproc)}"
native="${TAVRIK_RESOURCES_PRESET:-dev}"
cmake --preset "$native" >/dev/null
cmake --build --preset "$native" -j "$jobs" --target tavrik_resources
cmake --preset web -DTAVRIK_WEB_RESOURCES="$PWD/build/$native/resources" >/dev/null
cmake --build --preset web -j "$jobs" --target tavrikon tavrik_web_probe
echo "web: build/web/app/tavrikon.html"
if [ "${1:-}" = "serve" ]; then
  exec python3 -m http.server 8765 --bind 127.0.0.1 --directory build/web/app
fi
