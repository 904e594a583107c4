// Workbooks written by JExcelAPI, one per group of features it offers, and copies of sample
// workbooks it reads and writes back (as a program that edits a user's file does).
//   java -cp jxl.jar:. JxlWriters OUTDIR IMAGEDIR [SAMPLE.xls...]
import java.io.File;
import java.net.URL;
import java.util.Arrays;
import java.util.Date;
import java.util.GregorianCalendar;
import java.util.Locale;
import java.util.TimeZone;

import jxl.CellView;
import jxl.Workbook;
import jxl.WorkbookSettings;
import jxl.format.Alignment;
import jxl.format.Border;
import jxl.format.BorderLineStyle;
import jxl.format.Colour;
import jxl.format.Orientation;
import jxl.format.PageOrientation;
import jxl.format.PaperSize;
import jxl.format.UnderlineStyle;
import jxl.format.VerticalAlignment;
import jxl.write.Blank;
import jxl.write.DateFormat;
import jxl.write.DateTime;
import jxl.write.Formula;
import jxl.write.Label;
import jxl.write.NumberFormat;
import jxl.write.NumberFormats;
import jxl.write.WritableCell;
import jxl.write.WritableCellFeatures;
import jxl.write.WritableCellFormat;
import jxl.write.WritableFont;
import jxl.write.WritableHyperlink;
import jxl.write.WritableImage;
import jxl.write.WritableSheet;
import jxl.write.WritableWorkbook;

public class JxlWriters {
  static String out;
  static String images;

  interface Body {
    void fill(WritableWorkbook book) throws Exception;
  }

  static void make(String name, WorkbookSettings settings, Body body) throws Exception {
    WritableWorkbook book = Workbook.createWorkbook(new File(out, name + ".xls"), settings);
    body.fill(book);
    book.write();
    book.close();
  }

  static WorkbookSettings settings() {
    WorkbookSettings s = new WorkbookSettings();
    s.setLocale(Locale.UK);
    s.setGCDisabled(true);
    return s;
  }

  static void make(String name, Body body) throws Exception {
    make(name, settings(), body);
  }

  // A heading row over a small table of numbers.
  static void table(WritableSheet sheet, int rows) throws Exception {
    String[] head = {"Region", "Item", "Units", "Price"};
    String[] regions = {"East", "West", "North", "South"};
    for (int c = 0; c < 4; ++c) sheet.addCell(new Label(c, 0, head[c]));
    for (int r = 1; r <= rows; ++r) {
      sheet.addCell(new Label(0, r, regions[r % 4]));
      sheet.addCell(new Label(1, r, "Item " + r));
      sheet.addCell(new jxl.write.Number(2, r, (r * 7) % 23 + 1));
      sheet.addCell(new jxl.write.Number(3, r, r * 1.25));
    }
  }

  static Date utc(int y, int m, int d, int h, int min, int s) {
    GregorianCalendar c = new GregorianCalendar(TimeZone.getTimeZone("GMT"));
    c.clear();
    c.set(y, m - 1, d, h, min, s);
    return c.getTime();
  }

  public static void main(String[] args) throws Exception {
    out = args[0];
    images = args[1];

    // Column widths, row heights and cell formats of many kinds.
    make("cells-formats", book -> {
      WritableSheet sheet = book.createSheet("Formats", 0);
      sheet.setColumnView(0, 30);
      sheet.setColumnView(1, 14);
      CellView hidden = new CellView();
      hidden.setHidden(true);
      sheet.setColumnView(4, hidden);
      sheet.setRowView(0, 600);
      sheet.setRowView(6, true);
      WritableCellFormat[] formats = {
          new WritableCellFormat(new WritableFont(WritableFont.ARIAL, 14, WritableFont.BOLD)),
          new WritableCellFormat(new WritableFont(WritableFont.TIMES, 10, WritableFont.NO_BOLD, true,
                                                  UnderlineStyle.SINGLE, Colour.RED)),
          new WritableCellFormat(new WritableFont(WritableFont.COURIER, 9)),
          new WritableCellFormat(NumberFormats.THOUSANDS_FLOAT),
          new WritableCellFormat(NumberFormats.PERCENT_FLOAT),
          new WritableCellFormat(new NumberFormat("#,##0.00 \u20ac;[Red]-#,##0.00 \u20ac")),
          new WritableCellFormat(NumberFormats.EXPONENTIAL),
          new WritableCellFormat(new NumberFormat("0.000")),
          new WritableCellFormat(),
          new WritableCellFormat(),
          new WritableCellFormat(),
      };
      formats[8].setBackground(Colour.YELLOW);
      formats[8].setBorder(Border.ALL, BorderLineStyle.THICK, Colour.BLUE);
      formats[9].setAlignment(Alignment.CENTRE);
      formats[9].setVerticalAlignment(VerticalAlignment.CENTRE);
      formats[9].setWrap(true);
      formats[10].setOrientation(Orientation.PLUS_45);
      formats[10].setIndentation(2);
      for (int i = 0; i < formats.length; ++i) {
        sheet.addCell(new Label(0, i + 1, "format " + i + "\nline", formats[i]));
        sheet.addCell(new jxl.write.Number(1, i + 1, (i + 1) * -1234.5678, formats[i]));
      }
      sheet.addCell(new Blank(0, 14, formats[8]));
      sheet.addCell(new jxl.write.Boolean(0, 15, true));
      sheet.addCell(new jxl.write.Boolean(1, 15, false));
      sheet.addCell(new Label(0, 16, "Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e"));
      sheet.getSettings().setZoomFactor(120);
      sheet.getSettings().setShowGridLines(false);
      WritableSheet other = book.createSheet("Hidden", 1);
      other.addCell(new Label(0, 0, "a hidden sheet"));
      other.getSettings().setHidden(true);
    });

    // Dates and times with formats of several kinds.
    make("dates", book -> {
      WritableSheet sheet = book.createSheet("Dates", 0);
      sheet.setColumnView(0, 24);
      String[] patterns = {"yyyy-MM-dd", "dd MMMM yyyy", "dd/MM/yyyy hh:mm:ss", "hh:mm", "d-MMM-yy"};
      Date[] dates = {utc(2024, 2, 29, 0, 0, 0), utc(1900, 3, 1, 0, 0, 0), utc(2000, 1, 1, 12, 30, 15),
                      utc(1970, 1, 1, 17, 45, 0), utc(2010, 12, 31, 23, 59, 59)};
      for (int i = 0; i < dates.length; ++i)
        sheet.addCell(new DateTime(0, i, dates[i], new WritableCellFormat(new DateFormat(patterns[i])),
                                   DateTime.GMT));
      sheet.addCell(new DateTime(1, 0, utc(2024, 2, 29, 0, 0, 0), new WritableCellFormat(jxl.write.DateFormats.FORMAT2),
                                 DateTime.GMT));
      sheet.addCell(new Formula(1, 1, "A1+30", new WritableCellFormat(new DateFormat("yyyy-MM-dd"))));
    });

    // Formulas: references of every kind, another sheet, functions of several kinds.
    make("formulas", book -> {
      WritableSheet data = book.createSheet("Data", 0);
      WritableSheet calc = book.createSheet("Calc sheet", 1);
      for (int r = 0; r < 10; ++r) {
        data.addCell(new jxl.write.Number(0, r, r + 1));
        data.addCell(new jxl.write.Number(1, r, (r + 1) * (r + 1)));
        data.addCell(new Label(2, r, "name " + r));
      }
      String[] formulas = {
          "Data!A1*2", "$A$1+Data!$B$2-Data!A$3", "SUM(Data!A1:A10)/COUNT(Data!A1:A10)",
          "IF(Data!A2>1,\"big\",\"small\")", "Data!C1&\" & \"&Data!C2", "VLOOKUP(4,Data!A1:C10,3,FALSE)",
          "ROUND(PI()*2,3)", "DATE(2024,1,31)+1", "ISERROR(1/0)", "AND(TRUE,NOT(FALSE))", "-Data!A4^2%",
          "SUMPRODUCT(Data!A1:A10,Data!B1:B10)", "INDEX(Data!A1:B10,3,2)", "COUNTIF(Data!B1:B10,\">10\")",
          "NA()", "TEXT(1234.5,\"#,##0.0\")", "MAX(Data!A1:B10)-MIN(Data!A1,Data!B2,3)", "'Calc sheet'!A1+1",
          "SUM(Data!A:A)", "Data!A1<>Data!A2"};
      for (int i = 0; i < formulas.length; ++i) {
        calc.addCell(new Formula(0, i, formulas[i]));
        calc.addCell(new Label(1, i, formulas[i]));
      }
    });

    // Defined names, a print area and print titles.
    make("names", book -> {
      WritableSheet first = book.createSheet("First", 0);
      WritableSheet second = book.createSheet("Second", 1);
      table(first, 8);
      table(second, 4);
      book.addNameArea("Units", first, 2, 1, 2, 8);
      book.addNameArea("Corner", second, 0, 0, 1, 1);
      first.addCell(new Formula(5, 0, "SUM(Units)"));
      first.getSettings().setPrintArea(0, 0, 3, 8);
      first.getSettings().setPrintTitlesRow(0, 0);
      second.getSettings().setPrintTitles(0, 0, 0, 1);
    });

    // Merged areas.
    make("merges", book -> {
      WritableSheet sheet = book.createSheet("Merges", 0);
      WritableCellFormat centre = new WritableCellFormat();
      centre.setAlignment(Alignment.CENTRE);
      centre.setBorder(Border.ALL, BorderLineStyle.THIN);
      sheet.addCell(new Label(1, 1, "Across three columns", centre));
      sheet.mergeCells(1, 1, 3, 1);
      sheet.addCell(new Label(1, 3, "Down", centre));
      sheet.mergeCells(1, 3, 1, 6);
      sheet.addCell(new jxl.write.Number(2, 3, 12345.678));
      sheet.mergeCells(2, 3, 3, 6);
    });

    // Cell notes, with and without a size.
    make("notes", book -> {
      WritableSheet sheet = book.createSheet("Notes", 0);
      WritableSheet second = book.createSheet("More", 1);
      String[] notes = {"A plain note.", "Two lines\nof text", "Unicode: \u20ac \u03b1\u03b2\u03b3"};
      for (int i = 0; i < notes.length; ++i) {
        Label cell = new Label(1, 1 + 2 * i, "note " + i);
        WritableCellFeatures features = new WritableCellFeatures();
        if (i == 1)
          features.setComment(notes[i], 4, 3);
        else
          features.setComment(notes[i]);
        cell.setCellFeatures(features);
        sheet.addCell(cell);
      }
      Blank blank = new Blank(0, 0);
      WritableCellFeatures features = new WritableCellFeatures();
      features.setComment("On an empty cell of the second sheet");
      blank.setCellFeatures(features);
      second.addCell(blank);
    });

    // Pictures, on two sheets, with notes beside them (one drawing for both).
    make("pictures", book -> {
      WritableSheet sheet = book.createSheet("Pictures", 0);
      WritableSheet second = book.createSheet("Second", 1);
      sheet.addCell(new Label(0, 0, "pictures"));
      sheet.addImage(new WritableImage(1, 1, 2, 3, new File(images, "picture.png")));
      sheet.addImage(new WritableImage(4.5, 2.25, 1.5, 2, new File(images, "picture.png")));
      Label noted = new Label(0, 8, "noted");
      WritableCellFeatures features = new WritableCellFeatures();
      features.setComment("a note beside the pictures");
      noted.setCellFeatures(features);
      sheet.addCell(noted);
      second.addImage(new WritableImage(2, 2, 1, 1, new File(images, "picture.png")));
    });

    // Data validations: lists, ranges and number conditions, on single cells and shared over areas.
    make("validations", book -> {
      WritableSheet sheet = book.createSheet("Validations", 0);
      for (int r = 0; r < 3; ++r) sheet.addCell(new Label(5, r, new String[] {"apple", "pear", "plum"}[r]));
      Label list = new Label(1, 0, "open");
      WritableCellFeatures f = new WritableCellFeatures();
      f.setDataValidationList(Arrays.asList("open", "high", "close"));
      list.setCellFeatures(f);
      sheet.addCell(list);
      Blank range = new Blank(1, 1);
      f = new WritableCellFeatures();
      f.setDataValidationRange(5, 0, 5, 2);
      range.setCellFeatures(f);
      sheet.addCell(range);
      jxl.write.Number between = new jxl.write.Number(1, 2, 5);
      f = new WritableCellFeatures();
      f.setNumberValidation(1, 10, WritableCellFeatures.BETWEEN);
      between.setCellFeatures(f);
      sheet.addCell(between);
      jxl.write.Number greater = new jxl.write.Number(1, 3, 5);
      f = new WritableCellFeatures();
      f.setNumberValidation(2.5, WritableCellFeatures.GREATER_THAN);
      greater.setCellFeatures(f);
      sheet.addCell(greater);
      sheet.applySharedDataValidation(greater, 0, 4);
    });

    // Frozen panes on rows, columns and both.
    make("panes", book -> {
      int[][] panes = {{0, 1}, {2, 0}, {1, 3}};
      for (int i = 0; i < panes.length; ++i) {
        WritableSheet sheet = book.createSheet("Panes" + i, i);
        table(sheet, 30);
        sheet.getSettings().setHorizontalFreeze(panes[i][0]);
        sheet.getSettings().setVerticalFreeze(panes[i][1]);
      }
    });

    // Outlines of rows and columns, collapsed and open.
    make("outlines", book -> {
      WritableSheet sheet = book.createSheet("Outlines", 0);
      table(sheet, 14);
      sheet.setRowGroup(1, 10, false);
      sheet.setRowGroup(2, 5, true);
      sheet.setColumnGroup(1, 2, false);
      sheet.addCell(new Formula(2, 15, "SUBTOTAL(9,C2:C15)"));
    });

    // Protection of the workbook and of sheets, with and without a password.
    make("protection", book -> {
      WritableSheet open = book.createSheet("Protected", 0);
      WritableCellFormat unlocked = new WritableCellFormat();
      unlocked.setLocked(false);
      open.addCell(new Label(0, 0, "locked"));
      open.addCell(new Label(0, 1, "unlocked", unlocked));
      open.getSettings().setProtected(true);
      WritableSheet password = book.createSheet("Password", 1);
      password.addCell(new Label(0, 0, "protected with a password"));
      password.getSettings().setProtected(true);
      password.getSettings().setPassword("morvaine");
      book.setProtected(true);
    });

    // Hyperlinks to the web, to files and inside the workbook.
    make("hyperlinks", book -> {
      WritableSheet sheet = book.createSheet("Links", 0);
      WritableSheet target = book.createSheet("Target", 1);
      target.addCell(new Label(1, 2, "target cell"));
      sheet.setColumnView(0, 40);
      sheet.addHyperlink(new WritableHyperlink(0, 0, new URL("http://www.example.com/")));
      sheet.addHyperlink(new WritableHyperlink(0, 1, 0, 1, new URL("https://www.example.com/a?b=1"), "Shown text"));
      sheet.addHyperlink(new WritableHyperlink(0, 2, new URL("mailto:someone@example.com")));
      sheet.addHyperlink(new WritableHyperlink(0, 3, "Inside the workbook", target, 1, 2));
      sheet.addHyperlink(new WritableHyperlink(0, 4, new File("other.xls"), "A file beside it"));
      sheet.addHyperlink(new WritableHyperlink(0, 5, 1, 6, new URL("http://www.example.org/range")));
    });

    // Page setup: orientation, paper, margins, headers and footers, breaks and fitting.
    make("page-setup", book -> {
      WritableSheet sheet = book.createSheet("Setup", 0);
      table(sheet, 40);
      jxl.SheetSettings s = sheet.getSettings();
      s.setOrientation(PageOrientation.LANDSCAPE);
      s.setPaperSize(PaperSize.A4);
      s.setTopMargin(1.2);
      s.setLeftMargin(0.5);
      s.setHeaderMargin(0.4);
      s.getHeader().getLeft().append("Left");
      s.getHeader().getCentre().appendPageNumber();
      s.getFooter().getRight().appendDate();
      s.setHorizontalCentre(true);
      s.setPrintGridLines(true);
      sheet.addRowPageBreak(20);
      sheet.addColumnPageBreak(2);
      WritableSheet fit = book.createSheet("Fit", 1);
      table(fit, 10);
      fit.getSettings().setFitToPages(true);
      fit.getSettings().setFitWidth(1);
      fit.getSettings().setFitHeight(0);
    });

    // The encodings the writer offers for its text: the default, Windows-1252 and UTF-8 settings.
    for (String encoding : new String[] {"Cp1252", "UTF8", "Cp1251"}) {
      WorkbookSettings s = settings();
      s.setEncoding(encoding);
      make("encoding-" + encoding.toLowerCase(), s, book -> {
        WritableSheet sheet = book.createSheet("Sheet \u00e9\u00e8", 0);
        sheet.addCell(new Label(0, 0, "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e"));
        sheet.addCell(new Label(0, 1, "\u20ac100 \u00a350 \u00a530"));
        sheet.addCell(new Label(0, 2, "Cyrillic \u0434\u0430 \u043d\u0435\u0442"));
        sheet.addCell(new Label(0, 3, "\u65e5\u672c\u8a9e"));
      });
    }

    // Sample workbooks read and written back, with one cell added.
    for (int i = 2; i < args.length; ++i) {
      File in = new File(args[i]);
      String name = in.getName().replaceFirst("\\.xls$", "");
      try {
        Workbook read = Workbook.getWorkbook(in, settings());
        WritableWorkbook copy = Workbook.createWorkbook(new File(out, "copy-" + name + ".xls"), read, settings());
        WritableSheet first = copy.getSheet(0);
        first.addCell(new Label(first.getColumns(), 0, "added by the copy"));
        copy.write();
        copy.close();
        read.close();
      } catch (Exception e) {
        System.err.println("JExcelAPI cannot copy " + in.getName() + ": " + e);
        new File(out, "copy-" + name + ".xls").delete();
      }
    }
  }
}
