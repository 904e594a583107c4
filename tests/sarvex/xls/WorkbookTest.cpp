// The workbook: its stream layout on save, the checks of its sheet and range operations.
#include <gtest/gtest.h>

#include <functional>

#include "../records/RecordingStream.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/DataValidationInfo.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/core/VevConsts.h"
#include "CfbBuilder.h"
#include "EncryptedSave.h"
#include "OpenBytes.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;
using sarvex::test::TRecordingStream;

namespace {

XlsErr WorkbookErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr{-1};
}

// A workbook with the globals of the built-in empty workbook and sheetCount empty worksheets,
// named as the globals list them.
struct TBook {
  explicit TBook(int32_t sheetCount = 1)
      : Cfb(templates::EmptyWorkbook2003()), Input(Cfb), File(Input, false), Book(nullptr) {
    File.SelectStream(u"Workbook");
    TWorkbookGlobals& g = *Book.Globals;
    g.InitBiff8X();
    TXlsRecordLoader loader(File, g.XFMap.get(), g.SST.get(), nullptr, &g);
    loader.ReadHeader();
    g.LoadFromStream(loader, loader.LoadBOFRecord());
    g.DestroyBiff8X();
    AddSheet();
    if (sheetCount > 1) Book.InsertSheets(-1, 1, sheetCount - 1);
  }
  void AddSheet() {
    auto sheet = std::make_unique<TWorkSheet>(Book.Globals.get(), false, false, TGuid{});
    sheet->EnsureRequiredRecords();
    Book.Sheets->Add(std::move(sheet));
  }
  std::vector<uint8_t> Save() {
    TRecordingStream out;
    TSaveData saveData(0, nullptr, Book.Globals->Borders.get(), Book.Globals.get(), 0);
    Book.SaveToStream(out, saveData);
    return out.Bytes;
  }
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < Book.Globals->Get_SheetCount(); ++i) names.push_back(Book.Globals->GetSheetName(i));
    return names;
  }
  std::vector<uint8_t> Cfb;
  TReadOnlyMemoryStream Input;
  TOle2File File;
  TWorkbook Book;
};

uint16_t Word(const std::vector<uint8_t>& b, size_t pos) { return static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8)); }

} // namespace

TEST(Workbook, SavedSheetsStartWhereTheirBoundSheetRecordsSay) {
  for (int32_t count : {1, 3}) {
    TBook t(count);
    const std::vector<uint8_t> bytes = t.Save();
    const TWorkbookGlobals& g = *t.Book.Globals;
    int64_t expected = g.TotalSize(nullptr, false);
    EXPECT_EQ(g.BoundSheets->BoundSheets[0]->GetOffset(), expected);
    for (int32_t i = 0; i < count; ++i) {
      const int64_t offset = g.BoundSheets->BoundSheets[i]->GetOffset();
      EXPECT_EQ(offset, expected) << i;
      ASSERT_LT(static_cast<size_t>(offset) + 8, bytes.size());
      EXPECT_EQ(Word(bytes, static_cast<size_t>(offset)), 0x0809);
      EXPECT_EQ(Word(bytes, static_cast<size_t>(offset) + 6), TBOFRecord::Worksheet);
      expected += t.Book.Sheets->Get_Item(i)->TotalSize(nullptr, false);
    }
    EXPECT_EQ(expected, static_cast<int64_t>(bytes.size()));
  }
}

TEST(Workbook, OneSheetSavedAloneStartsRightAfterItsGlobals) {
  TBook t(3);
  TRecordingStream out;
  TSaveData saveData(0, nullptr, t.Book.Globals->Borders.get(), t.Book.Globals.get(), 0);
  t.Book.SaveRangeToStream(out, saveData, 1, nullptr);
  const TWorkbookGlobals& g = *t.Book.Globals;
  const int64_t globals = g.TotalRangeSize(1, nullptr, nullptr, false);
  EXPECT_EQ(g.BoundSheets->BoundSheets[1]->GetOffset(), globals);
  ASSERT_LT(static_cast<size_t>(globals) + 2, out.Bytes.size());
  EXPECT_EQ(Word(out.Bytes, static_cast<size_t>(globals)), 0x0809);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()),
            globals + t.Book.Sheets->Get_Item(1)->TotalRangeSize(1, nullptr, nullptr, false));
  EXPECT_EQ(saveData.CurrentSheet, t.Book.Sheets->Get_Item(1));
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.SaveRangeToStream(out, saveData, 3, nullptr); }), XlsErr{34});
}

TEST(Workbook, SavingChecksTheSheetCountAndTheVisibleSheets) {
  TBook mismatch;
  mismatch.AddSheet(); // two sheets, one BOUNDSHEET
  EXPECT_EQ(WorkbookErrorOf([&] { mismatch.Save(); }), XlsErr::ErrExcelInvalid);
  TBook fewer(2);
  fewer.Book.Globals->BoundSheets->InsertSheet(2, 0, u"Sheet"); // three listed, two read
  EXPECT_EQ(WorkbookErrorOf([&] { fewer.Save(); }), XlsErr::ErrExcelInvalid);

  TBook hidden(2);
  hidden.Book.Set_ActiveSheet(1);
  hidden.Book.Globals->SetSheetVisible(1, TXlsSheetVisible::Hidden);
  EXPECT_EQ(WorkbookErrorOf([&] { hidden.Save(); }), XlsErr{41});
  hidden.Book.Globals->SetSheetVisible(0, TXlsSheetVisible::Hidden);
  hidden.Book.Sheets->Get_Item(1)->Set_Selected(false);
  EXPECT_EQ(WorkbookErrorOf([&] { hidden.Save(); }), XlsErr{42});
  // With a visible sheet again the first visible tab moves to it.
  hidden.Book.Globals->SetSheetVisible(1, TXlsSheetVisible::Visible);
  hidden.Save();
  EXPECT_EQ(hidden.Book.Globals->GetFirstSheetVisible(), 1);
}

TEST(Workbook, SheetsWithoutCodeNameGetAFreeOneWhenTheWorkbookHasMacros) {
  TBook t(3);
  t.Book.Globals->SetSheetName(0, u"Data2");
  t.Book.Globals->SetSheetName(1, u"Other");
  t.Book.Globals->SetSheetName(2, u"Plain");
  t.Book.Sheets->Get_Item(1)->Set_CodeName(u"DATA2");
  t.Book.Sheets->Get_Item(2)->Set_CodeName(u"Code");
  t.Book.Globals->Set_HasMacro(true);
  t.Book.PrepareToSave();
  EXPECT_EQ(t.Book.Sheets->Get_Item(0)->Get_CodeName(), u"Data3");
  // Without macros nothing is named.
  TBook plain(1);
  plain.Book.PrepareToSave();
  EXPECT_EQ(plain.Book.Sheets->Get_Item(0)->Get_CodeName(), u"");
}

TEST(Workbook, SheetInsertionAndDeletionCheckTheWholeRequestFirst) {
  TBook t(3);
  const std::vector<std::u16string> names = t.Names();
  struct TCase {
    int32_t Index, Count;
  };
  for (const TCase& c : {TCase{3, 1}, TCase{-1, 1}, TCase{2, 2}, TCase{0, 4}}) {
    EXPECT_EQ(WorkbookErrorOf([&] { t.Book.DeleteSheets(c.Index, c.Count); }), XlsErr{34}) << c.Index << "," << c.Count;
    EXPECT_EQ(t.Names(), names);
    EXPECT_EQ(t.Book.Sheets->Get_Count(), 3);
  }
  t.Book.DeleteSheets(1, 2);
  EXPECT_EQ(t.Names(), std::vector<std::u16string>{names[0]});
  EXPECT_EQ(t.Book.Sheets->Get_Count(), 1);

  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.InsertSheets(1, 0, 1); }), XlsErr{34}); // no sheet 1 to copy
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.InsertSheets(-1, 2, 1); }), XlsErr{34}); // past the end
  t.Book.InsertSheets(-1, 0, 2);
  EXPECT_EQ(t.Book.Sheets->Get_Count(), 3);
  EXPECT_EQ(t.Book.Globals->Get_SheetCount(), 3);

  // Names refer to sheets by position: a local name follows its sheet, and goes with it when
  // nothing uses it.
  TBook named(2);
  named.Book.Globals->Names->Add(TNameRecord::CreateTempName(u"Total", 1));
  named.Book.InsertSheets(-1, 1, 1);
  EXPECT_EQ(named.Book.Globals->Names->Get_Item(0)->Get_ScopeSheet(), 2);
  named.Book.DeleteSheets(2, 1);
  EXPECT_EQ(named.Book.Globals->Names->Get_Count(), 0);
  EXPECT_EQ(named.Book.Sheets->Get_Count(), 2);
  EXPECT_EQ(named.Book.Globals->Get_SheetCount(), 2);

  // A workbook with a macro project keeps its sheets.
  t.Book.Globals->Set_HasMacro(true);
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.DeleteSheets(0, 1); }), XlsErr{47});
  EXPECT_EQ(t.Book.Sheets->Get_Count(), 3);
  EXPECT_EQ(t.Book.Globals->Get_SheetCount(), 3);
}

TEST(Workbook, RangeOperationsRefuseArgumentsOutsideTheGridOrTheSheets) {
  TBook t(1);
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  using M = TVevInsertMode;
  struct TCase {
    TXlsCellRange Range;
    int32_t DestRow, DestCol, Rows, Cols;
    M Mode;
    int32_t Sheet;
    XlsErr Expected;
  };
  const TXlsCellRange r(2, 2, 5, 5);
  for (const TCase& c : std::vector<TCase>{
           {r, 4, 0, 1, 0, M::InsertShiftDown, 0, XlsErr{43}},      // destination inside the source rows
           {TXlsCellRange(5, 0, 2, 0), 0, 0, 1, 0, M::InsertShiftDown, 0, XlsErr{43}}, // reversed
           {r, maxRow, 0, 1, 0, M::InsertShiftDown, 0, XlsErr{43}}, // past the last row
           {r, 0, 4, 0, 1, M::InsertShiftRight, 0, XlsErr{44}},     // destination inside the source columns
           {r, 0, maxCol - 1, 0, 2, M::InsertShiftRight, 0, XlsErr{44}},
           {r, 0, 0, 1, 1, M::InsertShiftDown, 1, XlsErr{34}},
       }) {
    EXPECT_EQ(WorkbookErrorOf([&] { t.Book.InsertAndCopyRange(c.Sheet, c.Range, c.DestRow, c.DestCol, c.Rows, c.Cols, c.Mode); }),
              c.Expected);
  }
  // Whole rows may be inserted inside the source.
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.InsertAndCopyRange(0, r, 4, 0, 1, 0, M::InsertWholeRows); }), XlsErr{-1});

  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.MoveRange(0, TXlsCellRange(0, 0, 1, 1), maxRow, 0); }), XlsErr{45});
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.MoveRange(0, TXlsCellRange(-1, 0, 1, 1), 0, 0); }), XlsErr{45});
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.MoveRange(2, TXlsCellRange(0, 0, 1, 1), 0, 0); }), XlsErr{34});
  EXPECT_EQ(WorkbookErrorOf([&] { t.Book.DeleteRange(-1, r, M::InsertShiftDown); }), XlsErr{34});
}

TEST(Workbook, ActiveSheetIsTheOnlySelectedOne) {
  TBook t(3);
  t.Book.Set_ActiveSheet(2);
  EXPECT_EQ(t.Book.Get_ActiveSheet(), 2);
  EXPECT_EQ(t.Book.Globals->GetFirstSheetVisible(), 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(t.Book.Sheets->Get_Item(i)->Get_Selected(), i == 2) << i;
  int32_t index = -1;
  EXPECT_TRUE(t.Book.FindSheet(u"sheet1", index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(t.Book.FindSheet(u"nothing", index));
  EXPECT_TRUE(t.Book.IsWorkSheet(1));
  EXPECT_EQ(t.Book.SheetType(1), TSheetType::Worksheet);
}

namespace {

struct TStreamRec {
  uint16_t Id;
  std::vector<uint8_t> Body;
  bool operator==(const TStreamRec&) const = default;
};

// The records of a workbook stream up to the zero padding.
std::vector<TStreamRec> StreamRecords(const std::vector<uint8_t>& stream) {
  std::vector<TStreamRec> out;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t id = Word(stream, pos), size = Word(stream, pos + 2);
    if (id == 0) break;
    out.push_back({id, std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                            stream.begin() + static_cast<std::ptrdiff_t>(pos + 4 + size))});
    pos += 4 + size;
  }
  return out;
}

// The records with what every save writes anew, whatever was read, taken out:
// - BOF bytes 4 to 13: the application stamp (build, year, history flags, lowest and last-saved
//   versions);
// - BOUNDSHEET bytes 0 to 3: the sheet's stream position, computed from the sizes;
// - DIMENSIONS: computed from the cells;
// - RECALCID: follows the recalculation version the workbook object saves with;
// - FORMAT: written in the order of the format ids;
// - INDEX and PHONETIC: the reader drops both and the save writes neither.
std::vector<TStreamRec> WithoutRewrites(std::vector<TStreamRec> records) {
  std::erase_if(records, [](const TStreamRec& r) { return r.Id == 0x01C1 || r.Id == 0x020B || r.Id == 0x00EF; });
  for (TStreamRec& r : records) {
    if (r.Id == 0x0809 && r.Body.size() >= 14) std::fill(r.Body.begin() + 4, r.Body.begin() + 14, 0);
    if (r.Id == 0x0085 && r.Body.size() >= 4) std::fill(r.Body.begin(), r.Body.begin() + 4, 0);
    if (r.Id == 0x0200) r.Body.clear();
  }
  for (auto first = records.begin(); first != records.end(); ++first) {
    if (first->Id != 0x041E) continue;
    auto last = std::find_if(first, records.end(), [](const TStreamRec& r) { return r.Id != 0x041E; });
    std::sort(first, last, [](const TStreamRec& a, const TStreamRec& b) { return Word(a.Body, 0) < Word(b.Body, 0); });
    first = last - 1;
  }
  return records;
}

} // namespace

// Each built-in empty workbook opens and saves back record for record, byte for byte, apart from
// what every save writes anew (WithoutRewrites).
TEST(Workbook, EmptyWorkbooksSaveBackRecordForRecord) {
  for (TExcelFileFormat format : templates::AllTemplateFormats) {
    SCOPED_TRACE(static_cast<int>(format));
    // Through the workbook object, which answers the palette and theme questions of the records.
    morvaine::runtime::TMemoryStream input(templates::EmptyWorkbook(format)), output;
    TXlsFile xls;
    xls.Open(input, TFileFormats::Xls, u',', 1, 1, {});
    xls.Save(output, TFileFormats::Xls);
    const std::vector<uint8_t> saved_(output.Memory().begin(), output.Memory().end());
    TReadOnlyMemoryStream again(saved_);
    TOle2File file(again, false);
    ASSERT_TRUE(file.SelectStream(u"Workbook"));
    std::vector<uint8_t> stream(static_cast<size_t>(file.Length()));
    file.Read(stream);
    const std::vector<TStreamRec> original = WithoutRewrites(StreamRecords(templates::WorkbookStream(format)));
    const std::vector<TStreamRec> saved = WithoutRewrites(StreamRecords(stream));
    ASSERT_EQ(saved.size(), original.size());
    for (size_t i = 0; i < saved.size(); ++i) {
      EXPECT_EQ(saved[i].Id, original[i].Id) << i;
      EXPECT_EQ(saved[i].Body, original[i].Body) << "record " << i << " id 0x" << std::hex << original[i].Id;
    }
  }
}

// A compound file whose workbook sits in the older "Book" stream opens when that stream holds
// BIFF8; a "Book" stream of an older dialect goes to the reader of that dialect.
TEST(Workbook, BookStreamIsReadWhenItHoldsBiff8) {
  const std::vector<uint8_t> biff8 = templates::WorkbookStream(TExcelFileFormat::v2003);
  {
    test::TCfbLayout cfb = test::BuildCfb({{u"BOOK", 2, biff8}});
    morvaine::runtime::TMemoryStream input(cfb.Bytes);
    TXlsFile xls;
    xls.Open(input, TFileFormats::Xls, u',', 1, 1, {});
    ASSERT_EQ(xls.Get_SheetCount(), 1);
    EXPECT_EQ(xls.GetSheetName(1), u"Sheet1");
  }
  std::vector<uint8_t> biff5 = biff8;
  biff5[4] = 0x00;
  biff5[5] = 0x05; // BOF version 0x0500
  test::TCfbLayout cfb = test::BuildCfb({{u"Book", 2, biff5}});
  morvaine::runtime::TMemoryStream input(cfb.Bytes);
  TXlsFile xls;
  xls.Open(input, TFileFormats::Xls, u',', 1, 1, {});
  EXPECT_EQ(xls.Get_SheetCount(), 1);
}

namespace {

// A saved two-sheet workbook with the names First (=Sheet1!$A$1) and Second (=First+1).
std::vector<uint8_t> TwoSheetsWithNames() {
  TXlsFile xls;
  xls.NewFile(2);
  xls.SetNamedRange(TXlsNamedRange::Create(u"First", 0, 0, u"=Sheet1!$A$1"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Second", 0, 0, u"=First+1"));
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

// The header positions of the records with the id, in stream order.
std::vector<size_t> RecordsWithId(const std::vector<uint8_t>& stream, uint16_t id) {
  std::vector<size_t> found;
  for (size_t pos = 0; pos + 4 <= stream.size(); pos += 4 + Word(stream, pos + 2))
    if (Word(stream, pos) == id) found.push_back(pos);
  return found;
}

std::string OpenErrorOf(const std::vector<uint8_t>& file) {
  try {
    TXlsFile xls;
    xls.Drawings = &BuiltInDrawings();
    TReadOnlyMemoryStream in(file);
    xls.Open(in);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

} // namespace

// What the checks after the records refuse names its place: the name whose formula does not
// read, the workbook stream whose substreams do not match its sheets; a record found wrong while
// it is placed is named by the loader, with what is wrong with it.
TEST(Workbook, XlsRefusalsAfterTheRecordsNameTheirPlace) {
  const std::vector<uint8_t> file = TwoSheetsWithNames();
  const std::vector<uint8_t> stream = sarvex::test::WorkbookStream(file);
  ASSERT_FALSE(stream.empty());
  const std::string invalid = "Error reading Excel records. File invalid. ";
  const struct {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Patch;
    std::string Error; // the start of the message
    std::string End = "";
  } cases[] = {
      {"name past the list",
       [](std::vector<uint8_t>& s) {
         // Second's formula names name 1 (First): it names name 9 instead.
         const size_t name = RecordsWithId(s, 0x0018).at(1);
         const size_t end = name + 4 + Word(s, name + 2);
         for (size_t i = name + 4; i + 2 < end; ++i)
           if ((s[i] == 0x23 || s[i] == 0x43 || s[i] == 0x63) && s[i + 1] == 1 && s[i + 2] == 0) s[i + 1] = 9;
       },
       invalid + "Name \"Second\": its formula refers to name number 9, and the workbook has 2 names."},
      {"sheet substream missing",
       [](std::vector<uint8_t>& s) {
         // The second sheet's BOF is no BOF: its substream is not found.
         const size_t bof = RecordsWithId(s, 0x0809).at(2);
         s[bof] = 0xFF;
         s[bof + 1] = 0x0F;
       },
       invalid + "The workbook stream: its workbook globals list 2 sheets, but it holds 1 sheet substreams."},
      {"references past the record",
       [](std::vector<uint8_t>& s) {
         const size_t externSheet = RecordsWithId(s, 0x0017).at(0);
         s[externSheet + 4] = 0xF4;
         s[externSheet + 5] = 0x01;
       },
       invalid + "EXTERNSHEET record at offset 0x", " in the workbook globals: its 500 references run past the record."},
      {"name's 3-D reference past the references",
       [](std::vector<uint8_t>& s) {
         // First's formula is the 3-D reference (0x3A) to Sheet1!$A$1: it names reference 9.
         const size_t name = RecordsWithId(s, 0x0018).at(0);
         const size_t end = name + 4 + Word(s, name + 2);
         for (size_t i = name + 4; i + 7 <= end; ++i)
           if (s[i] == 0x3A && i + 7 == end) s[i + 1] = 9;
       },
       invalid + "Name \"First\": its formula refers to external reference 9, and the workbook has 1."},
      {"reference naming a book past the SUPBOOKs",
       [](std::vector<uint8_t>& s) { s[RecordsWithId(s, 0x0017).at(0) + 6] = 249; },
       invalid + "Name \"First\": its formula refers to external reference 0, which names SUPBOOK 249, and the "
                 "workbook has 1."},
      {"first BOF longer than a record",
       [](std::vector<uint8_t>& s) { s[3] = 0xF0; },
       invalid + "BOF record at offset 0x0 in the workbook globals: its length of 61456 bytes is more than a record "
                 "can have."},
      {"sheet BOF longer than a record",
       [](std::vector<uint8_t>& s) { s[RecordsWithId(s, 0x0809).at(2) + 3] = 0xF0; },
       invalid + "BOF record at offset 0x", " on sheet \"Sheet2\": its length of 61456 bytes is more than a record can have."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> patched = stream;
    c.Patch(patched);
    ASSERT_NE(patched, stream);
    const std::string error = OpenErrorOf(sarvex::test::WithWorkbookStream(file, patched));
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
    EXPECT_TRUE(error.ends_with(c.End)) << error;
  }
  // A compound file without a workbook stream, opened as XLS.
  const std::vector<uint8_t> noWorkbook = sarvex::test::BuildCfb({{u"Sheet", 2, {1, 2, 3}}}).Bytes;
  EXPECT_EQ(sarvex::test::OpenBytesError(noWorkbook, TFileFormats::Xls),
            "The file format is not xls 2 or up. The compound file: it holds no \"Workbook\" or \"Book\" stream.");
}

namespace {

// A saved two-sheet workbook whose second sheet holds A1 =Sheet1!A1+1 (its cached result 8), the
// array formula {=Sheet1!A1:A2*2} over B1:B2, a list validation of C1 from Sheet1!$A$1:$A$2, the
// conditional formats "D1 > 1.5" and a colour scale over E1:E2 from =1.5+$A$1 (a CF12 record),
// and a check box linked to Sheet1!$A$2.
std::vector<uint8_t> FormulasIntoTheFirstSheet() {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(2);
  xls.SetCellValue(1, 1, 1, TCellValue(7.0), -1);
  xls.SetCellValue(2, 1, 1, TCellValue(TFormula::Create(u"=Sheet1!A1+1", TSingleFormulaValue(8.0))), -1);
  xls.SetCellValue(2, 1, 2, TCellValue(TFormula::Create(u"{=Sheet1!A1:A2*2}", {}, TFormulaSpan::Create(2, 1, true))), -1);
  xls.Set_ActiveSheet(2);
  TDataValidationInfo list;
  list.ValidationType = 3;
  list.FirstFormula = u"=Sheet1!$A$1:$A$2";
  xls.AddDataValidation(TXlsCellRange(1, 3, 1, 3), list);
  xls.AddConditionalFormat(TConditionalFormat(
      {TXlsCellRange(1, 4, 1, 4)}, {TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=1.5", u"")},
      false));
  auto scale = TConditionalColorScaleRule_Create(2, u"");
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(
      TConditionalFormatValueObject::Create(true, TCfvoType::Formula, u"=1.5+$A$1"));
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Max, u""));
  for (const int64_t color : {0xFFF8696B, 0xFF63BE7B})
    scale->Get_FormatDef()->ValuesAndColors->Colors->Add(TExcelColor::FromArgb(color));
  xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(1, 5, 2, 5)}, {scale}, false));
  const TCellAddress link(u"Sheet1", 2, 1, true, true);
  const TClientAnchor box(TVevAnchorType::MoveAndResize, 12, 0, 2, 0, 14, 0, 4, 0);
  xls.AddCheckbox(&box, TRichString(u"Check"), static_cast<TCheckboxState>(1), &link, u"Check 1");
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

struct TTraceMessages : ISarvexTraceListener {
  void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(morvaine::runtime::Utf16ToUtf8(info.Message())); }
  std::vector<std::string> Messages;
};

} // namespace

// A formula whose 3-D reference names an external reference that the workbook does not list
// refuses the file naming its sheet and its cell, validation, conditional format or object; with
// the recovery of invalid formulas on, the cell (every cell of an array formula) keeps its cached
// value instead and the validation, the rule or the object's formula is left out, with a trace
// entry, and the workbook saves as XLSX.
TEST(Workbook, XlsFormulasNamingAnUnlistedReference) {
  const std::vector<uint8_t> file = FormulasIntoTheFirstSheet();
  const std::vector<uint8_t> stream = sarvex::test::WorkbookStream(file);
  ASSERT_FALSE(stream.empty());
  const std::string invalid = "Error reading Excel records. File invalid. ";
  const std::string fault = ": its formula refers to external reference 9, and the workbook has 1";
  const struct {
    const char* Name;
    uint16_t Record; // FORMULA, ARRAY, DV, CF, CF12 or OBJ, the first of the id
    size_t Tokens;   // where its 3-D reference or the number 1.5 starts in its body
    std::string Place;
    std::string Recovered;
  } cases[] = {
      {"cell formula", 0x0006, 22, "Cell A1 on sheet \"Sheet2\"", "; the cell keeps its cached value instead."},
      {"array formula", 0x0221, 14, "Cell B1 on sheet \"Sheet2\"",
       "; the cells of its array keep their cached values instead."},
      {"data validation", 0x01BE, 24, "The data validation of cell C1 on sheet \"Sheet2\"",
       "; the validation is left out."},
      {"conditional format", 0x01B1, 12, "The conditional format of cell D1 on sheet \"Sheet2\"",
       "; the rule is left out."},
      {"conditional format in CF12", 0x087A, 57, "The conditional format of cell E1 on sheet \"Sheet2\"",
       "; the rule is left out."},
      {"check box link", 0x005D, 48, "The object \"Check 1\" on sheet \"Sheet2\"", "; the formula is left out."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> patched = stream;
    // The 3-D reference (0x3A or 0x3B in any class) names reference 9; the number (0x1F and 8
    // bytes) becomes such a reference to A1 and two parentheses.
    const size_t at = RecordsWithId(patched, c.Record).at(0) + 4 + c.Tokens;
    if (patched[at] == 0x1F) {
      ASSERT_EQ(Word(patched, at + 7), 0x3FF8);
      const uint8_t reference[] = {0x3A, 9, 0, 0, 0, 0, 0, 0x15, 0x15};
      std::copy(std::begin(reference), std::end(reference), patched.begin() + static_cast<ptrdiff_t>(at));
    } else {
      ASSERT_TRUE((patched[at] & 0x1E) == 0x1A) << int{patched[at]};
      patched[at + 1] = 9;
    }
    const std::vector<uint8_t> damaged = sarvex::test::WithWorkbookStream(file, patched);
    EXPECT_EQ(OpenErrorOf(damaged), invalid + c.Place + fault + ".");

    TTraceMessages trace;
    const TSarvexTrace::TListenerScope listening(trace);
    TXlsFile xls;
    xls.IgnoreErrorActions = true;
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.Drawings = &BuiltInDrawings();
    TReadOnlyMemoryStream in(damaged);
    xls.Open(in);
    EXPECT_EQ(trace.Messages, std::vector<std::string>{c.Place + fault + c.Recovered});
    xls.Set_ActiveSheet(2);
    const TCellValue a1 = xls.GetCellValue(1, 1);
    const TCellValue b1 = xls.GetCellValue(1, 2);
    const TCellValue b2 = xls.GetCellValue(2, 2);
    // The cell keeps 8; what was not damaged stays.
    EXPECT_EQ(a1.IsFormula(), c.Record != 0x0006);
    if (c.Record == 0x0006) EXPECT_EQ(a1.Value, 8.0);
    EXPECT_EQ(b1.IsFormula(), c.Record != 0x0221);
    EXPECT_EQ(b2.IsFormula(), c.Record != 0x0221);
    EXPECT_EQ(xls.Get_DataValidationCount(), c.Record == 0x01BE ? 0 : 1);
    // Each format held one rule; what is left reads back.
    EXPECT_EQ(xls.Get_ConditionalFormatCount(), c.Record == 0x01B1 || c.Record == 0x087A ? 1 : 2);
    for (int32_t i = 1; i <= xls.Get_ConditionalFormatCount(); ++i) EXPECT_NO_THROW(xls.GetConditionalFormat(i));
    EXPECT_EQ(xls.GetObjectLinkedCell(1, u"").Get_CellRef() == u"Sheet1!$A$2", c.Record != 0x005D);
    morvaine::runtime::TMemoryStream out;
    EXPECT_NO_THROW(xls.Save(out, TFileFormats::Xlsx));
    // The XLS save writes no unlisted reference back.
    morvaine::runtime::TMemoryStream saved;
    xls.Save(saved, TFileFormats::Xls);
    EXPECT_EQ(OpenErrorOf({saved.Memory().begin(), saved.Memory().end()}), "(no error)");
  }
}
