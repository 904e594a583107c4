// Empty sheets inserted into a workbook are read from the first sheet of a built-in empty
// workbook, with the workbook's own globals.
#include <gtest/gtest.h>

#include "../records/RecordingStream.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/SheetTemplateLoader.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/EmptyWorkbooks.h"
#include "CfbBuilder.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using sarvex::test::TRecordingStream;

namespace {

// The globals of the 97-2003 empty workbook and its first sheet, read the way a file is opened.
struct TTemplateBook {
  TTemplateBook() : Cfb(templates::EmptyWorkbook2003()), Input(Cfb), File(Input, false), Book(nullptr) {
    File.SelectStream(u"Workbook");
    TWorkbookGlobals& g = *Book.Globals;
    g.InitBiff8X();
    TXlsRecordLoader loader(File, g.XFMap.get(), g.SST.get(), nullptr, &g);
    loader.ReadHeader();
    g.LoadFromStream(loader, loader.LoadBOFRecord());
    FirstSheet = std::make_unique<TWorkSheet>(&g, false, false, TGuid{});
    FirstSheet->LoadFromStream(loader, loader.LoadBOFRecord());
    g.DestroyBiff8X();
  }
  std::vector<uint8_t> Save(TSheet& sheet) {
    TRecordingStream out;
    TSaveData saveData(0, nullptr, Book.Globals->Borders.get(), Book.Globals.get(), 0);
    sheet.SaveToStream(out, saveData);
    return out.Bytes;
  }
  std::vector<uint8_t> Cfb;
  TReadOnlyMemoryStream Input;
  TOle2File File;
  TWorkbook Book;
  std::unique_ptr<TWorkSheet> FirstSheet;
};

} // namespace

TEST(SheetTemplateLoader, NewSheetIsTheTemplatesFirstSheetUnselected) {
  TTemplateBook t;
  const TXlsSheetTemplateLoader loader;
  ASSERT_TRUE(t.FirstSheet->Get_Selected());
  t.FirstSheet->ResetSheetSettings();
  t.FirstSheet->Set_Selected(false);
  const std::vector<uint8_t> expected = t.Save(*t.FirstSheet);
  std::unique_ptr<TWorkSheet> made = TWorkSheet::CreateFromData(t.Book.Globals.get(), loader, TExcelFileFormat::v2003);
  EXPECT_FALSE(made->Get_Selected());
  EXPECT_EQ(t.Save(*made), expected);
  // Each sheet gets an id of its own.
  std::unique_ptr<TWorkSheet> other = TWorkSheet::CreateFromData(t.Book.Globals.get(), loader, TExcelFileFormat::v2003);
  EXPECT_FALSE(SameGuid(made->SheetGuid, other->SheetGuid));
  EXPECT_FALSE(SameGuid(made->SheetGuid, TGuid{}));
  // The templates of the later versions give a sheet too.
  for (TExcelFileFormat format : templates::AllTemplateFormats) {
    SCOPED_TRACE(static_cast<int>(format));
    std::unique_ptr<TWorkSheet> sheet = TWorkSheet::CreateFromData(t.Book.Globals.get(), loader, format);
    EXPECT_FALSE(sheet->Get_Selected());
    EXPECT_FALSE(t.Save(*sheet).empty());
  }
}

// A workbook stream that ends inside its globals, or holds no sheet after them, is refused.
TEST(SheetTemplateLoader, StreamWithoutASheetAfterTheGlobalsIsRefused) {
  TTemplateBook t;
  const TXlsSheetTemplateLoader loader;
  const std::vector<uint8_t> stream = templates::WorkbookStream(TExcelFileFormat::v2003);
  for (size_t size : {size_t{0}, size_t{2}, size_t{100}}) {
    SCOPED_TRACE(size);
    test::TCfbLayout cfb =
        test::BuildCfb({{u"Workbook", 2, std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(size))}});
    TMemoryStream input(cfb.Bytes);
    TWorkSheet sheet(t.Book.Globals.get(), false, false, TGuid{});
    EXPECT_THROW(loader.LoadFirstSheet(input, *t.Book.Globals, sheet), ESarvexXlsAdapterException);
  }
  test::TCfbLayout noWorkbook = test::BuildCfb({{u"Other", 2, stream}});
  TMemoryStream input(noWorkbook.Bytes);
  TWorkSheet sheet(t.Book.Globals.get(), false, false, TGuid{});
  EXPECT_THROW(loader.LoadFirstSheet(input, *t.Book.Globals, sheet), ESarvexXlsAdapterException);
}

// A workbook handed the reader inserts its empty sheets from the template of its own version.
TEST(SheetTemplateLoader, WorkbookInsertsEmptySheetsFromTheTemplate) {
  TTemplateBook t;
  const TXlsSheetTemplateLoader loader;
  std::unique_ptr<TWorkSheet> reference = TWorkSheet::CreateFromData(t.Book.Globals.get(), loader, TExcelFileFormat::v2003);
  const std::vector<uint8_t> expected = t.Save(*reference);
  t.Book.Sheets->Add(std::move(t.FirstSheet));
  t.Book.SheetTemplates = &loader;
  t.Book.InsertSheets(-1, 1, 2);
  ASSERT_EQ(t.Book.Get_SheetCount(), 3);
  for (int32_t i : {1, 2}) {
    EXPECT_EQ(t.Save(*t.Book.Sheets->Get_Item(i)), expected);
    EXPECT_FALSE(t.Book.Sheets->Get_Item(i)->Get_Selected());
  }
  EXPECT_EQ(t.Book.Globals->Get_SheetCount(), 3);
}
