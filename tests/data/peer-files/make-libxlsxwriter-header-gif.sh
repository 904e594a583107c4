#!/bin/sh
# Writes libxlsxwriter-header-gif.xlsx: libxlsxwriter's (C, Debian libxlsxwriter-dev) workbook with
# a text in A1 and a 40 x 40 GIF as the left header picture ("&L&G"). libxlsxwriter stores the
# picture as a GIF part that the sheet's header drawing (vmlDrawing1.vml) names.
# The GIF, red on its left half and blue on its right, is written by python3-pil.
#   tests/data/peer-files/make-libxlsxwriter-header-gif.sh tests/data/peer-files
set -e
out=$(cd "${1:-.}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 - <<'PY'
from PIL import Image

image = Image.new("RGB", (40, 40), (0, 0, 255))
image.paste((255, 0, 0), (0, 0, 20, 40))
image.save("pic.gif")
PY
cat > header.c <<'C'
#include <xlsxwriter.h>

int main(void) {
  lxw_workbook* book = workbook_new("header.xlsx");
  lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
  worksheet_write_string(sheet, 0, 0, "GIF in the left header", NULL);
  lxw_header_footer_options options = {.image_left = "pic.gif"};
  if (worksheet_set_header_opt(sheet, "&L&G", &options) != LXW_NO_ERROR) return 1;
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
C
gcc -o header header.c -lxlsxwriter
./header
cp header.xlsx "$out/libxlsxwriter-header-gif.xlsx"
