// Cell formats, fonts and text conversion of the workbook object over the globals of the 97-2003
// empty workbook.
#include <gtest/gtest.h>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/FormatRecord.h"
#include "tools/templates/EmptyWorkbooks.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileFormatsTest {

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// US conventions with the currency pattern the cases name: "$", symbol first, "($1)" negatives.
const TSarvexFormatSettings& UsCulture() {
  // Built on first use and kept until the program ends, because the workbooks are given its
  // address. The invariant settings are filled in first, so fields not overridden here keep those
  // values.
  static const std::unique_ptr<TSarvexFormatSettings> culture = [] {
    TFormatSettings f;
    CreateInvariantFormat(f);
    f.CurrencyString = u"$";
    f.CurrencyFormat = 0;
    f.NegCurrFormat = 0;
    f.CurrencyDecimals = 2;
    f.DecimalSeparator = u'.';
    f.ThousandSeparator = u',';
    f.DateSeparator = u'/';
    f.TimeSeparator = u':';
    f.ShortDateFormat = u"M/d/yyyy";
    f.LongTimeFormat = u"h:mm:ss AMPM";
    f.TimeAMString = u"AM";
    f.TimePMString = u"PM";
    return std::make_unique<TSarvexFormatSettings>(f, "en_US");
  }();
  return *culture;
}

// Googletest makes a new fixture object for each test, so every test starts with a freshly opened
// workbook. The tests rely on this when they compare format and style counts before and after an
// edit.
class XlsFileFormatsTest : public ::testing::Test {
protected:
  std::vector<uint8_t> bytes = templates::EmptyWorkbook2003();
  TXlsFile xls;
  void SetUp() override {
    TReadOnlyMemoryStream in(bytes);
    xls.Open(in, TFileFormats::Xls, u'\t', 1, 1, {});
    xls.FormatSettings = &UsCulture();
  }
};

// Gives the message of a library error, or "(none)" when the action returns normally, so a missing
// error shows up as a text mismatch. Exceptions of other types pass through and fail the test.
std::u16string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(none)";
}

} // namespace

TEST_F(XlsFileFormatsTest, OpenedGlobalsAnswerFormatsAndFonts) {
  EXPECT_EQ(xls.Get_ActiveSheet(), 1);
  EXPECT_EQ(xls.Get_SheetCount(), 1);
  EXPECT_EQ(xls.Get_FileFormatWhenOpened(), TFileFormats::Xls);
  EXPECT_EQ(xls.GetDefaultFont().Name, u"Arial");
  EXPECT_EQ(xls.GetDefaultFont().Size20, 200);
  EXPECT_EQ(xls.Get_GetDefaultFontNormalStyle().Name, u"Arial");
  const int32_t count = xls.Get_FormatCount();
  ASSERT_GE(count, 1);
  EXPECT_FALSE(xls.GetFormat(0).IsStyle);
  EXPECT_EQ(xls.GetFormat(0).Font.Name, u"Arial");
  EXPECT_EQ(xls.GetFormatString(count + 5), xls.GetFormatString(0)); // outside the list: format 0
  // An index below the list is answered as not wrapping, without an error.
  EXPECT_FALSE(xls.GetFormatWraps(-1));
  // The property sets of the source are kept for the next save.
  EXPECT_FALSE(xls.OtherStreams.empty());
  EXPECT_EQ(xls.GetStandardProperty(static_cast<TPropertyId>(18)).empty(), false);
}

TEST_F(XlsFileFormatsTest, AddFormatFindsEqualFormatsAndKeepsTheCallersValue) {
  const int32_t count = xls.Get_FormatCount();
  TVevFormat f = xls.GetFormat(0);
  f.Format = u"0.000";
  // AddFormat stores this colour as the automatic font colour, but only in its own copy: f still
  // has the border kind afterwards. The second AddFormat with the unchanged f must therefore match
  // on the adjusted value, or it would add a duplicate.
  f.Font.Color = TExcelColor::FromAutomatic(TAutomaticColor::DefaultForeground); // the border kind
  const int32_t added = xls.AddFormat(f);
  EXPECT_EQ(added, count);
  EXPECT_EQ(xls.Get_FormatCount(), count + 1);
  EXPECT_EQ(xls.AddFormat(f), added);
  EXPECT_EQ(xls.Get_FormatCount(), count + 1);
  EXPECT_EQ(xls.GetFormat(added).Format, u"0.000");
  EXPECT_EQ(xls.GetFormat(added).Font.Color.AutomaticFillType(), TAutomaticColor::Font);
  EXPECT_EQ(f.Font.Color.AutomaticFillType(), TAutomaticColor::DefaultForeground);
  EXPECT_EQ(xls.GetFormatString(added), u"0.000");

  // Replacing an entry in place, and the checks of both operations.
  f.WrapText = true;
  f.Font.Color = TExcelColor::FromAutomatic(TAutomaticColor::Font);
  xls.SetFormat(added, f);
  EXPECT_TRUE(xls.GetFormatWraps(added));
  const auto num = [](int32_t n) {
    const std::string t = std::to_string(n);
    return std::u16string(t.begin(), t.end());
  };
  // One format was added to the original count, so the valid indexes are 0 to count and count + 1
  // is the first one refused. SetFormat replaces entries and does not extend the list.
  EXPECT_EQ(ErrorOf([&] { xls.SetFormat(count + 1, f); }),
            u"Invalid value for parameter \"FormatIndex\": " + num(count + 1) + u" is not on the range 0 - " + num(count));
  TVevFormat style = f;
  style.IsStyle = true;
  // The entry replaced in place is found by its new contents and keeps its index. The style copy
  // differs from f only in IsStyle, so that flag alone causes the refusal.
  EXPECT_EQ(xls.AddFormat(f), added);
  EXPECT_NE(ErrorOf([&] { xls.AddFormat(style); }).find(u"Style formats cannot be added with AddFormat"), std::u16string::npos);
}

TEST_F(XlsFileFormatsTest, ConvertStringRecognitionTable) {
  // The expected date formats are asked for with the same settings the workbook uses, so the table
  // holds whatever patterns those settings produce. Text that calls for no format of its own is
  // expected to leave format 0.
  const std::u16string date14 = TFormatRecordList::XlsBuiltInFormats(14, &UsCulture());
  const std::u16string date22 = TFormatRecordList::XlsBuiltInFormats(22, &UsCulture());
  const std::u16string general = xls.GetFormat(0).Format;
  struct Case {
    std::u16string text;
    TCellContentKind kind;
    double value;
    std::u16string format;
  };
  // Dates are day serials and times fractions of a day: 10:30 is 10.5 / 24 = 0.4375, and
  // 12/31/2023 10:30 is 45291.4375. A percentage is divided by 100, so 12.5% is stored as 0.125.
  // The format follows how the text was typed: $1,234 gets no decimals, $1,234.56 gets two.
  const Case cases[] = {
      {u"12.5%", TCellContentKind::Number, 0.125, u"0.00%"},
      {u"12%", TCellContentKind::Number, 0.12, u"0%"},
      {u"1e3", TCellContentKind::Number, 1000, u"0.00E+00"},
      {u"-42.75", TCellContentKind::Number, -42.75, general},
      {u"$1,234.56", TCellContentKind::Number, 1234.56, u"$###,###.00_);[Red]\\($###,###.00\\)"},
      {u"$1,234", TCellContentKind::Number, 1234, u"$###,###_);[Red]\\($###,###\\)"},
      {u"true", TCellContentKind::Boolean, 1, general},
      {u"FALSE", TCellContentKind::Boolean, 0, general},
      {u"12/31/2023", TCellContentKind::DateTime, 45291, date14},
      {u"12/31/2023 10:30", TCellContentKind::DateTime, 45291 + 10.5 / 24, date22},
      {u"10:30", TCellContentKind::DateTime, 10.5 / 24, u"h:mm"},
      {u"10:30:15 PM", TCellContentKind::DateTime, (22.5 + 15.0 / 3600) / 24, u"h:mm:ss AM/PM"},
      {u"=1+1", TCellContentKind::Formula, 0, general},
      {u"=1+", TCellContentKind::StringValue, 0, general}, // not a formula: the next rules decide
      {u"=", TCellContentKind::StringValue, 0, general},
      {u"ACME Corp 00123", TCellContentKind::StringValue, 0, general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // The format index goes in as the cell's present format and comes out as the chosen one. It is
    // reset for each case, so a format picked for one text cannot influence the next.
    int32_t xf = 0;
    const TCellValue v = xls.ConvertString(TRichString(c.text), xf, {});
    EXPECT_EQ(v.Kind, c.kind);
    // Strings and formulas are compared by their text, and the 0 in their table rows is not used.
    // Booleans carry 1 or 0 in Value, so they are checked with the numbers and dates.
    if (c.kind == TCellContentKind::StringValue || c.kind == TCellContentKind::Formula) EXPECT_EQ(v.Text.Value(), c.text);
    else EXPECT_NEAR(v.Value, c.value, 1e-9);
    EXPECT_EQ(xls.GetFormat(xf).Format, c.format);
    if (c.format == general) EXPECT_EQ(xf, 0);
  }

  int32_t xf = 0;
  // Empty text converts to an empty cell value, not to a string of length zero.
  EXPECT_EQ(xls.ConvertString(TRichString(u""), xf, {}).Kind, TCellContentKind::Empty);
  // Two lines switch wrapping on; one line leaves the format alone.
  const TCellValue twoLines = xls.ConvertString(TRichString(u"first\nsecond"), xf, {});
  EXPECT_EQ(twoLines.Text.Value(), u"first\nsecond");
  EXPECT_TRUE(xls.GetFormat(xf).WrapText);
  // Without this reset the single line would start from the wrapping format, and the check could
  // not show that format 0 is left alone.
  xf = 0;
  xls.ConvertString(TRichString(u"first second"), xf, {});
  EXPECT_EQ(xf, 0);

  // With date formats only an exact match is a date; a format that shows the date as typed is kept.
  xf = 0;
  const std::u16string iso = u"yyyy-MM-dd"; // date patterns: M months, m minutes
  // Once a list of date formats is passed, the patterns of the culture no longer count: the text
  // that was a date in the table above is now a plain string.
  EXPECT_EQ(xls.ConvertString(TRichString(u"12/31/2023"), xf, std::span<const std::u16string>(&iso, 1)).Kind,
            TCellContentKind::StringValue);
  TVevFormat shown = xls.GetFormat(0);
  // The number format writes months as mm where the date pattern has MM. Both show the date as
  // 2023-12-31, so the conversion keeps this format instead of choosing another.
  shown.Format = u"yyyy-mm-dd";
  xf = xls.AddFormat(shown);
  const int32_t isoXF = xf;
  EXPECT_EQ(xls.ConvertString(TRichString(u"2023-12-31"), xf, std::span<const std::u16string>(&iso, 1)).Kind,
            TCellContentKind::DateTime);
  EXPECT_EQ(xf, isoXF);
}

TEST_F(XlsFileFormatsTest, CellValuesOfEveryKindAndTheirChecks) {
  struct Case {
    int32_t col;
    TCellValue value;
  };
  const Case cases[] = {
      {1, TCellValue(2.5)}, {2, TCellValue(std::u16string(u"text"))}, {3, TCellValue(true)},
      {4, TCellValue(TVevFormulaErrorValue::ErrNA)}, {5, TCellValue(int32_t{7})},
  };
  // Opening leaves the workbook with nothing to recalculate; storing values sets the flag.
  EXPECT_FALSE(xls.Get_NeedsRecalc());
  for (const Case& c : cases) xls.SetCellValue(1, c.col, c.value, -1);
  EXPECT_TRUE(xls.Get_NeedsRecalc());
  for (const Case& c : cases) {
    // Starts at a value no check expects, so the 0 below proves that GetCellValue wrote the index.
    // Cells stored with -1 and no earlier format read back as format 0.
    int32_t xf = -2;
    const TCellValue v = xls.GetCellValue(1, c.col, xf);
    EXPECT_EQ(v.Kind, c.value.Kind) << c.col;
    EXPECT_EQ(v.Value, c.value.Value) << c.col;
    EXPECT_EQ(v.Text.Value(), c.value.Text.Value()) << c.col;
    EXPECT_EQ(xf, 0) << c.col;
  }
  xls.SetCellValue(2, 1, 3.0, 0);
  // Storing an empty value clears A1. Both forms of GetCellValue, for the active sheet and for a
  // given sheet number, must then report it as empty.
  xls.SetCellValue(1, 1, TCellValue(), -1);
  int32_t xf = 0;
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Kind, TCellContentKind::Empty);
  EXPECT_EQ(xls.GetCellValue(1, 1, 1, xf).Kind, TCellContentKind::Empty);

  // Rows, columns and sheets count from 1. Column 16385 is the first past the 16384 columns of the
  // XLSX grid, and it is refused with that limit although the workbook was opened from an XLS
  // file.
  EXPECT_EQ(ErrorOf([&] { xls.SetCellValue(0, 1, 1.0, -1); }), u"Invalid row index: \"0\"");
  EXPECT_EQ(ErrorOf([&] { xls.SetCellValue(1, 16385, 1.0, -1); }), u"Invalid column index: \"16385\"");
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValue(2, 1, 1, xf); }), u"Sheet number \"2\" invalid. Must be between 1 and 1");
}

TEST_F(XlsFileFormatsTest, SetCellFromStringStoresTheConvertedValueWithItsFormat) {
  xls.SetCellFromString(3, 2, u"12.5%");
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(3, 2, xf).Value, 0.125);
  EXPECT_EQ(xls.GetFormat(xf).Format, u"0.00%");
  EXPECT_EQ(xls.GetCellFormat(3, 2), xf);

  // A cell that already shows percentages keeps its format for the next percentage.
  xls.SetCellFromString(3, 2, u"50.5%");
  EXPECT_EQ(xls.GetCellFormat(3, 2), xf);

  xls.SetCellFromString(4, 1, u"Corner Shop");
  EXPECT_EQ(xls.GetCellValue(4, 1, xf).Text.Value(), u"Corner Shop");
  EXPECT_EQ(xf, 0);
  // Entering empty text removes the value that was there.
  xls.SetCellFromString(4, 1, u"");
  EXPECT_EQ(xls.GetCellValue(4, 1, xf).Kind, TCellContentKind::Empty);
}

TEST_F(XlsFileFormatsTest, ApplyingPartsOfAFormatToARectangle) {
  // A large rectangle of one format: the combined format is made once.
  const int32_t count = xls.Get_FormatCount();
  TVevFormat bold = xls.GetFormat(0);
  bold.Font.Style = TVevFontStyles::Bold;
  // Only the parts marked here are taken from the given format; the rest of each cell's own format
  // stays. The mask limits this change to the bold style.
  TVevApplyFormat fontOnly;
  fontOnly.Font.StyleMask = TVevFontStyles::Bold;
  // All 4000 cells start from the same format and so end with the same combination. It is appended
  // once, at index count, and the first and last cells of the block both lead to it.
  xls.SetCellFormat(1, 1, 200, 20, bold, fontOnly, false);
  EXPECT_EQ(xls.Get_FormatCount(), count + 1);
  EXPECT_EQ(xls.GetCellFormat(200, 20), count);
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(1, 1)).Font.Style, TVevFontStyles::Bold);

  // The outline of a 3x3 block: eight cells change, the centre keeps its format.
  TVevFormat lines = xls.GetFormat(0);
  lines.Borders.SetAllBorders(TVevBorderStyle::Thin, TExcelColor::Automatic());
  TVevApplyFormat outline;
  outline.Borders.SetAllMembers(true);
  // The last argument makes the borders an outline: though all sides are marked, each cell gets
  // only those on the edge of the block. The corner at row 301, column 1 gets top and left, and
  // the cell at row 302, column 3 only the right side.
  xls.SetCellFormat(301, 1, 303, 3, lines, outline, true);
  // GetCellFormat answers -1 for a cell that has no format, so this also shows that the centre was
  // not given one.
  EXPECT_EQ(xls.GetCellFormat(302, 2), -1);
  const TVevFormat corner = xls.GetFormat(xls.GetCellFormat(301, 1));
  EXPECT_EQ(corner.Borders.Top.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(corner.Borders.Left.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(corner.Borders.Bottom.Style, TVevBorderStyle::None);
  EXPECT_EQ(corner.Borders.Right.Style, TVevBorderStyle::None);
  const TVevFormat side = xls.GetFormat(xls.GetCellFormat(302, 3));
  EXPECT_EQ(side.Borders.Right.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(side.Borders.Top.Style, TVevBorderStyle::None);
}

TEST_F(XlsFileFormatsTest, NamedAndBuiltInStyles) {
  const int32_t styles = xls.Get_StyleCount();
  ASSERT_GE(styles, 1);
  EXPECT_EQ(xls.GetStyleName(1).empty(), false);
  // A built-in style the workbook does not hold answers its default; converted, it is ready for
  // AddFormat.
  const TVevFormat good = xls.GetStyle(u"Good", true);
  EXPECT_FALSE(good.IsStyle);
  EXPECT_EQ(good.Parent, u"Good");
  EXPECT_GE(xls.AddFormat(good), 0);
  EXPECT_EQ(xls.Get_StyleCount(), styles + 1); // the cell format's parent style was created


  TVevFormat mine = xls.GetFormat(0);
  mine.Format = u"0.0";
  // The format passed in is a cell format, yet it is stored as a style. The count is now two above
  // the start: Good, created by AddFormat, and Mine.
  xls.SetStyle(u"Mine", mine);
  EXPECT_EQ(xls.Get_StyleCount(), styles + 2);
  EXPECT_TRUE(xls.GetStyle(u"Mine", false).IsStyle);
  EXPECT_EQ(xls.GetStyle(u"Mine", false).Format, u"0.0");
  xls.RenameStyle(u"Mine", u"Ours");
  EXPECT_EQ(xls.GetStyle(u"Ours", false).Format, u"0.0");
  // Only the renamed style goes and Good remains, so the count falls back to one above the start.
  // Deleting the same name again is an error.
  xls.DeleteStyle(u"Ours");
  EXPECT_EQ(xls.Get_StyleCount(), styles + 1);
  EXPECT_NE(ErrorOf([&] { xls.DeleteStyle(u"Ours"); }).find(u"doesn't exist"), std::u16string::npos);

  // Both start at -1 so the checks show they were written. The name made from type 1 and level 2
  // must lead back to the same pair, whatever the name itself is.
  int32_t type = -1, level = -1;
  const std::u16string rowLevel = xls.GetBuiltInStyleName(1, 2);
  ASSERT_TRUE(xls.TryGetBuiltInStyleType(rowLevel, type, level));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(level, 2);
  EXPECT_FALSE(xls.TryGetBuiltInStyleType(u"Not a built-in style", type, level));
}

TEST_F(XlsFileFormatsTest, DisplayTextFollowsTheNumberFormat) {
  xls.SetCellFromString(1, 1, u"12.5%");
  xls.SetCellFromString(1, 2, u"12/31/2023");
  xls.SetCellValue(1, 3, TCellValue(std::u16string(u"plain")), -1);
  // The text is made from the stored number and its format, not from what was typed: 12.5% was
  // stored as 0.125 with 0.00% and therefore shows two decimals.
  EXPECT_EQ(xls.GetStringFromCell(1, 1).Value(), u"12.50%");
  EXPECT_EQ(xls.GetStringFromCell(1, 2).Value(), u"12/31/2023");
  EXPECT_EQ(xls.GetStringFromCell(1, 3).Value(), u"plain");
  EXPECT_EQ(xls.GetStringFromCell(1, 4).Value(), u"");
  xls.SetCellFromHtml(2, 1, u"<b>bold</b> text", -1);
  int32_t xf = 0;
  // The tags become formatting of the rich text, so its plain value holds only the characters.
  EXPECT_EQ(xls.GetCellValue(2, 1, xf).Text.Value(), u"bold text");
}

// A cell as HTML: text escaped with line breaks as break tags, rich text with its font tags,
// other values as their number format shows them, in the colour that format picks; characters
// the page's encoding lacks as character references.
TEST_F(XlsFileFormatsTest, CellsAsHtml) {
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"a<b & \"c\"\none")), -1);
  xls.SetCellFromHtml(2, 1, u"<b>bold</b> text", -1);
  TVevFormat red = xls.GetFormat(0);
  // The second section applies to negative numbers and carries the colour. The same format
  // therefore shows -1.5 in red and 1.5 without any colour markup.
  red.Format = u"0.00;[Red]-0.00";
  const int32_t redXF = xls.AddFormat(red);
  xls.SetCellValue(3, 1, TCellValue(-1.5), redXF);
  xls.SetCellValue(3, 2, TCellValue(1.5), redXF);
  xls.SetCellValue(4, 1, TCellValue(std::u16string(u"\u20AC 5 \u2713 \U0001F600")), -1);

  EXPECT_EQ(xls.GetHtmlFromCell(1, 1), u"a&lt;b &amp; &quot;c&quot;<br>one");
  EXPECT_EQ(xls.GetHtmlFromCell(1, 1, THtmlVersion::XHTML_10, THtmlStyle::Simple, nullptr),
            u"a&lt;b &amp; &quot;c&quot;<br />one");
  EXPECT_EQ(xls.GetHtmlFromCell(2, 1, THtmlVersion::Html_5, THtmlStyle::Simple, nullptr), u"<b>bold</b> text");
  // The HTML style decides how the colour is written: a span with a style attribute for Css, a
  // font tag for Simple.
  EXPECT_EQ(xls.GetHtmlFromCell(3, 1, THtmlVersion::Html_5, THtmlStyle::Css, nullptr),
            u"<span style='color:red;'>-1.50</span>");
  EXPECT_EQ(xls.GetHtmlFromCell(3, 1, THtmlVersion::Html_5, THtmlStyle::Simple, nullptr),
            u"<font color=\"red\">-1.50</font>");
  EXPECT_EQ(xls.GetHtmlFromCell(3, 2), u"1.50");
  EXPECT_EQ(xls.GetHtmlFromCell(9, 9), u"");
  EXPECT_EQ(xls.GetHtmlFromCell(4, 1), u"\u20AC 5 \u2713 \U0001F600");
  // Code page 1252 has the euro sign but neither the check mark nor the emoji. Those become
  // decimal references, U+2713 as 10003 and U+1F600 as 128512; the emoji takes two UTF-16 units
  // and must still give a single reference.
  const TEncoding ansi(1252);
  EXPECT_EQ(xls.GetHtmlFromCell(4, 1, THtmlVersion::Html_5, THtmlStyle::Css, &ansi), u"\u20AC 5 &#10003; &#128512;");
  EXPECT_THROW(xls.GetHtmlFromCell(0, 1), ESarvexException);
}

// What the calculation reads of a cell: its value, or its number with the kind and error code;
// a missing cell is empty (0, kind empty, no error).
TEST_F(XlsFileFormatsTest, TheCalculationReadsStoredValues) {
  xls.SetCellValue(1, 1, TCellValue(2.5), -1);
  xls.SetCellValue(1, 2, TCellValue(std::u16string(u"text")), -1);
  xls.SetCellValue(1, 3, TCellValue(true), -1);
  EXPECT_EQ(xls.GetCellValueAndRecalc(1, 1, 1, nullptr).Value, 2.5);
  EXPECT_EQ(xls.GetCellValueAndRecalc(1, 1, 2, nullptr).Text.Value(), u"text");
  EXPECT_EQ(xls.GetCellValueAndRecalc(1, 7, 7, nullptr).Kind, TCellContentKind::Empty);

  struct TCase {
    int32_t Row, Col;
    double Number;
    TCellContentKind Kind;
  };
  // A string and a true boolean both report the number 1, so a caller has to look at the kind
  // before using the number. The last row asks for a cell far below the data, which reads the same
  // as a gap within row 1.
  for (const TCase& c : {TCase{1, 1, 2.5, TCellContentKind::Number}, TCase{1, 2, 1, TCellContentKind::StringValue},
                         TCase{1, 3, 1, TCellContentKind::Boolean}, TCase{1, 9, 0, TCellContentKind::Empty},
                         TCase{500, 1, 0, TCellContentKind::Empty}}) {
    // Kind and error start at values the checks do not expect, so each case shows that the call
    // wrote both of them, for missing cells too.
    TCellContentKind kind = TCellContentKind::Formula;
    int32_t error = 0;
    EXPECT_EQ(xls.GetCellValueNumericAndRecalc(1, c.Row, c.Col, nullptr, kind, error), c.Number) << c.Row << "," << c.Col;
    EXPECT_EQ(kind, c.Kind) << c.Row << "," << c.Col;
    EXPECT_EQ(error, 255);
  }
}

} // namespace file_XlsFileFormatsTest
