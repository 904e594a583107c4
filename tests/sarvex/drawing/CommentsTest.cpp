// Comments made, changed and taken away through the workbook object, on a sample file and on a
// new workbook: saved as XLS they read back in python3-xlrd (author, text, shown) and LibreOffice
// as they read in ours. Object texts go into the text box and the DrawingML text together; NOTE
// records that name no shape, a shape another note holds or a column past the sheet bind nothing
// (a note past the sheet goes with its comment).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "DrawingWorkbooks.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/WorkbookRowColSize.h"
#include "sarvex/styles/DrawingRichString.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/workbook/NoteList.h"

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Corpus;
using sarvex::test::NewBook;
using sarvex::test::Open;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Every note of the first sheet as xlrd reads it: row, column (0-based), text, author, shown.
const char* const XlrdNotes = "import sys, xlrd\n"
                              "s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)\n"
                              "for (r, c), n in sorted(s.cell_note_map.items()):\n"
                              "    print(r, c, repr(n.text), repr(n.author), bool(n.show))\n";

std::string Xlrd(const fs::path& script, const fs::path& file) {
  return Shell("/usr/bin/python3 " + Quote(script) + " " + Quote(file)).Out;
}

// The notes of the first sheet through the workbook object, in the same form but for the author.
std::string OurNotes(TXlsFile& xls) {
  std::string lines;
  for (int32_t row = 1; row <= xls.CommentRowCount(); ++row)
    for (int32_t k = 1; k <= xls.CommentCountRow(row); ++k) {
      const int32_t col = xls.GetCommentRowCol(row, k);
      const TRichString comment = xls.GetComment(row, col);
      std::string text;
      for (char16_t c : comment.Value()) text += c < 0x80 ? static_cast<char>(c) : '?';
      lines += std::to_string(row - 1) + " " + std::to_string(col - 1) + " " + text + " " +
               (xls.GetCommentProperties(row, col)->Hidden ? "hidden" : "shown") + "\n";
    }
  return lines;
}

// xlrd's lines without the author, as OurNotes gives them.
std::string WithoutAuthors(const std::string& xlrd) {
  static const std::regex line("(\\d+ \\d+) '(.*)' '.*' (True|False)");
  std::string out;
  for (std::sregex_iterator it(xlrd.begin(), xlrd.end(), line), end; it != end; ++it) {
    std::string text = std::regex_replace((*it)[2].str(), std::regex("\\\\n"), "\n");
    out += (*it)[1].str() + " " + text + " " + ((*it)[3] == "True" ? "shown" : "hidden") + "\n";
  }
  return out;
}

TRichString Bold(std::u16string text) {
  TVevFont font;
  font.Name = u"Arial";
  font.Size20 = 200;
  font.Style = TVevFontStyles::Bold;
  const TRTFRun runs[] = {TRTFRun::Create(0, font)};
  return TRichString(std::move(text), runs);
}

struct TTraceLines : ISarvexTraceListener {
  std::vector<std::u16string> Messages;
  void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
};

} // namespace

TEST(CommentsTest, AddedChangedAndRemovedCommentsReadTheSameInXlrdAndLibreOffice) {
  const fs::path original = Corpus("poi-DrawingAndComments");
  if (!fs::exists(original)) MORVAINE_SKIP_MISSING() << "no sample files";
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path script = temp.Write("notes.py", XlrdNotes);

  // The sample: two new comments (one on the corner cell, whose box cannot stand above it), one
  // replaced with a new box and author, one removed.
  auto xls = Open(original);
  const int32_t objects = xls->Get_ObjectCount();
  xls->SetComment(1, 1, u"Corner", u"Ann", nullptr);
  xls->SetComment(10, 5, Bold(u"Bold\nnote"), u"Bea", nullptr, true);
  auto box = xls->GetCommentProperties(4, 2);
  ASSERT_NE(box, nullptr);
  box->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 5, 0, 6, 0, 8, 0);
  box->Hidden = false;
  xls->SetComment(4, 2, u"Replaced", u"Cid", box.get());
  xls->SetComment(6, 3, u"", u"", nullptr);
  EXPECT_EQ(xls->Get_ObjectCount(), objects + 1);
  EXPECT_EQ(xls->GetCommentProperties(4, 2)->Anchor, box->Anchor);
  EXPECT_GE(xls->GetCommentProperties(1, 1)->Anchor.Row1, 1);
  const fs::path saved = temp.Path / "saved.xls";
  xls->Save(saved.u16string());

  // A new workbook, and a comment added by the resave tool on a cell without one.
  auto fresh = NewBook();
  fresh->SetComment(2, 3, u"First of its sheet", u"", nullptr);
  const fs::path created = temp.Path / "created.xls", tool = temp.Path / "tool.xls";
  fresh->Save(created.u16string());
  ASSERT_EQ(Shell(Quote(fs::path(morvaine::test::ToolsDir()) / "xls-resave") + " --add-comment 1 H2 Dora 'From the tool' " +
                  Quote(created) + " " + Quote(tool)).Status, 0);

  EXPECT_EQ(Xlrd(script, saved), "0 0 'Corner' 'Ann' False\n"
                                 "3 1 'Replaced' 'Cid' True\n"
                                 "6 5 'evgeniy:\\n1sdasdadsas\\nsdasd' 'evgeniy' False\n"
                                 "9 4 'Bold\\nnote' 'Bea' False\n");
  // An empty author is written as "a".
  EXPECT_EQ(Xlrd(script, tool), "1 2 'First of its sheet' 'a' False\n1 7 'From the tool' 'Dora' False\n");
  for (const fs::path& file : {saved, tool}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(OurNotes(*Open(file)), WithoutAuthors(Xlrd(script, file)));
  }
  const auto reopened = Open(saved);
  const TRichString bold = reopened->GetComment(10, 5);
  ASSERT_EQ(bold.Get_RTFRunCount(), 1);
  EXPECT_EQ(bold.GetRuns()[0].Font.Style, TVevFontStyles::Bold);

  if (Shell("command -v soffice").Status != 0 || Shell("command -v unzip").Status != 0)
    MORVAINE_SKIP_MISSING() << "LibreOffice or unzip is not installed";
  const fs::path lo = temp.Path / "lo";
  Shell("timeout 300 soffice -env:UserInstallation=file://" + (temp.Path / "profile").string() +
        " --headless --convert-to ods --outdir " + Quote(lo) + " " + Quote(original) + " " + Quote(saved) + " " +
        Quote(tool));
  const auto annotations = [&](const std::string& name) {
    const std::string content = Shell("unzip -p " + Quote(lo / (name + ".ods")) + " content.xml").Out;
    static const std::regex annotation("<office:annotation[ >]");
    return std::distance(std::sregex_iterator(content.begin(), content.end(), annotation), std::sregex_iterator());
  };
  EXPECT_EQ(annotations("poi-DrawingAndComments"), 3);
  EXPECT_EQ(annotations("saved"), 4);
  EXPECT_EQ(annotations("tool"), 2);
}

TEST(CommentsTest, BoxesOfNewCommentsAndCommentsThatOnlyChangeTheirBox) {
  auto xls = NewBook();
  // An empty text kept: a comment with the standard box, one row up and one column right.
  xls->SetComment(3, 3, TRichString(), u"", nullptr, false);
  ASSERT_EQ(xls->CommentCountRow(3), 1);
  const auto standard = xls->GetCommentProperties(3, 3);
  EXPECT_EQ(standard->Anchor.Row1, 2);
  EXPECT_EQ(standard->Anchor.Col1, 4);
  EXPECT_TRUE(standard->Hidden);

  // Only the box changes: the text stays, and no shape is left behind.
  xls->SetComment(3, 3, u"Kept", u"Ann", nullptr);
  TCommentProperties moved(TClientAnchor(TVevAnchorType::MoveAndResize, 5, 10, 6, 20, 9, 30, 8, 40), u"Moved box");
  moved.Set_ShapeFill(TShapeFill_Create(true, TSolidFill_Create(TDrawingColor::FromRgb(0x65, 0x43, 0x21))));
  xls->SetCommentProperties(3, 3, moved);
  EXPECT_EQ(xls->GetComment(3, 3).Value(), u"Kept");
  EXPECT_EQ(xls->GetCommentProperties(3, 3)->Anchor, moved.Anchor);
  EXPECT_EQ(xls->GetObjectName(1), u"Moved box");
  EXPECT_EQ(xls->Get_ObjectCount(), 1);
  // The properties of a cell without comment give it an empty one.
  xls->SetCommentProperties(7, 2, moved);
  EXPECT_EQ(xls->GetComment(7, 2).Value(), u"");
  EXPECT_EQ(xls->Get_ObjectCount(), 2);
  // The box's fill reaches the saved option table.
  morvaine::test::TTempDir temp;
  xls->Save(temp.U16("boxes.xls"));
  EXPECT_NE(morvaine::test::ReadAll(temp.Path / "boxes.xls").find(std::string("\x81\x01\x65\x43\x21\x00", 6)),
            std::string::npos);
  xls->SetComment(3, 3, u"", u"", nullptr);
  xls->SetComment(7, 2, u"", u"", nullptr);
  EXPECT_EQ(xls->Get_ObjectCount(), 0);
  EXPECT_EQ(xls->CommentRowCount(), 0);
}

// The option table of the active sheet's note at row, col (1-based) as it is written.
std::vector<uint8_t> NoteOptions(TXlsFile& xls, int32_t row, int32_t col) {
  const TSheet& sheet = *xls.GetWorkbook().Sheets->Get_Item(xls.Get_ActiveSheet() - 1);
  const auto& drawing = dynamic_cast<const TDrawing&>(*sheet.Drawing);
  const TNoteRecord* note = sheet.Notes ? sheet.Notes->Find(row - 1, col - 1) : nullptr;
  const TEscherOPTRecord* opt = note ? note->GetOpt(drawing) : nullptr;
  return opt ? opt->GetBiff8Data() : std::vector<uint8_t>{};
}

// Setting a note's box to the properties read from it changes nothing: same options (fill, line,
// flags, name), anchor, text and visibility. (The XLSX drawing tests have a copy for notes read
// from XLSX.)
void ExpectGetThenSetKeepsEveryNote(TXlsFile& xls, const std::string& label) {
  int32_t checked = 0;
  for (int32_t row = 1; row <= xls.CommentRowCount(); ++row)
    for (int32_t k = 1; k <= xls.CommentCountRow(row); ++k) {
      const int32_t col = xls.GetCommentRowCol(row, k);
      const std::vector<uint8_t> before = NoteOptions(xls, row, col);
      const std::u16string text = xls.GetComment(row, col).Value();
      const auto properties = xls.GetCommentProperties(row, col);
      ASSERT_FALSE(before.empty()) << label;
      xls.SetCommentProperties(row, col, *properties);
      const std::vector<uint8_t> got = NoteOptions(xls, row, col);
      EXPECT_EQ(got, before) << label << " row " << row << " col " << col;
      EXPECT_EQ(xls.GetComment(row, col).Value(), text) << label;
      const auto after = xls.GetCommentProperties(row, col);
      EXPECT_EQ(after->Anchor, properties->Anchor) << label;
      EXPECT_EQ(after->Hidden, properties->Hidden) << label;
      EXPECT_EQ(after->Get_TextProperties().HAlignment, properties->Get_TextProperties().HAlignment) << label;
      ++checked;
    }
  EXPECT_GT(checked, 0) << label;
}

TEST(CommentsTest, CommentPropertiesReadAndSetAgainChangeNothing) {
  // New notes, hidden and shown: the box keeps the tool-tip fill and its line.
  auto xls = NewBook();
  xls->SetComment(2, 2, u"shown", u"Ann", nullptr);
  xls->SetComment(7, 1, u"hidden", u"Bo", nullptr);
  auto shown = xls->GetCommentProperties(2, 2);
  shown->Hidden = false;
  xls->SetCommentProperties(2, 2, *shown);
  const auto standard = xls->GetCommentProperties(7, 1);
  ASSERT_TRUE(standard->Get_ShapeFill());
  EXPECT_TRUE(standard->Get_ShapeFill()->Get_HasFill());
  EXPECT_TRUE(standard->Get_ShapeBorder());
  EXPECT_TRUE(standard->Hidden);
  EXPECT_FALSE(xls->GetCommentProperties(2, 2)->Hidden);
  ExpectGetThenSetKeepsEveryNote(*xls, "new");

  // Notes read from a file (those read from XLSX: the XLSX drawing tests).
  const fs::path sample = Corpus("poi-DrawingAndComments");
  if (!fs::exists(sample)) MORVAINE_SKIP_MISSING() << "no sample files";
  ExpectGetThenSetKeepsEveryNote(*Open(sample), "xls");
}

TEST(CommentsTest, FittingACommentBoxGivesLongerTextsTallerBoxesOfTheSameWidth) {
  auto xls = NewBook();
  xls->SetComment(2, 2, u"Short", u"", nullptr);
  std::u16string longText;
  for (int i = 0; i < 30; ++i) longText += u"several words of text ";
  xls->SetComment(2, 4, longText, u"", nullptr);
  const auto before = xls->GetCommentProperties(2, 4);
  xls->AutofitComment(2, 2);
  xls->AutofitComment(2, 4);
  xls->AutofitComment(9, 9); // no comment: nothing
  const TWorkbookRowColSize sizes(*xls);
  const auto size = [&](int32_t row, int32_t col, double& height, double& width) {
    xls->GetCommentProperties(row, col)->Anchor.CalcImageCoords(sizes, height, width);
  };
  double shortHeight, shortWidth, longHeight, longWidth, oldHeight, oldWidth;
  size(2, 2, shortHeight, shortWidth);
  size(2, 4, longHeight, longWidth);
  before->Anchor.CalcImageCoords(sizes, oldHeight, oldWidth);
  EXPECT_GT(longHeight, 3 * shortHeight);
  EXPECT_GT(longHeight, oldHeight);
  EXPECT_NEAR(longWidth, oldWidth, 1.0);
  EXPECT_LT(shortHeight, 40);
  EXPECT_EQ(xls->GetCommentProperties(2, 4)->Anchor.Row1, before->Anchor.Row1);
  EXPECT_EQ(xls->GetCommentProperties(2, 4)->Anchor.Col1, before->Anchor.Col1);
}

TEST(CommentsTest, ObjectTextsGoIntoTheTextBoxAndKeepTheirFont) {
  auto xls = NewBook();
  xls->SetComment(2, 2, u"Note", u"Ann", nullptr); // Tahoma 9 from the first character
  ASSERT_EQ(xls->Get_ObjectCount(), 1);

  // A plain text keeps the font the old one started with; a rich text brings its own.
  xls->SetObjectText(1, u"", std::u16string(u"Plain"));
  TRichString text = xls->GetComment(2, 2);
  EXPECT_EQ(text.Value(), u"Plain");
  ASSERT_EQ(text.Get_RTFRunCount(), 1);
  EXPECT_EQ(text.GetRuns()[0].Font.Name, u"Tahoma");
  xls->SetObjectText(1, u"", Bold(u"Strong"));
  EXPECT_EQ(xls->GetComment(2, 2).GetRuns()[0].Font.Style, TVevFontStyles::Bold);

  // A DrawingML text is kept as such and reaches the text box as its characters.
  xls->SetObjectText(1, u"", TDrawingRichString(u"First\nSecond"));
  EXPECT_EQ(xls->GetComment(2, 2).Value(), u"First\nSecond");
  EXPECT_EQ(xls->GetObjectProperties(1, u"", false)->Text.Get_Value(), u"First\nSecond");

  // No text takes the text box away; a text gives the shape a new one.
  xls->SetObjectText(1, u"", std::u16string());
  EXPECT_EQ(xls->GetComment(2, 2).Value(), u"");
  xls->SetObjectText(1, u"", std::u16string(u"Back"));
  EXPECT_EQ(xls->GetComment(2, 2).Value(), u"Back");

  // Colour options store the RGB value the fill options use: the saved option table holds it.
  xls->SetObjectProperty(1, u"", static_cast<int32_t>(TShapeOption::fillColor), TDrawingColor::FromRgb(0x12, 0x34, 0x56));
  EXPECT_THROW(xls->SetObjectText(2, u"", std::u16string(u"x")), ESarvexException);

  morvaine::test::TTempDir temp;
  xls->Save(temp.U16("texts.xls"));
  EXPECT_EQ(Open(temp.Path / "texts.xls")->GetComment(2, 2).Value(), u"Back");
  EXPECT_NE(morvaine::test::ReadAll(temp.Path / "texts.xls").find(std::string("\x81\x01\x12\x34\x56\x00", 6)),
            std::string::npos);
}

TEST(CommentsTest, NotesNamingNoShapeAnotherNotesShapeOrAColumnPastTheSheetBindNothing) {
  morvaine::test::TTempDir temp;
  auto xls = NewBook();
  for (int32_t col = 1; col <= 4; ++col) xls->SetComment(1, col, std::u16string(1, u'A' + col - 1), u"Ann", nullptr);
  xls->Save(temp.U16("four.xls"));
  std::string bytes = morvaine::test::ReadAll(temp.Path / "four.xls");
  // The NOTE records of A1 to D1: id, length, row 0, column, flags, object id.
  std::vector<size_t> at(4, std::string::npos);
  for (size_t i = 0; i + 12 < bytes.size(); ++i)
    if (bytes[i] == 0x1C && bytes[i + 1] == 0 && bytes[i + 4] == 0 && bytes[i + 5] == 0 && bytes[i + 7] == 0 &&
        static_cast<uint8_t>(bytes[i + 6]) < 4 && bytes[i + 12] == 3 && bytes[i + 13] == 0)
      at[static_cast<uint8_t>(bytes[i + 6])] = i;
  for (size_t pos : at) ASSERT_NE(pos, std::string::npos);
  bytes[at[1] + 10] = bytes[at[0] + 10]; // B1 names A1's shape
  bytes[at[1] + 11] = bytes[at[0] + 11];
  bytes[at[2] + 10] = static_cast<char>(0xE7); // C1 names object 999
  bytes[at[2] + 11] = 0x03;
  bytes[at[3] + 6] = 0x2C; // D1 stands in column 301
  bytes[at[3] + 7] = 0x01;
  const fs::path patched = temp.Write("patched.xls", bytes);

  TTraceLines trace;
  std::unique_ptr<TXlsFile> read;
  {
    TSarvexTrace::TListenerScope scope(trace);
    read = Open(patched);
  }
  EXPECT_EQ(trace.Messages.size(), 3u);
  const std::u16string leftOut = u"The note at row 1, column 301 (object id 4) lies past the last column";
  EXPECT_EQ(std::count_if(trace.Messages.begin(), trace.Messages.end(),
                          [&](const std::u16string& m) { return m.starts_with(leftOut); }),
            1);
  EXPECT_EQ(read->GetComment(1, 1).Value(), u"A");
  EXPECT_EQ(read->GetComment(1, 2).Value(), u"");
  EXPECT_EQ(read->GetComment(1, 3).Value(), u"");
  EXPECT_EQ(read->CommentCountRow(1), 3);
  // The note past the sheet went with its comment: a save writes no shape without its NOTE.
  const int32_t objects = read->Get_ObjectCount();
  EXPECT_EQ(objects, 3);
  // Taking B1's note away leaves the shape A1 holds alone.
  read->SetComment(1, 2, u"", u"", nullptr);
  EXPECT_EQ(read->Get_ObjectCount(), objects);
  EXPECT_EQ(read->GetComment(1, 1).Value(), u"A");
  read->Save(temp.U16("resaved.xls"));
  std::unique_ptr<TXlsFile> back = Open(temp.Path / "resaved.xls");
  EXPECT_EQ(back->GetComment(1, 1).Value(), u"A");
  EXPECT_EQ(back->Get_ObjectCount(), objects);
}
