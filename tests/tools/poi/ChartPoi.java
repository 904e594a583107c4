// Prints the charts of an XLS file as Apache POI's HSSF reader sees them, from the chart records:
// per sheet, per chart in record order,
//   chart<TAB>sheet<TAB>k<TAB>type<TAB>series count<TAB>title
// then per series
//   series<TAB>sheet<TAB>k<TAB>j<TAB>name<TAB>values<TAB>categories<TAB>point count
// (sheet and chart from 0, series from 1; name: the series' linked name formula, else its own
// text; values and categories: the linked formulas, "" when none; a part POI cannot render prints
// as "?"). Usage: java -cp poi.jar:... ChartPoi FILE.xls...; each file's lines follow a line
// "file<TAB>FILE", and a file POI refuses prints "error<TAB>reason".
import java.io.FileInputStream;
import org.apache.poi.hssf.model.HSSFFormulaParser;
import org.apache.poi.hssf.record.chart.LinkedDataRecord;
import org.apache.poi.hssf.usermodel.HSSFChart;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.formula.ptg.Ptg;

public class ChartPoi {
  interface Part { String get() throws Exception; }

  static String safe(Part part) {
    try {
      String s = part.get();
      return s == null ? "" : s.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    } catch (Throwable e) {
      return "?";
    }
  }

  // The formula of a linked-data record: only a reference (type 2) has one.
  static String formula(HSSFWorkbook book, LinkedDataRecord link) {
    if (link == null || link.getReferenceType() != LinkedDataRecord.REFERENCE_TYPE_WORKSHEET) return "";
    return safe(() -> {
      Ptg[] ptgs = link.getFormulaOfLink();
      return ptgs == null || ptgs.length == 0 ? "" : HSSFFormulaParser.toFormulaString(book, ptgs);
    });
  }

  public static void main(String[] args) {
    for (String file : args) {
      System.out.println("file\t" + file);
      try {
        print(file);
      } catch (Throwable e) {
        System.out.println("error\t" + String.valueOf(e).replace('\n', ' '));
      }
    }
  }

  static void print(String file) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook(new FileInputStream(file))) {
      for (int s = 0; s < book.getNumberOfSheets(); ++s) {
        HSSFChart[] charts = HSSFChart.getSheetCharts(book.getSheetAt(s));
        for (int k = 0; k < charts.length; ++k) {
          HSSFChart chart = charts[k];
          HSSFChart.HSSFSeries[] series = chart.getSeries();
          System.out.println("chart\t" + s + "\t" + k + "\t" + safe(() -> chart.getType().name().toLowerCase()) + "\t" +
                             series.length + "\t" + safe(chart::getChartTitle));
          for (int j = 0; j < series.length; ++j) {
            HSSFChart.HSSFSeries one = series[j];
            String name = formula(book, one.getDataName());
            if (name.isEmpty()) name = safe(one::getSeriesTitle);
            System.out.println("series\t" + s + "\t" + k + "\t" + (j + 1) + "\t" + name + "\t" +
                               formula(book, one.getDataValues()) + "\t" + formula(book, one.getDataCategoryLabels()) +
                               "\t" + safe(() -> String.valueOf(one.getNumValues())));
          }
        }
      }
    }
  }
}
