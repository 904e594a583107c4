// Workbooks written by exceljs, one per group of features it offers, and copies of sample
// workbooks it reads and writes back (with one cell added).
//   NODE_PATH=<node_modules> node exceljs.js OUTDIR IMAGEDIR [SAMPLE.xlsx...]
const path = require('path');
const ExcelJS = require('exceljs');

const [out, images, ...samples] = process.argv.slice(2);

async function save(book, name) {
  book.creator = 'Morvaine Tests';
  book.created = new Date(Date.UTC(2024, 0, 1));
  book.modified = new Date(Date.UTC(2024, 0, 2));
  await book.xlsx.writeFile(path.join(out, name + '.xlsx'));
}

// A heading row over a small table of numbers.
function table(sheet, rows) {
  sheet.addRow(['Region', 'Item', 'Units', 'Price']);
  const regions = ['East', 'West', 'North', 'South'];
  for (let r = 1; r <= rows; ++r) sheet.addRow([regions[r % 4], 'Item ' + r, (r * 7) % 23 + 1, r * 1.25]);
}

async function main() {
  // Column widths, row heights and cell styles of many kinds; rich text; a hidden sheet.
  {
    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet('Formats', {properties: {tabColor: {argb: 'FFFF9900'}},
                                                views: [{showGridLines: false, zoomScale: 85}]});
    sheet.getColumn(1).width = 30;
    sheet.getColumn(2).width = 14;
    sheet.getColumn(5).hidden = true;
    sheet.getRow(1).height = 30;
    const styles = [
      {font: {bold: true, size: 14}},
      {font: {italic: true, underline: true, color: {argb: 'FFFF0000'}}},
      {font: {name: 'Courier New', strike: true}},
      {numFmt: '#,##0.00'},
      {numFmt: '0.00%'},
      {numFmt: '#,##0.00 "\u20ac";[Red]-#,##0.00 "\u20ac"'},
      {numFmt: '0.00E+00'},
      {fill: {type: 'pattern', pattern: 'solid', fgColor: {argb: 'FFFFFF00'}},
       border: {top: {style: 'thick', color: {argb: 'FF0000FF'}}, bottom: {style: 'double'},
                left: {style: 'dashed'}, right: {style: 'thin'}}},
      {alignment: {horizontal: 'center', vertical: 'middle', wrapText: true}},
      {alignment: {textRotation: 45, indent: 2}},
      {fill: {type: 'gradient', gradient: 'angle', degree: 90,
              stops: [{position: 0, color: {argb: 'FF0000FF'}}, {position: 1, color: {argb: 'FFFFFFFF'}}]}},
    ];
    styles.forEach((style, i) => {
      const row = sheet.getRow(i + 2);
      row.values = ['format ' + i, (i + 1) * -1234.5678];
      row.getCell(1).style = style;
      row.getCell(2).style = style;
    });
    sheet.getRow(14).values = [true, false, null, 0.1 + 0.2, {error: '#N/A'}];
    sheet.getCell('A15').value = {richText: [{text: 'rich ', font: {bold: true}},
                                             {text: 'text', font: {italic: true, color: {argb: 'FF00AA00'}}}]};
    sheet.getCell('A16').value = 'Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e';
    book.addWorksheet('Hidden', {state: 'hidden'}).getCell('A1').value = 'a hidden sheet';
    await save(book, 'cells-formats');
  }

  // Dates and times, in the 1900 and the 1904 date systems.
  for (const system of [1900, 1904]) {
    const book = new ExcelJS.Workbook();
    if (system === 1904) book.properties.date1904 = true;
    const sheet = book.addWorksheet('Dates');
    sheet.getColumn(1).width = 24;
    const cells = [[Date.UTC(2024, 1, 29), 'yyyy-mm-dd'], [Date.UTC(2000, 0, 1, 12, 30, 15), 'dd/mm/yyyy hh:mm:ss'],
                   [Date.UTC(2010, 11, 31, 23, 59, 59), 'd mmmm yyyy h:mm AM/PM']];
    cells.forEach(([time, format], i) => {
      const cell = sheet.getCell(i + 1, 1);
      cell.value = new Date(time);
      cell.numFmt = format;
    });
    sheet.getCell('B1').value = {formula: 'A1+30', result: 45381};
    sheet.getCell('B1').numFmt = 'yyyy-mm-dd';
    await save(book, 'dates-' + system);
  }

  // Formulas: references, another sheet, shared and array formulas, names.
  {
    const book = new ExcelJS.Workbook();
    const data = book.addWorksheet('Data');
    const calc = book.addWorksheet('Calc sheet');
    for (let r = 1; r <= 10; ++r) data.addRow([r, r * r, 'name ' + r]);
    const formulas = [['Data!A1*2', 2], ['$A$1+Data!$B$2-Data!A$3', 5], ['SUM(Data!A1:A10)/COUNT(Data!A1:A10)', 5.5],
                      ['IF(Data!A2>1,"big","small")', 'big'], ['Data!C1&" & "&Data!C2', 'name 1 & name 2'],
                      ['VLOOKUP(4,Data!A1:C10,3,FALSE)', 'name 4'], ['ROUND(PI()*2,3)', 6.283],
                      ['ISERROR(1/0)', true], ['NA()', {error: '#N/A'}], ["'Calc sheet'!A1+1", 3]];
    formulas.forEach(([formula, result], i) => {
      calc.getCell(i + 1, 1).value = {formula, result};
      calc.getCell(i + 1, 2).value = formula;
    });
    calc.getCell('C1').value = {formula: 'Data!A1*3', result: 3, shareType: 'shared', ref: 'C1:C5'};
    for (let r = 2; r <= 5; ++r) calc.getCell(r, 3).value = {sharedFormula: 'C1', result: r * 3};
    calc.fillFormula('D1:D3', 'Data!B1+1', [2, 5, 10]);
    calc.getCell('E1').value = {formula: 'SUM(Data!A1:A10*Data!B1:B10)', result: 3025, shareType: 'array', ref: 'E1'};
    book.definedNames.add("Data!$A$1:$A$10", 'Numbers');
    calc.getCell('F1').value = {formula: 'SUM(Numbers)', result: 55};
    await save(book, 'formulas');
  }

  // Merged areas, notes and hyperlinks.
  {
    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet('Sheet1');
    const target = book.addWorksheet('Target');
    target.getCell('B3').value = 'target cell';
    sheet.mergeCells('B2:D2');
    sheet.getCell('B2').value = 'Across three columns';
    sheet.getCell('B2').alignment = {horizontal: 'center'};
    sheet.mergeCells('B4:B7');
    sheet.getCell('B4').value = 'Down';
    sheet.getCell('F2').value = 'note';
    sheet.getCell('F2').note = 'A plain note.';
    sheet.getCell('F4').note = {texts: [{font: {bold: true}, text: 'Bold '}, {text: 'and plain\ntwo lines'}],
                                margins: {insetmode: 'custom', inset: [0.25, 0.25, 0.35, 0.35]}};
    sheet.getCell('A10').value = {text: 'Example', hyperlink: 'http://www.example.com/', tooltip: 'A tooltip'};
    sheet.getCell('A11').value = {text: 'Mail', hyperlink: 'mailto:someone@example.com'};
    sheet.getCell('A12').value = {text: 'Inside the workbook', hyperlink: "#'Target'!B3"};
    await save(book, 'merges-notes-links');
  }

  // Pictures (PNG, JPEG, GIF) placed by cell, by size and as a sheet background.
  {
    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet('Pictures');
    const png = book.addImage({filename: path.join(images, 'picture.png'), extension: 'png'});
    const jpg = book.addImage({filename: path.join(images, 'picture.jpg'), extension: 'jpeg'});
    const gif = book.addImage({filename: path.join(images, 'picture.gif'), extension: 'gif'});
    sheet.getCell('A1').value = 'pictures';
    sheet.addImage(png, 'B2:D6');
    sheet.addImage(jpg, {tl: {col: 5.5, row: 2.25}, ext: {width: 48, height: 32}});
    sheet.addImage(gif, {tl: {col: 1, row: 8}, br: {col: 3, row: 10}, editAs: 'oneCell'});
    const second = book.addWorksheet('Background');
    second.getCell('A1').value = 'a sheet with a background';
    second.addBackgroundImage(png);
    await save(book, 'pictures');
  }

  // Data validations of every kind.
  {
    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet('Validations');
    ['apple', 'pear', 'plum'].forEach((v, i) => { sheet.getCell(i + 1, 6).value = v; });
    const rules = [
      {type: 'whole', operator: 'between', formulae: [1, 10], showInputMessage: true, promptTitle: 'Whole number',
       prompt: 'From 1 to 10'},
      {type: 'decimal', operator: 'greaterThan', formulae: [0.5], showErrorMessage: true, errorStyle: 'warning',
       errorTitle: 'Too small', error: 'More than 0.5'},
      {type: 'list', allowBlank: true, formulae: ['"open,high,close"']},
      {type: 'list', formulae: ['$F$1:$F$3']},
      {type: 'date', operator: 'lessThan', formulae: [new Date(Date.UTC(2024, 11, 31))]},
      {type: 'textLength', operator: 'lessThanOrEqual', formulae: [5]},
      {type: 'custom', formulae: ['ISNUMBER(A7)']},
    ];
    rules.forEach((rule, i) => {
      sheet.getCell(i + 1, 1).value = rule.type;
      sheet.getCell(i + 1, 2).dataValidation = rule;
    });
    await save(book, 'validations');
  }

  // An auto-filter, a table, conditional formats, frozen and split panes.
  {
    const book = new ExcelJS.Workbook();
    const filter = book.addWorksheet('Filter', {views: [{state: 'frozen', xSplit: 1, ySplit: 1}]});
    table(filter, 12);
    filter.autoFilter = 'A1:D13';
    const tables = book.addWorksheet('Table', {views: [{state: 'split', xSplit: 2000, ySplit: 3000,
                                                        topLeftCell: 'C10', activeCell: 'A1'}]});
    tables.addTable({name: 'Sales', ref: 'A1', headerRow: true, totalsRow: true,
                     style: {theme: 'TableStyleMedium9', showRowStripes: true},
                     columns: [{name: 'Item', totalsRowLabel: 'Total'}, {name: 'Units', totalsRowFunction: 'sum'}],
                     rows: [['a', 1], ['b', 2], ['c', 3]]});
    const cond = book.addWorksheet('Conditional');
    for (let r = 1; r <= 10; ++r) cond.addRow([r, 11 - r]);
    cond.addConditionalFormatting({ref: 'A1:A10', rules: [
      {type: 'cellIs', operator: 'greaterThan', formulae: [5], style: {font: {color: {argb: 'FF9C0006'}}}},
      {type: 'expression', formulae: ['MOD(ROW(),2)=0'],
       style: {fill: {type: 'pattern', pattern: 'solid', bgColor: {argb: 'FFFFC7CE'}}}}]});
    cond.addConditionalFormatting({ref: 'B1:B10', rules: [
      {type: 'colorScale', cfvo: [{type: 'min'}, {type: 'max'}], color: [{argb: 'FFF8696B'}, {argb: 'FF63BE7B'}]},
      {type: 'top10', rank: 3, style: {font: {bold: true}}}]});
    await save(book, 'filters-panes');
  }

  // Outlines, protection, page setup and document properties.
  {
    const book = new ExcelJS.Workbook();
    book.title = 'Properties of a workbook';
    book.subject = 'Written by exceljs';
    book.keywords = 'writer, corpus';
    book.category = 'Fixtures';
    book.company = 'Morvaine';
    book.manager = 'The lead';
    book.description = 'Unicode: \u20ac\u03b1\u03b2';
    const sheet = book.addWorksheet('Outlines', {properties: {outlineLevelRow: 2, outlineLevelCol: 1}});
    table(sheet, 14);
    for (let r = 2; r <= 11; ++r) sheet.getRow(r).outlineLevel = 1;
    for (let r = 3; r <= 6; ++r) { sheet.getRow(r).outlineLevel = 2; sheet.getRow(r).hidden = true; }
    sheet.getColumn(2).outlineLevel = 1;
    sheet.getColumn(3).outlineLevel = 1;
    const setup = book.addWorksheet('Setup', {pageSetup: {paperSize: 9, orientation: 'landscape', fitToPage: true,
                                                          fitToWidth: 1, fitToHeight: 0, printTitlesRow: '1:1'}});
    table(setup, 40);
    setup.headerFooter.oddHeader = '&LLeft&CPage &P of &N&R&D';
    setup.headerFooter.oddFooter = '&C&F';
    setup.pageSetup.margins = {left: 0.5, right: 0.5, top: 1.2, bottom: 0.75, header: 0.4, footer: 0.3};
    setup.pageSetup.printArea = 'A1:D41';
    setup.getRow(21).addPageBreak();
    const protectedSheet = book.addWorksheet('Protected');
    protectedSheet.getCell('A1').value = 'locked';
    protectedSheet.getCell('A2').value = 'unlocked';
    protectedSheet.getCell('A2').protection = {locked: false};
    await protectedSheet.protect('morvaine', {selectLockedCells: true, formatCells: true});
    await save(book, 'outlines-protection-setup');
  }

  // Sample workbooks read and written back, with one cell added.
  for (const sample of samples) {
    const name = path.basename(sample).replace(/\.xlsx$/, '');
    try {
      const book = new ExcelJS.Workbook();
      await book.xlsx.readFile(sample);
      const sheet = book.worksheets[0];
      sheet.getCell(1, sheet.columnCount + 1).value = 'added by the copy';
      await book.xlsx.writeFile(path.join(out, 'copy-' + name + '.xlsx'));
    } catch (e) {
      console.error('exceljs cannot copy ' + name + ': ' + e.message);
    }
  }
}

main().catch(e => { console.error(e); process.exit(1); });
