// Prints the conditional formats of an XLS file as Apache POI's HSSF reader sees them, one line
// per rule: sheet, format, ranges, then the rule's type, operator, formulas, priority and the
// settings of data bars, icon sets and colour scales. A part POI cannot render prints as "?".
// Usage: java -cp poi.jar:... CondFmtPoi FILE.xls...; with more than one file each file's lines
// follow a line "file<TAB>FILE", and a file POI refuses prints "error<TAB>reason".
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.*;
import org.apache.poi.ss.usermodel.*;
import org.apache.poi.ss.util.CellRangeAddress;

public class CondFmtPoi {
  interface Part { String get() throws Exception; }

  static String safe(Part part) {
    try {
      String s = part.get();
      return s == null ? "null" : s;
    } catch (Throwable e) {
      return "?";
    }
  }

  static String threshold(ConditionalFormattingThreshold t) {
    if (t == null) return "null";
    return t.getRangeType() + "/" + safe(() -> t.getFormula() != null ? t.getFormula() : String.valueOf(t.getValue()));
  }

  static String thresholds(ConditionalFormattingThreshold[] ts) {
    StringBuilder b = new StringBuilder("[");
    for (int i = 0; i < ts.length; ++i) b.append(i > 0 ? "," : "").append(threshold(ts[i]));
    return b.append("]").toString();
  }

  public static void main(String[] args) throws Exception {
    if (args.length == 1) {
      print(args[0]);
      return;
    }
    for (String file : args) {
      System.out.println("file\t" + file);
      try {
        print(file);
      } catch (Throwable e) {
        System.out.println("error\t" + e);
      }
    }
  }

  static void print(String file) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook(new FileInputStream(file))) {
      for (int s = 0; s < book.getNumberOfSheets(); ++s) {
        HSSFSheetConditionalFormatting formats = book.getSheetAt(s).getSheetConditionalFormatting();
        for (int f = 0; f < formats.getNumConditionalFormattings(); ++f) {
          HSSFConditionalFormatting format = formats.getConditionalFormattingAt(f);
          StringBuilder ranges = new StringBuilder();
          for (CellRangeAddress r : format.getFormattingRanges())
            ranges.append(ranges.length() > 0 ? " " : "").append(r.formatAsString());
          for (int i = 0; i < format.getNumberOfRules(); ++i) {
            HSSFConditionalFormattingRule rule = format.getRule(i);
            StringBuilder line = new StringBuilder();
            line.append("sheet=").append(s).append("\tranges=").append(ranges);
            line.append("\ttype=").append(safe(() -> rule.getConditionType().type));
            line.append("\top=").append(safe(() -> String.valueOf(rule.getComparisonOperation())));
            line.append("\tf1=").append(safe(rule::getFormula1));
            line.append("\tf2=").append(safe(rule::getFormula2));
            line.append("\tpriority=").append(safe(() -> String.valueOf(rule.getPriority())));
            HSSFDataBarFormatting bar = rule.getDataBarFormatting();
            if (bar != null)
              line.append("\tbar=").append(threshold(bar.getMinThreshold())).append(",")
                  .append(threshold(bar.getMaxThreshold())).append(",").append(bar.getWidthMin()).append("-")
                  .append(bar.getWidthMax()).append(",ltr=").append(bar.isLeftToRight());
            HSSFIconMultiStateFormatting icons = rule.getMultiStateFormatting();
            if (icons != null)
              line.append("\ticons=").append(icons.getIconSet()).append(",reversed=").append(icons.isReversed())
                  .append(",only=").append(icons.isIconOnly()).append(",").append(thresholds(icons.getThresholds()));
            HSSFColorScaleFormatting scale = rule.getColorScaleFormatting();
            if (scale != null)
              line.append("\tscale=").append(scale.getNumControlPoints()).append(",")
                  .append(thresholds(scale.getThresholds()));
            System.out.println(line);
          }
        }
      }
    }
  }
}
