// JExcelAPI (Debian libjexcelapi-java, /usr/share/java/jxl.jar) workbooks:
//   jxl-copy.xls: a workbook with formulas and a picture, then copied as JExcelAPI copies
//     workbooks, with a formula added; the copy stores its formulas under the FORMULA id 0x0406.
//   jxl-copy-ministream.xls: a copy of a workbook that has a small stream beside its property
//     sets; the copy's root entry claims a mini stream larger than the sectors it has.
//   jxl-copy-addin.xls: a copy of a workbook whose formulas call add-in functions (ADDIN.xls, made
//     by PoiFixtures); the copy writes their EXTERNNAME records before the SUPBOOK records and
//     leaves out the add-in SUPBOOK that its EXTERNSHEET entries name.
// java -cp /usr/share/java/jxl.jar:. JxlFixtures OUTDIR PICTURE.png SOURCE.xls ADDIN.xls
import java.io.File;
import jxl.Workbook;
import jxl.write.Formula;
import jxl.write.Label;
import jxl.write.Number;
import jxl.write.WritableImage;
import jxl.write.WritableSheet;
import jxl.write.WritableWorkbook;

public class JxlFixtures {
  public static void main(String[] args) throws Exception {
    File dir = new File(args[0]);
    File original = File.createTempFile("jxl-original", ".xls");
    WritableWorkbook book = Workbook.createWorkbook(original);
    WritableSheet sheet = book.createSheet("Data", 0);
    sheet.addCell(new Label(0, 0, "Amount"));
    sheet.addCell(new Number(0, 1, 12.5));
    sheet.addCell(new Number(0, 2, 7.25));
    sheet.addCell(new Formula(0, 3, "SUM(A2:A3)"));
    sheet.addCell(new Formula(1, 3, "IF(A4>10,\"big\",\"small\")"));
    sheet.addImage(new WritableImage(2, 1, 2, 3, new File(args[1])));
    book.write();
    book.close();

    Workbook read = Workbook.getWorkbook(original);
    WritableWorkbook copy = Workbook.createWorkbook(new File(dir, "jxl-copy.xls"), read);
    copy.getSheet(0).addCell(new Formula(1, 1, "A2*2"));
    copy.write();
    copy.close();
    read.close();
    original.delete();

    Workbook source = Workbook.getWorkbook(new File(args[2]));
    WritableWorkbook sourceCopy = Workbook.createWorkbook(new File(dir, "jxl-copy-ministream.xls"), source);
    sourceCopy.write();
    sourceCopy.close();
    source.close();

    Workbook addin = Workbook.getWorkbook(new File(args[3]));
    WritableWorkbook addinCopy = Workbook.createWorkbook(new File(dir, "jxl-copy-addin.xls"), addin);
    addinCopy.write();
    addinCopy.close();
    addin.close();
  }
}
