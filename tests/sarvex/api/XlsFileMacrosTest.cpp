// Macro projects and macro names move between the binary and the package formats: the macro
// storage of an XLS file becomes the vbaProject part of a macro-enabled package and back, with
// the code names of the workbook and its sheets; macro names keep their flags both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "WorkbookFixtures.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "../xls/Ole2Contents.h"
#include "LeftOutEntries.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileMacrosTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::Utf16ToUtf8;
using sarvex::test::ModelOf;
using sarvex::test::Ole2Contents;

namespace {

// Saves in the format and opens the save in a new object; the left-out entries of the save.
std::vector<std::string> SaveAndOpen(TXlsFile& xls, TFileFormats format, TXlsFile& back) {
  test::TLeftOutEntries entries;
  TMemoryStream out;
  {
    TSarvexTrace::TListenerScope scope(entries);
    xls.Save(out, format);
  }
  test::WithEveryLayer(back);
  TReadOnlyMemoryStream in(out.Memory());
  back.Open(in);
  return entries.Lines;
}

struct TCodeNames {
  std::u16string Workbook;
  std::vector<std::u16string> Sheets;
  bool operator==(const TCodeNames&) const = default;
};

TCodeNames CodeNames(TXlsFile& xls) {
  TCodeNames names{ModelOf(xls).Globals->Get_CodeName(), {}};
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    xls.Set_ActiveSheet(s);
    names.Sheets.push_back(xls.Get_SheetCodeName());
  }
  xls.Set_ActiveSheet(1);
  return names;
}

// Each name with its option flags and whether it has a formula.
std::vector<std::string> Names(TXlsFile& xls) {
  std::vector<std::string> out;
  const TNameRecordList& names = *ModelOf(xls).Globals->Names;
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    const TNameRecord& name = *names.Get_Item(i);
    out.push_back(Utf16ToUtf8(name.Get_Name()) + " " + std::to_string(name.Get_OptionFlags()) +
                  (name.Get_HasFormulaData() ? " formula" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace

// The macro storage of an XLS file is written as the package's project and read back as it is;
// saved as XLS again it is the macro storage, with the project record and the code names.
TEST(XlsFileMacros, ProjectMovesBetweenTheMacroStorageAndThePackagePart) {
  TXlsFile xls;
  test::WithEveryLayer(xls);
  if (!sarvex::test::OpenSample(xls, "poi-SimpleMacro.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  const std::vector<uint8_t> project = xls.GetMacroData();
  ASSERT_FALSE(project.empty());
  const auto contents = Ole2Contents(project);
  EXPECT_TRUE(contents.count(u"PROJECT") && contents.count(u"VBA/dir")) << contents.size();
  const TCodeNames codeNames = CodeNames(xls);
  EXPECT_EQ(codeNames.Workbook, u"ThisWorkbook");

  TXlsFile xlsm;
  EXPECT_EQ(SaveAndOpen(xls, TFileFormats::Xlsm, xlsm), std::vector<std::string>{});
  EXPECT_TRUE(xlsm.HasMacroXlsm());
  EXPECT_EQ(xlsm.GetMacroData(), project);
  EXPECT_EQ(CodeNames(xlsm), codeNames);

  TXlsFile again;
  EXPECT_EQ(SaveAndOpen(xlsm, TFileFormats::Xls, again), std::vector<std::string>{});
  EXPECT_TRUE(again.HasMacros());
  EXPECT_FALSE(again.HasMacroXlsm());
  EXPECT_EQ(Ole2Contents(again.GetMacroData()), contents);
  EXPECT_EQ(CodeNames(again), codeNames);
  // The XLSM object goes on without a project record of its own.
  EXPECT_FALSE(ModelOf(xlsm).Globals->Get_HasMacro());

  // Without macros in the target, the project is left out, reported.
  TXlsFile plain;
  EXPECT_EQ(SaveAndOpen(again, TFileFormats::Xlsx, plain),
            std::vector<std::string>{"macros (a .xlsx file holds no macros; .xlsm does)"});
  EXPECT_FALSE(plain.HasMacros());
}

// A project that is no compound file cannot become a macro storage: it is left out of the XLS
// save, reported, and the stream gets no project record.
TEST(XlsFileMacros, ProjectThatIsNoCompoundFileIsLeftOutOfAnXlsSave) {
  TXlsFile xls;
  test::WithEveryLayer(xls);
  xls.NewFile(1, TExcelFileFormat::v2010);
  const uint8_t standIn[] = {'s', 't', 'a', 'n', 'd', '-', 'i', 'n'};
  xls.SetMacrodata(standIn);
  TXlsFile back;
  EXPECT_EQ(SaveAndOpen(xls, TFileFormats::Xls, back),
            std::vector<std::string>{"macros (the macro project of the source is no compound file Sarvex can read)"});
  EXPECT_FALSE(back.HasMacros());
}

// A macro storage whose directory loops cannot become a package's project: a macro-enabled save
// leaves it out, reported, and writes the rest.
TEST(XlsFileMacros, DamagedMacroStorageIsLeftOutOfAMacroEnabledSave) {
  const std::filesystem::path file = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleMacro.xls";
  if (!std::filesystem::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The entry "PROJECTwm" of the storage gets the storage's own entry (2) as its right sibling.
  const std::u16string_view name = u"PROJECTwm";
  size_t at = 0;
  for (size_t i = 0; i + 128 <= bytes.size() && at == 0; i += 128) {
    bool same = bytes[i + 64] == (name.size() + 1) * 2;
    for (size_t k = 0; same && k < name.size(); ++k) same = bytes[i + 2 * k] == name[k] && bytes[i + 2 * k + 1] == 0;
    if (same) at = i;
  }
  ASSERT_NE(at, 0u);
  bytes[at + 72] = 2;
  bytes[at + 73] = bytes[at + 74] = bytes[at + 75] = 0;

  TXlsFile xls;
  test::WithEveryLayer(xls);
  TReadOnlyMemoryStream damaged(bytes);
  xls.Open(damaged);
  TXlsFile xlsm;
  EXPECT_EQ(SaveAndOpen(xls, TFileFormats::Xlsm, xlsm),
            std::vector<std::string>{"macros (the macro storage of the XLS source is damaged)"});
  EXPECT_FALSE(xlsm.HasMacros());
  EXPECT_EQ(xlsm.Get_SheetCount(), xls.Get_SheetCount());
}

// Macro names (functions and procedures of the project, with no formula) keep their flags in a
// package and back; a name made only for a function a formula calls is not written to a package,
// whose formula text names the function.
TEST(XlsFileMacros, MacroNamesKeepTheirFlagsInBothFormats) {
  TXlsFile xls;
  test::WithEveryLayer(xls);
  if (!sarvex::test::OpenSample(xls, "poi-testNames.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  const std::vector<std::string> names = Names(xls);
  ASSERT_NE(std::find(names.begin(), names.end(), "myFunc 14"), names.end());
  TXlsFile xlsx;
  const std::vector<std::string> leftOut = SaveAndOpen(xls, TFileFormats::Xlsm, xlsx);
  EXPECT_EQ(leftOut, std::vector<std::string>{"name \"crapName\" (Sarvex does not write a name without a formula to XLSX yet)"});
  std::vector<std::string> expected = names;
  std::erase(expected, "crapName 0");
  EXPECT_EQ(Names(xlsx), expected);
  // The cells' calls of the project's functions go through the macro names, which keeps them.
  TXlsFile again;
  SaveAndOpen(xlsx, TFileFormats::Xls, again);
  EXPECT_EQ(Names(again), expected);

  TXlsFile made;
  test::WithEveryLayer(made);
  made.NewFile(1, TExcelFileFormat::v2010);
  made.SetCellFromString(1, 1, u"=CONCAT(\"a\",\"b\")");
  ASSERT_EQ(Names(made), std::vector<std::string>{"_xlfn.CONCAT 11 formula"});
  TMemoryStream out;
  made.Save(out, TFileFormats::Xlsx);
  TXlsFile read;
  test::WithEveryLayer(read);
  TReadOnlyMemoryStream in(out.Memory());
  read.Open(in);
  // Read back, the name is made again for the formula: the package had none.
  ASSERT_EQ(ModelOf(read).Globals->Names->Get_Count(), 1);
  EXPECT_TRUE(ModelOf(read).Globals->Names->Get_Item(0)->MadeForFormula);
}

} // namespace file_XlsFileMacrosTest
