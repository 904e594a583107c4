#!/usr/bin/env bash
# Installs the npm packages the benchmarks run beside the library (SheetJS), pinned, into a folder
# of the build tree: install-npm-peers.sh DIR puts them in DIR/node_modules. Without npm, or without
# the registry, it says so and the benchmarks report the peer as missing.
set -euo pipefail

dir=${1:?usage: $0 DIR}
packages=(xlsx@0.18.5)

if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "$0: node and npm are not installed; benchmarks against SheetJS are skipped" >&2
  exit 0
fi
if [ -f "$dir/node_modules/xlsx/package.json" ] &&
  grep -q '"version": "0.18.5"' "$dir/node_modules/xlsx/package.json"; then
  exit 0
fi
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --no-save --silent "${packages[@]}" ||
  echo "$0: npm could not install ${packages[*]}; benchmarks against SheetJS are skipped" >&2
