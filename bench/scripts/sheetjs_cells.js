// Reads every value of an XLSX file with SheetJS and prints the line sarvex-cells read prints
// ("cells=N texts=N chars=N sum=S"); dates count as their serial numbers. Its fastest documented
// way: a dense sheet (rows of cell arrays) and no formatted text or HTML made per cell.
// node sheetjs_cells.js FILE   (NODE_PATH names the folder holding the xlsx package)
"use strict";
const fs = require("fs");
const XLSX = require("xlsx");

const book = XLSX.read(fs.readFileSync(process.argv[2]), {
  type: "buffer",
  dense: true,
  cellText: false,
  cellHTML: false,
});
let cells = 0, texts = 0, chars = 0, sum = 0;
for (const name of book.SheetNames) {
  const sheet = book.Sheets[name];
  // Dense sheets are arrays of rows (this version) or keep them under "!data" (later versions).
  const rows = Array.isArray(sheet) ? sheet : sheet["!data"] || [];
  for (const row of rows) {
    if (!row) continue;
    for (const cell of row) {
      if (!cell || cell.t === "z") continue;
      ++cells;
      if (cell.t === "n") sum += cell.v;
      else if (cell.t === "s") {
        ++texts;
        chars += cell.v.length;
      }
    }
  }
}
process.stdout.write(`cells=${cells} texts=${texts} chars=${chars} sum=${sum.toFixed(2)}\n`);
