#!/usr/bin/env bash
# Builds the browser game in build/web/app and puts the files a player's
# browser fetches, and nothing else, into build/web/site: the page (also as
# index.html, so that the site's root plays), its .js, .wasm and .data, and
# the page's request helper. The build folder's leftovers (CMake files,
# libraries) stay out of what is served. The generated models, sounds and pictures
# come from the native asset generator, so the dev preset's resources are
# built first (TAVRIK_RESOURCES_PRESET=asan takes the sanitizer build's
# instead, as CI does, so that it builds no third native tree).
#   scripts/web.sh           build
#   scripts/web.sh serve     build, then serve build/web/site on 127.0.0.1:8765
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

# The site is made afresh beside the old one and then put in its place, so a
# file that no longer ships does not linger and a failed copy leaves the last
# good site.
app=build/web/app
site=build/web/site
shipped=(tavrikon.html tavrikon.js tavrikon.wasm tavrikon.data orvane_page_requests.js)
rm -rf "$site.new"
mkdir -p "$site.new"
for name in "${shipped[@]}"; do
  cp "$app/$name" "$site.new/$name"
done
cp "$app/tavrikon.html" "$site.new/index.html"
rm -rf "$site.old"
if [ -d "$site" ]; then mv "$site" "$site.old"; fi
mv "$site.new" "$site"
rm -rf "$site.old"
echo "web: $site/tavrikon.html"
if [ "${1:-}" = "serve" ]; then
  exec python3 -m http.server 8765 --bind 127.0.0.1 --directory "$site"
fi
