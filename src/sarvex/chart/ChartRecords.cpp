/*
 * Implements the chart records that need more than reading one field. Bodies stay as bytes and
 * getters decode them on demand at fixed offsets, so a changed body shows in the next call. Two
 * record classes bring their body into a normal form while being constructed. Records holding font
 * or format indexes override CopyTo: the base makes the copy first, then the index in it is
 * adapted to the destination workbook.
 */
#include "sarvex/chart/ChartRecords.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

// ---- LINEFORMAT ----

TChartLineFormatRecord::TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data,
                                               std::unique_ptr<TContinueRecord>& continuation)
    : TChartRecordOf(id, std::move(data), continuation) {
  // Has to run in the constructor body, when the base has already filled Data.
  Normalize();
}

TChartLineFormatRecord::TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data)
    : TChartRecordOf(id, std::move(data)) {
  Normalize();
}

void TChartLineFormatRecord::Normalize() {
  // The automatic-colour flag and the automatic colour index mean the same: make them agree.
  if (Data.size() < 12) return;
  // The flag wins over the index: flag set with index 10 ends with index 77, while flag clear with
  // index 77 gets the flag set. A second run changes nothing.
  if (Data[8] & 0x08) SetWord(10, AutomaticColorIndex);
  else if (GetWord(10) == AutomaticColorIndex) Data[8] |= 0x08;
}

double TChartLineFormatRecord::Get_Weight() const {
  // The signed read matters: a hairline is stored as 0xFFFF, which an unsigned read would give as
  // 65535 and so miss the case for -1.
  switch (GetInt16(6)) {
  case -1: return 0.25;
  case 1: return 2;
  case 2: return 3;
  default: return 1;
  }
}

std::unique_ptr<TChartLineOptions> TChartLineFormatRecord::GetLineFormat() const {
  return std::make_unique<TChartLineOptions>(Get_LineColor(), static_cast<TChartLineStyle>(Get_LineStyle()),
                                             Get_Weight());
}

// ---- FONTX ----

TVevChartFont TChartFontXRecord::GetFont(TExcelFile* workbook, double) const {
  if (!workbook) return TVevChartFont::Create();
  // With 5 fonts the valid indexes are 0 to 3 and 5, so 5 passes the test below and 6 becomes 0.
  int32_t index = Get_FontIndex();
  // BIFF8 font indexes skip 4, so the index equal to the count still names a font.
  if (index > workbook->Get_FontCount()) index = 0;
  return {1.0, workbook->GetFont(index)};
}

// ---- SERIESTEXT ----

std::unique_ptr<TChartSeriesTextRecord> TChartSeriesTextRecord::CreateFromData(const std::u16string& text) {
  const std::u16string kept = text.substr(0, 255);
  // One byte per character works only if every character is below 0x100. Empty text counts as
  // compressed and gives a body of four zero bytes.
  const bool compressed = std::all_of(kept.begin(), kept.end(), [](char16_t c) { return c < 0x100; });
  // "Ab" becomes 00 00 02 00 41 62 in hex, and the single character U+0416 becomes 00 00 01 01 16
  // 04.
  std::vector<uint8_t> data{0, 0, static_cast<uint8_t>(kept.size()), static_cast<uint8_t>(compressed ? 0 : 1)};
  for (char16_t c : kept) {
    data.push_back(static_cast<uint8_t>(c));
    if (!compressed) data.push_back(static_cast<uint8_t>(c >> 8));
  }
  return std::make_unique<TChartSeriesTextRecord>(ChartIds::SeriesText, std::move(data));
}

std::u16string TChartSeriesTextRecord::Get_Text() const {
  if (Data.size() < 4) return {};
  const size_t count = Data[2];
  const bool wide = (Data[3] & 1) != 0;
  // Whole characters after the 4-byte head; the division drops an odd last byte of wide text. A
  // count of 10 with 9 bytes left gives 4 wide characters.
  const size_t available = (Data.size() - 4) / (wide ? 2 : 1);
  std::u16string text;
  for (size_t i = 0; i < std::min(count, available); ++i)
    text.push_back(wide ? static_cast<char16_t>(Data[4 + 2 * i] | (Data[5 + 2 * i] << 8))
                        : static_cast<char16_t>(Data[4 + i]));
  return text;
}

// ---- CHARTFORMAT ----

TChartChartFormatRecord::TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data,
                                                 std::unique_ptr<TContinueRecord>& continuation)
    : TChartRecordOf(id, std::move(data), continuation) {
  Normalize();
}

TChartChartFormatRecord::TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data)
    : TChartRecordOf(id, std::move(data)) {
  Normalize();
}

void TChartChartFormatRecord::Normalize() {
  // The rectangle is reserved and only "vary colours by point" of the flags is meaningful.
  if (Data.size() < 18) return;
  // Clears bytes 0 to 15 and all flag bits but bit 0. The z-order at offset 18 lies outside and
  // stays.
  std::fill(Data.begin(), Data.begin() + 16, uint8_t{0});
  Data[16] &= 1;
  Data[17] = 0;
}

// ---- VALUERANGE ----

double TChartValueRangeRecord::GetDouble(int32_t pos) const {
  // The low half is at pos and the high half at pos + 4. Both are widened first, as shifting a
  // 32-bit value by 32 is undefined. For 1.0 the halves are 0 and 0x3FF00000.
  const uint64_t low = static_cast<uint64_t>(GetCardinal(pos));
  const uint64_t high = static_cast<uint64_t>(GetCardinal(pos + 4));
  return std::bit_cast<double>(low | (high << 32));
}

// ---- AXISPARENT ----

TChartAxisParentRecord::TRect TChartAxisParentRecord::Get_Rect() const {
  return TRect{static_cast<double>(GetCardinal(2)), static_cast<double>(GetCardinal(6)),
               static_cast<double>(GetCardinal(10)), static_cast<double>(GetCardinal(14))};
}

// ---- FONTX, IFMT, ALRUNS, FBI: workbook references re-homed on copy ----

namespace {
TWorkbookGlobals* SourceOf(TSheetInfo* sheetInfo) { return sheetInfo ? sheetInfo->SourceGlobals : nullptr; }
TWorkbookGlobals* DestOf(TSheetInfo* sheetInfo) { return sheetInfo ? sheetInfo->DestGlobals : nullptr; }
} // namespace

std::unique_ptr<TChartBaseRecord> TChartFontXRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  std::unique_ptr<TChartBaseRecord> copy = TChartRecordOf::CopyTo(cache, sheetInfo);
  TCellList::FixCopyFont(0, SourceOf(sheetInfo), DestOf(sheetInfo), copy->Data, Data);
  return copy;
}

std::unique_ptr<TChartBaseRecord> TChartIFmtRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  std::unique_ptr<TChartBaseRecord> copy = TChartRecordOf::CopyTo(cache, sheetInfo);
  TWorkbookGlobals* source = SourceOf(sheetInfo);
  TWorkbookGlobals* dest = DestOf(sheetInfo);
  // Within one workbook the index is already right. Between two, the same number may name another
  // format, so the format itself is added and its new index stored.
  if (source && dest && source != dest && source->Formats && dest->Formats) {
    const int32_t index = dest->Formats->AddFormat(source->Formats->Format(Get_FormatIndex()));
    copy->SetWord(0, index);
  }
  return copy;
}

int32_t TChartALRunsRecord::Get_RunCount() const {
  const int32_t count = GetWord(0);
  // A count of 3 needs 2 + 3 * 4 = 14 bytes, so a 13-byte body raises the error and a longer one
  // passes.
  if (static_cast<int64_t>(FirstRunOffset) + static_cast<int64_t>(count) * RunSize > Get_DataSize())
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return count;
}

std::vector<TRTFRun> TChartALRunsRecord::Runs(TExcelFile& workbook) const {
  const int32_t count = Get_RunCount();
  std::vector<TRTFRun> runs;
  runs.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Get_RunCount has checked that the runs fit. Run 2 starts at 2 + 2 * 4 = 10, with its font
    // index at 12.
    const int32_t pos = FirstRunOffset + i * RunSize;
    runs.push_back(TRTFRun::Create(GetWord(pos), workbook.GetFont(GetWord(pos + 2))));
  }
  return runs;
}

std::unique_ptr<TChartBaseRecord> TChartALRunsRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  std::unique_ptr<TChartBaseRecord> copy = TChartRecordOf::CopyTo(cache, sheetInfo);
  AdaptRTF(FirstRunOffset, RunSize, SourceOf(sheetInfo), copy->Data, Data, DestOf(sheetInfo));
  return copy;
}

std::unique_ptr<TBaseRecord> TChartFBIRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TChartFBIRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  // Globals belongs to this class and is copied by hand; without it the clone's CopyTo would raise
  // the internal error.
  copy->Globals = Globals;
  return copy;
}

std::unique_ptr<TChartBaseRecord> TChartFBIRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  if (!Globals) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TWorkbookGlobals* dest = DestOf(sheetInfo) ? DestOf(sheetInfo) : Globals;
  std::unique_ptr<TChartBaseRecord> result = TChartRecordOf::CopyTo(cache, sheetInfo);
  auto* copy = static_cast<TChartFBIRecord*>(result.get());
  // Set before the early return below, so a copy that keeps its old font id is bound to a workbook
  // too.
  copy->Globals = dest;
  // The copy gets a font of its own: changing the chart's font basis must not change cells.
  const TFontRecordList* fonts = Globals->Fonts.get();
  if (!fonts || fonts->Get_Count() == 0 || !dest->Fonts || Get_DataSize() < 10) return result;
  // Turns the font id into a list position, with id 4 skipped: 3 stays 3, 5 becomes 4. Id 4 itself
  // and ids past the list fall back to font 0, which exists because an empty list has returned
  // above.
  int32_t position = Get_FontId();
  if (position == 4) position = 0;
  else if (position > 4) --position;
  if (position < 0 || position >= fonts->Get_Count()) position = 0;
  TFontRecord* sourceFont = fonts->Get_Item(position);
  std::unique_ptr<TBaseRecord> cloned = sourceFont->DoCopyTo(sheetInfo);
  std::unique_ptr<TFontRecord> font(static_cast<TFontRecord*>(cloned.release()));
  font->Reusable = false;
  const int32_t newIndex = dest->Fonts->AddNotReusableFont(std::move(font));
  copy->Set_FontId(newIndex);
  // Written to the source workbook's own font, so a later copy of that font overwrites it.
  sourceFont->CopyIndex = newIndex;
  return result;
}

} // namespace sarvex
