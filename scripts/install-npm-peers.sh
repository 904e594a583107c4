#!/usr/bin/env bash
# Installs the npm packages that run beside the library, pinned, into a folder of the build tree:
# install-npm-peers.sh DIR puts them in DIR/node_modules. SheetJS is the benchmarks' peer; exceljs
# is one of the readers the interop tests read our workbooks with. Without npm, or without the
# registry, it says so: the benchmarks report the peer as missing and the tests that need exceljs
# skip (fail with MORVAINE_REQUIRE_INTEROP).
set -euo pipefail

dir=${1:?usage: $0 DIR}
packages=(xlsx@0.18.5 exceljs@4.4.0)

if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "$0: node and npm are not installed; benchmarks against SheetJS and tests with exceljs are skipped" >&2
  exit 0
fi
# Each package is there in its pinned version; npm install --no-save drops what it is not told to
# install, so a missing one installs them all again.
installed() {
  local name=${1%@*} version=${1##*@}
  [ -f "$dir/node_modules/$name/package.json" ] &&
    grep -q "\"version\": \"$version\"" "$dir/node_modules/$name/package.json"
}
all=1
for p in "${packages[@]}"; do installed "$p" || all=0; done
[ $all -eq 1 ] && exit 0
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --no-save --silent "${packages[@]}" ||
  echo "$0: npm could not install ${packages[*]}; benchmarks against SheetJS and tests with exceljs are skipped" >&2
