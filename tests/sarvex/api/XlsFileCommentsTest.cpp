// The comments of a sheet through the workbook object: every comment of the sample files read by
// row, position and cell as python3-xlrd reads them, texts replaced and comments removed in a
// save xlrd reads back, and positions outside a row's comments refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/UrObj.h"

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

fs::path Corpus(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / (name + ".xls"); }

std::unique_ptr<TXlsFile> Open(const fs::path& path) {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->Open(path.u16string());
  return xls;
}

// Every note as "sheet row col text" lines (1-based; the text as UTF-16 hex), by row and column.
const char* const XlrdNotes =
    "import sys, xlrd\n"
    "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
    "for i, s in enumerate(b.sheets()):\n"
    "    for (r, c), n in sorted(s.cell_note_map.items()):\n"
    "        print(i + 1, r + 1, c + 1, n.text.encode('utf-16-le').hex())\n";

std::string Hex(const std::u16string& text) {
  std::string out;
  char buf[8];
  for (char16_t ch : text) {
    std::snprintf(buf, sizeof buf, "%02x%02x", ch & 0xFF, ch >> 8);
    out += buf;
  }
  return out;
}

// The same lines through the workbook object: by row and position, checked by cell.
std::string OurNotes(TXlsFile& xls) {
  std::string lines;
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    xls.Set_ActiveSheet(sheet);
    for (int32_t row = 1; row <= xls.CommentRowCount(); ++row) {
      int32_t lastCol = 0;
      for (int32_t k = 1; k <= xls.CommentCountRow(row); ++k) {
        const int32_t col = xls.GetCommentRowCol(row, k);
        EXPECT_GT(col, lastCol);
        lastCol = col;
        const std::u16string text = xls.GetCommentRow(row, k).Value();
        EXPECT_EQ(xls.GetComment(row, col).Value(), text);
        lines += std::to_string(sheet) + " " + std::to_string(row) + " " + std::to_string(col) + " " + Hex(text) + "\n";
      }
    }
  }
  return lines;
}

bool HaveXlrd() { return Shell("/usr/bin/python3 -c 'import xlrd'").Status == 0; }

std::string Xlrd(const fs::path& script, const fs::path& file) {
  return Shell("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'").Out;
}

} // namespace

TEST(XlsFileCommentsTest, EveryCommentReadsAsXlrdReadsIt) {
  if (!fs::exists(Corpus("poi-DrawingAndComments"))) MORVAINE_SKIP_MISSING() << "no sample files";
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path script = temp.Write("notes.py", XlrdNotes);
  for (const char* name : {"poi-DrawingAndComments", "sheetjs-comments_stress_test", "edr-Test_OpenOffice"}) {
    SCOPED_TRACE(name);
    const std::string expected = Xlrd(script, Corpus(name));
    EXPECT_EQ(OurNotes(*Open(Corpus(name))), expected);
  }
}

TEST(XlsFileCommentsTest, TextsChangeAndCommentsGoInTheSave) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path script = temp.Write("notes.py", XlrdNotes);
  auto xls = Open(file);
  const int32_t objects = xls->Get_ObjectCount();
  // A cell without comment reads empty and gains none.
  EXPECT_EQ(xls->GetComment(1, 1).Value(), u"");
  EXPECT_EQ(xls->GetCommentProperties(1, 1), nullptr);
  EXPECT_EQ(xls->CommentCountRow(1), 0);
  // B4 gets a new text with the box it had; C6 goes with its shape.
  const auto box = xls->GetCommentProperties(4, 2);
  ASSERT_NE(box, nullptr);
  xls->SetComment(4, 2, u"Checked", u"Ann", nullptr);
  EXPECT_EQ(xls->GetComment(4, 2).Value(), u"Checked");
  EXPECT_EQ(xls->GetCommentProperties(4, 2)->Anchor, box->Anchor);
  xls->SetComment(6, 3, u"", u"", nullptr);
  EXPECT_EQ(xls->CommentCountRow(6), 0);
  EXPECT_EQ(xls->Get_ObjectCount(), objects - 1);

  const fs::path saved = temp.Path / "saved.xls";
  xls->Save(saved.u16string());
  EXPECT_EQ(Xlrd(script, saved), "1 4 2 " + Hex(u"Checked") + "\n1 7 6 " +
                                      Hex(u"evgeniy:\n1sdasdadsas\nsdasd") + "\n");
  EXPECT_EQ(OurNotes(*Open(saved)), Xlrd(script, saved));
}

TEST(XlsFileCommentsTest, PositionsOutsideTheRowAndCellsOutsideTheSheetAreRefusedBeforeAnythingChanges) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  auto xls = Open(file);
  EXPECT_EQ(xls->CommentRowCount(), 7);
  EXPECT_THROW(xls->GetCommentRow(4, 2), ESarvexException);
  EXPECT_THROW(xls->GetCommentRowCol(4, 0), ESarvexException);
  EXPECT_THROW(xls->GetCommentRow(5, 1), ESarvexException); // a row without comments
  EXPECT_THROW(xls->GetComment(0, 1), ESarvexException);
  // A comment on a cell outside the sheet.
  const int32_t objects = xls->Get_ObjectCount();
  EXPECT_THROW(xls->SetComment(1, 16385, u"New", u"Ann", nullptr), ESarvexException);
  EXPECT_EQ(xls->CommentCountRow(1), 0);
  EXPECT_EQ(xls->Get_ObjectCount(), objects);
  EXPECT_EQ(xls->GetComment(4, 2).Value(), u"evgeniy:\ndbgdfbtgbfdgb");
}

TEST(XlsFileCommentsTest, DeletingACommentObjectTakesItsNoteAlong) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path script = temp.Write("notes.py", XlrdNotes);
  // By index and by shape-id path: the deleted shape's note goes, the others stay, and the save
  // holds no note without its shape.
  for (const bool byPath : {false, true}) {
    SCOPED_TRACE(byPath);
    auto xls = Open(file);
    const std::string before = OurNotes(*xls);
    xls->Set_ActiveSheet(1);
    const int32_t objects = xls->Get_ObjectCount();
    int32_t comment = 0;
    for (int32_t i = 1; i <= objects && !comment; ++i)
      if (xls->GetObjectProperties(i, u"", false)->ObjectType == TObjType::Comment) comment = i;
    ASSERT_GT(comment, 0);
    if (byPath) {
      std::u16string path = u"|";
      for (char c : std::to_string(xls->GetObjectShapeId(comment))) path.push_back(static_cast<char16_t>(c));
      xls->DeleteObject(0, path);
    } else {
      xls->DeleteObject(comment);
    }
    EXPECT_EQ(xls->Get_ObjectCount(), objects - 1);
    const std::string after = OurNotes(*xls);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n') - 1);
    const fs::path saved = temp.Path / "saved.xls";
    xls->AllowOverwrite = true;
    xls->Save(saved.u16string());
    EXPECT_EQ(Xlrd(script, saved), after);
    EXPECT_EQ(OurNotes(*Open(saved)), after);
  }
}
