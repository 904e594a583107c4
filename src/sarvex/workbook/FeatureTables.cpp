#include "sarvex/workbook/FeatureTables.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

namespace {

constexpr int32_t Feat11Id = 0x0872, Feat12Id = 0x0878, List12Id = 0x0877, AutoFilter12Id = 0x087E,
                  SortDataId = 0x0895;
// The shared-feature type of a table.
constexpr uint32_t IsfList = 5;
// Bytes before the table data of a FEAT11 or FEAT12 record: its header with the table's range,
// the feature type, reserved bytes, the count of ranges, the data size and reserved bytes.
constexpr size_t FeatureHeaderSize = 27;
// The fixed part of the table data, up to its name.
constexpr size_t TableFixedSize = 64;
// The fixed part of a field, up to its name.
constexpr size_t FieldFixedSize = 36;
// Data sources of a table: a list fed from a server, an XML map, external data.
constexpr uint32_t SourceSharePoint = 1, SourceExternalData = 3;

// Reads little-endian values and strings from one record body; a read past the end fails the
// reader for good.
class TCursor {
public:
  explicit TCursor(const std::vector<uint8_t>& data, size_t pos = 0) : FData(data), FPos(pos) {}
  bool Ok() const { return FOk; }
  size_t Pos() const { return FPos; }
  uint32_t Word() { return static_cast<uint32_t>(Take(2)); }
  uint32_t Cardinal() { return static_cast<uint32_t>(Take(4)); }
  void Skip(size_t count) {
    if (!Has(count)) return;
    FPos += count;
  }
  // A string with its 16-bit character count and option byte.
  std::u16string String() {
    const uint32_t count = Word();
    if (!Has(1)) return {};
    const bool wide = (FData[FPos++] & 1) != 0;
    const size_t bytes = static_cast<size_t>(count) * (wide ? 2 : 1);
    if (!Has(bytes)) return {};
    std::u16string text;
    text.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
      text.push_back(wide ? static_cast<char16_t>(FData[FPos + 2 * i] | (FData[FPos + 2 * i + 1] << 8))
                          : static_cast<char16_t>(FData[FPos + i]));
    FPos += bytes;
    return text;
  }

private:
  bool Has(size_t count) {
    if (FOk && count <= FData.size() && FPos <= FData.size() - count) return true;
    FOk = false;
    return false;
  }
  uint64_t Take(size_t count) {
    if (!Has(count)) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(FData[FPos + i]) << (8 * i);
    FPos += count;
    return value;
  }
  const std::vector<uint8_t>& FData;
  size_t FPos;
  bool FOk = true;
};

// The style and the display name LIST12 records give a table, by table id.
struct TListInfo {
  std::unique_ptr<TTableStyleInfo> Style;
  std::u16string DisplayName;
  std::u16string Comment;
  int32_t AreaFormats = 0;
};

void ReadList12(const TxBaseRecord& record, std::map<uint32_t, TListInfo>& lists) {
  TCursor c(record.Data, 12);
  const uint32_t kind = c.Word();
  const uint32_t id = c.Cardinal();
  if (!c.Ok()) return;
  TListInfo& info = lists[id];
  switch (kind) {
  case 0: ++info.AreaFormats; break;
  case 1: {
    const uint32_t flags = c.Word();
    std::u16string name = c.String();
    if (!c.Ok()) return;
    auto style = std::make_unique<TTableStyleInfo>();
    style->ShowFirstColumn = (flags & 0x01) != 0;
    style->ShowLastColumn = (flags & 0x02) != 0;
    style->ShowRowStripes = (flags & 0x04) != 0;
    style->ShowColumnStripes = (flags & 0x08) != 0;
    style->Name = std::move(name);
    info.Style = std::move(style);
    break;
  }
  case 2: {
    std::u16string name = c.String();
    std::u16string comment = c.String();
    if (!c.Ok()) return;
    info.DisplayName = std::move(name);
    info.Comment = std::move(comment);
    break;
  }
  default: break;
  }
}

TTotalsRowFunction TotalsFunction(uint32_t code) {
  // Custom totals keep their formula in the cell: the table names no function for them.
  switch (code) {
  case 1: return TTotalsRowFunction::Average;
  case 2: return TTotalsRowFunction::Count;
  case 3: return TTotalsRowFunction::CountNums;
  case 4: return TTotalsRowFunction::Max;
  case 5: return TTotalsRowFunction::Min;
  case 6: return TTotalsRowFunction::Sum;
  case 7: return TTotalsRowFunction::StdDev;
  case 8: return TTotalsRowFunction::Var;
  default: return TTotalsRowFunction::None;
  }
}

// One field of the table data; false when the field, or what follows it, cannot be read.
bool ReadField(TCursor& c, uint32_t source, bool headerRow, TXlsxTableColumn& column, TFeatureTables& counts) {
  const uint32_t id = c.Cardinal();
  c.Skip(8); // data type and XML data type
  const uint32_t totals = c.Cardinal();
  const uint32_t totalsFormatSize = c.Cardinal();
  c.Skip(4); // totals style
  const uint32_t flags = c.Cardinal();
  const uint32_t insertRowFormatSize = c.Cardinal();
  c.Skip(4); // insert-row style
  std::u16string name = c.String();
  c.String(); // caption
  if (!c.Ok() || id == 0 || name.empty()) return false;
  column.Id = static_cast<int32_t>(std::min<uint32_t>(id, INT32_MAX));
  column.Name = std::move(name);
  column.TotalsRowFunction = TotalsFunction(totals);
  if (totalsFormatSize > 0) ++counts.AreaFormats;
  if (insertRowFormatSize > 0) ++counts.AreaFormats;
  c.Skip(totalsFormatSize);
  c.Skip(insertRowFormatSize);
  // What follows in these cases (filter settings, XML maps, formulas, server data, cached
  // headers) has no fixed size this reader follows: the fields after it are not read.
  const bool autoFilter = (flags & 0x01) != 0, xmlMap = (flags & 0x04) != 0, formula = (flags & 0x08) != 0,
             totalsFormula = (flags & 0x40) != 0, styleName = (flags & 0x100) != 0, totalsText = (flags & 0x200) != 0;
  if (autoFilter) ++counts.FilterCriteria;
  if (autoFilter || xmlMap || formula || totalsFormula || source == SourceSharePoint || (!headerRow && styleName))
    return false;
  if (totalsText) column.TotalsRowLabel = c.String();
  if (source == SourceExternalData) c.Skip(4);
  return c.Ok();
}

std::unique_ptr<TXlsxTable> ReadTable(const TxBaseRecord& record, const std::map<uint32_t, TListInfo>& lists,
                                      TFeatureTables& counts) {
  const std::vector<uint8_t>& data = record.Data;
  TCursor c(data, 4);
  const uint32_t top = c.Word(), bottom = c.Word(), left = c.Word(), right = c.Word();
  if (c.Word() != IsfList) return nullptr;
  c.Skip(5);
  const uint32_t rangeCount = c.Word();
  c.Skip(6);
  if (!c.Ok() || c.Pos() != FeatureHeaderSize) return nullptr;
  TXlsCellRange range(static_cast<int32_t>(top), static_cast<int32_t>(left), static_cast<int32_t>(bottom),
                      static_cast<int32_t>(right));
  // The ranges the record lists after its header, when it lists any, hold the table.
  for (uint32_t i = 0; i < rangeCount; ++i) {
    const uint32_t t = c.Word(), b = c.Word(), l = c.Word(), r = c.Word();
    if (i == 0) range = TXlsCellRange(static_cast<int32_t>(t), static_cast<int32_t>(l), static_cast<int32_t>(b),
                                      static_cast<int32_t>(r));
  }
  if (!c.Ok() || range.Bottom < range.Top || range.Right < range.Left) return nullptr;

  const size_t tableStart = c.Pos();
  const uint32_t source = c.Cardinal();
  const uint32_t id = c.Cardinal();
  const uint32_t headerRows = c.Cardinal();
  const uint32_t totalsRows = c.Cardinal();
  c.Skip(12); // next field id, the fixed part's size, build number and an unused word
  const uint32_t flags = c.Cardinal();
  c.Skip(tableStart + TableFixedSize - c.Pos());
  std::u16string name = c.String();
  const uint32_t fieldCount = c.Word();
  if (!c.Ok() || headerRows > 1 || totalsRows > 1) return nullptr;
  if ((flags & 0x4000) != 0) c.String(); // the server list's name
  if ((flags & 0x100000) != 0) c.String(); // the server entry's id

  auto table = std::make_unique<TXlsxTable>();
  table->SetRange(range);
  table->Id = static_cast<int32_t>(std::min<uint32_t>(id, INT32_MAX));
  table->HeaderRowCount = static_cast<int32_t>(headerRows);
  table->TotalsRowCount = static_cast<int32_t>(totalsRows);
  table->TotalsRowShown = totalsRows > 0 || (flags & 0x40) != 0;
  table->Published = (flags & 0x1000000) != 0;
  const auto list = lists.find(id);
  if (list != lists.end()) {
    if (list->second.Style) table->StyleInfo = TTableStyleInfo::FromTableStyle(list->second.Style->ToTableStyle());
    table->Comment = list->second.Comment;
    counts.AreaFormats += list->second.AreaFormats;
  }
  std::u16string display = list != lists.end() && !list->second.DisplayName.empty() ? list->second.DisplayName : name;
  table->Name = table->DisplayName = std::move(display);
  if ((flags & 0x02) != 0 && headerRows > 0) {
    table->AutoFilter = std::make_unique<TXlsxAutoFilter>();
    table->AutoFilter->Range = TXlsCellRange(range.Top, range.Left, range.Bottom - static_cast<int32_t>(totalsRows),
                                             range.Right);
  }

  // One column per column of the range; those whose field cannot be read take a free id and a
  // name of their position.
  const int32_t width = range.Right - range.Left + 1;
  bool reading = c.Ok();
  int32_t nextId = 1;
  for (int32_t i = 0; i < width; ++i) {
    auto column = std::make_unique<TXlsxTableColumn>();
    reading = reading && static_cast<uint32_t>(i) < fieldCount &&
              ReadField(c, source, headerRows > 0, *column, counts);
    if (!reading) {
      column->Id = 0;
      column->Name = TXlsxTableColumnList::UniqueName(i + 1);
      column->TotalsRowFunction = TTotalsRowFunction::None;
      column->TotalsRowLabel.clear();
    }
    nextId = std::max(nextId, column->Id + 1);
    table->Columns.Add(std::move(column));
  }
  for (int32_t i = 0; i < table->Columns.Count(); ++i) {
    TXlsxTableColumn& column = table->Columns.Item(i);
    for (int32_t k = 0; k < i && column.Id != 0; ++k)
      if (table->Columns.Item(k).Id == column.Id) column.Id = 0;
    if (column.Id == 0) column.Id = nextId++;
  }
  return table;
}

} // namespace

TFeatureTables TablesFromFeatureRecords(const TMiscRecordList& records) {
  TFeatureTables result;
  std::map<uint32_t, TListInfo> lists;
  for (int32_t i = 0; i < records.Get_Count(); ++i) {
    const auto* record = dynamic_cast<const TxBaseRecord*>(records.Get_Item(i));
    if (record && record->Id == List12Id) ReadList12(*record, lists);
  }
  for (int32_t i = 0; i < records.Get_Count(); ++i) {
    const TBaseRecord* any = records.Get_Item(i);
    const int32_t id = any ? any->Get_GetId() : 0;
    if (id == AutoFilter12Id) ++result.FilterCriteria;
    if (id == SortDataId) ++result.SortSettings;
    if (id != Feat11Id && id != Feat12Id) continue;
    const auto* record = dynamic_cast<const TxBaseRecord*>(any);
    std::unique_ptr<TXlsxTable> table = record ? ReadTable(*record, lists, result) : nullptr;
    if (table) result.Tables.push_back(std::move(table));
    else ++result.Unreadable;
  }
  return result;
}

} // namespace sarvex
