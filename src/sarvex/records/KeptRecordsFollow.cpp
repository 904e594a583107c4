#include "sarvex/records/KeptRecordsFollow.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/records/MiscRecordList.h"

namespace sarvex {

namespace {

constexpr int32_t ScenarioId = 0x00AF;

// An area of a record body: first row, last row, first column, last column.
TXlsCellRange AreaAt(const std::vector<uint8_t>& data, int32_t at) {
  return TXlsCellRange(BitOps::GetWord(data, at), BitOps::GetWord(data, at + 4), BitOps::GetWord(data, at + 2),
                       BitOps::GetWord(data, at + 6));
}

void AppendArea(std::vector<uint8_t>& data, const TXlsCellRange& a) {
  const size_t n = data.size();
  data.resize(n + 8);
  const std::span<uint8_t> area(data.data() + n, 8);
  BitOps::SetWord(area, 0, a.Top);
  BitOps::SetWord(area, 2, a.Bottom);
  BitOps::SetWord(area, 4, a.Left);
  BitOps::SetWord(area, 6, a.Right);
}

// The end of the string with a 16-bit length and a flags byte at pos, or nothing past the body.
std::optional<size_t> StringEnd(const std::vector<uint8_t>& data, size_t pos) {
  if (pos + 3 > data.size()) return std::nullopt;
  const size_t end = pos + 3 + size_t{BitOps::GetWord(data, static_cast<int32_t>(pos))} * ((data[pos + 2] & 1) ? 2 : 1);
  if (end > data.size()) return std::nullopt;
  return end;
}

// Where the parts of a SCENARIO body are: the count of changing cells, flags, the lengths of the
// name, comment and user; the name without its length, the user, the comment when it has one;
// then the cells (row, column), their values as strings and their number formats.
struct TScenarioParts {
  int32_t Count = 0;
  size_t Cells = 0;
  std::vector<std::pair<size_t, size_t>> Values;
  size_t Formats = 0;
  size_t End = 0;
};

std::optional<TScenarioParts> ScenarioParts(const TBaseRecord* record) {
  const auto* raw = dynamic_cast<const TxBaseRecord*>(record);
  if (!raw || raw->Get_GetId() != ScenarioId || raw->Continue || raw->Data.size() < 8) return std::nullopt;
  const std::vector<uint8_t>& data = raw->Data;
  TScenarioParts parts;
  parts.Count = BitOps::GetWord(data, 0);
  size_t pos = 8 + size_t{data[4]} * ((data[7] & 1) ? 2 : 1);
  std::optional<size_t> end = StringEnd(data, pos);
  if (end && data[5] > 0) end = StringEnd(data, *end);
  if (!end) return std::nullopt;
  parts.Cells = *end;
  pos = parts.Cells + 4 * static_cast<size_t>(parts.Count);
  for (int32_t i = 0; i < parts.Count; ++i) {
    end = StringEnd(data, pos);
    if (!end) return std::nullopt;
    parts.Values.emplace_back(pos, *end);
    pos = *end;
  }
  parts.Formats = pos;
  parts.End = pos + 2 * static_cast<size_t>(parts.Count);
  if (parts.End > data.size()) return std::nullopt;
  return parts;
}

// Follows the changing cells of one scenario; false when none is left.
bool ScenarioFollows(TxBaseRecord& record, const TScenarioParts& parts, const TAreaFollow& follow) {
  std::vector<uint8_t>& data = record.Data;
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < parts.Count; ++i) {
    const auto at = static_cast<int32_t>(parts.Cells) + 4 * i;
    const int32_t row = BitOps::GetWord(data, at), col = BitOps::GetWord(data, at + 2);
    TXlsCellRange cell(row, col, row, col);
    if (!follow(cell)) continue;
    BitOps::SetWord(data, at, cell.Top);
    BitOps::SetWord(data, at + 2, cell.Left);
    kept.push_back(i);
  }
  if (kept.empty()) return false;
  if (static_cast<int32_t>(kept.size()) == parts.Count) return true;
  // The body again with the kept cells, values and formats alone.
  std::vector<uint8_t> body(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(parts.Cells));
  const auto append = [&](size_t from, size_t to) {
    body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to));
  };
  for (const int32_t i : kept) append(parts.Cells + 4 * size_t(i), parts.Cells + 4 * size_t(i) + 4);
  for (const int32_t i : kept) append(parts.Values[size_t(i)].first, parts.Values[size_t(i)].second);
  for (const int32_t i : kept) append(parts.Formats + 2 * size_t(i), parts.Formats + 2 * size_t(i) + 2);
  append(parts.End, data.size());
  BitOps::SetWord(body, 0, static_cast<int32_t>(kept.size()));
  data = std::move(body);
  return true;
}

// The SCENMAN body: the scenario count, the current and the last shown scenario, then the result
// cells as a count and areas (first row, last row, first column, last column).
void ManagerFollows(TxBaseRecord* manager, const std::vector<int32_t>& removed, const TAreaFollow& follow) {
  if (!manager || manager->Continue || manager->Data.size() < 8) return;
  std::vector<uint8_t>& data = manager->Data;
  if (!removed.empty()) {
    const int32_t count = BitOps::GetWord(data, 0);
    BitOps::SetWord(data, 0, std::max(0, count - static_cast<int32_t>(removed.size())));
    for (const int32_t at : {2, 4}) {
      int32_t index = BitOps::GetWord(data, at);
      if (std::find(removed.begin(), removed.end(), index) != removed.end()) index = 0;
      else index -= static_cast<int32_t>(std::count_if(removed.begin(), removed.end(), [&](int32_t r) { return r < index; }));
      BitOps::SetWord(data, at, index);
    }
  }
  const int32_t areas = BitOps::GetWord(data, 6);
  if (data.size() != 8 + 8 * size_t(areas)) return;
  std::vector<uint8_t> kept(data.begin(), data.begin() + 8);
  for (int32_t i = 0; i < areas; ++i) {
    TXlsCellRange a = AreaAt(data, 8 + 8 * i);
    if (follow(a)) AppendArea(kept, a);
  }
  BitOps::SetWord(kept, 6, static_cast<int32_t>(kept.size() - 8) / 8);
  data = std::move(kept);
}

// A row or column after count of them were inserted (count > 0) or deleted at first.
int32_t ShiftedLine(int32_t line, int32_t first, int64_t count, int32_t max) {
  if (line < first) return line;
  if (count > 0) return static_cast<int32_t>(std::min<int64_t>(line + count, max));
  return static_cast<int32_t>(line >= first - count ? line + count : first);
}

} // namespace

void ScenariosFollow(TScenarios& scenarios, const TAreaFollow& follow) {
  TMiscRecordList& list = scenarios.ScenarioRecords;
  std::vector<int32_t> removed;
  int32_t index = 0;
  for (int32_t i = 0; i < list.Get_Count(); ++index) {
    const std::optional<TScenarioParts> parts = ScenarioParts(list.Get_Item(i));
    if (parts && !ScenarioFollows(static_cast<TxBaseRecord&>(*list.Get_Item(i)), *parts, follow)) {
      list.Delete(i);
      removed.push_back(index);
      continue;
    }
    ++i;
  }
  ManagerFollows(dynamic_cast<TxBaseRecord*>(scenarios.ScenMan.get()), removed, follow);
}

int32_t ScenariosNotRead(const TScenarios& scenarios) {
  int32_t count = 0;
  for (int32_t i = 0; i < scenarios.ScenarioRecords.Get_Count(); ++i) {
    const TBaseRecord* record = scenarios.ScenarioRecords.Get_Item(i);
    if (record && record->Get_GetId() == ScenarioId && !ScenarioParts(record)) ++count;
  }
  return count;
}

// The USERSVIEWBEGIN body after its identifier, sheet id, zoom, grid colour and active pane:
// flags, the area shown first (first row, last row, first column, last column), the split
// positions (for frozen panes, the count of columns and rows frozen from the first cell shown),
// and the first column and row shown past the split.
void CustomViewsFollow(TCustomViewList& views, bool rows, int32_t first, int64_t count) {
  if (count == 0) return;
  constexpr int32_t FlagsAt = 32, TopLeftAt = 36, SplitColsAt = 44, SplitRowsAt = 52, PaneColAt = 60,
                    PaneRowAt = 62, Size = 64;
  constexpr uint32_t Frozen = 1u << 15, FrozenNoSplit = 1u << 16, SplitCols = 1u << 17, SplitRows = 1u << 18;
  const int32_t max = rows ? TVevConsts::Get_Max_Rows() : TVevConsts::Get_Max_Columns();
  const auto split = [](const TUserSViewBeginRecord& record, int32_t at) {
    double value = 0;
    std::memcpy(&value, record.Data.data() + at, sizeof value);
    return value >= 1 && value < 1e6 ? static_cast<int32_t>(value) : 0;
  };
  for (const auto& view : views.Views) {
    TUserSViewBeginRecord* record = view ? view->ViewRecord.get() : nullptr;
    if (!record || record->Data.size() < size_t{Size}) continue;
    const int32_t top = rows ? TopLeftAt : TopLeftAt + 4;
    const int32_t line = record->GetWord(top);
    const int32_t moved = ShiftedLine(line, first, count, max);
    record->SetWord(top, moved);
    record->SetWord(top + 2, std::clamp(record->GetWord(top + 2) + moved - line, moved, max));
    const int32_t pane = rows ? PaneRowAt : PaneColAt;
    int32_t paneLine = ShiftedLine(record->GetWord(pane), first, count, max);
    auto flags = static_cast<uint32_t>(record->GetCardinal(FlagsAt));
    const int32_t splitAt = rows ? SplitRowsAt : SplitColsAt;
    if (const int32_t frozen = (flags & Frozen) ? split(*record, splitAt) : 0; frozen > 0) {
      // Frozen lines: lines inserted or deleted before the split move it, as on the sheet's own
      // pane; the first line shown past it stays past it.
      const int32_t oldSplit = line + frozen;
      const int32_t newSplit =
          first < oldSplit ? static_cast<int32_t>(std::clamp<int64_t>(oldSplit + count, first, max)) : oldSplit;
      const double left = std::max(0, newSplit - moved);
      std::memcpy(record->Data.data() + splitAt, &left, sizeof left);
      paneLine = std::clamp(paneLine, newSplit, max);
      if (left == 0) {
        flags &= ~(rows ? SplitRows : SplitCols);
        if (split(*record, rows ? SplitColsAt : SplitRowsAt) == 0) flags &= ~(Frozen | FrozenNoSplit);
        record->SetCardinal(FlagsAt, static_cast<int64_t>(flags));
      }
    }
    record->SetWord(pane, paneLine);
  }
}

namespace {

// Table records and where their areas (first row, last row, first column, last column) lie: a
// FEAT11 or FEAT12 record has its table's area in its header, when the header's flag says it
// has one, and the list of its areas after its fixed part; LIST12 has the table's area after its
// id, a table's AUTOFILTER12 its column's area in its header.
constexpr int32_t Feat11Id = 0x0872, Feat12Id = 0x0878, List12Id = 0x0877, AutoFilter12Id = 0x087E;
constexpr int32_t FeatAreaCountAt = 19, FeatAreasAt = 27, ListTableType = 5;

std::vector<int32_t> AreaPlaces(const TxBaseRecord& record) {
  const std::vector<uint8_t>& data = record.Data;
  switch (record.Get_GetId()) {
  case Feat11Id:
  case Feat12Id: {
    if (data.size() < size_t{FeatAreasAt} || BitOps::GetWord(data, 12) != ListTableType) return {};
    const int32_t count = BitOps::GetWord(data, FeatAreaCountAt);
    if (data.size() < size_t(FeatAreasAt) + 8 * size_t(count)) return {};
    std::vector<int32_t> places;
    if (data[2] & 1) places.push_back(4);
    for (int32_t i = 0; i < count; ++i) places.push_back(FeatAreasAt + 8 * i);
    return places;
  }
  case List12Id: return data.size() >= 10 ? std::vector<int32_t>{2} : std::vector<int32_t>{};
  case AutoFilter12Id: return data.size() >= 12 && (data[2] & 1) ? std::vector<int32_t>{4} : std::vector<int32_t>{};
  default: return {};
  }
}

// A table's SORTDATA: after its header and flags, the area sorted (first row, last row, first
// column, last column, 32 bits each), the count of sort conditions and the table's id; then each
// condition: its flags (order, and what it sorts on: values, cell or font colour, icons), the
// area of its key, a format (colours) or an icon, and a custom list (a count of characters and,
// past a flags byte, the characters). Where the areas lie, or nothing when the body does not read
// so to its end. Some writers give a sort on values four more bytes; both readings are tried.
constexpr int32_t SortDataId = 0x0895, SortAreaAt = 14, SortCountAt = 30, SortConditionsAt = 38, RfxSize = 16;

std::optional<std::vector<int32_t>> SortAreaPlaces(const TxBaseRecord& record, int32_t valueExtra) {
  const std::vector<uint8_t>& data = record.Data;
  if (record.Continue || data.size() < size_t{SortConditionsAt}) return std::nullopt;
  const int64_t count = BitOps::GetCardinal(data, SortCountAt);
  if (count > 1024) return std::nullopt;
  std::vector<int32_t> places{SortAreaAt};
  size_t pos = SortConditionsAt;
  const auto fits = [&](size_t bytes) { return pos + bytes <= data.size(); };
  for (int64_t i = 0; i < count; ++i) {
    if (!fits(2 + RfxSize)) return std::nullopt;
    const int32_t sortOn = (BitOps::GetWord(data, int32_t(pos)) >> 1) & 0xF;
    places.push_back(int32_t(pos) + 2);
    pos += 2 + RfxSize;
    switch (sortOn) {
    case 0: pos += size_t(valueExtra); break;
    case 1:
    case 2:
      if (!fits(4)) return std::nullopt;
      pos += 4 + size_t(BitOps::GetCardinal(data, int32_t(pos)));
      break;
    case 3: pos += 8; break;
    default: return std::nullopt;
    }
    if (!fits(4)) return std::nullopt;
    const size_t chars = size_t(BitOps::GetCardinal(data, int32_t(pos)));
    pos += 4;
    if (chars > 0) {
      if (!fits(1) || chars > data.size()) return std::nullopt;
      pos += 1 + chars * ((data[pos] & 1) ? 2 : 1);
    }
  }
  if (pos != data.size()) return std::nullopt;
  return places;
}

std::optional<std::vector<int32_t>> SortAreaPlaces(const TxBaseRecord& record) {
  if (auto places = SortAreaPlaces(record, 0)) return places;
  return SortAreaPlaces(record, 4);
}

TXlsCellRange RfxAt(const std::vector<uint8_t>& data, int32_t at) {
  const auto line = [&](int32_t pos) { return static_cast<int32_t>(std::min<int64_t>(BitOps::GetCardinal(data, pos), 0xFFFFF)); };
  return TXlsCellRange(line(at), line(at + 8), line(at + 4), line(at + 12));
}

void SetRfx(std::vector<uint8_t>& data, int32_t at, const TXlsCellRange& a) {
  BitOps::SetCardinal(data, at, a.Top);
  BitOps::SetCardinal(data, at + 4, a.Bottom);
  BitOps::SetCardinal(data, at + 8, a.Left);
  BitOps::SetCardinal(data, at + 12, a.Right);
}

bool Inside(const TXlsCellRange& a, const TXlsCellRange& b) {
  return a.Top >= b.Top && a.Bottom <= b.Bottom && a.Left >= b.Left && a.Right <= b.Right;
}
bool Meet(const TXlsCellRange& a, const TXlsCellRange& b) {
  return a.Top <= b.Bottom && b.Top <= a.Bottom && a.Left <= b.Right && b.Left <= a.Right;
}

} // namespace

std::u16string XlsTablesCannotFollow(const TMiscRecordList* records, const TAreaFollow& follow,
                                     const TXlsCellRange& block, TTableEdit edit) {
  for (int32_t i = 0; records && i < records->Get_Count(); ++i) {
    const auto* record = dynamic_cast<const TxBaseRecord*>(records->Get_Item(i));
    if (record && record->Get_GetId() == SortDataId && record->Data.size() >= size_t{SortAreaAt + RfxSize} &&
        !SortAreaPlaces(*record)) {
      // Sort settings that do not read to their end stay as read while the edit leaves them.
      const TXlsCellRange sorted = RfxAt(record->Data, SortAreaAt);
      TXlsCellRange moved = sorted;
      const bool stays = edit == TTableEdit::Move ? !Meet(sorted, block) : follow(moved) && moved == sorted;
      if (!stays) return u"a table's sort settings cannot be read";
      continue;
    }
    if (!record || (record->Get_GetId() != Feat11Id && record->Get_GetId() != Feat12Id)) continue;
    for (const int32_t at : AreaPlaces(*record)) {
      const TXlsCellRange table = AreaAt(record->Data, at);
      if (edit == TTableEdit::Move) {
        if (Meet(table, block) && !Inside(table, block)) return u"only part of a table would move";
        continue;
      }
      // Cells shifting along some of a table's columns, or rows, and not the others.
      const bool rows = edit == TTableEdit::Rows;
      const bool split = rows ? block.Left <= table.Right && table.Left <= block.Right && block.Top <= table.Bottom &&
                                    (table.Left < block.Left || table.Right > block.Right)
                              : block.Top <= table.Bottom && table.Top <= block.Bottom && block.Left <= table.Right &&
                                    (table.Top < block.Top || table.Bottom > block.Bottom);
      if (split) return u"only part of a table's cells would shift";
      TXlsCellRange area = table, header(table.Top, table.Left, table.Top, table.Left);
      if (!follow(area)) return u"a whole table would be deleted";
      if (!follow(header)) return u"a table's first row would be deleted";
      if (area.ColCount() != table.ColCount()) return u"a table's columns would change";
      if (area.RowCount() < 2 && table.RowCount() >= 2) return u"a table would be left without rows";
    }
  }
  return {};
}

void XlsTablesFollow(TMiscRecordList* records, const TAreaFollow& follow) {
  for (int32_t i = 0; records && i < records->Get_Count(); ++i) {
    auto* record = dynamic_cast<TxBaseRecord*>(records->Get_Item(i));
    if (!record) continue;
    if (record->Get_GetId() == SortDataId) {
      for (const int32_t at : SortAreaPlaces(*record).value_or(std::vector<int32_t>{})) {
        TXlsCellRange area = RfxAt(record->Data, at);
        if (follow(area)) SetRfx(record->Data, at, area);
      }
      continue;
    }
    for (const int32_t at : AreaPlaces(*record)) {
      TXlsCellRange area = AreaAt(record->Data, at);
      if (!follow(area)) continue;
      record->SetWord(at, area.Top);
      record->SetWord(at + 2, area.Bottom);
      record->SetWord(at + 4, area.Left);
      record->SetWord(at + 6, area.Right);
    }
  }
}

bool LabelRangesReadable(const std::vector<uint8_t>& body) {
  const size_t colsAt = 2 + 8 * size_t{body.size() >= 2 ? BitOps::GetWord(body, 0) : 0u};
  return body.size() >= colsAt + 2 && body.size() == colsAt + 2 + 8 * size_t{BitOps::GetWord(body, int32_t(colsAt))};
}

bool LabelRangesFollow(std::vector<uint8_t>& body, const TAreaFollow& follow) {
  if (!LabelRangesReadable(body)) return true;
  const size_t colsAt = 2 + 8 * size_t{BitOps::GetWord(body, 0)};
  std::vector<uint8_t> kept;
  bool any = false;
  for (const size_t at : {size_t{0}, colsAt}) {
    const size_t countAt = kept.size();
    kept.resize(countAt + 2);
    int32_t count = 0;
    for (size_t i = 0; i < BitOps::GetWord(body, int32_t(at)); ++i) {
      TXlsCellRange a = AreaAt(body, int32_t(at + 2 + 8 * i));
      if (!follow(a)) continue;
      AppendArea(kept, a);
      ++count;
    }
    BitOps::SetWord(kept, int32_t(countAt), count);
    any = any || count > 0;
  }
  body = std::move(kept);
  return any;
}

namespace {

constexpr int32_t SxViewId = 0x00B0, DConRefId = 0x0051;
constexpr int32_t FirstHeadRowAt = 8, FirstDataRowAt = 10, FirstDataColAt = 12, PageFieldsAt = 28, SxViewSize = 44;

// The cells a pivot table covers: its area and, above it, its page fields with the row between.
TXlsCellRange PivotRegion(const std::vector<uint8_t>& data) {
  TXlsCellRange region = AreaAt(data, 0);
  if (const int32_t pages = BitOps::GetWord(data, PageFieldsAt); pages > 0)
    region.Top = std::max(0, region.Top - pages - 1);
  return region;
}

enum class TRegionMove { Whole, Deleted, Split };

// How an edit moves a block of cells that must stay together; the offset when it moves whole.
TRegionMove RegionMove(const TXlsCellRange& region, const TAreaFollow& follow, int32_t& rows, int32_t& cols) {
  int32_t deleted = 0, moved = 0;
  std::optional<std::pair<int32_t, int32_t>> offset;
  bool same = true;
  for (const auto& [row, col] : {std::pair{region.Top, region.Left}, {region.Top, region.Right},
                                 {region.Bottom, region.Left}, {region.Bottom, region.Right}}) {
    TXlsCellRange cell(row, col, row, col);
    if (!follow(cell)) {
      ++deleted;
      continue;
    }
    ++moved;
    const std::pair<int32_t, int32_t> by{cell.Top - row, cell.Left - col};
    if (offset && *offset != by) same = false;
    offset = by;
  }
  TXlsCellRange whole = region;
  if (moved == 0) return follow(whole) ? TRegionMove::Split : TRegionMove::Deleted;
  if (deleted > 0 || !same) return TRegionMove::Split;
  rows = offset->first, cols = offset->second;
  if (!follow(whole) || whole.RowCount() != region.RowCount() || whole.ColCount() != region.ColCount() ||
      whole.Top != region.Top + rows || whole.Left != region.Left + cols)
    return TRegionMove::Split;
  return TRegionMove::Whole;
}

const TxBaseRecord* SxView(const TBaseRecord* record) {
  const auto* raw = dynamic_cast<const TxBaseRecord*>(record);
  return raw && raw->Get_GetId() == SxViewId && raw->Data.size() >= size_t{SxViewSize} ? raw : nullptr;
}

// The sheet a DCONREF names: its area (first row, last row as words, first and last column as
// bytes), then a file name of a counted length and a flags byte, for a sheet of the workbook
// itself the character 2 and the sheet's name.
bool SourceOnSheet(const std::vector<uint8_t>& data, std::u16string_view sheet, bool own) {
  if (data.size() < 8) return false;
  const size_t length = BitOps::GetWord(data, 6);
  if (length == 0) return own;
  if (data.size() < 9) return false;
  const bool wide = data[8] & 1;
  if (data.size() < 9 + length * (wide ? 2 : 1)) return false;
  const auto at = [&](size_t i) { return wide ? char16_t(BitOps::GetWord(data, int32_t(9 + 2 * i))) : char16_t(data[9 + i]); };
  if (at(0) != 2 || length - 1 != sheet.size()) return false;
  for (size_t i = 1; i < length; ++i)
    if (at(i) != sheet[i - 1]) return false;
  return true;
}

TXlsCellRange SourceArea(const std::vector<uint8_t>& data) {
  return TXlsCellRange(BitOps::GetWord(data, 0), data[4], BitOps::GetWord(data, 2), data[5]);
}

} // namespace

std::u16string XlsPivotTablesCannotFollow(const TMiscRecordList* records, const TAreaFollow& follow,
                                          const TXlsCellRange* moveDest) {
  for (int32_t i = 0; records && i < records->Get_Count(); ++i) {
    const TxBaseRecord* view = SxView(records->Get_Item(i));
    if (!view) continue;
    const TXlsCellRange region = PivotRegion(view->Data);
    int32_t rows = 0, cols = 0;
    switch (RegionMove(region, follow, rows, cols)) {
    case TRegionMove::Split: return u"only part of a pivot table would change";
    case TRegionMove::Deleted: continue;
    case TRegionMove::Whole: break;
    }
    if (moveDest && rows == 0 && cols == 0 && Meet(region, *moveDest)) return u"cells would be moved onto a pivot table";
    if (region.Bottom + rows > TVevConsts::Get_Max_Rows() || region.Right + cols > TVevConsts::Get_Max_Columns())
      return u"a pivot table would be moved off the sheet";
  }
  return {};
}

void XlsPivotTablesFollow(TMiscRecordList& records, const TAreaFollow& follow) {
  for (int32_t i = 0; i < records.Get_Count(); ++i) {
    const TxBaseRecord* view = SxView(records.Get_Item(i));
    if (!view) continue;
    int32_t rows = 0, cols = 0;
    const TRegionMove move = RegionMove(PivotRegion(view->Data), follow, rows, cols);
    if (move == TRegionMove::Deleted) {
      // The pivot table goes with its cells: its view record and the records after it.
      int32_t end = i + 1;
      while (end < records.Get_Count() && !SxView(records.Get_Item(end))) ++end;
      while (end-- > i) records.Delete(i);
      --i;
      continue;
    }
    if (move != TRegionMove::Whole || (rows == 0 && cols == 0)) continue;
    auto& data = static_cast<TxBaseRecord*>(records.Get_Item(i))->Data;
    for (const auto& [at, by] : {std::pair{0, rows}, {2, rows}, {4, cols}, {6, cols}, {FirstHeadRowAt, rows},
                                 {FirstDataRowAt, rows}, {FirstDataColAt, cols}})
      BitOps::SetWord(data, at, BitOps::GetWord(data, at) + by);
  }
}

std::u16string SourceRangesCannotFollow(const TMiscRecordList* records, std::u16string_view sheet, bool own,
                                        const TAreaFollow& follow) {
  for (int32_t i = 0; records && i < records->Get_Count(); ++i) {
    const auto* record = dynamic_cast<const TxBaseRecord*>(records->Get_Item(i));
    if (!record || record->Get_GetId() != DConRefId || !SourceOnSheet(record->Data, sheet, own)) continue;
    TXlsCellRange area = SourceArea(record->Data);
    if (!follow(area)) return u"all of a source range would be deleted";
    if (area.Right > 0xFF) return u"a source range would be moved past the columns XLS holds";
  }
  return {};
}

void SourceRangesFollow(TMiscRecordList* records, std::u16string_view sheet, bool own, const TAreaFollow& follow) {
  for (int32_t i = 0; records && i < records->Get_Count(); ++i) {
    auto* record = dynamic_cast<TxBaseRecord*>(records->Get_Item(i));
    if (!record || record->Get_GetId() != DConRefId || !SourceOnSheet(record->Data, sheet, own)) continue;
    TXlsCellRange area = SourceArea(record->Data);
    if (!follow(area) || area.Right > 0xFF) continue;
    BitOps::SetWord(record->Data, 0, area.Top);
    BitOps::SetWord(record->Data, 2, area.Bottom);
    record->Data[4] = static_cast<uint8_t>(area.Left);
    record->Data[5] = static_cast<uint8_t>(area.Right);
  }
}

namespace {

// A web-publishing item (WEBPUB) as its body holds it: the future-record header (12 bytes, the
// record id first), the kind of item published (2 bytes: 0 a sheet, 1 a print area, 2 an
// auto-filter range, 3 a range of cells, 4 a chart, 5 a pivot table, 6 a query, 7 a label),
// flags (2 bytes), then four strings, each a 16-bit count of characters and a flags byte whose
// bit 0 marks 16-bit characters: the div id, the source (for a range, its A1 text), the file
// published to and the title.
constexpr int32_t WebPubId = 0x0801;
constexpr int32_t WebPubRange = 3;
constexpr size_t WebPubFixed = 16;
// Room left in the body for the source text to grow within one record.
constexpr size_t WebPubMaxBody = 8224 - 64;

struct TWebPubSource {
  int32_t Kind = 0;
  size_t At = 0, End = 0; // the source string with its count and flags byte
  std::u16string Text;
};

std::optional<TWebPubSource> WebPubSource(const TBaseRecord* record) {
  const auto* raw = dynamic_cast<const TxBaseRecord*>(record);
  if (!raw || raw->Continue) return std::nullopt;
  const std::vector<uint8_t>& data = raw->Data;
  if (data.size() < WebPubFixed || data.size() > WebPubMaxBody || BitOps::GetWord(data, 0) != WebPubId)
    return std::nullopt;
  TWebPubSource source;
  source.Kind = BitOps::GetWord(data, 12);
  size_t pos = WebPubFixed;
  for (int32_t i = 0; i < 4; ++i) {
    const std::optional<size_t> end = StringEnd(data, pos);
    if (!end || (data[pos + 2] & 0xFE) != 0) return std::nullopt;
    if (i == 1) {
      source.At = pos;
      source.End = *end;
      const bool wide = data[pos + 2] & 1;
      for (size_t at = pos + 3; at < *end; at += wide ? 2 : 1)
        source.Text.push_back(wide ? static_cast<char16_t>(BitOps::GetWord(data, static_cast<int32_t>(at))) : data[at]);
    }
    pos = *end;
  }
  if (pos != data.size()) return std::nullopt;
  return source;
}

// One corner of A1 range text: "$"-marked column letters and row digits, 0-based.
struct TA1Corner {
  int32_t Row = 0, Col = 0;
  bool RowAbsolute = false, ColAbsolute = false;
};

std::optional<TA1Corner> ReadCorner(std::u16string_view text) {
  TA1Corner corner;
  size_t pos = 0;
  const auto dollar = [&] { return pos < text.size() && text[pos] == u'$' ? (++pos, true) : false; };
  corner.ColAbsolute = dollar();
  int64_t col = 0, row = 0;
  const size_t letters = pos;
  for (; pos < text.size() && pos - letters < 4; ++pos) {
    const char16_t c = text[pos] >= u'a' && text[pos] <= u'z' ? text[pos] - (u'a' - u'A') : text[pos];
    if (c < u'A' || c > u'Z') break;
    col = col * 26 + (c - u'A' + 1);
  }
  if (pos == letters) return std::nullopt;
  corner.RowAbsolute = dollar();
  const size_t digits = pos;
  for (; pos < text.size() && pos - digits < 8 && text[pos] >= u'0' && text[pos] <= u'9'; ++pos)
    row = row * 10 + (text[pos] - u'0');
  if (pos == digits || pos != text.size() || row < 1 || row > TVevConsts::Get_Max_Rows() + 1 ||
      col > TVevConsts::Get_Max_Columns() + 1)
    return std::nullopt;
  corner.Row = static_cast<int32_t>(row - 1);
  corner.Col = static_cast<int32_t>(col - 1);
  return corner;
}

// A1 range text ("B2", "$A$1:$D$9") with its corners; nothing when it is not cells of this sheet.
struct TA1Range {
  TA1Corner First, Last;
  bool OneCell = false;
  TXlsCellRange Area() const {
    return TXlsCellRange(std::min(First.Row, Last.Row), std::min(First.Col, Last.Col), std::max(First.Row, Last.Row),
                         std::max(First.Col, Last.Col));
  }
};

std::optional<TA1Range> ReadA1Range(std::u16string_view text) {
  const size_t colon = text.find(u':');
  const std::optional<TA1Corner> first = ReadCorner(text.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::u16string_view::npos) return TA1Range{*first, *first, true};
  const std::optional<TA1Corner> last = ReadCorner(text.substr(colon + 1));
  if (!last) return std::nullopt;
  return TA1Range{*first, *last, false};
}

std::u16string CornerText(const TA1Corner& corner, int32_t row, int32_t col) {
  std::u16string text = corner.ColAbsolute ? u"$" : u"";
  text += TCellAddress::EncodeColumn(col + 1);
  if (corner.RowAbsolute) text += u'$';
  for (const char c : std::to_string(row + 1)) text += static_cast<char16_t>(c);
  return text;
}

// Kinds whose source is a range of cells; a range item must hold one, a print area or
// auto-filter range may name it instead.
bool PublishesCells(int32_t kind) { return kind >= 1 && kind <= WebPubRange; }

} // namespace

void WebPublishItemsFollow(TMiscRecordList* records, const TAreaFollow& follow) {
  for (int32_t i = 0; records && i < records->Get_Count();) {
    const TBaseRecord* record = records->Get_Item(i);
    const std::optional<TWebPubSource> source =
        record && record->Get_GetId() == WebPubId ? WebPubSource(record) : std::nullopt;
    const std::optional<TA1Range> range =
        source && PublishesCells(source->Kind) ? ReadA1Range(source->Text) : std::nullopt;
    if (!range) {
      ++i;
      continue;
    }
    TXlsCellRange area = range->Area();
    const TXlsCellRange before = area;
    if (!follow(area)) {
      records->Delete(i);
      continue;
    }
    std::vector<uint8_t>& data = static_cast<TxBaseRecord*>(records->Get_Item(i++))->Data;
    if (area == before) continue;
    // The source string again with the new text, in the width it had.
    std::u16string text = CornerText(range->First, area.Top, area.Left);
    if (!range->OneCell) text += u":" + CornerText(range->Last, area.Bottom, area.Right);
    const bool wide = data[source->At + 2] & 1;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8),
                               data[source->At + 2]};
    for (const char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c));
      if (wide) bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    const auto at = data.begin() + static_cast<std::ptrdiff_t>(source->At);
    data.insert(data.erase(at, at + static_cast<std::ptrdiff_t>(source->End - source->At)), bytes.begin(), bytes.end());
  }
}

int32_t WebPublishItemsNotRead(const TMiscRecordList* records) {
  int32_t count = 0;
  for (int32_t i = 0; records && i < records->Get_Count(); ++i) {
    const TBaseRecord* record = records->Get_Item(i);
    if (!record || record->Get_GetId() != WebPubId) continue;
    const std::optional<TWebPubSource> source = WebPubSource(record);
    if (!source || (source->Kind == WebPubRange && !ReadA1Range(source->Text))) ++count;
  }
  return count;
}

} // namespace sarvex
