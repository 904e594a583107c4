#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Options, in any combination: --test adds what the tests need beyond the build: the interop
# tests' readers (Python packages, LibreOffice, and readers in R, Go, Ruby and Perl), and clang
# with its sanitizer and libFuzzer runtimes for the sanitizer build (`make asan`); --fuzz adds
# clang and its runtimes alone (`make fuzz`, `make fuzz-check`).
set -euo pipefail

usage() {
  echo "usage: $0 [--test] [--fuzz]" >&2
  exit 2
}

packages=(
  build-essential cmake ninja-build ccache pkg-config mold
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev
  libicu-dev zlib1g-dev libssl-dev qt6-base-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  libfontconfig-dev libfreetype-dev fonts-liberation fonts-liberation2 fonts-crosextra-carlito
  # The libraries the programs load by name when a feature first needs them (nothing links them,
  # so the -dev packages above give only their headers): named here so that they stay installed.
  libssl3 libpng16-16 libjpeg62-turbo libgif7 libtiff6 libfontconfig1 libfreetype6
)
clang=(clang libclang-rt-14-dev)
for option in "$@"; do
  case "$option" in
  # libapache-poi-java: the origin of src/sarvex/xlsx/Resources/PresetShapes.xml.z (see its note),
  # and with default-jdk-headless the reader of conditional formats that interop tests compare.
  # The other readers the interop tests read our workbooks with: R's readxl, Go's tealeg/xlsx (built
  # offline from its Debian sources), Ruby's spreadsheet, Perl's ParseExcel, ParseXLSX and
  # Spreadsheet::XLSX, liborcus; exceljs comes from npm (scripts/install-npm-peers.sh).
  --test) packages+=(libapache-poi-java default-jdk-headless python3-ofxparse python3-openpyxl python3-xlsxwriter python3-xlrd python3-xlwt python3-olefile python3-pil python3-msoffcrypto-tool python3-cryptography libreoffice-calc-nogui python3-uno ofx unzip
    r-cran-readxl golang-go golang-github-tealeg-xlsx-dev ruby-spreadsheet libspreadsheet-parseexcel-perl
    libspreadsheet-parsexlsx-perl libspreadsheet-xlsx-perl python3-orcus "${clang[@]}") ;;
  --fuzz) packages+=("${clang[@]}") ;;
  -h | --help) usage ;;
  *)
    echo "$0: unknown option '$option'" >&2
    usage
    ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# exceljs (an interop reader) runs on node, installed by npm into the build tree: Debian's nodejs
# and npm where neither came with the machine (a node build of another origin brings its own npm).
for option in "$@"; do
  if [ "$option" = --test ] && ! command -v npm >/dev/null 2>&1; then
    command -v node >/dev/null 2>&1 || missing+=(nodejs)
    missing+=(npm)
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# apt-get must not stop for questions; sudo drops the environment, so the setting goes through env.
if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Installing them needs root, and sudo is not installed. Either run this script as root:" >&2
  echo "  su -c 'bash $0 $*'" >&2
  echo "or install them yourself as root:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
