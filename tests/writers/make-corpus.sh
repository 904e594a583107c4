#!/bin/sh
# Makes the workbooks of tests/data/writers/ with the writers other programs use, so that the
# round-trip check reads files from each of them without needing the writers itself:
#   Spreadsheet::WriteExcel (Perl), JExcelAPI (Java), the spreadsheet gem (Ruby), openxlsx (R),
#   exceljs and xlsx-populate (JavaScript) and Gnumeric's ssconvert (BIFF8, BIFF7 and XLSX).
# Each writes workbooks with the features it offers; those that read also copy a few public sample
# workbooks (read and written back with one cell added), and ssconvert converts its own workbook
# (features.gnumeric) and some of the other writers' files.
#
#   tests/writers/make-corpus.sh [OUTDIR]
#
# OUTDIR defaults to tests/data/writers; each writer's files go to OUTDIR/<writer>/ (emptied
# first) and OUTDIR/SOURCES.md lists them. The Debian writers are installed with apt-get when
# missing (as root, or through sudo); the npm packages go to a folder of the build tree
# (MORVAINE_WRITERS_NPM, default build/writers-npm), never to the source tree. The public samples
# are read from MORVAINE_CORPUS_DIR (default: shared/corpus beside the source tree).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/tests/data/writers}
corpus=${MORVAINE_CORPUS_DIR:-$root/../shared/corpus}
npm_dir=${MORVAINE_WRITERS_NPM:-$root/build/writers-npm}
exceljs_version=4.4.0
populate_version=1.21.0

[ -d "$corpus/xls" ] && [ -d "$corpus/xlsx" ] || { echo "no sample workbooks in $corpus" >&2; exit 1; }

# ---- The writers ---------------------------------------------------------------------------------
missing=""
for pkg in libspreadsheet-writeexcel-perl libole-storage-lite-perl libjexcelapi-java default-jdk-headless \
           ruby-spreadsheet r-cran-openxlsx gnumeric nodejs python3-pil; do
  dpkg-query -W -f '${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
# Some builds of nodejs bring npm along; Debian's is a package of its own.
command -v npm >/dev/null || missing="$missing npm"
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends $missing
fi
if [ ! -f "$npm_dir/node_modules/exceljs/package.json" ] ||
   [ ! -f "$npm_dir/node_modules/xlsx-populate/package.json" ]; then
  mkdir -p "$npm_dir"
  (cd "$npm_dir" && npm install --no-audit --no-fund --no-save --prefix "$npm_dir" \
     "exceljs@$exceljs_version" "xlsx-populate@$populate_version" >/dev/null)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The pictures the writers place: a small PNG, and the same as JPEG, BMP (24-bit) and GIF.
/usr/bin/python3 - "$work" <<'EOF'
import sys
from PIL import Image, ImageDraw
image = Image.new("RGB", (24, 16), (40, 120, 200))
ImageDraw.Draw(image).rectangle([4, 4, 14, 11], fill=(250, 200, 30))
for ext, options in (("png", {}), ("jpg", {"quality": 80}), ("bmp", {})):
    image.save("%s/picture.%s" % (sys.argv[1], ext), **options)
image.convert("P").save(sys.argv[1] + "/picture.gif")
EOF

fresh() {
  rm -rf "${out:?}/$1"
  mkdir -p "$out/$1"
}
xls() { for f in "$@"; do echo "$corpus/xls/$f"; done; }
xlsx() { for f in "$@"; do echo "$corpus/xlsx/$f"; done; }

# ---- Each writer ---------------------------------------------------------------------------------
echo "Spreadsheet::WriteExcel"
fresh writeexcel
perl "$here/writeexcel.pl" "$out/writeexcel" "$work"

echo "JExcelAPI"
fresh jexcelapi
mkdir -p "$work/java"
javac -nowarn -d "$work/java" -cp /usr/share/java/jxl.jar "$here/JxlWriters.java"
java -cp "/usr/share/java/jxl.jar:$work/java" JxlWriters "$out/jexcelapi" "$work" \
  $(xls poi-3dFormulas.xls poi-SimpleChart.xls poi-testNames.xls sheetjs-merge_cells.xls \
        phpss-DataValidation.xls poi-DrawingAndComments.xls poi-SimpleWithImages.xls \
        sheetjs-hyperlink_stress_test_2011.xls) 2>"$work/jxl.log" ||
  { cat "$work/jxl.log" >&2; exit 1; }

echo "spreadsheet (Ruby)"
fresh ruby-spreadsheet
ruby "$here/spreadsheet.rb" "$out/ruby-spreadsheet" \
  $(xls poi-3dFormulas.xls poi-testNames.xls sheetjs-merge_cells.xls sheetjs-outline.xls xlrd-Formate.xls \
        poi-DrawingAndComments.xls)

echo "openxlsx (R)"
fresh openxlsx
Rscript "$here/openxlsx.R" "$out/openxlsx" "$work" 2>"$work/openxlsx.log" || { cat "$work/openxlsx.log" >&2; exit 1; }

echo "exceljs"
fresh exceljs
NODE_PATH="$npm_dir/node_modules" node "$here/exceljs.js" "$out/exceljs" "$work" \
  $(xlsx gnumeric-countif.xlsx openpyxl-conditional-formatting.xlsx poi-DataValidations-49244.xlsx \
         sheetjs-merge_cells.xlsx xlsxwriter-chart_bar03.xlsx calamine-pictures_in_cell_and_over_cell.xlsx \
         xlsxwriter-table08.xlsx)

echo "xlsx-populate"
fresh xlsx-populate
NODE_PATH="$npm_dir/node_modules" node "$here/xlsx-populate.js" "$out/xlsx-populate" \
  $(xlsx gnumeric-countif.xlsx poi-DataValidations-49244.xlsx xlsxwriter-object_position10.xlsx \
         xlsxwriter-chart_axis12.xlsx poi-StructuredReferences.xlsx sheetjs-1904.xlsx xlsxwriter-hyperlink04.xlsx)

# Gnumeric: its own workbook and other writers' files (pictures, charts, names, notes, tables)
# as BIFF8, BIFF7 and XLSX; BIFF7 also in the code pages of the workbooks it converts.
echo "Gnumeric"
fresh gnumeric
gnumeric_convert() { # INPUT NAME FORMATS...
  input=$1 name=$2
  shift 2
  for format in "$@"; do
    case $format in
      biff8) exporter=excel_biff8 ext=biff8.xls ;;
      biff7) exporter=excel_biff7 ext=biff7.xls ;;
      xlsx) exporter=xlsx2 ext=xlsx ;;
    esac
    ssconvert -T "Gnumeric_Excel:$exporter" "$input" "$out/gnumeric/$name.$ext" >>"$work/gnumeric.log" 2>&1 ||
      { cat "$work/gnumeric.log" >&2; exit 1; }
  done
}
gnumeric_convert "$here/features.gnumeric" features biff8 biff7 xlsx
gnumeric_convert "$out/openxlsx/cells-formats.xlsx" openxlsx-cells-formats biff8 biff7 xlsx
gnumeric_convert "$out/openxlsx/names-merges.xlsx" openxlsx-names-merges biff8 biff7 xlsx
gnumeric_convert "$out/openxlsx/notes-pictures.xlsx" openxlsx-notes-pictures biff8 biff7 xlsx
gnumeric_convert "$out/exceljs/pictures.xlsx" exceljs-pictures biff8 biff7 xlsx
gnumeric_convert "$out/exceljs/filters-panes.xlsx" exceljs-filters-panes biff8 biff7 xlsx
gnumeric_convert "$out/writeexcel/charts.xls" writeexcel-charts biff8 biff7 xlsx
gnumeric_convert "$corpus/xls/poi-SimpleWithImages.xls" poi-SimpleWithImages biff8 biff7 xlsx
gnumeric_convert "$out/ruby-spreadsheet/codepage-cp1251.xls" codepage-cp1251 biff7
gnumeric_convert "$out/ruby-spreadsheet/codepage-cp932.xls" codepage-cp932 biff7
gnumeric_convert "$corpus/xls/phpss-maccentraleurope.biff5.xls" codepage-maccentraleurope biff7
# Tables, a lookup into another workbook and filters of every kind, each once in the form whose
# reading showed a fault.
gnumeric_convert "$corpus/xlsx/poi-StructuredReferences.xlsx" poi-StructuredReferences biff8 xlsx
gnumeric_convert "$corpus/xlsx/xlsxwriter-table08.xlsx" xlsxwriter-table08 biff8
gnumeric_convert "$corpus/xls/poi-XRefCalc.xls" poi-XRefCalc biff8
gnumeric_convert "$corpus/xls/sheetjs-AutoFilter.xls" sheetjs-AutoFilter biff8

# ---- The list of files ---------------------------------------------------------------------------
/usr/bin/python3 "$here/sources.py" "$out" \
  "writeexcel=Spreadsheet::WriteExcel $(perl -MSpreadsheet::WriteExcel -e 'print $Spreadsheet::WriteExcel::VERSION')" \
  "jexcelapi=JExcelAPI $(basename "$(readlink -f /usr/share/java/jxl.jar)" .jar | sed 's/^jxl-//')" \
  "ruby-spreadsheet=spreadsheet (Ruby) $(ruby -e 'require "spreadsheet"; print Spreadsheet::VERSION')" \
  "openxlsx=openxlsx (R) $(Rscript -e 'cat(as.character(packageVersion("openxlsx")))')" \
  "exceljs=exceljs $exceljs_version" \
  "xlsx-populate=xlsx-populate $populate_version" \
  "gnumeric=Gnumeric ssconvert $(ssconvert --version | sed -n "s/^ssconvert version '\(.*\)'/\1/p")"
echo "made $(find "$out" -type f ! -name SOURCES.md | wc -l) files in $out"
