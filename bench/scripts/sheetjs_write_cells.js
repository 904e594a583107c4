// Writes the cells of the speed comparisons (cell_grid.py: ROWS x 26 of payee texts, amounts and
// dates in "yyyy-mm-dd") with SheetJS into a compressed XLSX file, and prints the seconds it took.
// node sheetjs_write_cells.js OUT [ROWS]   (NODE_PATH names the folder holding the xlsx package)
"use strict";
const XLSX = require("xlsx");

const path = process.argv[2];
const rows = process.argv.length > 3 ? parseInt(process.argv[3], 10) : 10000;

const start = process.hrtime.bigint();
const sheet = { "!ref": XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: rows - 1, c: 25 } }) };
for (let r = 1; r <= rows; ++r)
  for (let c = 1; c <= 26; ++c) {
    const address = XLSX.utils.encode_cell({ r: r - 1, c: c - 1 });
    switch ((c - 1) % 3) {
      case 0: sheet[address] = { t: "s", v: `Payee ${r}/${c}` }; break;
      case 1: sheet[address] = { t: "n", v: (r * 26 + c) / 100 }; break;
      default: sheet[address] = { t: "n", v: 45000 + (r % 3000), z: "yyyy-mm-dd" }; break;
    }
  }
const book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, sheet, "Sheet1");
XLSX.writeFile(book, path, { bookType: "xlsx", compression: true });
process.stdout.write(`${(Number(process.hrtime.bigint() - start) / 1e9).toFixed(6)}\n`);
