// Workbooks written by SheetJS, the same content in each format it writes: BIFF2 (one sheet, as
// the format holds), BIFF5, BIFF8 and XLSX.
//   NODE_PATH=<node_modules> node sheetjs.js OUTDIR
const path = require('path');
const XLSX = require('xlsx');

const [out] = process.argv.slice(2);

// Cells of every kind with number formats, formulas with cached values (an array formula too),
// merged areas, hyperlinks, notes, column widths and row heights, names and a hidden sheet.
function cellsSheet() {
  const rows = [
    ['Region', 'Item', 'Units', 'Price', 'Amount'],
    ['East', 'Item 1', 8, 1.25],
    ['West', 'Item 2', 15, 2.5],
    ['North', 'Item 3', 22, 3.75],
    ['South', 'Item 4', 6, 5],
  ];
  const sheet = XLSX.utils.aoa_to_sheet(rows);
  for (let r = 2; r <= 5; ++r)
    sheet['E' + r] = {t: 'n', f: 'C' + r + '*D' + r, v: rows[r - 1][2] * rows[r - 1][3], z: '#,##0.00'};
  const cells = {
    A7: {t: 'n', f: 'SUM(C2:C5)', v: 51},
    B7: {t: 'n', f: 'AVERAGE(D2:D5)', v: 3.125, z: '0.000'},
    C7: {t: 's', f: 'IF(C2>10,"many","few")', v: 'few'},
    D7: {t: 'b', f: 'ISERROR(1/0)', v: true},
    E7: {t: 'e', f: '1/0', v: 7},
    A8: {t: 'n', v: 0.25, z: '0.00%'},
    B8: {t: 'n', v: -1234.5678, z: '#,##0.00;[Red]-#,##0.00'},
    C8: {t: 'n', v: 45351.5729166667, z: 'yyyy-mm-dd hh:mm'},
    D8: {t: 'b', v: false},
    E8: {t: 'e', v: 0x2a},
    A9: {t: 's', v: 'Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e'},
    B9: {t: 'n', v: 1.5e-7, z: '0.00E+00'},
    C9: {t: 'n', f: 'Rate*C2', v: 2},
    A11: {t: 's', v: 'merged text'},
    A13: {t: 's', v: 'web link', l: {Target: 'https://example.com/report?id=7', Tooltip: 'opens the report'}},
    A14: {t: 's', v: 'inside the workbook', l: {Target: '#Cells!B2'}},
    A15: {t: 's', v: 'noted'},
  };
  Object.assign(sheet, cells);
  sheet.F2 = {t: 'n', f: 'SUM(C2:C5*D2:D5)', F: 'F2:F2', v: 71.25};
  sheet.A15.c = [{a: 'Morvaine Tests', t: 'a note on a cell'}];
  sheet['!ref'] = 'A1:F15';
  sheet['!merges'] = [XLSX.utils.decode_range('A11:C12')];
  sheet['!cols'] = [{wch: 24}, {wch: 12}, {hidden: true, wch: 8}];
  sheet['!rows'] = [{hpt: 24}, undefined, {hidden: true}];
  return sheet;
}

function workbook(single) {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, cellsSheet(), 'Cells');
  if (!single) {
    const other = XLSX.utils.aoa_to_sheet([['a second sheet'], [1], [2], [3]]);
    other.B1 = {t: 'n', f: 'SUM(Cells!C2:C5)', v: 51};
    other['!ref'] = 'A1:B4';
    XLSX.utils.book_append_sheet(book, other, 'Other');
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['a hidden sheet']]), 'Hidden');
    book.Workbook = {Sheets: [{Hidden: 0}, {Hidden: 0}, {Hidden: 1}],
                     Names: [{Name: 'Rate', Ref: '0.25'}, {Name: 'Units', Ref: 'Cells!$C$2:$C$5'},
                             {Name: 'Local', Ref: 'Other!$A$1:$A$4', Sheet: 1}]};
  } else {
    book.Workbook = {Names: [{Name: 'Rate', Ref: '0.25'}]};
  }
  book.Props = {Title: 'Morvaine SheetJS workbook', Author: 'Morvaine Tests',
                CreatedDate: new Date(Date.UTC(2024, 0, 1, 12))};
  return book;
}

for (const [type, ext] of [['biff2', 'biff2.xls'], ['biff5', 'biff5.xls'], ['biff8', 'biff8.xls'], ['xlsx', 'xlsx']])
  XLSX.writeFile(workbook(type === 'biff2'), path.join(out, 'cells-formulas.' + ext), {bookType: type, compression: true});
