// Workbooks written by Apache POI's HSSF, one per group of features it offers.
//   java -cp poi.jar:commons-collections4.jar:commons-math3.jar:. PoiWriters OUTDIR IMAGEDIR
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Calendar;
import java.util.GregorianCalendar;
import java.util.TimeZone;

import org.apache.poi.common.usermodel.HyperlinkType;
import org.apache.poi.hssf.usermodel.HSSFClientAnchor;
import org.apache.poi.hssf.usermodel.HSSFComment;
import org.apache.poi.hssf.usermodel.HSSFDataValidationHelper;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFRichTextString;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFSimpleShape;
import org.apache.poi.hssf.usermodel.HSSFTextbox;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.hssf.util.HSSFColor.HSSFColorPredefined;
import org.apache.poi.ss.usermodel.BorderStyle;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellStyle;
import org.apache.poi.ss.usermodel.ClientAnchor;
import org.apache.poi.ss.usermodel.ColorScaleFormatting;
import org.apache.poi.ss.usermodel.ComparisonOperator;
import org.apache.poi.ss.usermodel.ConditionalFormattingRule;
import org.apache.poi.ss.usermodel.ConditionalFormattingThreshold.RangeType;
import org.apache.poi.ss.usermodel.DataValidation;
import org.apache.poi.ss.usermodel.DataValidationConstraint;
import org.apache.poi.ss.usermodel.DataValidationConstraint.OperatorType;
import org.apache.poi.ss.usermodel.FillPatternType;
import org.apache.poi.ss.usermodel.Font;
import org.apache.poi.ss.usermodel.FontUnderline;
import org.apache.poi.ss.usermodel.FormulaError;
import org.apache.poi.ss.usermodel.HorizontalAlignment;
import org.apache.poi.ss.usermodel.Hyperlink;
import org.apache.poi.ss.usermodel.IconMultiStateFormatting.IconSet;
import org.apache.poi.ss.usermodel.Name;
import org.apache.poi.ss.usermodel.PatternFormatting;
import org.apache.poi.ss.usermodel.PrintSetup;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;
import org.apache.poi.ss.usermodel.SheetConditionalFormatting;
import org.apache.poi.ss.usermodel.VerticalAlignment;
import org.apache.poi.ss.usermodel.Workbook;
import org.apache.poi.ss.util.CellAddress;
import org.apache.poi.ss.util.CellRangeAddress;
import org.apache.poi.ss.util.CellRangeAddressList;

public class PoiWriters {
  static String out, images;

  static void save(HSSFWorkbook book, String name) throws IOException {
    book.createInformationProperties();
    book.getSummaryInformation().setTitle("Morvaine " + name);
    book.getSummaryInformation().setAuthor("Morvaine Tests");
    book.getSummaryInformation().setKeywords("writers, Apache POI");
    // Fixed times keep the files the same from one run to the next.
    Calendar created = new GregorianCalendar(TimeZone.getTimeZone("UTC"));
    created.clear();
    created.set(2024, Calendar.JANUARY, 1, 12, 0, 0);
    book.getSummaryInformation().setCreateDateTime(created.getTime());
    book.getDocumentSummaryInformation().setCompany("Morvaine");
    try (OutputStream stream = new FileOutputStream(out + "/" + name + ".xls")) {
      book.write(stream);
    }
    book.close();
  }

  static Cell cell(Sheet sheet, int row, int col) {
    Row r = sheet.getRow(row);
    if (r == null) r = sheet.createRow(row);
    return r.createCell(col);
  }

  // A heading row over a small table of numbers.
  static void table(Sheet sheet, int rows) {
    String[] head = {"Region", "Item", "Units", "Price"};
    for (int c = 0; c < head.length; ++c) cell(sheet, 0, c).setCellValue(head[c]);
    String[] regions = {"East", "West", "North", "South"};
    for (int r = 1; r <= rows; ++r) {
      cell(sheet, r, 0).setCellValue(regions[r % 4]);
      cell(sheet, r, 1).setCellValue("Item " + r);
      cell(sheet, r, 2).setCellValue((r * 7) % 23 + 1);
      cell(sheet, r, 3).setCellValue(r * 1.25);
    }
  }

  static CellStyle style(HSSFWorkbook book, java.util.function.BiConsumer<CellStyle, Font> set) {
    CellStyle style = book.createCellStyle();
    Font font = book.createFont();
    set.accept(style, font);
    style.setFont(font);
    return style;
  }

  // Cells, formats, formulas (an array formula too), merged areas, hyperlinks, panes, page setup,
  // protection.
  static void cellsFormulas() throws IOException {
    HSSFWorkbook book = new HSSFWorkbook();
    HSSFSheet sheet = book.createSheet("Cells");
    sheet.setColumnWidth(0, 28 * 256);
    sheet.setColumnWidth(1, 14 * 256);
    sheet.setColumnHidden(5, true);
    cell(sheet, 0, 0).setCellValue("Cells and formats");
    sheet.getRow(0).setHeightInPoints(30);
    short money = book.createDataFormat().getFormat("#,##0.00 \"\u20ac\";[Red]-#,##0.00 \"\u20ac\"");
    CellStyle[] styles = {
      style(book, (s, f) -> { f.setBold(true); f.setFontHeightInPoints((short) 14); }),
      style(book, (s, f) -> { f.setItalic(true); f.setUnderline(Font.U_DOUBLE); f.setColor(HSSFColorPredefined.RED.getIndex()); }),
      style(book, (s, f) -> { f.setFontName("Courier New"); f.setStrikeout(true); }),
      style(book, (s, f) -> s.setDataFormat(book.createDataFormat().getFormat("#,##0.00"))),
      style(book, (s, f) -> s.setDataFormat(book.createDataFormat().getFormat("0.00%"))),
      style(book, (s, f) -> s.setDataFormat(money)),
      style(book, (s, f) -> {
        s.setFillForegroundColor(HSSFColorPredefined.YELLOW.getIndex());
        s.setFillPattern(FillPatternType.SOLID_FOREGROUND);
        s.setBorderTop(BorderStyle.THICK);
        s.setTopBorderColor(HSSFColorPredefined.BLUE.getIndex());
        s.setBorderBottom(BorderStyle.DOUBLE);
        s.setBorderLeft(BorderStyle.DASHED);
        s.setBorderRight(BorderStyle.THIN);
      }),
      style(book, (s, f) -> { s.setAlignment(HorizontalAlignment.CENTER); s.setVerticalAlignment(VerticalAlignment.CENTER); s.setWrapText(true); }),
      style(book, (s, f) -> { s.setRotation((short) 45); s.setIndention((short) 2); }),
      style(book, (s, f) -> {
        s.setFillForegroundColor(HSSFColorPredefined.GREY_25_PERCENT.getIndex());
        s.setFillBackgroundColor(HSSFColorPredefined.LIGHT_GREEN.getIndex());
        s.setFillPattern(FillPatternType.THIN_BACKWARD_DIAG);
      }),
      style(book, (s, f) -> { f.setTypeOffset(Font.SS_SUPER); s.setShrinkToFit(true); }),
    };
    for (int i = 0; i < styles.length; ++i) {
      Cell label = cell(sheet, i + 1, 0);
      label.setCellValue("format " + i);
      label.setCellStyle(styles[i]);
      Cell number = cell(sheet, i + 1, 1);
      number.setCellValue((i + 1) * -1234.5678);
      number.setCellStyle(styles[i]);
    }
    cell(sheet, 14, 0).setCellValue(true);
    cell(sheet, 14, 1).setCellValue(false);
    cell(sheet, 14, 2).setCellErrorValue(FormulaError.NA.getCode());
    cell(sheet, 14, 3).setCellValue(0.1 + 0.2);
    cell(sheet, 15, 0).setCellValue("Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e");
    HSSFRichTextString rich = new HSSFRichTextString("rich text end");
    Font bold = book.createFont();
    bold.setBold(true);
    Font blue = book.createFont();
    blue.setColor(HSSFColorPredefined.BLUE.getIndex());
    rich.applyFont(0, 4, bold);
    rich.applyFont(5, 9, blue);
    cell(sheet, 16, 0).setCellValue(rich);
    Calendar date = new GregorianCalendar(2024, Calendar.FEBRUARY, 29, 13, 45);
    Cell dateCell = cell(sheet, 17, 0);
    dateCell.setCellValue(date);
    dateCell.setCellStyle(style(book, (s, f) -> s.setDataFormat(book.createDataFormat().getFormat("yyyy-mm-dd hh:mm"))));
    CellStyle merged = style(book, (s, f) -> { s.setAlignment(HorizontalAlignment.CENTER); s.setBorderBottom(BorderStyle.MEDIUM); });
    cell(sheet, 1, 3).setCellValue("merged text");
    cell(sheet, 1, 3).setCellStyle(merged);
    sheet.addMergedRegion(new CellRangeAddress(1, 2, 3, 5));
    cell(sheet, 4, 3).setCellValue(42);
    sheet.addMergedRegion(new CellRangeAddress(4, 7, 3, 3));
    sheet.addMergedRegion(new CellRangeAddress(9, 9, 4, 6));
    Object[][] links = {
      {HyperlinkType.URL, "https://example.com/report?id=7", "web link"},
      {HyperlinkType.EMAIL, "mailto:statements@example.com", "mail link"},
      {HyperlinkType.DOCUMENT, "'Formulas'!B2", "inside the workbook"},
      {HyperlinkType.FILE, "../statements/March.xls", "another file"},
    };
    for (int i = 0; i < links.length; ++i) {
      Hyperlink link = book.getCreationHelper().createHyperlink((HyperlinkType) links[i][0]);
      link.setAddress((String) links[i][1]);
      Cell c = cell(sheet, 19 + i, 0);
      c.setCellValue((String) links[i][2]);
      c.setHyperlink(link);
    }
    sheet.createFreezePane(1, 1);
    PrintSetup print = sheet.getPrintSetup();
    print.setLandscape(true);
    print.setPaperSize(PrintSetup.A4_PAPERSIZE);
    print.setFitWidth((short) 1);
    print.setFitHeight((short) 0);
    sheet.setFitToPage(true);
    sheet.setMargin(Sheet.LeftMargin, 0.5);
    sheet.getHeader().setCenter("Page &P of &N");
    sheet.getFooter().setRight("&D");
    sheet.setRowBreak(11);
    sheet.setZoom(90);
    sheet.setHorizontallyCenter(true);
    CellStyle unlocked = book.createCellStyle();
    unlocked.setLocked(false);
    cell(sheet, 19, 2).setCellValue("unlocked");
    cell(sheet, 19, 2).setCellStyle(unlocked);
    sheet.protectSheet("morvaine");

    HSSFSheet formulas = book.createSheet("Formulas");
    table(formulas, 6);
    Name rate = book.createName();
    rate.setNameName("Rate");
    rate.setRefersToFormula("0.25");
    Name total = book.createName();
    total.setNameName("Total");
    total.setRefersToFormula("Formulas!$F$2");
    String[] texts = {"SUM(C2:C7)", "AVERAGE($D$2:$D$7)", "IF(C2>10,\"many\",\"few\")", "VLOOKUP(\"Item 3\",B2:D7,2,FALSE)",
                      "Cells!B3+Rate", "ISERROR(1/0)", "1/0", "CONCATENATE(A2,\" \",B2)", "SUMPRODUCT((A2:A7=\"East\")*C2:C7)",
                      "Total*2", "SUM(Cells:Formulas!B2)", "INDEX(Cells!$B$2:$B$5,2)", "ROUND(PI(),4)&\"!\""};
    for (int i = 0; i < texts.length; ++i) cell(formulas, i + 1, 5).setCellFormula(texts[i]);
    formulas.setArrayFormula("C2:C7*D2:D7", CellRangeAddress.valueOf("G2:G7"));
    formulas.setArrayFormula("SUM(C2:C7*D2:D7)", CellRangeAddress.valueOf("H2"));
    // Cached results where POI's evaluator has one; the others keep the 0 it writes.
    org.apache.poi.ss.usermodel.FormulaEvaluator evaluator = book.getCreationHelper().createFormulaEvaluator();
    for (int i = 0; i < texts.length; ++i) {
      try {
        evaluator.evaluateFormulaCell(formulas.getRow(i + 1).getCell(5));
      } catch (RuntimeException e) {
        // left as written
      }
    }
    book.setSheetHidden(book.getSheetIndex(book.createSheet("Hidden")), true);
    book.setActiveSheet(1);
    save(book, "cells-formulas");
  }

  // Defined names of the workbook and of a sheet, names with a description, print area and titles.
  static void names() throws IOException {
    HSSFWorkbook book = new HSSFWorkbook();
    HSSFSheet sheet = book.createSheet("Data");
    table(sheet, 6);
    book.createSheet("Other");
    String[][] defs = {
      {"Units", "Data!$C$2:$C$7", "the units of each item", null},
      {"Prices", "Data!$D$2:$D$7", null, null},
      {"Rate", "0.25", "a constant", null},
      {"Local", "Data!$A$1:$D$7", "a sheet's own name", "1"},
      {"Amounts", "Data!$C$2:$C$7*Data!$D$2:$D$7", null, null},
    };
    for (String[] def : defs) {
      Name name = book.createName();
      name.setNameName(def[0]);
      if (def[3] != null) name.setSheetIndex(Integer.parseInt(def[3]));
      name.setRefersToFormula(def[1]);
      if (def[2] != null) name.setComment(def[2]);
    }
    cell(sheet, 1, 5).setCellFormula("SUM(Units)*Rate");
    cell(sheet, 2, 5).setCellFormula("SUMPRODUCT(Units,Prices)");
    book.setPrintArea(0, "$A$1:$D$7");
    sheet.setRepeatingRows(CellRangeAddress.valueOf("1:1"));
    save(book, "names-descriptions");
  }

  // Conditional formats (cell values, formulas, colour scales, data bars, icon sets) and data
  // validations (each kind, a list over another sheet, prompts and error messages).
  static void condfmtsValidations() throws IOException {
    HSSFWorkbook book = new HSSFWorkbook();
    HSSFSheet sheet = book.createSheet("Formats");
    for (int r = 0; r < 20; ++r) {
      cell(sheet, r, 0).setCellValue((r * 37) % 101 - 20);
      cell(sheet, r, 1).setCellValue(r * 1.5);
      cell(sheet, r, 2).setCellValue("item " + (r % 7));
      cell(sheet, r, 3).setCellValue((r * 13) % 17);
    }
    SheetConditionalFormatting cf = sheet.getSheetConditionalFormatting();
    ConditionalFormattingRule between = cf.createConditionalFormattingRule(ComparisonOperator.BETWEEN, "0", "30");
    between.createPatternFormatting().setFillBackgroundColor(HSSFColorPredefined.LIGHT_GREEN.getIndex());
    ConditionalFormattingRule greater = cf.createConditionalFormattingRule(ComparisonOperator.GT, "60");
    greater.createFontFormatting().setFontStyle(false, true);
    greater.createBorderFormatting().setBorderBottom(BorderStyle.THIN);
    cf.addConditionalFormatting(new CellRangeAddress[] {CellRangeAddress.valueOf("A1:A20")}, between, greater);
    ConditionalFormattingRule formula = cf.createConditionalFormattingRule("MOD(ROW(),2)=0");
    formula.createPatternFormatting().setFillBackgroundColor(HSSFColorPredefined.LIGHT_YELLOW.getIndex());
    formula.getPatternFormatting().setFillPattern(PatternFormatting.SOLID_FOREGROUND);
    cf.addConditionalFormatting(new CellRangeAddress[] {CellRangeAddress.valueOf("B1:C20"), CellRangeAddress.valueOf("E1:E5")}, formula);
    ConditionalFormattingRule scale = cf.createConditionalFormattingColorScaleRule();
    ColorScaleFormatting colors = scale.getColorScaleFormatting();
    colors.getThresholds()[0].setRangeType(RangeType.MIN);
    colors.getThresholds()[1].setRangeType(RangeType.PERCENTILE);
    colors.getThresholds()[1].setValue(50d);
    colors.getThresholds()[2].setRangeType(RangeType.MAX);
    cf.addConditionalFormatting(new CellRangeAddress[] {CellRangeAddress.valueOf("D1:D20")}, scale);
    ConditionalFormattingRule icons = cf.createConditionalFormattingRule(IconSet.GYR_3_TRAFFIC_LIGHTS);
    icons.getMultiStateFormatting().getThresholds()[1].setRangeType(RangeType.PERCENT);
    icons.getMultiStateFormatting().getThresholds()[1].setValue(33d);
    icons.getMultiStateFormatting().getThresholds()[2].setRangeType(RangeType.PERCENT);
    icons.getMultiStateFormatting().getThresholds()[2].setValue(67d);
    cf.addConditionalFormatting(new CellRangeAddress[] {CellRangeAddress.valueOf("B1:B20")}, icons);

    HSSFSheet dv = book.createSheet("Validations");
    HSSFSheet lists = book.createSheet("Lists");
    String[] items = {"Open", "Pending", "Closed"};
    for (int i = 0; i < items.length; ++i) cell(lists, i, 0).setCellValue(items[i]);
    Name listName = book.createName();
    listName.setNameName("States");
    listName.setRefersToFormula("Lists!$A$1:$A$3");
    HSSFDataValidationHelper help = new HSSFDataValidationHelper(dv);
    Object[][] rules = {
      {"A2:A10", help.createIntegerConstraint(OperatorType.BETWEEN, "1", "100")},
      {"B2:B10", help.createDecimalConstraint(OperatorType.GREATER_THAN, "0.5", null)},
      {"C2:C10", help.createExplicitListConstraint(new String[] {"Yes", "No", "Maybe"})},
      {"D2:D10", help.createFormulaListConstraint("States")},
      {"E2:E10", help.createDateConstraint(OperatorType.BETWEEN, "2024-01-01", "2024-12-31", "yyyy-MM-dd")},
      {"F2:F10", help.createTimeConstraint(OperatorType.LESS_THAN, "=TIME(18,0,0)", null)},
      {"G2:G10", help.createTextLengthConstraint(OperatorType.LESS_OR_EQUAL, "10", null)},
      {"H2:H10", help.createCustomConstraint("ISNUMBER(H2)")},
      {"I2:I10", help.createFormulaListConstraint("Lists!$A$1:$A$3")},
    };
    for (int i = 0; i < rules.length; ++i) {
      DataValidation v = help.createValidation((DataValidationConstraint) rules[i][1],
                                               new CellRangeAddressList(CellRangeAddress.valueOf((String) rules[i][0]).getFirstRow(),
                                                                        CellRangeAddress.valueOf((String) rules[i][0]).getLastRow(), i, i));
      if (i == 0) {
        v.createPromptBox("Whole number", "1 to 100");
        v.createErrorBox("Out of range", "Enter 1 to 100");
      }
      if (i == 1) v.setErrorStyle(DataValidation.ErrorStyle.WARNING);
      if (i == 7) v.setShowErrorBox(false);
      if (i == 6) v.setEmptyCellAllowed(false);
      dv.addValidationData(v);
    }
    save(book, "condfmts-validations");
  }

  // Notes (author, visible, rich text), pictures (PNG, JPEG, BMP as DIB), a text box and a shape.
  static void notesPictures() throws IOException {
    HSSFWorkbook book = new HSSFWorkbook();
    HSSFSheet sheet = book.createSheet("Notes");
    HSSFPatriarch drawing = sheet.createDrawingPatriarch();
    String[][] notes = {{"B2", "a plain note", "Morvaine Tests"}, {"B4", "a visible note", "Reviewer"},
                        {"D2", "Unicode \u03b1\u03b2 \u65e5\u672c", "Morvaine Tests"}};
    for (int i = 0; i < notes.length; ++i) {
      CellAddress at = new CellAddress(notes[i][0]);
      cell(sheet, at.getRow(), at.getColumn()).setCellValue("noted " + i);
      HSSFComment note = drawing.createCellComment(
          new HSSFClientAnchor(0, 0, 0, 0, (short) (at.getColumn() + 1), at.getRow(), (short) (at.getColumn() + 3), at.getRow() + 3));
      note.setString(new HSSFRichTextString(notes[i][1]));
      note.setAuthor(notes[i][2]);
      note.setVisible(i == 1);
      cell(sheet, at.getRow(), at.getColumn()).setCellComment(note);
    }
    HSSFSheet pictures = book.createSheet("Pictures");
    HSSFPatriarch art = pictures.createDrawingPatriarch();
    String[][] files = {{"picture.png", "B2"}, {"picture.jpg", "E2"}, {"picture.bmp", "B10"}};
    int[] kinds = {Workbook.PICTURE_TYPE_PNG, Workbook.PICTURE_TYPE_JPEG, Workbook.PICTURE_TYPE_DIB};
    for (int i = 0; i < files.length; ++i) {
      byte[] bytes = Files.readAllBytes(Paths.get(images, files[i][0]));
      if (kinds[i] == Workbook.PICTURE_TYPE_DIB) bytes = java.util.Arrays.copyOfRange(bytes, 14, bytes.length);
      int index = book.addPicture(bytes, kinds[i]);
      CellAddress at = new CellAddress(files[i][1]);
      HSSFClientAnchor anchor = new HSSFClientAnchor(0, 0, 512, 128, (short) at.getColumn(), at.getRow(),
                                                     (short) (at.getColumn() + 2), at.getRow() + 4);
      anchor.setAnchorType(i == 1 ? ClientAnchor.AnchorType.DONT_MOVE_AND_RESIZE : ClientAnchor.AnchorType.MOVE_AND_RESIZE);
      art.createPicture(anchor, index);
    }
    HSSFTextbox box = art.createTextbox(new HSSFClientAnchor(0, 0, 0, 0, (short) 7, 1, (short) 10, 4));
    box.setString(new HSSFRichTextString("a text box"));
    box.setFillColor(200, 220, 255);
    HSSFSimpleShape oval = art.createSimpleShape(new HSSFClientAnchor(0, 0, 0, 0, (short) 7, 6, (short) 9, 10));
    oval.setShapeType(HSSFSimpleShape.OBJECT_TYPE_OVAL);
    oval.setLineStyleColor(255, 0, 0);
    save(book, "notes-pictures-shapes");
  }

  public static void main(String[] args) throws IOException {
    out = args[0];
    images = args[1];
    cellsFormulas();
    names();
    condfmtsValidations();
    notesPictures();
  }
}
