#!/usr/bin/env bash
# Style checked, not remembered: the house format (.clang-format) over every
# tracked C++ file, then clang-tidy (.clang-tidy) over the C++ files changed.
#   scripts/lint.sh          format everywhere; clang-tidy on the files changed in the commits not on
#                            origin/main (when it exists and differs from HEAD), else in the last commit
#   scripts/lint.sh --all    format everywhere; clang-tidy on every desktop source
#   LINT_BASE=<rev>          take the files changed between <rev> and HEAD instead
#   LINT_JOBS=<n>            parallel clang-tidy runs (default: nproc)
# clang-tidy reads the dev build's compile database (build/dev); when there is none it configures one
# (no build: the generated headers are written at configure time). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
for arg in "$@"; do
  case "$arg" in
    --all) all=1 ;;
    -h | --help)
      sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "lint: unknown argument '$arg' (see scripts/lint.sh --help)" >&2
      exit 2
      ;;
  esac
done

pick_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      echo "$name"
      return 0
    fi
  done
  echo "lint: none of $* is installed (scripts/setup.sh installs them)" >&2
  return 1
}
CLANG_FORMAT="${CLANG_FORMAT:-$(pick_tool clang-format-14 clang-format)}"
CLANG_TIDY="${CLANG_TIDY:-$(pick_tool clang-tidy-14 clang-tidy)}"
jobs="${LINT_JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# --- (a) format: every tracked C++ file -------------------------------------
git ls-files -z -- '*.cpp' '*.h' >"$work/tracked"
# One clang-format per batch of files; the violations name the file and line.
xargs -0 -P "$jobs" -n 40 "$CLANG_FORMAT" --dry-run -Werror <"$work/tracked" >/dev/null 2>"$work/format" || true
unformatted="$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' "$work/format" |
  cut -d: -f1 | sort -u || true)"
if [ -n "$unformatted" ]; then
  failed=1
  echo "lint: these files are not in the house style (.clang-format):"
  while IFS= read -r f; do
    line="$(grep -m1 -oE "^$f:[0-9]+" "$work/format" | cut -d: -f2)"
    echo "  $f:$line: reformat it: clang-format -i $f"
  done <<<"$unformatted"
elif [ -s "$work/format" ]; then
  # clang-format itself failed (a file it cannot read, a bad .clang-format).
  failed=1
  cat "$work/format"
fi
echo "lint: format checked ($(tr -cd '\0' <"$work/tracked" | wc -c) files)"

# --- (b) clang-tidy: the changed files --------------------------------------
build=build/dev
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: no compile database in $build: configuring the dev preset (no build)"
  cmake --preset dev >"$work/configure" 2>&1 || {
    cat "$work/configure"
    echo "lint: cmake --preset dev failed" >&2
    exit 1
  }
fi

empty_tree="$(git hash-object -t tree /dev/null)"
if [ "$all" = 1 ]; then
  base=""
elif [ -n "${LINT_BASE:-}" ]; then
  base="$(git rev-parse --verify -q "${LINT_BASE}^{commit}")" || {
    echo "lint: LINT_BASE='$LINT_BASE' is not a revision" >&2
    exit 2
  }
elif git rev-parse -q --verify origin/main >/dev/null && [ "$(git rev-parse origin/main)" != "$(git rev-parse HEAD)" ]; then
  base="$(git merge-base origin/main HEAD)"
elif git rev-parse -q --verify HEAD~1 >/dev/null; then
  base="$(git rev-parse HEAD~1)"
else
  base="$empty_tree"
fi

if [ "$all" = 1 ]; then
  : >"$work/changed"
  echo "lint: clang-tidy on every desktop source"
else
  git diff -z --name-only --diff-filter=ACMR "$base" HEAD -- '*.cpp' '*.h' >"$work/changed"
  echo "lint: clang-tidy on the C++ files changed since ${base:0:12}: $(tr -cd '\0' <"$work/changed" | wc -c)"
fi

# The translation units to run: a changed source itself; a changed header
# through its sibling source, else through any source that includes it (maybe
# through other headers). Sources outside the compile database (the browser
# build's, under */web/) and the layer probes (built to fail) are skipped.
python3 - "$build/compile_commands.json" "$work/changed" "$all" >"$work/units" <<'EOF'
import json, os, re, sys

db_path, changed_path, check_all = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
root = os.getcwd()
units = set()
for entry in json.load(open(db_path)):
    path = os.path.normpath(os.path.join(entry.get("directory", ""), entry["file"]))
    rel = os.path.relpath(path, root)
    if not rel.startswith("..") and not rel.startswith("cmake/probes/"):
        units.add(rel)

if check_all:
    print("\n".join(sorted(units)))
    sys.exit(0)

changed = [p for p in open(changed_path, "rb").read().decode().split("\0") if p]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
includers = {}  # header (root-relative) -> files that include it
for dirpath, dirnames, filenames in os.walk(root):
    dirnames[:] = [d for d in dirnames if d not in ("build", ".git")]
    for name in filenames:
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.relpath(os.path.join(dirpath, name), root)
        try:
            text = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            continue
        for header in include.findall(text):
            # Beside the including file first, as the compiler looks; else from the root.
            beside = os.path.normpath(os.path.join(os.path.dirname(path), header))
            includers.setdefault(beside if os.path.isfile(beside) else header, []).append(path)

def unit_for(header):
    sibling = os.path.splitext(header)[0] + ".cpp"
    if sibling in units:
        return sibling
    seen, frontier = {header}, [header]
    while frontier:
        nxt = []
        for h in frontier:
            for f in sorted(includers.get(h, [])):
                if f in units:
                    return f
                if f.endswith(".h") and f not in seen:
                    seen.add(f)
                    nxt.append(f)
        frontier = nxt
    return None

picked = set()
for path in changed:
    if path.endswith(".cpp"):
        if path in units:
            picked.add(path)
        else:
            print(f"lint: skipped {path}: not in the desktop compile database", file=sys.stderr)
    else:
        unit = unit_for(path)
        if unit:
            picked.add(unit)
        else:
            print(f"lint: skipped {path}: no desktop source includes it", file=sys.stderr)
print("\n".join(sorted(picked)))
EOF
sed -i '/^$/d' "$work/units"

if [ -s "$work/units" ]; then
  mkdir -p "$work/tidy"
  # Each run writes its own file so the reports do not interleave.
  export CLANG_TIDY build work
  tr '\n' '\0' <"$work/units" | xargs -0 -P "$jobs" -I{} sh -c '
    out="$work/tidy/$(printf %s "$1" | tr / _).txt"
    "$CLANG_TIDY" -p "$build" --quiet "$1" >"$out" 2>&1 || echo "$1" >>"$out.failed"
  ' _ {}
  # A header's findings come once per unit that includes it: report each once.
  cat "$work"/tidy/*.txt |
    grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' |
    sed -E "s#^$PWD/##; s#^$build/layer-include/[^/]+/##" | sort -u >"$work/findings" || true
  if ls "$work"/tidy/*.failed >/dev/null 2>&1 || [ -s "$work/findings" ]; then
    failed=1
    if [ -s "$work/findings" ]; then
      echo "lint: clang-tidy findings (file:line:col: message [check]):"
      sed 's/^/  /; s/,-warnings-as-errors\]$/]/' "$work/findings"
      echo "lint: fix each one (clang-tidy -p $build --fix FILE applies the suggested fixes); a false positive"
      echo "      takes '// NOLINT(check-name): why' on its line. The full reports:"
    fi
    for f in "$work"/tidy/*.failed; do
      [ -e "$f" ] || continue
      echo "---- $(cat "$f")"
      grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "${f%.failed}" || true
    done
  fi
  echo "lint: clang-tidy checked $(wc -l <"$work/units") translation units"
else
  echo "lint: clang-tidy: nothing to check"
fi

if [ "$failed" != 0 ]; then
  echo "lint: FAILED" >&2
  exit 1
fi
echo "lint: clean"
