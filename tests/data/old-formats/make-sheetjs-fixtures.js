// Writes the SheetJS fixtures of the older XLS formats: one workbook per BIFF version with numbers,
// texts, booleans, a date and a number format, and a BIFF5 workbook of IIF import rows, as SheetJS
// (npm xlsx 0.18.5) writes them. SheetJS
// writes values only (no formulas) and, for BIFF2 to BIFF4, the first sheet only.
//   NODE_PATH=build/npm-peers/node_modules node tests/data/old-formats/make-sheetjs-fixtures.js tests/data/old-formats
// (scripts/install-npm-peers.sh build/npm-peers installs the package.)
const XLSX = require("xlsx");
const path = require("path");

const out = process.argv[2] || __dirname;

function sheet(title) {
  const ws = XLSX.utils.aoa_to_sheet([
    ["Name", "Amount", "Paid", "Date"],
    [title, 1234.5, true, new Date(Date.UTC(2024, 2, 15))],
    ["Second row", -0.25, false, new Date(Date.UTC(1999, 11, 31))],
    ["Third row", 42, true, 0],
  ], { cellDates: false });
  ws["B2"].z = "0.00";
  ws["B3"].z = "0%";
  ws["D2"].z = "yyyy-mm-dd";
  ws["D3"].z = "yyyy-mm-dd";
  return ws;
}

for (const version of ["biff2", "biff3", "biff4", "biff5"]) {
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, sheet(version), "Values");
  if (version === "biff5") XLSX.utils.book_append_sheet(wb, sheet("second sheet"), "Second");
  XLSX.writeFile(wb, path.join(out, `sheetjs-${version}.xls`), { bookType: version, compression: false });
}

// IIF rows: a transaction with its split, amounts as numbers, the date as text.
const iif = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(iif, XLSX.utils.aoa_to_sheet([
  ["!TRNS", "TRNSTYPE", "DATE", "ACCNT", "AMOUNT", "MEMO"],
  ["!SPL", "TRNSTYPE", "DATE", "ACCNT", "AMOUNT", "MEMO"],
  ["!ENDTRNS"],
  ["TRNS", "CHECK", "03/15/2024", "Checking", -125.5, "Rent March"],
  ["SPL", "CHECK", "03/15/2024", "Rent", 125.5, "Rent March"],
  ["ENDTRNS"],
]), "IIF");
XLSX.writeFile(iif, path.join(out, "sheetjs-iif-biff5.xls"), { bookType: "biff5", compression: false });
