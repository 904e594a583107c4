// Apache POI HSSF (Debian libapache-poi-java, /usr/share/java/poi.jar) workbooks:
//   poi-name-description.xls: defined names with a description (setComment), which HSSF writes
//     as 8-bit characters without the text's option byte; one of them with letters past ASCII.
//   poi-addin.xls: formulas that call the add-in functions EOMONTH and NETWORKDAYS, which HSSF
//     writes as names of an add-in SUPBOOK (the source of JxlFixtures' jxl-copy-addin.xls).
// java -cp /usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:. PoiFixtures OUTDIR
import java.io.File;
import java.io.FileOutputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Name;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiFixtures {
  public static void main(String[] args) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      Sheet sheet = book.createSheet("Rates");
      Row row = sheet.createRow(0);
      row.createCell(0).setCellValue("Rate");
      row.createCell(1).setCellValue(0.25);
      Name rate = book.createName();
      rate.setNameName("TaxRate");
      rate.setRefersToFormula("Rates!$B$1");
      rate.setComment("Tax rate for the year");
      Name plain = book.createName();
      plain.setNameName("Label");
      plain.setRefersToFormula("Rates!$A$1");
      Name accented = book.createName();
      accented.setNameName("Fee");
      accented.setRefersToFormula("Rates!$B$1*2");
      accented.setComment("Gebühr für Überweisung");
      sheet.createRow(1).createCell(0).setCellFormula("TaxRate*100");
      try (FileOutputStream out = new FileOutputStream(new File(args[0], "poi-name-description.xls"))) {
        book.write(out);
      }
    }
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      Sheet sheet = book.createSheet("Dates");
      Row row = sheet.createRow(0);
      row.createCell(0).setCellValue(45000);
      row.createCell(1).setCellFormula("EOMONTH(A1,1)");
      row.createCell(2).setCellFormula("A1+1");
      sheet.createRow(1).createCell(1).setCellFormula("NETWORKDAYS(A1,B1)");
      try (FileOutputStream out = new FileOutputStream(new File(args[0], "poi-addin.xls"))) {
        book.write(out);
      }
    }
  }
}
