// Saves into the other format leave out what it has no form for, one trace entry per item, and
// write the rest of the workbook: the parts an XLSX source keeps as read (connections, query
// tables, OLE objects, ActiveX controls, slicers, timelines) saved as XLS, and the ActiveX controls
// and the names without a formula of an XLS file saved as XLSX.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "KeptPartsPackage.h"
#include "LeftOutEntries.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::Utf16ToUtf8;
namespace fs = std::filesystem;

namespace {

void OpenBytes(TXlsFile& xls, const std::vector<uint8_t>& bytes) {
  test::WithEveryLayer(xls);
  TReadOnlyMemoryStream in(bytes);
  xls.Open(in);
}

// Opens a sample XLS file of the corpus, or says it is missing.
std::function<bool(TXlsFile&)> OpenCorpusXls(const char* name) {
  return [name](TXlsFile& x) {
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xls" / name;
    if (!fs::exists(file)) return false;
    test::WithEveryLayer(x);
    x.Open(file.u16string());
    return true;
  };
}

// A sample XLS file with bytes after the first run of `find` replaced by `put`.
std::function<bool(TXlsFile&)> OpenPatchedCorpusXls(const char* name, std::vector<uint8_t> find, size_t at,
                                                    std::vector<uint8_t> put) {
  return [=](TXlsFile& x) {
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xls" / name;
    if (!fs::exists(file)) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto found = std::search(bytes.begin(), bytes.end(), find.begin(), find.end());
    EXPECT_NE(found, bytes.end());
    if (found != bytes.end()) std::copy(put.begin(), put.end(), found + static_cast<std::ptrdiff_t>(at));
    OpenBytes(x, bytes);
    return true;
  };
}

} // namespace

TEST(XlsFileLeftOut, SavesLeaveOutWhatTheOtherFormatHasNoFormForAndWriteTheRest) {
  const struct {
    const char* Name;
    std::function<bool(TXlsFile&)> Open;
    TFileFormats Format;
    std::vector<std::string> Entries;
    // A cell the save keeps: sheet, row, column and its text.
    int32_t Sheet, Row, Col;
    std::u16string Text;
    // The pictures the save keeps on that sheet; -1 when the case is not about pictures.
    int32_t Images = -1;
  } cases[] = {
      {"parts an XLSX source keeps, saved as XLS",
       [](TXlsFile& x) {
         OpenBytes(x, sarvex::test::KeptPartsPackage());
         return true;
       },
       TFileFormats::Xls,
       {"slicer caches (XLS has no place for it)", "timeline caches (XLS has no place for it)",
        "data connection \"Query\" (Sarvex does not convert data connections between the formats)",
        "slicers on sheet \"Data\" (XLS has no place for it)", "timelines on sheet \"Data\" (XLS has no place for it)",
        "query table \"ExternalData_1\" on sheet \"Data\" (Sarvex does not convert query tables between the formats)",
        "OLE object of program \"Package\" on sheet \"Data\" (Sarvex does not convert OLE objects between the formats)",
        "ActiveX control \"Button1\" on sheet \"Data\" (Sarvex does not convert ActiveX controls between the formats)",
        "table \"Sales\" on sheet \"Data\" (Sarvex does not convert XLSX tables to XLS yet)",
        "query table of table \"Sales\" on sheet \"Data\" (Sarvex does not convert query tables between the formats)"},
       1, 2, 1, u"North"},
      {"ActiveX controls of an XLS file, saved as XLSX",
       OpenCorpusXls("poi-WithCheckBoxes.xls"),
       TFileFormats::Xlsx,
       {"ActiveX control \"CheckBox1\" on sheet \"Sheet1\" (Sarvex does not convert ActiveX controls between the "
        "formats: its picture is written)"},
       1, 1, 1, u""},
      // The check box's picture-object flags (0x0031) made those of a linked OLE object (0x0023).
      {"an OLE object of an XLS file, saved as XLSX",
       OpenPatchedCorpusXls("poi-WithCheckBoxes.xls", {0x08, 0x00, 0x02, 0x00, 0x31, 0x00}, 4, {0x23}),
       TFileFormats::Xlsx,
       {"OLE object \"CheckBox1\" on sheet \"Sheet1\" (Sarvex does not convert OLE objects between the formats: "
        "its picture is written)"},
       1, 1, 1, u"", 1},
      {"names of an XLS file without a formula, saved as XLSX",
       OpenCorpusXls("poi-testNames.xls"),
       TFileFormats::Xlsx,
       {"name \"crapName\" (Sarvex does not write a name without a formula to XLSX yet)"},
       1, 1, 1, u""},
      // The first pib entry, with its blip-id flag (0x4104), made to name no stored picture.
      {"a picture of an XLS file without its image, saved as XLSX",
       OpenPatchedCorpusXls("poi-SimpleWithImages.xls", {0x04, 0x41, 0x01, 0x00, 0x00, 0x00}, 2, {0}),
       TFileFormats::Xlsx,
       {"picture on sheet \"Sheet1\" (the file holds no image for it)"},
       1, 1, 1, u"", 3},
      // The polygon's segments (134 of them, a move and lines) with the second made an escape the
      // writer does not follow.
      {"a freeform shape of an XLS file the writer cannot follow, saved as XLSX",
       OpenPatchedCorpusXls("poi-DrawingAndComments.xls",
                            {0x86, 0x00, 0xC0, 0x00, 0x02, 0x00, 0x00, 0x40, 0x01, 0x20}, 8, {0x01, 0xA1}),
       TFileFormats::Xlsx,
       {"freeform shape \"\u041f\u043e\u043b\u0438\u043b\u0438\u043d\u0438\u044f 2\" on sheet \"Sheet1\" (Sarvex "
        "does not write it to XLSX yet)"},
       1, 1, 1, u""},
      // A dialog sheet's frame and buttons live in the legacy drawing, which the save writes only
      // to transitional packages.
      {"form controls of an XLS dialog sheet, saved as Strict Open XML",
       [](TXlsFile& x) {
         if (!OpenCorpusXls("sheetjs-BlankSheetTypes.xls")(x)) return false;
         x.Set_StrictOpenXml(true);
         return true;
       },
       TFileFormats::Xlsx,
       {"form control \"DialogBox 1025\" on sheet \"Dialog1\" (Sarvex does not write it to Strict Open XML yet)",
        "form control \"Button 1026\" on sheet \"Dialog1\" (Sarvex does not write it to Strict Open XML yet)",
        "form control \"Button 1027\" on sheet \"Dialog1\" (Sarvex does not write it to Strict Open XML yet)"},
       1, 1, 1, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    if (!c.Open(xls)) MORVAINE_SKIP_MISSING() << "no sample files";
    const std::u16string text = c.Text.empty() ? xls.GetStringFromCell(c.Row, c.Col).Value() : c.Text;
    test::TLeftOutEntries trace;
    TMemoryStream out;
    {
      TSarvexTrace::TListenerScope scope(trace);
      xls.Save(out, c.Format);
    }
    // One entry per item (the sources may hold more that the case is not about).
    for (const std::string& entry : c.Entries)
      EXPECT_EQ(std::count(trace.Lines.begin(), trace.Lines.end(), entry), 1) << entry;
    TXlsFile back;
    OpenBytes(back, std::vector<uint8_t>(out.Memory().begin(), out.Memory().end()));
    back.Set_ActiveSheet(c.Sheet);
    EXPECT_EQ(back.GetStringFromCell(c.Row, c.Col).Value(), text);
    if (c.Images >= 0) EXPECT_EQ(back.Get_ImageCount(), c.Images);
  }
}

// Merged cells, hyperlinks, validations and conditional formats past the last row or column of
// an XLS sheet, as openpyxl writes them (tests/data/peer-files): the XLS save leaves out those
// that start past the edge and cuts those that cross it, one entry each, as it leaves out the
// cells there. A merge that the cut leaves one cell is left out, and so is a rule whose formulas
// count from a cell past the edge. Sarvex and xlrd read what was written.
TEST(XlsFileLeftOut, MembersPastTheXlsGridAreLeftOutOrCut) {
  const fs::path source = fs::path(morvaine::test::TestDataDir()) / "peer-files" / "openpyxl-past-xls-grid.xlsx";
  morvaine::test::TTempDir dir;
  const fs::path saved = dir.Path / "past.xls";
  TXlsFile xls;
  test::WithEveryLayer(xls);
  xls.Open(source.u16string());
  test::TLeftOutEntries leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    xls.Save(saved.u16string(), TFileFormats::Xls, u',');
  }
  const std::string startsPast = " on sheet \"Wide\" (it starts past row 65,536 or column 256 of an XLS sheet)";
  const std::string cut = " on sheet \"Wide\" (its part past row 65,536 or column 256 of an XLS sheet is cut off)";
  const std::string basePast =
      " on sheet \"Wide\" (the cell its formulas count from lies past row 65,536 or column 256 of an XLS sheet)";
  std::vector<std::string> expected = {
      "cells past row 65,536 or column 256 on sheet \"Wide\" (an XLS sheet has 65,536 rows and 256 columns)",
      "merged cells \"C70000:D70001\"" + startsPast,
      "merged cells \"IW5:IX6\"" + startsPast,
      "merged cells \"E65535:F65537\"" + cut,
      "merged cells \"IU3:IX4\"" + cut,
      "merged cells \"A65536:A65538\" on sheet \"Wide\" (only one of its cells lies inside the 65,536 rows and 256 "
      "columns of an XLS sheet)",
      "hyperlink \"G70000\"" + startsPast,
      "hyperlink \"G65535:H65540\"" + cut,
      "data validation \"J70000:J70010\"" + startsPast,
      "data validation \"K65530:K65540\"" + cut,
      "data validation \"L1:L5 L70000\"" + cut,
      "data validation \"M1 A70000\"" + basePast,
      "conditional format \"N70000:N70010\"" + startsPast,
      "conditional format \"O65530:O65540\"" + cut,
      "conditional format \"P70000 P1:P5\"" + basePast};
  std::sort(expected.begin(), expected.end());
  std::sort(leftOut.Lines.begin(), leftOut.Lines.end());
  EXPECT_EQ(leftOut.Lines, expected);

  TXlsFile back;
  test::WithEveryLayer(back);
  back.Open(saved.u16string());
  std::vector<TXlsCellRange> merged;
  TMergedCellPosition position;
  for (TXlsCellRange r = back.CellMergedNext(position); !r.IsNull(); r = back.CellMergedNext(position))
    merged.push_back(r);
  EXPECT_EQ(merged, (std::vector<TXlsCellRange>{TXlsCellRange(2, 2, 3, 3), TXlsCellRange(65535, 5, 65536, 6),
                                                TXlsCellRange(3, 255, 4, 256)}));
  ASSERT_EQ(back.Get_HyperLinkCount(), 2);
  EXPECT_EQ(back.GetHyperLinkCellRange(1), TXlsCellRange(2, 7, 2, 7));
  EXPECT_EQ(back.GetHyperLinkCellRange(2), TXlsCellRange(65535, 7, 65536, 8));
  EXPECT_EQ(back.GetHyperLink(2)->Text, u"https://example.com/across");
  // The last row of an XLS sheet reads as the last row of the sheet.
  ASSERT_EQ(back.Get_DataValidationCount(), 3);
  EXPECT_EQ(back.GetDataValidationRanges(1), std::vector<TXlsCellRange>{TXlsCellRange(1, 10, 5, 10)});
  EXPECT_EQ(back.GetDataValidationRanges(2), std::vector<TXlsCellRange>{TXlsCellRange(65530, 11, 1048576, 11)});
  EXPECT_EQ(back.GetDataValidationRanges(3), std::vector<TXlsCellRange>{TXlsCellRange(1, 12, 5, 12)});
  ASSERT_EQ(back.Get_ConditionalFormatCount(), 2);
  EXPECT_EQ(back.GetConditionalFormat(1)->Ranges, std::vector<TXlsCellRange>{TXlsCellRange(1, 14, 5, 14)});
  EXPECT_EQ(back.GetConditionalFormat(2)->Ranges, std::vector<TXlsCellRange>{TXlsCellRange(65530, 15, 1048576, 15)});

  if (morvaine::test::Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const auto read = morvaine::test::Shell("/usr/bin/python3 -c \"import xlrd, sys\n"
                          "s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)\n"
                          "print(sorted(s.merged_cells))\n"
                          "print(sorted((h.frowx, h.lrowx, h.fcolx, h.lcolx, h.url_or_path) for h in s.hyperlink_list))\" '" +
                          saved.string() + "'");
  EXPECT_EQ(read.Out, "[(1, 3, 1, 3), (2, 4, 254, 256), (65534, 65536, 4, 6)]\n"
                      "[(1, 1, 6, 6, 'https://example.com/inside'), (65534, 65535, 6, 7, 'https://example.com/across')]\n");
}
