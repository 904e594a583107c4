// Prints each cell of each XLSX workbook named in the list file, as exceljs reads it, in the line
// format of readings.md:  node exceljs.js LIST   (exceljs found through NODE_PATH)
// exceljs gives a cell with a date format as a Date in UTC, turned back into its serial here; a
// formula as {formula, result}, a linked cell as {text, hyperlink}, a rich text as its runs, an
// error as {error}; the cells of a merged range after its first as Merge cells holding the first
// cell's value, which are not cells of their own and are left out.
'use strict';
const fs = require('fs');
const ExcelJS = require('exceljs');

const esc = (text) =>
  String(text).replace(/[\\\t\n\r\x00-\x1f]/g, (ch) =>
    ({ '\\': '\\\\', '\t': '\\t', '\n': '\\n', '\r': '\\r' })[ch] ||
    '\\x' + ch.charCodeAt(0).toString(16).padStart(2, '0'));

const serial = (date) => date.getTime() / 86400000 + 25569;

function kindAndText(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number') return ['n', String(value)];
  if (typeof value === 'string') return ['s', esc(value)];
  if (typeof value === 'boolean') return ['b', value ? 'TRUE' : 'FALSE'];
  if (value instanceof Date) return ['d', String(serial(value))];
  if (value.error !== undefined) return ['e', value.error];
  if (value.richText) return ['s', esc(value.richText.map((run) => run.text).join(''))];
  if (value.hyperlink !== undefined) return kindAndText(value.text);
  if (value.formula !== undefined || value.sharedFormula !== undefined) return kindAndText(value.result);
  return ['?', esc(JSON.stringify(value))];
}

async function readBook(path) {
  const book = new ExcelJS.Workbook();
  await book.xlsx.readFile(path);
  const lines = [];
  for (const sheet of book.worksheets) {
    const name = esc(sheet.name);
    lines.push('S\t' + name);
    sheet.eachRow({ includeEmpty: false }, (row) => {
      row.eachCell({ includeEmpty: false }, (cell) => {
        if (cell.type === ExcelJS.ValueType.Merge) return;
        const read = kindAndText(cell.value);
        if (read) lines.push(['C', name, cell.address, read[0], read[1]].join('\t'));
      });
    });
  }
  return lines;
}

(async () => {
  const out = [];
  for (const path of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
    if (!path) continue;
    out.push('F\t' + path);
    try {
      out.push(...(await readBook(path)));
    } catch (e) {
      out.push('X\t' + path + '\t' + esc(String(e && e.message ? e.message : e).split('\n')[0]));
    }
  }
  process.stdout.write(out.join('\n') + '\n');
})();
