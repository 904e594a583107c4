// A range copied to the clipboard as text and as a small workbook, pasted back, and the workbook
// form read by xlrd.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexClipboardFormat.h"
#include "sarvex/core/SarvexException.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::Utf16ToUtf8;

namespace {

// Passes cell ranges through memory streams, as a clipboard would, and checks what arrives.
// Statement fills a small sheet, Copy turns a range of it into bytes in the wanted format, and the
// paste tests feed such bytes, or plain text, into a workbook and read it back through Cell.
// Message turns a raised ESarvexException into text, so that refusals can be compared.
// FormulaWithResult stores a result with the formula, and that result is what the text copy and
// the values-only paste have to show.
TCellValue FormulaWithResult(const std::u16string& text, double result) {
  return TCellValue(TFormula::Create(text, TSingleFormulaValue(result)));
}

// The cell as text: "" for empty, numbers without trailing zeros, "=..." for formulas.
std::string Cell(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = 0;
  const TCellValue v = xls.GetCellValue(row, col, xf);
  switch (v.Kind) {
  case TCellContentKind::Empty: return "";
  case TCellContentKind::Number: {
    // std::to_string writes six decimals: 12.5 gives "12.500000", cut to "12.5", and 25 gives
    // "25.000000", cut to "25." and then to "25". The decimal point stops the cut, so the zeros of
    // a number such as -700 are kept.
    std::string s = std::to_string(v.Value);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  case TCellContentKind::StringValue: return Utf16ToUtf8(v.Text.Value());
  // A formula gives its text, not its stored result; any other kind gives "?".
  default: return v.IsFormula() ? Utf16ToUtf8(v.AsFormula().Text) : "?";
  }
}

// A1:C3 of a statement: a heading row, two amounts and a formula with its result.
void Statement(TXlsFile& xls) {
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")));
  xls.SetCellValue(1, 2, TCellValue(std::u16string(u"Amount")));
  xls.SetCellValue(1, 3, TCellValue(std::u16string(u"Twice")));
  // The tab inside the text makes the text format quote this cell.
  xls.SetCellValue(2, 1, TCellValue(std::u16string(u"Caf\u00e9\tBar")));
  xls.SetCellValue(2, 2, TCellValue(12.5));
  xls.SetCellValue(2, 3, FormulaWithResult(u"=B2*2", 25));
  xls.SetCellValue(3, 2, TCellValue(-4.0));
  // With the flag off the stored 25 stands as the formula's result, and a test can tell a paste
  // that changes cells from one that does not by whether the flag comes on.
  xls.Set_NeedsRecalc(false);
}

// Returns its own copy of the bytes, because the stream ends with the call. It always passes a
// stream, so the case without one calls CopyToClipboardFormat directly.
std::vector<uint8_t> Copy(TXlsFile& xls, const TXlsCellRange& range, SarvexClipboardFormat format) {
  TMemoryStream stream;
  xls.CopyToClipboardFormat(range, format, &stream);
  return std::vector<uint8_t>(stream.Memory().begin(), stream.Memory().end());
}

// Other exception types are not caught here and fail the test. When f raises nothing the result is
// "no error", which contains none of the fragments the tests search for.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return "no error";
}

TEST(XlsFileClipboard, TextIsTabSeparatedUtf16WithoutByteOrderMark) {
  TXlsFile xls;
  Statement(xls);
  // The corners are given bottom right first, yet the expected text is that of A1:C2.
  const std::vector<uint8_t> bytes = Copy(xls, TXlsCellRange(2, 3, 1, 1), SarvexClipboardFormat::Text);
  std::u16string text;
  // Each character is two bytes, low byte first. The bound i + 1 keeps an odd last byte from being
  // read past the end; the check below reports such a length.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  EXPECT_EQ(bytes.size() % 2, 0u);
  // The formula appears as its result 25, and the last row ends with a newline too. A byte order
  // mark would show up before "Payee".
  EXPECT_EQ(Utf16ToUtf8(text), "Payee\tAmount\tTwice\n\"Caf\u00e9\tBar\"\t12.5\t25\n");
}

TEST(XlsFileClipboard, NothingHappensWithoutAStreamAndBadArgumentsRaise) {
  TXlsFile closed;
  // Without a stream the call returns quietly, even though no workbook is open and row 0 is out of
  // range.
  closed.CopyToClipboardFormat(TXlsCellRange(0, 0, 0, 0), SarvexClipboardFormat::Native, nullptr);
  EXPECT_EQ(Message([&] { Copy(closed, TXlsCellRange(1, 1, 1, 1), SarvexClipboardFormat::Text); }),
            "There is no open file.");
  TXlsFile xls;
  Statement(xls);
  EXPECT_NE(Message([&] { Copy(xls, TXlsCellRange(1, 1, 2, 2), SarvexClipboardFormat::Rendering); })
                .find("render engine has not been initialized"),
            std::string::npos);
  // Rows and columns count from 1, so row 0 here and column 0 in the next call are refused, each
  // message naming the wrong argument.
  EXPECT_NE(Message([&] { Copy(xls, TXlsCellRange(0, 1, 2, 2), SarvexClipboardFormat::Text); }).find("row"),
            std::string::npos);
  EXPECT_NE(Message([&] { xls.PasteFromTextClipboardFormat(1, 0, TVevInsertMode::InsertShiftDown, u"x"); })
                .find("column"),
            std::string::npos);
  // A pasted stream that holds no workbook raises the opening error and changes nothing.
  TMemoryStream noWorkbook(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  EXPECT_NE(Message([&] { xls.PasteFromXlsClipboardFormat(5, 1, noWorkbook, TVevInsertMode::InsertShiftDown, false); })
                .find("not on any on the formats supported"),
            std::string::npos);
  TMemoryStream empty;
  const std::string emptyMessage =
      Message([&] { xls.PasteFromXlsClipboardFormat(5, 1, empty, TVevInsertMode::InsertShiftDown, false); });
  // The wording for an empty stream is left open, but it must be an ordinary error and not an
  // internal one.
  EXPECT_NE(emptyMessage, "no error");
  EXPECT_EQ(emptyMessage.find("Internal Error"), std::string::npos) << emptyMessage;
  EXPECT_EQ(Cell(xls, 5, 1), "");
  EXPECT_EQ(Cell(xls, 2, 2), "12.5");
}

TEST(XlsFileClipboard, PastedTextIsInsertedAsTypedCells) {
  TXlsFile xls;
  Statement(xls);
  // Empty text inserts no row and leaves the recalculation flag off.
  xls.PasteFromTextClipboardFormat(2, 1, TVevInsertMode::InsertShiftDown, u"");
  EXPECT_EQ(Cell(xls, 2, 1), "Caf\u00e9\tBar");
  EXPECT_FALSE(xls.Get_NeedsRecalc());

  xls.PasteFromTextClipboardFormat(2, 1, TVevInsertMode::InsertShiftDown, u"Rent\t-700\n\"a\tb\"\t3");
  EXPECT_EQ(Cell(xls, 2, 1), "Rent");
  EXPECT_EQ(Cell(xls, 2, 2), "-700");
  EXPECT_EQ(Cell(xls, 3, 1), "a\tb");
  EXPECT_EQ(Cell(xls, 3, 2), "3");
  // The cells below moved down by the two pasted rows; the formula beside them follows its cell.
  EXPECT_EQ(Cell(xls, 4, 2), "12.5");
  // Only columns A and B, the width of the pasted text, moved down. C2 stays in place while its
  // reference goes from B2 to B4.
  EXPECT_EQ(Cell(xls, 2, 3), "=B4*2");
  EXPECT_TRUE(xls.Get_NeedsRecalc());
}

TEST(XlsFileClipboard, NativeCopyPastesIntoAnotherWorkbook) {
  TXlsFile source;
  Statement(source);
  const std::vector<uint8_t> bytes = Copy(source, TXlsCellRange(2, 2, 3, 3), SarvexClipboardFormat::Native);
  // An XLS workbook sits in an OLE compound file, which starts with the bytes D0 CF and whose
  // header alone takes 512 bytes.
  ASSERT_GT(bytes.size(), 512u);
  EXPECT_EQ(bytes[0], 0xD0);
  EXPECT_EQ(bytes[1], 0xCF);
  for (const bool valuesOnly : {false, true}) {
    SCOPED_TRACE(valuesOnly);
    TXlsFile dest;
    dest.NewFile(1);
    dest.SetCellValue(10, 4, TCellValue(std::u16string(u"below")));
    // Each pass reads from its own copy of the bytes, so the second paste starts from a full
    // stream.
    TMemoryStream stream{std::vector<uint8_t>(bytes)};
    dest.PasteFromXlsClipboardFormat(5, 4, stream, TVevInsertMode::InsertShiftDown, valuesOnly);
    EXPECT_EQ(Cell(dest, 5, 4), "12.5");
    // B2 lands in D5, three rows down and two columns right, and the relative reference moves with
    // it. With values only, the stored result takes the formula's place.
    EXPECT_EQ(Cell(dest, 5, 5), valuesOnly ? "25" : "=D5*2");
    EXPECT_EQ(Cell(dest, 6, 4), "-4");
    EXPECT_EQ(Cell(dest, 6, 5), "");
    EXPECT_EQ(Cell(dest, 5, 3), "");
    // The two copied rows push the text from row 10 to row 12.
    EXPECT_EQ(Cell(dest, 12, 4), "below");
  }
}

// The pasted workbook's filter arrives fitted to the pasted columns, or not at all when the range
// starts below its row.
TEST(XlsFileClipboard, PastedAutoFilterIsFittedToTheRange) {
  TXlsFile source;
  source.NewFile(1);
  for (int32_t c = 1; c <= 6; ++c) {
    source.SetCellValue(1, c, TCellValue(std::u16string(1, static_cast<char16_t>(u'A' + c - 1))));
    source.SetCellValue(2, c, TCellValue(double(c)));
  }
  source.SetAutoFilter(1, 1, 6);
  struct TCase {
    TXlsCellRange Copied;
    bool Filter;
  };
  // C1:D2 includes the filter's row 1, while C2:D2 starts below it.
  for (const TCase& c : {TCase{TXlsCellRange(1, 3, 2, 4), true}, TCase{TXlsCellRange(2, 3, 2, 4), false}}) {
    TMemoryStream stream{Copy(source, c.Copied, SarvexClipboardFormat::Native)};
    TXlsFile dest;
    dest.NewFile(1);
    // The range is pasted at the position it was copied from, so the fitted filter is expected at
    // row 1, columns 3 to 4.
    dest.PasteFromXlsClipboardFormat(c.Copied.Top, 3, stream, TVevInsertMode::InsertShiftDown, false);
    EXPECT_EQ(dest.HasAutoFilter(), c.Filter);
    if (!c.Filter) continue;
    const TXlsCellRange filter = dest.GetAutoFilterRange();
    EXPECT_EQ(filter.Top, 1);
    EXPECT_EQ(filter.Left, 3);
    EXPECT_EQ(filter.Right, 4);
    EXPECT_EQ(Cell(dest, 1, 3), "C");
    EXPECT_EQ(Cell(dest, 2, 4), "4");
  }
}

TEST(XlsFileClipboardInterop, NativeCopyReadsInXlrd) {
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  TXlsFile source;
  Statement(source);
  morvaine::test::TTempDir dir;
  const std::vector<uint8_t> bytes = Copy(source, TXlsCellRange(1, 1, 3, 2), SarvexClipboardFormat::Native);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(dir.Path / "clip.xls", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const morvaine::test::TRun run = morvaine::test::Shell(
      "/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
      "print([[c.value for c in s.row(r)] for r in range(s.nrows)])\" " +
          (dir.Path / "clip.xls").string(),
      morvaine::test::TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  // Python prints the tab as an escape, hence the doubled backslash, and xlrd gives the empty A3
  // as an empty string.
  EXPECT_EQ(run.Out, "[['Payee', 'Amount'], ['Caf\u00e9\\tBar', 12.5], ['', -4.0]]\n");
}

} // namespace
