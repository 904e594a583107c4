// Sheets read from whole workbook streams through the record loader and written back in their
// fixed record order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "MissingRequirement.h"
#include "SheetRead.h"
#include "XlsInterop.h"
#include "../core/ErrorOf.h"
#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/WorkSheet.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using namespace sarvex::test;
using templates::TRecordWriter;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes SheetLoadReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes WorkbookStreamOf(const Bytes& cfb) {
  morvaine::runtime::TReadOnlyMemoryStream input(cfb);
  TOle2File file(input, false);
  file.SelectStream(u"Workbook");
  Bytes bytes(static_cast<size_t>(file.Length()));
  file.Read(bytes);
  return bytes;
}

Bytes Cfb(const Bytes& stream) { return templates::TCompoundFileBuilder::Build({{u"Workbook", stream}}); }

// The globals substream of the 97-2003 template (one sheet listed).
Bytes TemplateGlobals() {
  const Bytes stream = templates::Workbook2003Stream();
  const auto subs = Substreams(stream);
  return Bytes(stream.begin(), stream.begin() + static_cast<long>(subs[1][0].Offset));
}

// A workbook of the template's globals and one sheet of the given type with these records
// between its BOF and EOF.
Bytes OneSheet(uint16_t type, const std::function<void(TRecordWriter&)>& records, bool withEof = true) {
  TRecordWriter w;
  w.Bytes = TemplateGlobals();
  w.Rec(0x0809, templates::Bof(type, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
  records(w);
  if (withEof) w.Rec(0x000A, {});
  return w.Bytes;
}

// The sheet written by the model, and its size as the model computes it beforehand.
struct TWritten {
  std::vector<uint8_t> Bytes;
  int64_t Size;
};

TWritten Write(TSheetRead& read, int32_t sheet, const TXlsCellRange* range = nullptr) {
  TSheet& s = *read.Sheets.Get_Item(sheet);
  // As the workbook does before every save: rows with cells get their row records.
  s.DeleteEmptyRowRecords();
  TRecordingStream out;
  TSaveData save(0, nullptr, read.Globals.Borders.get(), &read.Globals, 0);
  const int64_t size = range ? s.TotalRangeSize(sheet, range, nullptr, false) : s.TotalSize(nullptr, false);
  if (range) s.SaveRangeToStream(out, save, sheet, range);
  else s.SaveToStream(out, save);
  return {out.Bytes, size};
}

std::vector<uint16_t> Ids(const Bytes& stream) {
  std::vector<uint16_t> ids;
  for (const auto& sub : Substreams(stream))
    for (const auto& r : sub) ids.push_back(r.Id);
  return ids;
}

// Every stored cell as "row,col:xf=value" text.
std::vector<std::string> CellsOf(const TSheet& sheet) {
  std::vector<std::string> cells;
  const TCellList& list = *sheet.Cells;
  for (int32_t row = 0; row < list.Get_Count(); ++row) {
    const TCellAndRowRecordList* items = list.Cells(row);
    if (!items) continue;
    for (int32_t i = 0; i < items->Count(); ++i) {
      const TCell cell = items->Get_Item(i);
      const TCellValue value = cell.GetValue(nullptr);
      std::string text;
      const std::u16string shown = value.IsString() ? value.AsString().Value() : value.ToStringInvariant().Value();
      for (char16_t c : shown) text += c >= 32 && c < 128 ? static_cast<char>(c) : '?';
      cells.push_back(std::to_string(row) + "," + std::to_string(cell.Get_Col()) + ":" +
                      std::to_string(cell.Get_XF()) + "=" + std::to_string(static_cast<int>(value.Kind)) + text);
    }
  }
  return cells;
}

// Records the sheet writer builds anew rather than writing as read: cell table (formulas too:
// shared formulas are written out per cell, the calculate-on-load flag is cleared), dimensions and
// index, column runs (cell formats renumbered), BOF stamps, the WSBOOL word (rebuilt from its
// options), and records whose writers leave out values that say nothing (unset protection,
// empty page-break lists, default header flags, a PLS replaced by a later one), ENTEXU2, which
// is read and dropped, and HLINK and HLINKTOOLTIP, written from the hyperlink they hold.
bool Rewritten(uint16_t id) {
  static const std::set<uint16_t> ids = {0x0809, 0x020B, 0x00D7, 0x00EF, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E,
                                         0x00BD, 0x00BE, 0x00FD, 0x00D6, 0x0208, 0x0200, 0x007D, 0x0055, 0x0012,
                                         0x0013, 0x0063, 0x001A, 0x001B, 0x089C, 0x004D, 0x0081, 0x0006,
                                         0x04BC, 0x0207, 0x0221, 0x0236, 0x01C2, 0x01B8, 0x0800,
                                         // conditional formats, written from the model
                                         0x01B0, 0x01B1, 0x0879, 0x087A, 0x087B};
  return ids.count(id) != 0;
}

std::multiset<std::pair<uint16_t, Bytes>> KeptRecords(const Bytes& stream, const std::vector<TStreamRecord>& records) {
  std::multiset<std::pair<uint16_t, Bytes>> kept;
  for (const auto& r : records)
    if (!Rewritten(r.Id))
      kept.insert({r.Id, Bytes(stream.begin() + static_cast<long>(r.Offset) + 4,
                               stream.begin() + static_cast<long>(r.Offset) + 4 + r.Size)});
  return kept;
}

// What one multiset of records has that the other lacks, as "+id:size" (only in written) and
// "-id:size" (only in the original).
std::vector<std::string> Difference(const std::multiset<std::pair<uint16_t, Bytes>>& written,
                                    const std::multiset<std::pair<uint16_t, Bytes>>& original) {
  std::vector<std::string> diff;
  auto name = [](const std::pair<uint16_t, Bytes>& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%zu", r.first, r.second.size());
    return std::string(text);
  };
  std::vector<std::pair<uint16_t, Bytes>> only;
  std::set_difference(written.begin(), written.end(), original.begin(), original.end(), std::back_inserter(only));
  for (const auto& r : only) diff.push_back("+" + name(r));
  only.clear();
  std::set_difference(original.begin(), original.end(), written.begin(), written.end(), std::back_inserter(only));
  for (const auto& r : only) diff.push_back("-" + name(r));
  return diff;
}

} // namespace

TEST(SheetLoad, TemplateSheetWritesBackAsReadWithoutIndexAndPhonetic) {
  const Bytes stream = templates::Workbook2003Stream();
  TSheetRead read(Cfb(stream));
  read.Run();
  ASSERT_EQ(read.Sheets.Get_Count(), 1);
  const TWritten written = Write(read, 0);
  EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
  // The template's sheet, byte for byte, apart from the BOF's application stamp and the
  // dimensions, which every save writes anew, and the INDEX and PHONETIC records the reader drops.
  Bytes expected;
  const auto subs = Substreams(stream);
  for (const auto& r : subs[1])
    if (r.Id != 0x020B && r.Id != 0x00EF && r.Id != 0x0809 && r.Id != 0x0200)
      expected.insert(expected.end(), stream.begin() + static_cast<long>(r.Offset),
                      stream.begin() + static_cast<long>(r.Offset) + 4 + r.Size);
  const auto writtenSubs = Substreams(written.Bytes);
  Bytes rest;
  for (const auto& r : writtenSubs[0])
    if (r.Id != 0x0809 && r.Id != 0x0200)
      rest.insert(rest.end(), written.Bytes.begin() + static_cast<long>(r.Offset),
                  written.Bytes.begin() + static_cast<long>(r.Offset) + 4 + r.Size);
  EXPECT_EQ(rest, expected);
}

// Every corpus workbook the model reads (those without formula cells or drawings) has each sheet
// written with exactly the size announced, every record the model keeps written back unchanged,
// and the same cells when the written sheets are read again.
TEST(SheetLoad, CorpusSheetsWriteBackRecordForRecord) {
  const auto files = morvaine::test::CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  int sheetsChecked = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const Bytes cfb = SheetLoadReadBytes(path);
    std::unique_ptr<TSheetRead> read;
    try {
      read = std::make_unique<TSheetRead>(cfb);
      read->Run();
    } catch (const ESarvexException&) {
      continue; // refused files are the subject of other tests
    }
    const Bytes stream = WorkbookStreamOf(cfb);
    const auto subs = Substreams(stream);
    ASSERT_GE(subs.size(), static_cast<size_t>(read->Sheets.Get_Count()) + 1);
    for (int32_t i = 0; i < read->Sheets.Get_Count(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i));
      const TWritten written = Write(*read, i);
      EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
      const auto writtenSubs = Substreams(written.Bytes);
      ASSERT_EQ(writtenSubs.size(), 1u);
      EXPECT_EQ(Difference(KeptRecords(written.Bytes, writtenSubs[0]), KeptRecords(stream, subs[i + 1])),
                std::vector<std::string>{});
      ++sheetsChecked;
    }
    TSheetRead reread(Cfb(RewrittenWorkbook(*read, stream)));
    reread.Run();
    ASSERT_EQ(reread.Sheets.Get_Count(), read->Sheets.Get_Count());
    for (int32_t i = 0; i < read->Sheets.Get_Count(); ++i)
      EXPECT_EQ(CellsOf(*reread.Sheets.Get_Item(i)), CellsOf(*read->Sheets.Get_Item(i)));
  }
  EXPECT_GT(sheetsChecked, 20);
}

// Drawing objects refuse the file as not supported yet rather than load it wrong; records that
// cannot stand where they are refuse it as invalid: formula records cut short or without the formula they belong to.
TEST(SheetLoad, RecordsTheModelCannotHoldRefuseTheFile) {
  const struct {
    uint16_t Id;
    Bytes Body;
    XlsErr Error;
  } cases[] = {
      {0x0006, Bytes(21, 0), XlsErr::ErrExcelInvalid},   // FORMULA too short
      {0x0006, {0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0x1E, 1, 0},
       XlsErr::ErrExcelInvalid},                         // FORMULA whose tokens run past the record
      {0x04BC, Bytes(16, 0), XlsErr::ErrExcelInvalid},   // SHRFMLA without a shared member before it
      {0x0221, Bytes(16, 0), XlsErr::ErrExcelInvalid},   // ARRAY without its formula
      {0x0207, {0, 0, 0}, XlsErr::ErrExcelInvalid},      // STRING without a FORMULA
      {0x0236, Bytes(16, 0), XlsErr::ErrExcelInvalid},   // TABLE without its formula
      {0x00EC, Bytes(8, 0), XlsErr::ErrNotImplementedRecord}, // MSODRAWING without the drawing layer
      {0x005D, Bytes(8, 0), XlsErr::ErrNotImplementedRecord}, // OBJ outside a drawing
      {0x01B6, Bytes(18, 0), XlsErr::ErrNotImplementedRecord}, // TXO outside a drawing
      {0x003C, Bytes(4, 0), XlsErr::ErrExcelInvalid},    // CONTINUE after BOF
      {0x0800, Bytes(10, 0), XlsErr::ErrExcelInvalid},   // HLINKTOOLTIP without HLINK
      {0x01B1, Bytes(12, 0), XlsErr{33}},                // CF before CONDFMT
      {0x1002, Bytes(16, 0), XlsErr::ErrExcelInvalid},   // CHART in a worksheet
      {0x0203, Bytes(10, 0), XlsErr::ErrExcelInvalid},   // NUMBER too short
      {0x0203, {0, 0, 0, 1, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0}, XlsErr::ErrExcelInvalid}, // column 256
      {0x00BD, {0, 0, 0xFF, 0, 15, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 1}, XlsErr::ErrExcelInvalid}, // MULRK past 255
      {0x00FD, {0, 0, 0, 0, 15, 0, 0, 0, 0}, XlsErr::ErrExcelInvalid},    // LABELSST too short
      {0x0201, {0, 0, 0, 0, 15}, XlsErr::ErrExcelInvalid},                // BLANK without its format
      {0x027E, {0, 0, 0, 0, 15, 0, 0, 0, 0}, XlsErr::ErrExcelInvalid},    // RK too short
      {0x027E, {0, 0, 0, 1, 15, 0, 0, 0, 0xF0, 0x3F}, XlsErr::ErrExcelInvalid}, // RK in column 256
      {0x0205, {0, 0, 0, 0, 15, 0, 1}, XlsErr::ErrExcelInvalid},          // BOOLERR too short
      {0x00BE, {0, 0, 0}, XlsErr::ErrExcelInvalid},                       // MULBLANK without its column
      {0x00BE, {0, 0, 0xFE, 0, 15, 0, 15, 0, 15, 0, 0, 1}, XlsErr::ErrExcelInvalid}, // MULBLANK past 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) { w.Rec(c.Id, c.Body); })));
    EXPECT_EQ(XlsErrorOf([&] { read.Run(); }), c.Error);
  }
}

// A CFEX may come before its header, but a rule after it still has no header to join.
TEST(SheetLoad, ARuleAfterACFExButBeforeAnyHeaderRefusesTheFile) {
  for (const uint16_t rule : {uint16_t{0x01B1}, uint16_t{0x087A}}) {
    SCOPED_TRACE(rule);
    TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
      w.Rec(0x087B, Bytes(43, 0)).Rec(rule, Bytes(40, 0));
    })));
    EXPECT_EQ(XlsErrorOf([&] { read.Run(); }), XlsErr{33});
  }
}

// A FORMULA body at (row, col) with the result bytes and BIFF8 tokens.
Bytes FormulaBody(uint16_t row, uint16_t col, const Bytes& result, const Bytes& tokens, uint16_t options = 0) {
  Bytes b = {static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(col), 0, 15, 0};
  b.insert(b.end(), result.begin(), result.end());
  b.insert(b.end(), {static_cast<uint8_t>(options), static_cast<uint8_t>(options >> 8), 1, 2, 3, 4,
                     static_cast<uint8_t>(tokens.size()), 0});
  b.insert(b.end(), tokens.begin(), tokens.end());
  return b;
}

const Bytes StringResult = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
const Bytes NumberResult = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}; // 1.5
// tExp pointing at (row 1, column 1).
const Bytes ExpB2 = {0x01, 1, 0, 1, 0};

// Formula records attach to the formula before them: ARRAY before it becomes a cell, STRING as its
// text result, SHRFMLA as the tokens of every member; the sheet writes them back in their place.
TEST(SheetLoad, FormulaRecordsAttachToTheirFormula) {
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) {
    // B2 = 7 as an array formula over B2:C2, with a text result "ab".
    w.Rec(0x0006, FormulaBody(1, 1, StringResult, ExpB2));
    w.Rec(0x0221, {1, 0, 1, 0, 1, 2, 0, 0, 9, 9, 9, 9, 3, 0, 0x1E, 7, 0});
    w.Rec(0x0207, {2, 0, 0, 'a', 'b'});
    w.Rec(0x0006, FormulaBody(1, 2, NumberResult, ExpB2));
    // B4 and B5 share "=5" through a SHRFMLA after the first member.
    w.Rec(0x0006, FormulaBody(3, 1, NumberResult, {0x01, 3, 0, 1, 0}, 0x08));
    w.Rec(0x04BC, {3, 0, 4, 0, 1, 1, 0, 2, 3, 0, 0x1E, 5, 0});
    w.Rec(0x0006, FormulaBody(4, 1, NumberResult, {0x01, 3, 0, 1, 0}, 0x08));
  })));
  read.Run();
  TCellList& cells = *read.Sheets.Get_Item(0)->Cells;
  TFormulaRecord* master = cells.GetFormula(1, 1);
  ASSERT_NE(master, nullptr);
  ASSERT_NE(master->Array, nullptr);
  EXPECT_EQ(master->Array->Get_ColCount(), 2);
  EXPECT_EQ(master->Get_Result().AsString(), u"ab");
  EXPECT_EQ(cells.FormulaCache().Count(), 4);
  for (int32_t row : {3, 4}) {
    const TFormulaRecord* member = cells.GetFormula(row, 1);
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(member->GetData()->Count(), 1);
    EXPECT_EQ(member->GetData()->GetToken(0)->GetBaseId(), 0x1E);
    EXPECT_EQ(member->OptionFlags & 0x08, 0);
  }
  const TWritten written = Write(read, 0);
  EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
  std::vector<uint16_t> ids;
  for (const auto& sub : Substreams(written.Bytes))
    for (const auto& r : sub)
      if (r.Id == 0x0006 || r.Id == 0x0221 || r.Id == 0x0207 || r.Id == 0x04BC) ids.push_back(r.Id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x0006, 0x0221, 0x0207, 0x0006, 0x0006, 0x0006}));
  // The array keeps the reserved bytes it was read with; the formula its chn bytes.
  const std::string text(written.Bytes.begin(), written.Bytes.end());
  EXPECT_NE(text.find(std::string("\x21\x02\x11\x00\x01\x00\x01\x00\x01\x02\x00\x00\x09\x09\x09\x09", 16)),
            std::string::npos);
}

// Formula records in the wrong place refuse the file.
TEST(SheetLoad, MisplacedFormulaRecordsRefuseTheFile) {
  const std::function<void(TRecordWriter&)> cases[] = {
      // SHRFMLA after a formula that is not a shared member.
      [](TRecordWriter& w) {
        w.Rec(0x0006, FormulaBody(1, 1, NumberResult, {0x1E, 1, 0}));
        w.Rec(0x04BC, {1, 0, 1, 0, 1, 1, 0, 1, 3, 0, 0x1E, 5, 0});
      },
      // An ARRAY whose range does not hold its formula's cell.
      [](TRecordWriter& w) {
        w.Rec(0x0006, FormulaBody(1, 1, NumberResult, ExpB2));
        w.Rec(0x0221, {5, 0, 6, 0, 1, 2, 0, 0, 0, 0, 0, 0, 3, 0, 0x1E, 7, 0});
      },
      // An ARRAY whose tokens run past the record.
      [](TRecordWriter& w) {
        w.Rec(0x0006, FormulaBody(1, 1, NumberResult, ExpB2));
        w.Rec(0x0221, {1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 30, 0, 0x1E, 7, 0});
      },
  };
  for (const auto& records : cases) {
    TSheetRead read(Cfb(OneSheet(0x0010, records)));
    EXPECT_EQ(XlsErrorOf([&] { read.Run(); }), XlsErr::ErrExcelInvalid);
  }
  // A member whose shared formula never comes keeps its pointer and loads.
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) {
    w.Rec(0x0006, FormulaBody(2, 2, NumberResult, ExpB2, 0x08));
  })));
  read.Run();
  EXPECT_TRUE(read.Sheets.Get_Item(0)->Cells->GetFormula(2, 2)->Get_IsArrayFormula());
}

TEST(SheetLoad, SheetCutShortEndsAtTheEndOfTheStream) {
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) { w.Rec(0x0203, Bytes(14, 0)); }, false)));
  read.Run();
  ASSERT_EQ(read.Sheets.Get_Count(), 1);
  EXPECT_EQ(CellsOf(*read.Sheets.Get_Item(0)).size(), 1u);
  const TWritten written = Write(read, 0);
  EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
}

// Cell records are placed from the stream's bytes unless a CONTINUE follows them or the stream
// ends right after them; the cells come out the same either way, rows and columns out of order too.
TEST(SheetLoad, CellRecordsLoadAlikeWhateverFollowsThem) {
  const std::vector<std::pair<uint16_t, Bytes>> records = {
      {0x00BD, {2, 0, 1, 0, 15, 0, 0, 0, 0xF0, 0x3F, 15, 0, 0, 0, 0, 0x40, 3, 0}}, // MULRK 1, 2 at B3:C3
      {0x0203, {2, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x40}},              // NUMBER 3 at A3
      {0x027E, {0, 0, 4, 0, 15, 0, 0, 0, 0x10, 0x40}},                          // RK 4 at E1
      {0x0205, {0, 0, 1, 0, 15, 0, 1, 0}},                                      // BOOLERR TRUE at B1
      {0x00BE, {1, 0, 0, 0, 15, 0, 15, 0, 1, 0}},                               // MULBLANK A2:B2
      {0x0201, {0, 0, 2, 0, 15, 0}},                                            // BLANK at C1
      {0x027E, {2, 0, 1, 0, 15, 0, 0, 0, 0x14, 0x40}},                          // RK 5 replaces B3
  };
  const auto cellsOf = [&](bool withContinue, bool withEof) {
    TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
      for (const auto& [id, body] : records) {
        w.Rec(id, body);
        if (withContinue) w.Rec(0x003C, {9});
      }
    }, withEof)));
    read.Run();
    return CellsOf(*read.Sheets.Get_Item(0));
  };
  const std::vector<std::string> cells = cellsOf(false, true);
  EXPECT_EQ(cells.size(), 8u);
  EXPECT_EQ(cellsOf(true, true), cells);
  EXPECT_EQ(cellsOf(false, false), cells);
}

// Cells placed from the stream's bytes are gathered a row at a time; whatever comes (rows going
// back and forth, a ROW record amid a row's cells, a row longer than the grid with its columns
// repeated, or a bad record after good ones), the sheet holds the same cells, and raises the same
// error, as when every record is placed alone (a CONTINUE after each one makes it so).
TEST(SheetLoad, CellsGatheredByRowLoadAsWhenPlacedOneByOne) {
  using Records = std::vector<std::pair<uint16_t, Bytes>>;
  const auto rk = [](uint16_t row, uint16_t col, uint8_t high, uint16_t xf = 15) {
    return std::pair<uint16_t, Bytes>{0x027E, {uint8_t(row), uint8_t(row >> 8), uint8_t(col), uint8_t(col >> 8), uint8_t(xf),
                                               uint8_t(xf >> 8), 0, 0, high, 0x3F}};
  };
  const Records good = {
      {0x0208, {0, 0, 0, 0, 3, 0, 0xFF, 0, 0, 0, 0, 0, 0x40, 1, 15, 0}},          // ROW 1
      rk(0, 0, 0xF0),
      {0x00BD, {0, 0, 1, 0, 15, 0, 0, 0, 0xF0, 0x3F, 15, 0, 0, 0, 0, 0x40, 2, 0}}, // MULRK B1:C1
      {0x0203, {1, 0, 2, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x40}},                // NUMBER C2
      {0x0201, {1, 0, 5, 0, 15, 0}},                                              // BLANK F2
  };
  // The template's globals with a hundred more cell formats before their EOF, formats 21 to 120.
  Bytes globals = TemplateGlobals();
  ASSERT_EQ(Bytes(globals.end() - 4, globals.end()), (Bytes{0x0A, 0, 0, 0}));
  globals.resize(globals.size() - 4);
  TRecordWriter xfs;
  for (int i = 0; i < 100; ++i) xfs.Rec(0x00E0, templates::Xf(0, static_cast<uint16_t>(i), false, 0));
  xfs.Rec(0x000A, {});
  globals.insert(globals.end(), xfs.Bytes.begin(), xfs.Bytes.end());
  Records longRow;
  for (uint16_t i = 0; i < 600; ++i) longRow.push_back(rk(4, static_cast<uint16_t>(i % 256), static_cast<uint8_t>(i)));
  const struct {
    const char* Name;
    Records Then;
    XlsErr Error;
  } cases[] = {
      {"nothing more", {}, XlsErr{-1}},
      {"rows back and forth",
       {rk(3, 1, 0x10), rk(2, 0, 0x20), rk(3, 0, 0x30), {0x0208, {3, 0, 0, 0, 3, 0, 0xFF, 0, 0, 0, 0, 0, 0, 1, 15, 0}},
        rk(3, 1, 0x40), rk(0, 7, 0x50)},
       XlsErr{-1}},
      {"a row longer than the grid", longRow, XlsErr{-1}},
      {"ROW too short", {rk(2, 0, 0x10), {0x0208, Bytes(14, 0)}}, XlsErr::ErrExcelInvalid},
      {"LABELSST past the SST", {rk(1, 0, 0x10), {0x00FD, {1, 0, 3, 0, 15, 0, 5, 0, 0, 0}}, rk(1, 4, 0x20)}, XlsErr{-1}},
      {"RK in column 256", {rk(1, 0, 0x10), rk(1, 256, 0x20)}, XlsErr::ErrExcelInvalid},
      {"MULRK past column 255",
       {rk(1, 0, 0x10), {0x00BD, {1, 0, 0xFE, 0, 15, 0, 0, 0, 0xF0, 0x3F, 15, 0, 0, 0, 0, 0x40, 15, 0, 0, 0, 0x08, 0x40, 0, 1}}},
       XlsErr::ErrExcelInvalid},
      {"NUMBER too short", {rk(1, 0, 0x10), {0x0203, Bytes(12, 1)}}, XlsErr::ErrExcelInvalid},
      {"BLANK without its format", {rk(1, 0, 0x10), {0x0201, {1, 0, 3, 0, 15}}}, XlsErr::ErrExcelInvalid},
      {"a cell record of two bytes", {rk(1, 0, 0x10), {0x0201, {1, 0}}}, XlsErr::ErrExcelInvalid},
      {"RK cut short", {rk(1, 0, 0x10), {0x027E, {1, 0, 3, 0, 15, 0, 0, 0, 0}}}, XlsErr::ErrExcelInvalid},
      {"LABELSST cut short", {rk(1, 0, 0x10), {0x00FD, {1, 0, 3, 0, 15, 0, 0, 0, 0}}}, XlsErr::ErrExcelInvalid},
      {"BOOLERR cut short", {rk(1, 0, 0x10), {0x0205, {1, 0, 3, 0, 15, 0, 1}}}, XlsErr::ErrExcelInvalid},
      {"MULRK cut short", {rk(1, 0, 0x10), {0x00BD, {1, 0, 3}}}, XlsErr::ErrExcelInvalid},
      {"MULRK with half an item", {rk(1, 0, 0x10), {0x00BD, {1, 0, 3, 0, 15, 0, 0, 0, 0xF0}}, rk(1, 4, 0x20)}, XlsErr{-1}},
      {"MULRK of one item and a half", {rk(1, 0, 0x10), {0x00BD, {1, 0, 3, 0, 15, 0, 0, 0, 0xF0, 0x3F, 15, 0, 0, 3, 0}}, rk(1, 5, 0x20)},
       XlsErr{-1}},
      {"MULRK ending in column 255",
       {rk(1, 0, 0x10), {0x00BD, {1, 0, 0xFE, 0, 15, 0, 0, 0, 0xF0, 0x3F, 15, 0, 0, 0, 0, 0x40, 0xFF, 0}}}, XlsErr{-1}},
      {"LABELSST in column 256", {rk(1, 0, 0x10), {0x00FD, {1, 0, 0, 1, 15, 0, 0, 0, 0, 0}}}, XlsErr::ErrExcelInvalid},
      {"MULBLANK from column 65535", {rk(1, 0, 0x10), {0x00BE, {1, 0, 0xFF, 0xFF, 15, 0, 15, 0, 0, 1}}},
       XlsErr::ErrExcelInvalid},
      {"cell record longer than a record may be", {rk(1, 0, 0x10), {0x027E, Bytes(9000, 1)}}, XlsErr::ErrExcelInvalid},
      {"columns falling and repeated in a row", {rk(1, 9, 0x10), rk(1, 4, 0x20), rk(1, 9, 0x30), rk(1, 0, 0x40)}, XlsErr{-1}},
      {"a value after a formula of its cell",
       {rk(1, 1, 0x10), {0x0006, FormulaBody(1, 3, NumberResult, {0x1E, 5, 0})}, rk(1, 3, 0x20), rk(1, 4, 0x30)},
       XlsErr{-1}},
      {"formats sharing a place of the format cache",
       {rk(1, 0, 0x10, 30), rk(1, 1, 0x10, 94), rk(1, 2, 0x10, 30), rk(1, 3, 0x10, 158), rk(1, 4, 0x10, 31), rk(1, 5, 0x10, 94)},
       XlsErr{-1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto load = [&](bool alone) {
      TRecordWriter w;
      w.Bytes = globals;
      w.Rec(0x0809, templates::Bof(0x0010, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
      for (const Records* records : {&good, &c.Then})
        for (const auto& [id, body] : *records) {
          w.Rec(id, body);
          if (alone) w.Rec(0x003C, {9});
        }
      w.Rec(0x000A, {});
      TSheetRead read(Cfb(w.Bytes));
      const XlsErr error = XlsErrorOf([&] { read.Run(); });
      return std::make_pair(error, CellsOf(*read.Sheets.Get_Item(0)));
    };
    const auto [error, cells] = load(false);
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(load(true), std::make_pair(error, cells));
    EXPECT_GE(cells.size(), 5u); // the good cells before a bad record are kept
  }
}

// Merged cells, notes, conditional formats, hyperlinks and validations are written in their own
// places of the sheet, whatever their place in the file; DVAL goes before the DV records it counts.
TEST(SheetLoad, RecordsKeptAsReadGoToTheirOwnSlots) {
  const Bytes merged = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  const Bytes note = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  // A link into the workbook on C2 ("A1"), as the model writes it, and its tip "a".
  const Bytes hlink = {1, 0, 1, 0, 2, 0, 2, 0, 0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA,
                       0x00, 0x4B, 0xA9, 0x0B, 2, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 'A', 0, '1', 0, 0, 0};
  const Bytes tooltip = {0, 8, 1, 0, 1, 0, 2, 0, 2, 0, 'a', 0, 0, 0};
  // One format on B2 with a rule "greater than 1" without a format of its own.
  const Bytes condFmt = {1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  const Bytes cf = {1, 5, 3, 0, 0, 0, 0xFF, 0x3F, 0x3F, 0x80, 0, 0x80, 0x1E, 1, 0};
  const Bytes dval(18, 5);
  // Any value allowed on B2, the four texts empty (one U+0000 each), no formulas.
  const Bytes dv = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
    w.Rec(0x01BE, dv).Rec(0x00E5, merged).Rec(0x01B8, hlink).Rec(0x0800, tooltip).Rec(0x001C, note);
    w.Rec(0x01B0, condFmt).Rec(0x01B1, cf).Rec(0x01B2, dval).Rec(0x0205, {0, 0, 0, 0, 15, 0, 1, 0}).Rec(0x2000, {9});
  })));
  read.Run();
  const TWritten written = Write(read, 0);
  EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
  std::vector<uint16_t> order;
  for (uint16_t id : Ids(written.Bytes))
    if (id == 0x0205 || id == 0x001C || id == 0x023E || id == 0x00E5 || id == 0x01B0 || id == 0x01B1 ||
        id == 0x01B8 || id == 0x0800 || id == 0x01BE || id == 0x01B2 || id == 0x2000)
      order.push_back(id);
  // Cells, notes, window, merged cells, conditional formats, hyperlinks, validations, the unknown
  // record last.
  EXPECT_EQ(order, (std::vector<uint16_t>{0x0205, 0x001C, 0x023E, 0x00E5, 0x01B0, 0x01B1, 0x01B8, 0x0800, 0x01B2,
                                          0x01BE, 0x2000}));
  const auto subs = Substreams(written.Bytes);
  const auto& sub = subs[0];
  for (const auto& r : sub)
    if (r.Id == 0x01B8)
      EXPECT_EQ(Bytes(written.Bytes.begin() + r.Offset + 4, written.Bytes.begin() + r.Offset + 4 + hlink.size()), hlink);

  // A range save leaves out the kept records and the validations outside it, and says so in its
  // size.
  const TXlsCellRange range(0, 0, 0, 0);
  const TWritten part = Write(read, 0, &range);
  EXPECT_EQ(part.Size, static_cast<int64_t>(part.Bytes.size()));
  for (uint16_t id : Ids(part.Bytes)) EXPECT_TRUE(id != 0x001C && id != 0x00E5 && id != 0x01B8 && id != 0x01BE);
}

namespace {

// Counts the trace entries of ranges left out while it lives.
struct TRangeTraces : ISarvexTraceListener {
  int Count = 0;
  void OnError(const TSarvexErrorInfo& e) override { Count += e.ErrorKind() == SarvexError::RecoveryInvalidRange; }
};

} // namespace

// A text cell naming a string the file's table lacks (a copy by the spreadsheet gem writes such
// cells) reads as a blank cell, with a trace entry naming the cell, whether the
// record comes amid a row's cells or alone.
TEST(SheetLoad, TextCellPastTheStringTableReadsAsBlank) {
  struct TTraces : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
  };
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone);
    TTraces listener;
    TSarvexTrace::TListenerScope scope(listener);
    TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
      w.Rec(0x027E, {1, 0, 0, 0, 15, 0, 0, 0, 0xF0, 0x3F});       // RK A2
      w.Rec(0x00FD, {1, 0, 3, 0, 15, 0, 0xFF, 0xFF, 0xFF, 0xFF}); // LABELSST D2, string 4294967295
      if (alone) w.Rec(0x003C, {9});
      w.Rec(0x00FD, {2, 0, 1, 0, 15, 0, 7, 0, 0, 0});             // LABELSST B3, string 7
    })));
    read.Run();
    const std::vector<std::string> cells = CellsOf(*read.Sheets.Get_Item(0));
    const std::string blank = std::to_string(static_cast<int>(TCellValue().Kind));
    EXPECT_EQ(cells, (std::vector<std::string>{"1,0:0=" + std::to_string(static_cast<int>(TCellValue(1.0).Kind)) + "1",
                                               "1,3:0=" + blank, "2,1:0=" + blank}));
    ASSERT_EQ(listener.Messages.size(), 2u);
    EXPECT_NE(listener.Messages[0].find(u"row 2, column 4 names string 4294967295"), std::u16string::npos);
    EXPECT_NE(listener.Messages[1].find(u"row 3, column 2 names string 7"), std::u16string::npos);
  }
}

// A note past the last column is left out and a second note on a cell replaces the first, each
// with a trace entry.
TEST(SheetLoad, NotesWithoutACellOfTheirOwnLeaveATrace) {
  const auto note = [](uint8_t col, uint8_t colHigh, uint8_t id) {
    return Bytes{1, 0, col, colHigh, 0, 0, id, 0, 1, 0, 0, 'a', 0};
  };
  TRangeTraces listener;
  TSarvexTrace::TListenerScope scope(listener);
  TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
    w.Rec(0x001C, note(2, 0, 1)).Rec(0x001C, note(0, 1, 2)).Rec(0x001C, note(2, 0, 3));
  })));
  read.Run();
  const TNoteList& notes = *read.Sheets.Get_Item(0)->Notes;
  EXPECT_EQ(notes.NoteCount(), 1);
  ASSERT_NE(notes.Find(1, 2), nullptr);
  EXPECT_EQ(notes.Find(1, 2)->ObjId, 3);
  EXPECT_EQ(listener.Count, 2);
}

// HLINK records become the sheet's hyperlinks with the tip that follows each; a link whose
// rectangle is reversed is left out with a trace entry (its tip with it), and a body whose counts
// run past it refuses the file.
TEST(SheetLoad, HyperlinksAreReadWithTheirTips) {
  const auto link = [](uint8_t r1, uint8_t r2, uint8_t c1, uint8_t c2, Bytes tail) {
    Bytes b = {r1, 0, r2, 0, c1, 0, c2, 0, 0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA,
               0x00, 0x4B, 0xA9, 0x0B, 2, 0, 0, 0, 8, 0, 0, 0};
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const Bytes markA1 = {3, 0, 0, 0, 'A', 0, '1', 0, 0, 0};
  const Bytes tip = {0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 't', 0, 0, 0};
  TRangeTraces listener;
  TSarvexTrace::TListenerScope scope(listener);
  TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
    w.Rec(0x01B8, link(5, 6, 10, 11, markA1)).Rec(0x0800, tip);
    w.Rec(0x01B8, link(6, 5, 11, 10, markA1)).Rec(0x0800, tip); // reversed both ways
    w.Rec(0x01B8, link(1, 1, 0, 0, markA1));
  })));
  read.Run();
  const THLinkList& links = *read.Sheets.Get_Item(0)->Hyperlinks;
  ASSERT_EQ(links.Get_Count(), 2);
  EXPECT_EQ(links.Get_Item(0)->GetCellRange(), TXlsCellRange(5, 10, 6, 11));
  EXPECT_EQ(links.Get_Item(0)->GetProperties().Hint, u"t");
  EXPECT_EQ(links.Get_Item(0)->TextMark, u"A1");
  EXPECT_EQ(links.Get_Item(1)->Hint, nullptr);
  EXPECT_EQ(listener.Count, 1);

  const Bytes bad[] = {link(1, 1, 0, 0, {9, 0, 0, 0, 'A', 0}), Bytes(20, 0)};
  for (const Bytes& body : bad) {
    TSheetRead broken(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) { w.Rec(0x01B8, body); })));
    EXPECT_EQ(XlsErrorOf([&] { broken.Run(); }), XlsErr::ErrExcelInvalid);
  }
  TSheetRead alone(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
    w.Rec(0x01B8, link(1, 1, 0, 0, markA1)).Rec(0x0205, {0, 0, 0, 0, 15, 0, 1, 0}).Rec(0x0800, tip);
  })));
  EXPECT_EQ(XlsErrorOf([&] { alone.Run(); }), XlsErr::ErrExcelInvalid);
}

TEST(SheetLoad, CellFormatPastTheFormatListReadsAsTheDefault) {
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) {
    w.Rec(0x0203, TRecordWriter::Cat(TRecordWriter::Words({0, 0, 900}), TRecordWriter::Double(1.5)));
  })));
  read.Run();
  EXPECT_EQ(CellsOf(*read.Sheets.Get_Item(0)), (std::vector<std::string>{"0,0:0=11.5"}));
}

// Page setup, selection and page breaks inside a custom view belong to the view.
TEST(SheetLoad, SettingsInsideACustomViewGoToTheView) {
  Bytes begin(64, 0);
  begin[0] = 0x11;
  TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
    w.Rec(0x0026, TRecordWriter::Double(0.5));
    w.Rec(0x01AA, begin);
    w.Rec(0x0026, TRecordWriter::Double(2.0));
    w.Rec(0x0014, TRecordWriter::Text(u"view", false));
    w.Rec(0x001B, TRecordWriter::Words({1, 5, 0, 255}));
    w.Rec(0x01AB, {});
    w.Rec(0x0027, TRecordWriter::Double(0.25));
  })));
  read.Run();
  const TSheet& sheet = *read.Sheets.Get_Item(0);
  EXPECT_EQ(sheet.PageSetup->LeftMargin, 0.5);
  EXPECT_EQ(sheet.PageSetup->RightMargin, 0.25);
  EXPECT_EQ(sheet.PageSetup->HeaderAndFooter.Get_DefaultHeader(), u"");
  EXPECT_EQ(sheet.SheetGlobals->HPageBreaks.RealCount(), 0);
  ASSERT_EQ(sheet.CustomViews->Views.size(), 1u);
  const TCustomView& view = *sheet.CustomViews->Views[0];
  EXPECT_EQ(view.PageSetup->LeftMargin, 2.0);
  EXPECT_EQ(view.PageSetup->HeaderAndFooter.Get_DefaultHeader(), u"view");
  EXPECT_EQ(view.HPageBreaks.RealCount(), 1);
}

// A sheet of a kind the model does not read (here a chart and a module sheet, with a chart
// nested inside) is kept record by record and written back byte for byte, also for a range.
TEST(SheetLoad, UnsupportedSheetsWriteBackByteForByte) {
  for (uint16_t type : {0x0020, 0x0100}) {
    TRecordWriter sheet;
    sheet.Rec(0x0809, templates::Bof(type, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
    sheet.Rec(0x1002, Bytes(16, 1)).Rec(0x003C, {1, 2});
    sheet.Rec(0x0809, templates::Bof(0x0020, 0x1CFE, 0x07CD, 0x40C1, 6, 1)).Rec(0x1001, {0, 0}).Rec(0x000A, {});
    sheet.Rec(0x0006, Bytes(26, 0)).Rec(0x000A, {});
    Bytes stream = TemplateGlobals();
    stream.insert(stream.end(), sheet.Bytes.begin(), sheet.Bytes.end());
    stream.insert(stream.end(), {0x0A, 0, 0, 0}); // a stray EOF after the sheet is skipped
    TSheetRead read(Cfb(stream));
    read.Run();
    ASSERT_EQ(read.Sheets.Get_Count(), 1);
    EXPECT_EQ(read.Sheets.Get_Item(0)->Get_SheetType(), TSheetType::Other);
    // Every save stamps BOF records anew; everything else is written as read.
    auto afterBof = [](Bytes b) {
      for (size_t pos = 0; pos + 4 <= b.size(); pos += 4 + (b[pos + 2] | (b[pos + 3] << 8)))
        if (b[pos] == 0x09 && b[pos + 1] == 0x08) std::fill(b.begin() + pos + 8, b.begin() + pos + 20, 0);
      return b;
    };
    const TWritten written = Write(read, 0);
    EXPECT_EQ(afterBof(written.Bytes), afterBof(sheet.Bytes));
    EXPECT_EQ(written.Size, static_cast<int64_t>(sheet.Bytes.size()));
    const TXlsCellRange range(0, 0, 3, 3);
    EXPECT_EQ(afterBof(Write(read, 0, &range).Bytes), afterBof(sheet.Bytes));
  }
}

TEST(SheetLoad, MacroSheetWritesIntlRightAfterItsBof) {
  for (const bool intl : {false, true}) {
    TSheetRead read(Cfb(OneSheet(0x0040, [&](TRecordWriter& w) {
      if (intl) w.Rec(0x0061, {0, 0});
      w.Rec(0x0203, Bytes(14, 0));
    })));
    read.Run();
    TSheet& sheet = *read.Sheets.Get_Item(0);
    EXPECT_EQ(sheet.Get_SheetType(), TSheetType::Macro);
    EXPECT_EQ(sheet.Get_International(), intl);
    const TWritten written = Write(read, 0);
    EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
    const auto ids = Ids(written.Bytes);
    EXPECT_EQ(ids[1] == 0x0061, intl);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0061), intl ? 1 : 0);
  }
}

// A worksheet whose WSBOOL marks it a dialog sheet writes DEFCOLWIDTH but no COLINFO, no BGPIC
// and no STANDARDWIDTH.
TEST(SheetLoad, DialogSheetWritesOnlyItsDefaultColumnWidth) {
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) {
    w.Word(0x0081, 0x04D1);
    w.Word(0x0055, 9);
    w.Word(0x0099, 2560);
    w.Rec(0x007D, TRecordWriter::Words({1, 2, 3000, 15, 0, 0}));
    w.Rec(0x00E9, Bytes(20, 1));
  })));
  read.Run();
  TSheet& sheet = *read.Sheets.Get_Item(0);
  EXPECT_EQ(sheet.Get_SheetType(), TSheetType::Dialog);
  const TWritten written = Write(read, 0);
  EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
  const auto ids = Ids(written.Bytes);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0055), 1);
  for (uint16_t id : {0x007D, 0x00E9, 0x0099}) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
}

TEST(SheetLoad, CopyKeepsCellsAndSettingsAndStandsOnItsOwn) {
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) {
    w.Rec(0x0225, TRecordWriter::Words({0, 400}));
    w.Word(0x002B, 1);
    w.Rec(0x0026, TRecordWriter::Double(1.25));
    w.Rec(0x007D, TRecordWriter::Words({2, 4, 5000, 15, 0, 0}));
    w.Rec(0x0203, TRecordWriter::Cat(TRecordWriter::Words({3, 2, 15}), TRecordWriter::Double(42)));
    w.Rec(0x0204, TRecordWriter::Cat(TRecordWriter::Words({4, 1, 15}), TRecordWriter::Text(u"abc", false)));
    w.Rec(0x00E5, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    w.Rec(0x023E, TRecordWriter::Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}));
    w.Rec(0x01BA, TRecordWriter::Text(u"Code", false));
  })));
  read.Run();
  TSheet& source = *read.Sheets.Get_Item(0);
  ASSERT_TRUE(source.Get_Selected());
  TSheetInfo info(0, 0, 0, &read.Globals, &read.Globals, nullptr, nullptr, false);
  std::unique_ptr<TSheet> copy = TSheet::Clone(&source, &info);
  EXPECT_EQ(info.DestSheet, copy.get());
  EXPECT_EQ(CellsOf(*copy), CellsOf(source));
  EXPECT_EQ(copy->Get_DefRowHeight(), 400);
  EXPECT_TRUE(copy->SheetGlobals->PrintGridLines);
  EXPECT_EQ(copy->PageSetup->LeftMargin, 1.25);
  EXPECT_EQ(copy->GetColWidth(3, false), 5000);
  EXPECT_EQ(copy->MergedCells->Get_Count(), 1);
  EXPECT_EQ(copy->Get_CodeName(), u"");
  EXPECT_EQ(source.Get_CodeName(), u"Code");
  EXPECT_FALSE(copy->Get_Selected());
  EXPECT_FALSE(SameGuid(copy->SheetGuid, source.SheetGuid));

  // Both write the same records but the code name and the selected flag, each measured exactly.
  read.Sheets.Add(std::move(copy));
  const TWritten a = Write(read, 0), b = Write(read, 1);
  EXPECT_EQ(b.Size, static_cast<int64_t>(b.Bytes.size()));
  EXPECT_EQ(a.Bytes.size(), b.Bytes.size() + source.CodeName->TotalSize());

  // Changing the copy leaves the source alone.
  TSheet& copied = *read.Sheets.Get_Item(1);
  copied.Cells->SetValue(3, 2, 7.0, 0);
  copied.Set_DefRowHeight(500);
  copied.PageSetup->LeftMargin = 3;
  copied.SetColWidth(3, 1000);
  EXPECT_EQ(CellsOf(source)[0], "3,2:0=142");
  EXPECT_EQ(source.Get_DefRowHeight(), 400);
  EXPECT_EQ(source.PageSetup->LeftMargin, 1.25);
  EXPECT_EQ(source.GetColWidth(3, false), 5000);
}

TEST(SheetLoad, ClearValuesKeepsIdentityAndCodeName) {
  TSheetRead read(Cfb(OneSheet(0x0010, [](TRecordWriter& w) {
    w.Rec(0x0203, Bytes(14, 0));
    w.Rec(0x01BA, TRecordWriter::Text(u"Code", false));
  })));
  read.Run();
  TSheet& sheet = *read.Sheets.Get_Item(0);
  std::unique_ptr<TSheet> cleared = sheet.ClearValues();
  EXPECT_TRUE(SameGuid(cleared->SheetGuid, sheet.SheetGuid));
  EXPECT_EQ(cleared->Get_CodeName(), u"Code");
  EXPECT_TRUE(CellsOf(*cleared).empty());
  EXPECT_EQ(cleared->Get_SheetType(), TSheetType::Worksheet);
  TRecordingStream out;
  TSaveData save(0, nullptr, read.Globals.Borders.get(), &read.Globals, 0);
  cleared->SaveToStream(out, save);
  EXPECT_EQ(cleared->TotalSize(nullptr, false), static_cast<int64_t>(out.Bytes.size()));
}

// A protected range read from a FEAT record standing alone joins the sheet protection; one whose
// record is continued is kept as read, whole, and written back unchanged.
TEST(SheetLoad, ProtectedRangeContinuedIsKeptWhole) {
  TProtectedRange range;
  range.Name = u"Edit";
  const TXlsCellRange cells[] = {TXlsCellRange(1, 1, 4, 2)};
  range.Set_Ranges(cells);
  TRecordingStream feat;
  TSheetProtectUserRangesRecord::SaveRecord(feat, range);
  const Bytes body(feat.Bytes.begin() + 4, feat.Bytes.end());
  const Bytes more = {1, 2, 3, 4, 5};
  for (const bool continued : {false, true}) {
    SCOPED_TRACE(continued);
    TSheetRead read(Cfb(OneSheet(0x0010, [&](TRecordWriter& w) {
      w.Rec(0x0868, body);
      if (continued) w.Rec(0x003C, more);
    })));
    read.Run();
    const TSheet& sheet = *read.Sheets.Get_Item(0);
    EXPECT_EQ(sheet.Protection->ProtectedRanges->Get_Count(), continued ? 0 : 1);
    EXPECT_EQ(sheet.Features->Get_Count(), continued ? 1 : 0);
    if (!continued) EXPECT_EQ(sheet.Protection->ProtectedRanges->Get_Item(0).Name, u"Edit");
    const TWritten written = Write(read, 0);
    EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
    Bytes expected = feat.Bytes;
    if (continued) expected.insert(expected.end(), {0x3C, 0, 5, 0, 1, 2, 3, 4, 5});
    EXPECT_NE(std::search(written.Bytes.begin(), written.Bytes.end(), expected.begin(), expected.end()),
              written.Bytes.end());
  }
}

// Each built-in empty workbook's sheet loads with its own defaults and writes back every record it
// keeps, at the size announced.
TEST(SheetLoad, EmptyWorkbookSheetsLoadAndWriteBack) {
  const struct {
    TExcelFileFormat Format;
    int32_t DefColWidth;
    int32_t DefRowHeight;
  } cases[] = {{TExcelFileFormat::v2003, 10, 255}, {TExcelFileFormat::v2007, 8, 300},
               {TExcelFileFormat::v2010, 8, 300},  {TExcelFileFormat::v2013, 8, 300},
               {TExcelFileFormat::v2016, 8, 300},  {static_cast<TExcelFileFormat>(9), 10, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    const std::unique_ptr<morvaine::runtime::TMemoryStream> file = TWorkSheet::GetEmptyWorkbook(c.Format);
    ASSERT_EQ(file->Position(), 0);
    Bytes cfb(static_cast<size_t>(file->Size()));
    file->Read(cfb.data(), static_cast<int32_t>(cfb.size()));
    TSheetRead read(cfb);
    read.Run();
    ASSERT_EQ(read.Sheets.Get_Count(), 1);
    const TSheet& sheet = *read.Sheets.Get_Item(0);
    EXPECT_EQ(sheet.Get_SheetType(), TSheetType::Worksheet);
    EXPECT_EQ(sheet.Columns->DefColWidth, c.DefColWidth);
    EXPECT_EQ(sheet.Get_DefRowHeight(), c.DefRowHeight);
    EXPECT_TRUE(sheet.Get_Selected());
    const Bytes stream = WorkbookStreamOf(cfb);
    const auto subs = Substreams(stream);
    const TWritten written = Write(read, 0);
    EXPECT_EQ(written.Size, static_cast<int64_t>(written.Bytes.size()));
    const auto writtenSubs = Substreams(written.Bytes);
    EXPECT_EQ(Difference(KeptRecords(written.Bytes, writtenSubs[0]), KeptRecords(stream, subs[1])),
              std::vector<std::string>{});
  }
}
