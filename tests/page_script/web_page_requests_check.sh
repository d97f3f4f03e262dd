#!/usr/bin/env bash
# The browser build's page requests (engine/os/web) compiled with the browser
# toolchain and run under Node against a fake page: the page object is
# defined, requests go to the page's own origin only, and answers come back
# with their text, sizes checked. Skips (77) without em++ or node.
set -euo pipefail
source_dir="$1"
command -v em++ >/dev/null 2>&1 || exit 77
command -v node >/dev/null 2>&1 || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
em++ -std=c++20 -Wall -Wextra -Werror -I"$source_dir" "$source_dir/tests/page_script/page_requests_driver.cc" \
  "$source_dir/engine/os/PageRequests.cpp" "$source_dir/engine/os/web/PageRequestsWeb.cpp" -o "$work/driver.js"
cat > "$work/run.js" <<'JS'
globalThis.location = { origin: 'https://play.example' };
// The module loads its own code from disk while no fetch exists; the fake
// page's fetch is in place before the program's main runs.
delete globalThis.fetch;
if (process.argv[3]) require(process.argv[3]);  // the page's own helper, loaded first
require(process.argv[2]);
globalThis.fetch = (url, init) => {
  console.log('fetch ' + url + ' ' + init.method + ' ' + init.credentials + ' ' + init.mode + ' ' +
              init.headers['X-ORVANE-Engine-Web'] + ' ' + init.body);
  const text = url.endsWith('/big') ? 'x'.repeat(100) : '{"ok":true,"name":"R\u00e9ef"}';
  return Promise.resolve({ status: 200, url, text: () => Promise.resolve(text) });
};
JS
for page_script in "" "$source_dir/web/orvane_page_requests.js"; do
  out="$(node "$work/run.js" "$work/driver.js" $page_script 2>&1)"
  echo "$out"
  expect() { grep -qF -- "$1" <<<"$out" || { echo "missing: $1"; exit 1; }; }
  expect "installed=1"
  expect "handed=1"
  expect 'fetch https://play.example/api/games/account/session POST same-origin same-origin 1 {"a":1}'
  expect "report id=2 status=0 count=4 large=0 body={} error=request path refused"
  expect 'report id=1 status=200 count=4 large=0 body={"ok":true,"name":"Réef"} error='
  expect "report id=3 status=200 count=4 large=1 body= error="
  if grep '^fetch' <<<"$out" | grep -q "evil.example"; then echo "fetched another origin"; exit 1; fi
done
