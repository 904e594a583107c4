/*
 * Keeps cell formats in a list with a value-to-position cache, and turns a style list and a cell
 * list into one BIFF8 XF table and back. Cache keys are raw pointers to records the list owns and
 * are compared by value, so an entry must go before its record changes or is freed. For writing,
 * Layout assigns table positions first; the table writer, the extension writer and the size
 * calculation all have to agree with it. For reading, the map remembers which list and index a
 * file position went to, so that extensions can be applied after the XFs.
 */
#include "sarvex/records/XFRecordList.h"

#include <algorithm>
#include <array>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/styles/BuiltInStyles.h"
#include "sarvex/styles/UsedColorDictionary.h"

namespace sarvex {

// ---- the list and its cache ----
// The cache's keys are always the records at the positions they map to, so a record that is
// not a key may change freely, and one that is a key leaves the cache before it changes.

void TXFRecordList::Add(std::unique_ptr<TXFRecord> record) { Insert(Get_Count(), std::move(record)); }

// Accepts a position equal to the count, which appends. Equal formats are not merged here;
// AddFormat does that before it calls Add.
void TXFRecordList::Insert(int32_t position, std::unique_ptr<TXFRecord> record) {
  if (position < 0 || position > Get_Count()) throw ERangeError(u"Range check error");
  // The raw pointer is taken before the move because the cache needs it afterwards as its key.
  TXFRecord* raw = record.get();
  FList.insert(FList.begin() + position, std::move(record));
  OnAdd(raw, position);
}

void TXFRecordList::Delete(int32_t position) {
  TXFRecord* record = Get_Item(position);
  // The cache entry goes first: its key is the record itself, and hashing or comparing it after
  // the erase would read freed memory.
  OnDelete(record, position);
  FList.erase(FList.begin() + position);
}

void TXFRecordList::Clear() {
  // The map holds pointers into the list, so it is emptied before the records are freed.
  Cache.Map.clear();
  FList.clear();
}

// Runs when the record is already in the list, so an append is seen as position Count - 1 and
// needs no shift. Of several equal formats the one added last becomes the key.
void TXFRecordList::OnAdd(TXFRecord* record, int32_t position) {
  if (position != Get_Count() - 1) UpgradeCache(position, 1);
  Cache.Map.erase(record);
  Cache.Map.emplace(record, position);
}

void TXFRecordList::OnDelete(TXFRecord* record, int32_t position) {
  if (Cache.Map.empty()) return;
  // Positions above the deleted one drop by one before the entry is looked up. If 3 is deleted and
  // its cached duplicate stood at 4, that entry now reads 3 and is taken out too, but the search
  // in RemoveFromCache finds an equal record again and enters it.
  for (auto& entry : Cache.Map)
    if (entry.second > position) --entry.second;
  RemoveFromCache(record, position, true);
}

// Does nothing when the value is cached under another position, since that entry stays valid.
// Otherwise it scans the list for the first other record of equal value, so duplicates can still
// be found once this one is gone.
void TXFRecordList::RemoveFromCache(const TXFRecord* record, int32_t position, bool removing) {
  auto found = Cache.Map.find(record);
  if (found == Cache.Map.end() || found->second != position) return;
  Cache.Map.erase(found);
  for (int32_t i = 0; i < Get_Count(); ++i) {
    if (i == position || !FList[static_cast<size_t>(i)]->Equals(record)) continue;
    // On a delete the list still has its old length here, so a duplicate behind the deleted record
    // is entered one lower: deleting 2 with a duplicate at 5 stores 4.
    Cache.Map.emplace(FList[static_cast<size_t>(i)].get(), removing && i > position ? i - 1 : i);
    return;
  }
}

// Shifts entries at or after the position, so an insert at 2 with step 1 turns 2 into 3 and leaves
// 1 alone.
void TXFRecordList::UpgradeCache(int32_t position, int32_t step) {
  for (auto& entry : Cache.Map)
    if (entry.second >= position) entry.second += step;
}

// Compares by value, so the record passed in need not belong to the list. The position is -1 on a
// miss.
bool TXFRecordList::FindFormat(const TXFRecord& record, int32_t& position) const {
  const auto found = Cache.Map.find(&record);
  position = found == Cache.Map.end() ? -1 : found->second;
  return position >= 0;
}

int32_t TXFRecordList::AddFormat(std::unique_ptr<TXFRecord> record) {
  int32_t position = -1;
  // The record passed in is freed on this path, as the list already holds an equal one.
  if (FindFormat(*record, position)) return position;
  Add(std::move(record));
  return Get_Count() - 1;
}

void TXFRecordList::InvalidateCache(int32_t position, const std::function<void(TXFRecord&)>& action) {
  TXFRecord* record = Get_Item(position);
  // Must run while the record still has its old value, because the map finds the entry by the old
  // hash and equality.
  RemoveFromCache(record, position, false);
  record->InvalidateCachedHashCode();
  action(*record);
  // Cleared again in case the action had the hash computed halfway through its changes; the new
  // entry below must be filed under the final value.
  record->InvalidateCachedHashCode();
  Cache.Map.erase(record);
  Cache.Map.emplace(record, position);
}

void TXFRecordList::AddExt(const TXFExtRecord& ext, int32_t position, TXFGlobals& globals) {
  InvalidateCache(position, [&](TXFRecord& record) { record.AddExt(ext, globals); });
}

void TXFRecordList::UpdateChangedStyleInCellXF(int32_t styleIndex, const TXFRecord* style, bool deleted) {
  // Positions do not change in this loop. Going downwards means that, among changed formats that
  // end up equal, the lowest position is entered last and stays in the cache.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    if (Get_Item(i)->Parent != styleIndex) continue;
    InvalidateCache(i, [&](TXFRecord& record) {
      if (deleted)
        record.Parent = 0;
      else if (style)
        record.MergeWithParentStyle(*style);
    });
  }
}

void TXFRecordList::EnsureMinimumCellXFs(TXFGlobals& globals) {
  if (globals.CellXF->Get_Count() > 0) return;
  // The list tested and filled is the one in globals, and cell format 0 is what unresolved file
  // positions fall back to in TBiff8XFMap.
  globals.CellXF->Add(std::make_unique<TXFRecord>(TVevFormat::CreateStandard2007(), true, globals, true));
}

void TXFRecordList::EnsureMinimumStyles(TXFGlobals& globals) {
  const std::u16string normal = TBuiltInStyles::GetName(0, 0);
  // Points the Normal style at style format 0, the one the table writer puts at position 0.
  if (!globals.Styles->HasStyle(normal)) globals.Styles->SetStyle(normal, 0);
}

std::vector<bool> TXFRecordList::GetUsedColors(int32_t paletteSize, const TFontRecordList& fonts,
                                               const TBorderList& borders, const TPatternList& patterns) const {
  std::vector<bool> used(static_cast<size_t>(std::max(paletteSize, 0)), false);
  for (const auto& record : FList) record->FillUsedColors(used, fonts, borders, patterns);
  return used;
}

void TXFRecordList::OptimizeColorPalette(int32_t paletteSize, const TXFGlobals& globals, TExcelFile& workbook) const {
  std::vector<bool> used(static_cast<size_t>(std::max(paletteSize, 0)), false);
  TUsedColorDictionary colors;
  for (const auto& record : FList)
    record->FillUsedColors(used, *globals.Fonts, *globals.Borders, *globals.Patterns, &colors, &workbook);
  // Indexed colours already have their palette entry.
  std::vector<uint32_t> missing;
  // Colours flagged as indexed are passed over.
  for (uint32_t argb : colors)
    if (!colors.GetFlag(argb)) missing.push_back(argb);
  // Sorting makes the result independent of the dictionary's iteration order.
  std::sort(missing.begin(), missing.end());
  size_t next = 0;
  // Used positions are skipped without consuming a colour: with 3 in use and two colours missing,
  // they go to 4 and 5.
  for (int32_t position = 3; position < paletteSize && next < missing.size(); ++position)
    if (!used[static_cast<size_t>(position)]) workbook.SetColorPalette(position, TUIColor::FromArgb(missing[next++]));
}

void TXFRecordList::MergeFromPxlXF(TXFRecordList& source, std::span<const int32_t> fontIndexes,
                                   const TXFGlobals& sourceGlobals, TXFGlobals& destGlobals) {
  while (source.Get_Count() > 0) {
    // Taking the front record away would leave the source's cache with a moved key and stale
    // positions.
    source.Cache.Map.clear();
    std::unique_ptr<TXFRecord> record = std::move(source.FList.front());
    source.FList.erase(source.FList.begin());
    const int32_t font = record->FontIndex;
    record->FontIndex = font >= 0 && static_cast<size_t>(font) < fontIndexes.size() ? fontIndexes[font] : 0;
    record->FormatIndex = destGlobals.Formats->AddFormat(sourceGlobals.Formats->FormatFromPxl(record->FormatIndex));
    record->MoveBordersAndPatternsToOtherFile(*sourceGlobals.Borders, *sourceGlobals.Patterns, *destGlobals.Borders,
                                              *destGlobals.Patterns);
    record->InvalidateCachedHashCode();
    // Add, not AddFormat, keeps duplicates and order, so source format 2 lands at 7 when this list
    // held 5. GetPxlCellXF2007 relies on such a fixed offset.
    Add(std::move(record));
  }
}

bool TXFRecordList::NeedsXFExt(const TXFGlobals& globals) const {
  return std::any_of(FList.begin(), FList.end(), [&](const auto& r) { return r->NeedsXFExt(globals); });
}

// ---- the BIFF8 XF table ----

int32_t TXFRecordList::OutlineStyleXF(const TStyleRecordList& styles, int32_t i) {
  // Odd and even positions alternate between two built-in styles while the level rises every
  // second step: 1 gives (1, 0), 2 gives (2, 0) and 14 gives (2, 6). The result indexes the
  // style-format list.
  return styles.GetStyle(TBuiltInStyles::GetName(((i - 1) % 2) + 1, (i - 1) / 2));
}

namespace {

// Where every XF of the table goes: the style map, the outline positions and the copies of
// style formats that stand for a second outline position.
struct TXFLayout {
  // Indexed by style format, giving its BIFF8 position.
  std::vector<int32_t> StyleMap;
  // For BIFF8 positions 1 to 14: the style format written there, or -1 for the default XF.
  std::array<int32_t, 15> Outline{};
  // XFs written from fixed bytes, with no style format behind them.
  int32_t OutlineCount = 0;
  int32_t Copies = 0;
  // Starts at 15, the position of cell format 0, which is taken even when no style format lies
  // beyond it.
  int32_t Highest = 15;
};

// The Normal style's XF, written at position 0 for a workbook that holds no style format (a package
// may hold cell formats alone), so that its cell formats start at position 15 as cells expect.
constexpr std::array<uint8_t, 20> NormalStyleBody = {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};

// Positions 0 to 14 go to Normal and the outline styles, 15 to cell format 0, and the remaining
// style formats from 16 on. With four style formats, number 2 serving outline positions 1 and 3,
// the map is {0, 16, 1, 17}, with 12 defaults and 1 copy. Cell format 1 then stands at 1 + 4 + 13
// = 18, one past Highest.
TXFLayout Layout(const TXFRecordList& styleXF, const TStyleRecordList& styles) {
  TXFLayout layout;
  const int32_t count = styleXF.Get_Count();
  if (count == 0) ++layout.OutlineCount; // the Normal style's XF
  layout.StyleMap.assign(static_cast<size_t>(count), 0);
  std::vector<bool> placed(static_cast<size_t>(count), false);
  if (count > 0) placed[0] = true;
  for (int32_t i = 1; i <= 14; ++i) {
    int32_t xf = TXFRecordList::OutlineStyleXF(styles, i);
    if (xf >= count) xf = -1;
    layout.Outline[static_cast<size_t>(i)] = xf;
    if (xf < 0) {
      ++layout.OutlineCount;
    } else if (placed[static_cast<size_t>(xf)]) {
      // A second outline style on the same style format gets its own copy here.
      ++layout.Copies;
    } else {
      placed[static_cast<size_t>(xf)] = true;
      layout.StyleMap[static_cast<size_t>(xf)] = i;
    }
  }
  int32_t next = 16;
  for (int32_t j = 1; j < count; ++j)
    if (!placed[static_cast<size_t>(j)]) layout.StyleMap[static_cast<size_t>(j)] = next++;
  for (int32_t position : layout.StyleMap) layout.Highest = std::max(layout.Highest, position);
  return layout;
}

} // namespace

void TXFRecordList::SaveAllToStream(IDataStream& dataStream, const TXFGlobals& globals, const TXFRecordList& cellXF,
                                    std::vector<int32_t>& styleMap, int32_t& extraXFs) const {
  // Checked before anything is written. Only the formats of the two lists count, not the default
  // outlines or copies.
  if (static_cast<int64_t>(Get_Count()) + cellXF.Get_Count() > MaxXFCount)
    XlsMessages::ThrowException(XlsErr::ErrTooManyXFs);
  const TXFLayout layout = Layout(*this, *globals.Styles);
  styleMap = layout.StyleMap;
  extraXFs = layout.OutlineCount + layout.Copies;
  uint32_t crc = 0;
  int32_t written = 0;
  // Keeps the checksum and the record count in step with the stream, as both go into the XFCRC
  // record. Style formats get an empty map; cell formats need the real one to turn their parent
  // into a BIFF8 position.
  const auto write = [&](const TXFRecord& record, std::span<const int32_t> map) {
    record.SaveToStream(dataStream, globals.Workbook, &globals, crc, map);
    ++written;
  };
  if (Get_Count() > 0) {
    write(*Get_Item(0), {});
  } else {
    dataStream.WriteHeader(TXFRecord::RecordId, static_cast<uint16_t>(NormalStyleBody.size()));
    dataStream.Write(NormalStyleBody, static_cast<int32_t>(NormalStyleBody.size()));
    TXFCRCRecord::UpdateCRC(NormalStyleBody, crc);
    ++written;
  }
  for (int32_t i = 1; i <= 14; ++i) {
    const int32_t xf = layout.Outline[static_cast<size_t>(i)];
    if (xf < 0) {
      TXFRecord::SaveDefaultOutline(dataStream, crc);
      ++written;
    } else {
      write(*Get_Item(xf), {});
    }
  }
  // A cell format of a workbook without style formats has no style to take anything from: every
  // group is its own, as readers then show it.
  const auto writeCell = [&](const TXFRecord& record) {
    if (Get_Count() > 0) return write(record, styleMap);
    // Works on a copy so that saving leaves the list's format and its cache entry untouched.
    TXFRecord own(record);
    own.LinkedStyle.NumberFormatFromStyle = own.LinkedStyle.FontFromStyle = own.LinkedStyle.AlignmentFromStyle =
        own.LinkedStyle.BorderFromStyle = own.LinkedStyle.FillFromStyle = own.LinkedStyle.ProtectionFromStyle = false;
    write(own, styleMap);
  };
  // Cell format 0 is written between the outline styles and the other style formats to land on
  // position 15.
  if (cellXF.Get_Count() > 0) writeCell(*cellXF.Get_Item(0));
  std::vector<int32_t> order;
  // Formats mapped below 16 were already written above. The rest must follow in map order, since
  // an XF's position is simply its place in the stream.
  for (int32_t j = 1; j < Get_Count(); ++j)
    if (styleMap[static_cast<size_t>(j)] >= 16) order.push_back(j);
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return styleMap[static_cast<size_t>(a)] < styleMap[static_cast<size_t>(b)]; });
  for (int32_t j : order) write(*Get_Item(j), {});
  for (int32_t i = 1; i < cellXF.Get_Count(); ++i) writeCell(*cellXF.Get_Item(i));
  if (NeedsXFExt(globals) || cellXF.NeedsXFExt(globals)) SaveXFExt(dataStream, styleMap, crc, written, globals, cellXF);
}

void TXFRecordList::SaveXFExt(IDataStream& dataStream, std::span<const int32_t> styleMap, uint32_t crc,
                              int32_t xfCount, const TXFGlobals& globals, const TXFRecordList& cellXF) const {
  TXFCRCRecord::Save(dataStream, xfCount, crc);
  // Recomputed from the map in the same way as Layout does it, so cell format i gets the position
  // it was written at.
  int32_t highest = 15;
  for (int32_t j = 0; j < Get_Count(); ++j) {
    const int32_t position = styleMap[static_cast<size_t>(j)];
    Get_Item(j)->SaveXFExt(position, dataStream, globals);
    highest = std::max(highest, position);
  }
  for (int32_t i = 1; i <= 14; ++i) {
    const int32_t xf = OutlineStyleXF(*globals.Styles, i);
    // A map position other than i means that the XF at i is a copy, which needs an extension of
    // its own under that position.
    if (xf >= 0 && xf < Get_Count() && styleMap[static_cast<size_t>(xf)] != i)
      Get_Item(xf)->SaveXFExt(i, dataStream, globals);
  }
  if (cellXF.Get_Count() > 0) cellXF.Get_Item(0)->SaveXFExt(15, dataStream, globals);
  for (int32_t i = 1; i < cellXF.Get_Count(); ++i) cellXF.Get_Item(i)->SaveXFExt(i + highest, dataStream, globals);
}

int32_t TXFRecordList::SizeWithXFExt(const TXFGlobals& globals, const TXFRecordList& cellXF) const {
  const TXFLayout layout = Layout(*this, *globals.Styles);
  // An XF takes 24 bytes, a 4-byte header and a 20-byte body.
  int32_t size = 24 * (Get_Count() + cellXF.Get_Count() + layout.OutlineCount + layout.Copies);
  if (!NeedsXFExt(globals) && !cellXF.NeedsXFExt(globals)) return size;
  // The XFCRC record, written once ahead of the extensions.
  size += 24;
  const auto ext = [&](const TXFRecord& record) {
    int32_t count = 0;
    const int32_t length = record.XFExtLen(globals, count);
    // A length of 0 means no extension record, so no header is counted either.
    return length > 0 ? length + 4 : 0;
  };
  for (int32_t j = 0; j < Get_Count(); ++j) size += ext(*Get_Item(j));
  for (int32_t i = 1; i <= 14; ++i) {
    const int32_t xf = layout.Outline[static_cast<size_t>(i)];
    if (xf >= 0 && layout.StyleMap[static_cast<size_t>(xf)] != i) size += ext(*Get_Item(xf));
  }
  for (int32_t i = 0; i < cellXF.Get_Count(); ++i) size += ext(*cellXF.Get_Item(i));
  return size;
}

// ---- the map of a file being read ----

void TBiff8XFMap::Add(std::unique_ptr<TXFRecord> record) {
  const bool isStyle = record->IsStyle;
  TXFRecordList& list = isStyle ? FStyleXF : FCellXF;
  list.Add(std::move(record));
  // One entry per XF in file order, duplicates included, so the index into Positions is the BIFF8
  // position. List indexes are not adjusted later, so the lists must not be reordered while the
  // map is in use.
  Positions.push_back({list.Get_Count() - 1, &list, isStyle});
}

int32_t TBiff8XFMap::GetCellXF2007(int32_t biff8Position) const {
  // Position 0, positions past the end and style XFs all resolve to cell format 0.
  if (biff8Position <= 0 || static_cast<size_t>(biff8Position) >= Positions.size()) return 0;
  const TBiff8XFPos& pos = Positions[static_cast<size_t>(biff8Position)];
  return pos.IsStyle ? 0 : pos.ListIndex;
}

int32_t TBiff8XFMap::GetStyleXF2007(int32_t biff8Position) const {
  // Unlike the cell lookup, 0 is a real position here.
  if (biff8Position < 0 || static_cast<size_t>(biff8Position) >= Positions.size()) return 0;
  const TBiff8XFPos& pos = Positions[static_cast<size_t>(biff8Position)];
  return pos.IsStyle ? pos.ListIndex : 0;
}

int32_t TBiff8XFMap::GetXF2007(int32_t biff8Position, bool& isStyle) const {
  isStyle = false;
  if (biff8Position < 0 || static_cast<size_t>(biff8Position) >= Positions.size()) return 0;
  const TBiff8XFPos& pos = Positions[static_cast<size_t>(biff8Position)];
  isStyle = pos.IsStyle;
  return pos.ListIndex;
}

void TBiff8XFMap::AddExt(const TXFExtRecordList& exts, TXFGlobals& globals) {
  for (const auto& ext : exts) {
    const int32_t xf = ext->Get_XF();
    // Extensions naming an XF the file did not contain are skipped.
    if (xf < 0 || static_cast<size_t>(xf) >= Positions.size()) continue;
    const TBiff8XFPos& pos = Positions[static_cast<size_t>(xf)];
    // Goes through the list rather than straight to the record, because the extension changes the
    // format's value and its cache entry has to follow.
    pos.List->AddExt(*ext, pos.ListIndex, globals);
  }
}

void TXFRecordList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  for (const auto& record : FList) record->SaveToPxl(pxlStream, 0, saveData);
}

} // namespace sarvex
