#!/bin/sh
# Makes the workbooks of tests/data/writers/ with the writers other programs use, so that the
# round-trip check reads files from each of them without needing the writers itself:
#   Spreadsheet::WriteExcel and Excel::Writer::XLSX (Perl), JExcelAPI and Apache POI's HSSF (Java),
#   the spreadsheet gem (Ruby), openxlsx (R), XlsxWriter, openpyxl and pandas' to_excel through
#   both of those engines (Python), libxlsxwriter (C), exceljs,
#   xlsx-populate, SheetJS (BIFF2, BIFF5, BIFF8 and XLSX) and excel4node (JavaScript), Gnumeric's
#   ssconvert (BIFF8, BIFF7 and XLSX) and LibreOffice Calc (XLS and XLSX, through python3-uno).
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
sheetjs_version=0.18.5
excel4node_version=1.8.2

[ -d "$corpus/xls" ] && [ -d "$corpus/xlsx" ] || { echo "no sample workbooks in $corpus" >&2; exit 1; }

# ---- The writers ---------------------------------------------------------------------------------
missing=""
for pkg in libspreadsheet-writeexcel-perl libole-storage-lite-perl libjexcelapi-java default-jdk-headless \
           ruby-spreadsheet r-cran-openxlsx gnumeric nodejs python3-pil python3-xlsxwriter python3-openpyxl \
           libexcel-writer-xlsx-perl libapache-poi-java libreoffice-calc-nogui python3-uno python3-pandas \
           libxlsxwriter-dev gcc libc6-dev pkg-config; do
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
npm_has() { # PACKAGE VERSION
  grep -q "\"version\": \"$2\"" "$npm_dir/node_modules/$1/package.json" 2>/dev/null
}
if ! npm_has exceljs "$exceljs_version" || ! npm_has xlsx-populate "$populate_version" ||
   ! npm_has xlsx "$sheetjs_version" || ! npm_has excel4node "$excel4node_version"; then
  mkdir -p "$npm_dir"
  (cd "$npm_dir" && npm install --no-audit --no-fund --no-save --prefix "$npm_dir" \
     "exceljs@$exceljs_version" "xlsx-populate@$populate_version" "xlsx@$sheetjs_version" \
     "excel4node@$excel4node_version" >/dev/null)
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

echo "XlsxWriter"
fresh xlsxwriter
/usr/bin/python3 "$here/xlsxwriter_files.py" "$out/xlsxwriter" "$work"

echo "openpyxl"
fresh openpyxl
/usr/bin/python3 "$here/openpyxl_files.py" "$out/openpyxl" "$work"

echo "Excel::Writer::XLSX"
fresh excel-writer-xlsx
# It prints a line about each GIF picture it reads.
perl "$here/excel-writer-xlsx.pl" "$out/excel-writer-xlsx" "$work" >"$work/writexlsx.log" 2>&1 ||
  { cat "$work/writexlsx.log" >&2; exit 1; }

echo "pandas (openpyxl and xlsxwriter engines)"
for engine in openpyxl xlsxwriter; do
  fresh "pandas-$engine"
  /usr/bin/python3 "$here/pandas_files.py" "$out/pandas-$engine" "$engine"
done

echo "libxlsxwriter"
fresh libxlsxwriter
cc -std=c99 -D_DEFAULT_SOURCE -Wall -o "$work/libxlsxwriter" "$here/libxlsxwriter.c" \
  $(pkg-config --cflags --libs xlsxwriter)
"$work/libxlsxwriter" "$out/libxlsxwriter" "$work"

echo "Apache POI (HSSF)"
fresh poi-hssf
poi_classpath=/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar
javac -nowarn -d "$work/java" -cp "$poi_classpath" "$here/PoiWriters.java"
java -cp "$poi_classpath:$work/java" PoiWriters "$out/poi-hssf" "$work" 2>"$work/poi.log" ||
  { cat "$work/poi.log" >&2; exit 1; }

echo "SheetJS"
fresh sheetjs
NODE_PATH="$npm_dir/node_modules" node "$here/sheetjs.js" "$out/sheetjs"

echo "excel4node"
fresh excel4node
NODE_PATH="$npm_dir/node_modules" node "$here/excel4node.js" "$out/excel4node" "$work"

echo "LibreOffice"
fresh libreoffice
/usr/bin/python3 "$here/libreoffice.py" "$out/libreoffice" "$work"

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
pandas_version=$(/usr/bin/python3 -c 'import pandas; print(pandas.__version__)')
/usr/bin/python3 "$here/sources.py" "$out" \
  "writeexcel=Spreadsheet::WriteExcel $(perl -MSpreadsheet::WriteExcel -e 'print $Spreadsheet::WriteExcel::VERSION')" \
  "jexcelapi=JExcelAPI $(basename "$(readlink -f /usr/share/java/jxl.jar)" .jar | sed 's/^jxl-//')" \
  "ruby-spreadsheet=spreadsheet (Ruby) $(ruby -e 'require "spreadsheet"; print Spreadsheet::VERSION')" \
  "openxlsx=openxlsx (R) $(Rscript -e 'cat(as.character(packageVersion("openxlsx")))')" \
  "exceljs=exceljs $exceljs_version" \
  "xlsx-populate=xlsx-populate $populate_version" \
  "gnumeric=Gnumeric ssconvert $(ssconvert --version | sed -n "s/^ssconvert version '\(.*\)'/\1/p")" \
  "xlsxwriter=XlsxWriter $(/usr/bin/python3 -c 'import xlsxwriter; print(xlsxwriter.__version__)')" \
  "openpyxl=openpyxl $(/usr/bin/python3 -c 'import openpyxl; print(openpyxl.__version__)')" \
  "pandas-openpyxl=pandas $pandas_version (openpyxl engine)" \
  "pandas-xlsxwriter=pandas $pandas_version (xlsxwriter engine)" \
  "libxlsxwriter=libxlsxwriter $(sed -n 's/^#define LXW_VERSION "\(.*\)"/\1/p' "$(pkg-config --variable=includedir xlsxwriter)/xlsxwriter.h")" \
  "excel-writer-xlsx=Excel::Writer::XLSX $(perl -MExcel::Writer::XLSX -e 'print $Excel::Writer::XLSX::VERSION')" \
  "poi-hssf=Apache POI (HSSF) $(basename "$(readlink -f /usr/share/java/poi.jar)" .jar | sed 's/^poi-//')" \
  "sheetjs=SheetJS $sheetjs_version" \
  "excel4node=excel4node $excel4node_version" \
  "libreoffice=$(soffice --version | sed -n 's/^\(LibreOffice [0-9.]*\).*/\1/p')"
echo "made $(find "$out" -type f ! -name SOURCES.md | wc -l) files in $out"
