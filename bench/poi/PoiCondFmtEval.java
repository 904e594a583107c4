// Apache POI's side of the conditional-format benchmark: builds in POI the same workbook as the
// library's side (one sheet, 26,000 rows x 10 columns of numbers, a cell-is rule "> 500", a colour
// scale and a top 10 over all of it) and times ConditionalFormattingEvaluator over every cell.
// POI's BIFF8 API cannot make a top 10 rule, and it marks its own BIFF8 rules stop-if-true, so the
// evaluator is given the three rules (priorities 1, 2, 3, none stopping) through its rule list.
// Usage: PoiCondFmtEval <runs> [detail] (detail: each matching rule on standard error). Prints the fastest run's seconds, its CPU seconds and the number of
// matching rules found.
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.lang.reflect.Proxy;
import java.util.ArrayList;
import java.util.List;

import org.apache.poi.hssf.usermodel.HSSFFormulaEvaluator;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.formula.ConditionalFormattingEvaluator;
import org.apache.poi.ss.formula.EvaluationConditionalFormatRule;
import org.apache.poi.ss.formula.WorkbookEvaluatorProvider;
import org.apache.poi.ss.usermodel.ComparisonOperator;
import org.apache.poi.ss.usermodel.ConditionFilterData;
import org.apache.poi.ss.usermodel.ConditionFilterType;
import org.apache.poi.ss.usermodel.ConditionType;
import org.apache.poi.ss.usermodel.ConditionalFormatting;
import org.apache.poi.ss.usermodel.ConditionalFormattingRule;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;
import org.apache.poi.ss.util.CellRangeAddress;
import org.apache.poi.ss.util.CellReference;

public class PoiCondFmtEval {
  static final int ROWS = 26000, COLS = 10;

  // The value of a cell: the library's side computes the same (bench/sarvex_condfmt.cpp).
  static double value(int r, int c) { return ((long) (r * COLS + c) * 7919L % 10007L) / 10.0; }

  @SuppressWarnings("unchecked")
  static <T> T stub(Class<T> type, java.util.function.Function<String, Object> answer) {
    return (T) Proxy.newProxyInstance(type.getClassLoader(), new Class<?>[] {type}, (p, m, a) -> {
      Object v = answer.apply(m.getName());
      if (v != null) return v;
      Class<?> rt = m.getReturnType();
      if (rt == boolean.class) return false;
      if (rt == int.class) return 0;
      if (rt == long.class) return 0L;
      if (rt == byte.class) return (byte) 0;
      return null;
    });
  }

  // The evaluator with the top 10 rule added after the sheet's own rules.
  static class Evaluator extends ConditionalFormattingEvaluator {
    private final CellRangeAddress[] ranges;
    private List<EvaluationConditionalFormatRule> rules;
    Evaluator(HSSFWorkbook wb, WorkbookEvaluatorProvider provider, CellRangeAddress[] ranges) {
      super(wb, provider);
      this.ranges = ranges;
    }
    @Override
    protected List<EvaluationConditionalFormatRule> getRules(Sheet sheet) {
      if (rules != null) return rules;
      ConditionFilterData top = stub(ConditionFilterData.class, n -> n.equals("getRank") ? 10L : null);
      ConditionalFormattingRule cellIs = rule(ConditionType.CELL_VALUE_IS, 1, n -> {
        if (n.equals("getComparisonOperation")) return ComparisonOperator.GT;
        return n.equals("getFormula1") ? "500" : null;
      });
      ConditionalFormattingRule scale = rule(ConditionType.COLOR_SCALE, 2, n -> null);
      ConditionalFormattingRule top10 = rule(ConditionType.FILTER, 3, n -> {
        if (n.equals("getConditionFilterType")) return ConditionFilterType.TOP_10;
        return n.equals("getFilterConfiguration") ? top : null;
      });
      rules = new ArrayList<>();
      ConditionalFormattingRule[] all = {cellIs, scale, top10};
      for (int i = 0; i < all.length; i++) {
        ConditionalFormatting format = stub(ConditionalFormatting.class, n -> {
          switch (n) {
            case "getFormattingRanges": return ranges;
            case "getNumberOfRules": return 1;
            default: return null;
          }
        });
        rules.add(new EvaluationConditionalFormatRule(getWorkbookEvaluator(), sheet, format, i, all[i], 0, ranges));
      }
      return rules;
    }
  }

  static ConditionalFormattingRule rule(ConditionType type, int priority, java.util.function.Function<String, Object> more) {
    return stub(ConditionalFormattingRule.class, n -> {
      switch (n) {
        case "getConditionType": return type;
        case "getPriority": return priority;
        default: return more.apply(n);
      }
    });
  }

  public static void main(String[] args) throws Exception {
    int runs = args.length > 0 ? Integer.parseInt(args[0]) : 3;
    boolean detail = args.length > 1 && args[1].equals("detail");
    HSSFWorkbook wb = new HSSFWorkbook();
    HSSFSheet sheet = wb.createSheet("Sheet1");
    for (int r = 0; r < ROWS; r++) {
      Row row = sheet.createRow(r);
      for (int c = 0; c < COLS; c++) row.createCell(c).setCellValue(value(r, c));
    }
    CellRangeAddress[] ranges = {new CellRangeAddress(0, ROWS - 1, 0, COLS - 1)};

    ThreadMXBean threads = ManagementFactory.getThreadMXBean();
    double best = Double.MAX_VALUE, bestCpu = Double.MAX_VALUE;
    long matches = 0;
    for (int run = 0; run < runs; run++) {
      long start = System.nanoTime(), cpuStart = threads.getCurrentThreadCpuTime();
      Evaluator eval = new Evaluator(wb, HSSFFormulaEvaluator.create(wb, null, null), ranges);
      long found = 0;
      for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++) {
          List<EvaluationConditionalFormatRule> hits =
              eval.getConditionalFormattingForCell(new CellReference("Sheet1", r, c, false, false));
          found += hits.size();
          if (detail) for (EvaluationConditionalFormatRule h : hits) System.err.println(h.getRule().getConditionType() + " " + r + " " + c);
        }
      best = Math.min(best, (System.nanoTime() - start) / 1e9);
      bestCpu = Math.min(bestCpu, (threads.getCurrentThreadCpuTime() - cpuStart) / 1e9);
      matches = found;
    }
    System.out.printf("%.6f %.6f %d%n", best, bestCpu, matches);
  }
}
