// Workbooks written by excel4node, one per group of features it offers.
//   NODE_PATH=<node_modules> node excel4node.js OUTDIR IMAGEDIR
const path = require('path');
const xl = require('excel4node');

const [out, images] = process.argv.slice(2);

// excel4node stamps the files (document properties and zip entries) with the time of the save; a
// fixed clock keeps them the same from one run to the next.
const fixed = Date.UTC(2024, 0, 1, 12);
const RealDate = Date;
global.Date = class extends RealDate {
  constructor(...args) {
    super(...(args.length ? args : [fixed]));
  }
  static now() {
    return fixed;
  }
};

function save(book, name) {
  return new Promise((resolve, reject) =>
    book.write(path.join(out, name + '.xlsx'), (err) => (err ? reject(err) : resolve())));
}

function book() {
  return new xl.Workbook({author: 'Morvaine Tests', dateFormat: 'yyyy-mm-dd hh:mm',
                          workbookView: {activeTab: 0, firstSheet: 0}});
}

// A heading row over a small table of numbers.
function table(sheet, rows) {
  ['Region', 'Item', 'Units', 'Price'].forEach((h, c) => sheet.cell(1, c + 1).string(h));
  const regions = ['East', 'West', 'North', 'South'];
  for (let r = 1; r <= rows; ++r) {
    sheet.cell(r + 1, 1).string(regions[r % 4]);
    sheet.cell(r + 1, 2).string('Item ' + r);
    sheet.cell(r + 1, 3).number((r * 7) % 23 + 1);
    sheet.cell(r + 1, 4).number(r * 1.25);
  }
}

async function main() {
  // Cells, styles, formulas, names, merged areas, notes, panes, page setup, protection.
  {
    const wb = book();
    const ws = wb.addWorksheet('Cells', {
      sheetView: {zoomScale: 90, showGridLines: false, pane: {state: 'frozen', xSplit: 1, ySplit: 1,
                                                             topLeftCell: 'B2', activePane: 'bottomRight'}},
      pageSetup: {orientation: 'landscape', paperSize: 'A4_PAPER', fitToWidth: 1, fitToHeight: 0},
      margins: {left: 0.5, right: 0.5},
      headerFooter: {oddHeader: '&LStatements&CPage &P of &N', oddFooter: '&R&D'},
      printOptions: {centerHorizontal: true},
      sheetProtection: {sheet: true, password: 'morvaine', formatColumns: false},
    });
    ws.column(1).setWidth(28);
    ws.column(2).setWidth(14);
    ws.column(6).hide();
    ws.row(1).setHeight(30);
    const styles = [
      {font: {bold: true, size: 14}},
      {font: {italics: true, underline: true, color: '#FF0000'}},
      {font: {name: 'Courier New', strike: true}},
      {numberFormat: '#,##0.00'},
      {numberFormat: '0.00%'},
      {numberFormat: '#,##0.00 "\u20ac";[Red]-#,##0.00 "\u20ac"'},
      {fill: {type: 'pattern', patternType: 'solid', fgColor: '#FFFF00'},
       border: {top: {style: 'thick', color: '#0000FF'}, bottom: {style: 'double'}, left: {style: 'dashed'}}},
      {alignment: {horizontal: 'center', vertical: 'center', wrapText: true}},
      {alignment: {textRotation: 45, indent: 2}},
      {fill: {type: 'pattern', patternType: 'lightGrid', fgColor: '#C0C0C0', bgColor: '#00FF00'}},
    ];
    styles.forEach((spec, i) => {
      const style = wb.createStyle(spec);
      ws.cell(i + 2, 1).string('format ' + i).style(style);
      ws.cell(i + 2, 2).number((i + 1) * -1234.5678).style(style);
    });
    ws.cell(14, 1).bool(true);
    ws.cell(14, 2).bool(false);
    ws.cell(14, 4).number(0.1 + 0.2);
    ws.cell(15, 1).string('Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e');
    ws.cell(16, 1).string([{bold: true}, 'rich ', {italics: true, color: '#00AA00'}, 'text']);
    ws.cell(17, 1).date(new Date(Date.UTC(2024, 1, 29, 13, 45)));
    ws.cell(2, 4, 3, 6, true).string('merged text').style({alignment: {horizontal: 'center'}});
    ws.cell(5, 4, 8, 4, true).number(42);
    ws.cell(2, 3).comment('a plain note');
    ws.cell(3, 3).string('noted').comment('a sized note', {height: '100pt', width: '200pt', fillColor: '#CCFFCC'});
    ws.cell(21, 3).string('unlocked').style({protection: {locked: false}});

    const fs = wb.addWorksheet('Formulas');
    table(fs, 6);
    ['SUM(C2:C7)', 'AVERAGE($D$2:$D$7)', 'IF(C2>10,"many","few")', 'VLOOKUP("Item 3",B2:D7,2,FALSE)',
     'Cells!B3+Rate', 'ISERROR(1/0)', 'SUMPRODUCT((A2:A7="East")*C2:C7)', 'Total*2']
      .forEach((f, i) => fs.cell(i + 2, 6).formula(f));
    wb.definedNameCollection.addDefinedName({refFormula: "'Formulas'!$F$2", name: 'Total'});
    wb.definedNameCollection.addDefinedName({refFormula: '0.25', name: 'Rate'});
    fs.setPrintArea(1, 1, 7, 4);
    fs.addPageBreak('row', 4);
    await save(wb, 'cells-formulas');
  }

  // Conditional formats, data validations (a list over another sheet), hyperlinks (which excel4node
  // writes with an address attribute of its own beside the relationship), pictures, an auto-filter.
  {
    const wb = book();
    const ws = wb.addWorksheet('Checks');
    for (let r = 1; r <= 20; ++r) {
      ws.cell(r, 1).number((r * 37) % 101 - 20);
      ws.cell(r, 2).number(r * 1.5);
      ws.cell(r, 3).string('item ' + (r % 7));
    }
    const red = wb.createStyle({font: {color: '#9C0006'}, fill: {type: 'pattern', patternType: 'solid', bgColor: '#FFC7CE'}});
    const bold = wb.createStyle({font: {bold: true}});
    ws.addConditionalFormattingRule('A1:A20', {type: 'expression', priority: 1, formula: 'A1>60', style: red});
    ws.addConditionalFormattingRule('B1:C20', {type: 'expression', priority: 2, formula: 'MOD(ROW(),2)=0', style: bold});
    const lists = wb.addWorksheet('Lists');
    ['Open', 'Pending', 'Closed'].forEach((v, i) => lists.cell(i + 1, 1).string(v));
    ws.addDataValidation({type: 'whole', operator: 'between', allowBlank: true, sqref: 'E1:E10', formulas: [1, 100],
                          showInputMessage: true, promptTitle: 'Whole number', prompt: '1 to 100',
                          showErrorMessage: true, errorTitle: 'Out of range', error: 'Enter 1 to 100'});
    ws.addDataValidation({type: 'list', allowBlank: true, sqref: 'F1:F10', formulas: ['Yes,No,Maybe']});
    ws.addDataValidation({type: 'list', allowBlank: true, sqref: 'G1:G10', formulas: ['=Lists!$A$1:$A$3']});
    ws.addDataValidation({type: 'decimal', operator: 'greaterThan', sqref: 'H1:H10', formulas: [0.5], errorStyle: 'warning'});
    ws.addDataValidation({type: 'textLength', operator: 'lessThanOrEqual', sqref: 'I1:I10', formulas: [10]});
    ws.cell(22, 1).link('https://example.com/report?id=7', 'web link', 'opens the report');
    ws.cell(23, 1).link('mailto:statements@example.com', 'mail link');
    ws.row(1).filter({firstRow: 1, firstColumn: 1, lastRow: 20, lastColumn: 3});
    const pictures = wb.addWorksheet('Pictures');
    pictures.addImage({path: path.join(images, 'picture.png'), type: 'picture', position: {type: 'oneCellAnchor',
                       from: {col: 2, colOff: 0, row: 2, rowOff: 0}}});
    pictures.addImage({path: path.join(images, 'picture.jpg'), type: 'picture', position: {type: 'twoCellAnchor',
                       from: {col: 5, colOff: '0.125in', row: 2, rowOff: 0}, to: {col: 7, colOff: '0.25in', row: 6, rowOff: '0.1in'}}});
    pictures.addImage({path: path.join(images, 'picture.png'), type: 'picture',
                       position: {type: 'absoluteAnchor', x: '1in', y: '2.1in'}});
    await save(wb, 'condfmts-validations-links-pictures');
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
