// Workbooks written by xlsx-populate, one per group of features it offers, and copies of sample
// workbooks it reads and writes back (with one cell added).
//   NODE_PATH=<node_modules> node xlsx-populate.js OUTDIR [SAMPLE.xlsx...]
const path = require('path');
const XlsxPopulate = require('xlsx-populate');

const [out, ...samples] = process.argv.slice(2);

async function make(name, fill, options) {
  const book = await XlsxPopulate.fromBlankAsync();
  await fill(book);
  await book.toFileAsync(path.join(out, name + '.xlsx'), options);
}

// A heading row over a small table of numbers.
function table(sheet, rows) {
  const regions = ['East', 'West', 'North', 'South'];
  const values = [['Region', 'Item', 'Units', 'Price']];
  for (let r = 1; r <= rows; ++r) values.push([regions[r % 4], 'Item ' + r, (r * 7) % 23 + 1, r * 1.25]);
  sheet.cell('A1').value(values);
}

async function main() {
  // Column widths, row heights and cell styles of many kinds; rich text; a hidden sheet.
  await make('cells-formats', book => {
    const sheet = book.sheet(0).name('Formats');
    sheet.column('A').width(30);
    sheet.column('B').width(14);
    sheet.column('E').hidden(true);
    sheet.row(1).height(30);
    sheet.row(8).hidden(true);
    sheet.tabColor('FF9900');
    sheet.gridLinesVisible(false);
    const styles = [
      {bold: true, fontSize: 14},
      {italic: true, underline: true, fontColor: 'ff0000'},
      {fontFamily: 'Courier New', strikethrough: true},
      {numberFormat: '#,##0.00'},
      {numberFormat: '0.00%'},
      {numberFormat: '#,##0.00 "\u20ac";[Red]-#,##0.00 "\u20ac"'},
      {numberFormat: '0.00E+00'},
      {fill: 'ffff00', border: {top: {style: 'thick', color: '0000ff'}, bottom: true}},
      {horizontalAlignment: 'center', verticalAlignment: 'center', wrapText: true},
      {textRotation: 45, indent: 2},
      {fill: {type: 'gradient', gradientType: 'linear', angle: 90,
              stops: [{position: 0, color: '0000ff'}, {position: 1, color: 'ffffff'}]}},
    ];
    styles.forEach((style, i) => {
      sheet.cell(i + 2, 1).value('format ' + i).style(style);
      sheet.cell(i + 2, 2).value((i + 1) * -1234.5678).style(style);
    });
    sheet.cell('A14').value([[true, false, undefined, 0.1 + 0.2]]);
    const rich = new XlsxPopulate.RichText();
    rich.add('rich ', {bold: true}).add('text', {italic: true, fontColor: '00aa00'});
    sheet.cell('A15').value(rich);
    sheet.cell('A16').value('Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e');
    const hidden = book.addSheet('Hidden');
    hidden.cell('A1').value('a hidden sheet');
    hidden.hidden(true);
    const veryHidden = book.addSheet('Very hidden');
    veryHidden.cell('A1').value('very hidden');
    veryHidden.hidden('very');
  });

  // Dates, formulas (another sheet, shared ones) and defined names.
  await make('dates-formulas-names', book => {
    const data = book.sheet(0).name('Data');
    const calc = book.addSheet('Calc sheet');
    for (let r = 1; r <= 10; ++r) data.cell(r, 1).value([[r, r * r, 'name ' + r]]);
    data.cell('E1').value(new Date(Date.UTC(2024, 1, 29))).style('numberFormat', 'yyyy-mm-dd');
    data.cell('E2').value(new Date(Date.UTC(2000, 0, 1, 12, 30, 15))).style('numberFormat', 'dd/mm/yyyy hh:mm:ss');
    ['Data!A1*2', '$A$1+Data!$B$2-Data!A$3', 'SUM(Data!A1:A10)/COUNT(Data!A1:A10)', 'IF(Data!A2>1,"big","small")',
     'VLOOKUP(4,Data!A1:C10,3,FALSE)', 'ROUND(PI()*2,3)', 'ISERROR(1/0)', 'NA()', "'Calc sheet'!A1+1",
     'Data!E1+30'].forEach((f, i) => {
      calc.cell(i + 1, 1).formula(f);
      calc.cell(i + 1, 2).value(f);
    });
    calc.range('C1:C5').formula('Data!A1*3');
    book.definedName('Numbers', data.range('A1:A10'));
    book.definedName('Rate', '0.175');
    data.definedName('Local', data.range('B1:B2'));
    calc.cell('D1').formula('SUM(Numbers)*Rate');
  });

  // Merged areas, hyperlinks and data validations.
  await make('merges-links-validations', book => {
    const sheet = book.sheet(0);
    const target = book.addSheet('Target');
    target.cell('B3').value('target cell');
    sheet.range('B2:D2').merged(true).value('Across three columns').style('horizontalAlignment', 'center');
    sheet.range('B4:B7').merged(true);
    sheet.cell('B4').value('Down');
    sheet.cell('A10').value('Example').hyperlink({hyperlink: 'http://www.example.com/', tooltip: 'A tooltip'});
    sheet.cell('A11').value('Mail').hyperlink({email: 'someone@example.com', emailSubject: 'Hello'});
    sheet.cell('A12').value('Inside the workbook').hyperlink('Target!B3');
    sheet.cell('F1').value([['apple'], ['pear'], ['plum']]);
    // The writer writes "undefined" for each switch and text it is not given: all are given.
    const rule = (type, operator, formula1, more) => Object.assign({
      type, operator, formula1, allowBlank: true, showInputMessage: false, prompt: '', promptTitle: '',
      showErrorMessage: false, error: '', errorTitle: ''}, more);
    sheet.cell('G1').dataValidation('open, high, close');
    sheet.range('G2:G4').dataValidation(rule('list', '', '$F$1:$F$3', {showErrorMessage: true,
                                                                      error: 'Pick a fruit', errorTitle: 'Fruit'}));
    sheet.cell('G5').dataValidation(rule('whole', 'between', '1', {formula2: '10', showInputMessage: true,
                                                                   promptTitle: 'Whole number', prompt: 'From 1 to 10'}));
    sheet.cell('G6').dataValidation(rule('decimal', 'greaterThan', '0.5'));
    sheet.cell('G7').dataValidation(rule('textLength', 'lessThanOrEqual', '5'));
  });

  // An auto-filter, frozen and split panes, page setup and breaks, and document properties.
  await make('filters-panes-setup', book => {
    const filter = book.sheet(0).name('Filter');
    table(filter, 12);
    filter.autoFilter(filter.range('A1:D13'));
    filter.freezePanes(1, 1);
    const split = book.addSheet('Split');
    table(split, 30);
    split.splitPanes(2000, 3000);
    const frozen = book.addSheet('Frozen');
    table(frozen, 30);
    frozen.freezePanes('C4');
    const setup = book.addSheet('Setup');
    table(setup, 40);
    setup.pageMarginsPreset('narrow');
    setup.printOptions('headings', true);
    setup.printGridLines(true);
    setup.horizontalPageBreaks().add(20);
    setup.verticalPageBreaks().add(2);
    book.property({Title: 'Properties of a workbook', Subject: 'Written by xlsx-populate',
                   Author: 'Morvaine Tests', Keywords: 'writer, corpus', Category: 'Fixtures'});
  });

  // A workbook encrypted with an open password.
  await make('encrypted-morvaine', book => {
    book.sheet(0).cell('A1').value('encrypted with the password morvaine');
    book.sheet(0).cell('A2').value(42);
  }, {password: 'morvaine'});

  // Sample workbooks read and written back, with one cell added.
  for (const sample of samples) {
    const name = path.basename(sample).replace(/\.xlsx$/, '');
    try {
      const book = await XlsxPopulate.fromFileAsync(sample);
      const sheet = book.sheet(0);
      const used = sheet.usedRange();
      sheet.cell(1, (used ? used.endCell().columnNumber() : 0) + 1).value('added by the copy');
      await book.toFileAsync(path.join(out, 'copy-' + name + '.xlsx'));
    } catch (e) {
      console.error('xlsx-populate cannot copy ' + name + ': ' + e.message);
    }
  }
}

main().catch(e => { console.error(e); process.exit(1); });
