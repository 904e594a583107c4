// An XLSX sheet reaches row 1,048,576 and column 16,384; an XLS sheet stops at 65,536 and 256. An
// XLS save leaves out the cells, notes and objects that start past that grid (one trace entry
// each, cells once per sheet), cuts objects that only end past it, and moves in the comment box of
// a note of a cell inside. Read back by Sarvex and xlrd.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/TraceMessages.h"
#include "DrawingWorkbooks.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "TestPaths.h"
#include "sarvex/chart/ChartFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<TXlsFile> Book() {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->XlsxReader = &BuiltInXlsxReader();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  return xls;
}

} // namespace

TEST(ObjectsOutsideXlsTest, XlsSaveLeavesOutWhatStartsPastTheGridAndCutsWhatEndsPastIt) {
  if (Shell("/usr/bin/python3 -c 'import xlsxwriter, xlrd, PIL'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlsxwriter, python3-xlrd or python3-pil is not installed";
  morvaine::test::TTempDir temp;
  const fs::path xlsx = temp.Path / "edges.xlsx", xls = temp.Path / "edges.xls";
  std::ofstream(temp.Path / "make.py")
      << "import sys, xlsxwriter\nfrom PIL import Image\n"
         "Image.new('RGB', (16, 16), (0, 128, 255)).save(sys.argv[2])\n"
         "Image.new('RGB', (300, 100), (255, 128, 0)).save(sys.argv[2] + '.wide.png')\n"
         "book = xlsxwriter.Workbook(sys.argv[1])\nsheet = book.add_worksheet('Edges')\n"
         "sheet.write('A1', 'first')\nsheet.write_comment('A1', 'inside')\n"
         "sheet.write('XFD1048576', 'last')\nsheet.write_comment('XFD1048576', 'past the grid')\n"
         "sheet.write_comment('IV65536', 'last XLS cell')\n"
         "sheet.insert_image('B2', sys.argv[2])\n"
         "sheet.insert_image('A1048574', sys.argv[2])\n"
         "sheet.insert_image('IV65536', sys.argv[2] + '.wide.png')\n"
         "book.close()\n";
  const auto made = Shell("/usr/bin/python3 '" + (temp.Path / "make.py").string() + "' '" + xlsx.string() + "' '" +
                          (temp.Path / "tiny.png").string() + "'");
  ASSERT_EQ(made.Status, 0) << made.Out;

  auto book = Book();
  book->Open(xlsx.u16string());
  sarvex::test::TTraceMessages trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    book->Save(xls.u16string(), TFileFormats::Xls, u',');
  }
  std::vector<std::string> messages;
  for (const std::u16string& m : trace.Messages) messages.push_back(morvaine::runtime::Utf16ToUtf8(m));
  std::sort(messages.begin(), messages.end());
  ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  const char* const expected[] = {"cells past row 65,536 or column 256", "note of cell XFD1048576",
                                  "picture \"Picture 2\""};
  for (const char* member : expected)
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.find(member) != std::string::npos && m.find("Edges") != std::string::npos;
    })) << member << " in " << ::testing::PrintToString(messages);

  // Sarvex: two notes, their boxes and two pictures, the one at the last cell cut at its edges.
  auto back = Book();
  back->Open(xls.u16string());
  EXPECT_EQ(back->GetComment(1, 1).ToString(), u"inside");
  EXPECT_EQ(back->GetComment(65536, 256).ToString(), u"last XLS cell");
  std::vector<std::string> pictures;
  for (int32_t i = 1; i <= back->Get_ObjectCount(); ++i) {
    const auto props = back->GetObjectProperties(i, u"", false);
    if (props->ObjectType != 8) continue;
    const TClientAnchor& a = props->Anchor;
    pictures.push_back(morvaine::runtime::Utf16ToUtf8(props->ShapeName) + " " + std::to_string(a.Row1) + "," +
                       std::to_string(a.Col1) + " " + std::to_string(a.Row2) + "," + std::to_string(a.Col2) + " " +
                       std::to_string(a.Get_Dx2()) + "," + std::to_string(a.Get_Dy2()));
  }
  ASSERT_EQ(pictures.size(), 2u) << ::testing::PrintToString(pictures);
  EXPECT_EQ(pictures[0].rfind("Picture 1 2,2 ", 0), 0u) << pictures[0];
  EXPECT_EQ(pictures[1], "Picture 3 65536,256 65536,256 1024,255");

  // xlrd: the cells and notes inside.
  const auto read = Shell("/usr/bin/python3 -c \"import xlrd; s = xlrd.open_workbook('" + xls.string() +
                          "').sheet_by_index(0); print(s.nrows, s.ncols, s.cell_value(0, 0), "
                          "sorted((k, n.text) for k, n in s.cell_note_map.items()))\"");
  EXPECT_EQ(read.Out, "1 1 first [((0, 0), 'inside'), ((65535, 255), 'last XLS cell')]\n") << read.Out;

  // The workbook still holds everything: its XLSX save has the cell, note and picture past the grid.
  sarvex::test::TTraceMessages again;
  {
    TSarvexTrace::TListenerScope scope(again);
    book->Save((temp.Path / "again.xlsx").u16string(), TFileFormats::Xlsx, u',');
  }
  auto xlsxBack = Book();
  xlsxBack->Open((temp.Path / "again.xlsx").u16string());
  EXPECT_EQ(xlsxBack->GetComment(1048576, 16384).ToString(), u"past the grid");
  EXPECT_EQ(xlsxBack->Get_ObjectCount(), 6);
}

// A sheet whose view starts past the XLS grid, as R openxlsx writes it (tests/data/peer-files: a
// pane frozen after 16,359 columns, the view at XEF1): the XLS save writes the view at the grid's
// last column with one trace report, and xlrd reads it there; the XLSX save keeps it as read.
namespace file_FarViewTest {

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

struct TReports : ISarvexTraceListener {
  std::vector<std::string> Lines;
  void OnError(const TSarvexErrorInfo& e) override { Lines.push_back(morvaine::runtime::Utf16ToUtf8(e.Message())); }
};

void Prepare(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

TEST(ObjectsOutsideXlsTest, AViewPastTheGridIsMovedToItsEdgeInXlsAndKeptInXlsx) {
  const morvaine::test::TTempDir dir;
  TXlsFile xls;
  Prepare(xls);
  xls.Open((fs::path(morvaine::test::TestDataDir()) / "peer-files/openxlsx-far-view.xlsx").u16string());
  ASSERT_EQ(xls.GetFrozenPanes(), TCellAddress(1, 16360));
  TReports reports;
  {
    TSarvexTrace::TListenerScope scope(reports);
    xls.Save(dir.U16("far.xls"), TFileFormats::Xls, u',');
  }
  EXPECT_EQ(reports.Lines, std::vector<std::string>{
                               "view position past row 65,536 or column 256 on sheet \"FarView\" (an XLS sheet has "
                               "65,536 rows and 256 columns: the view and selection are moved to its edge)"});
  // The model keeps the view: the XLSX save writes it as read, and reports nothing.
  reports.Lines.clear();
  {
    TSarvexTrace::TListenerScope scope(reports);
    xls.Save(dir.U16("far.xlsx"), TFileFormats::Xlsx, u',');
  }
  EXPECT_TRUE(reports.Lines.empty());
  TXlsFile again;
  Prepare(again);
  again.Open(dir.U16("far.xlsx"));
  EXPECT_EQ(again.GetFrozenPanes(), TCellAddress(1, 16360));

  TXlsFile xlsBack;
  Prepare(xlsBack);
  xlsBack.Open(dir.U16("far.xls"));
  EXPECT_EQ(xlsBack.GetFrozenPanes(), TCellAddress(1, 256));
  EXPECT_EQ(xlsBack.GetStringFromCell(2, 1).Value(), u"first");

  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  const auto read = Shell("/usr/bin/python3 -c 'import sys, xlrd\n"
                          "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                          "print(s.panes_are_frozen, s.vert_split_pos, s.vert_split_first_visible, s.cell_value(1, 1))' '" +
                          (dir.Path / "far.xls").string() + "'");
  ASSERT_EQ(read.Status, 0);
  EXPECT_EQ(read.Out, "1 255 255 1.5\n");
}

} // namespace file_FarViewTest
