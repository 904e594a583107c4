#include "sarvex/xlsx/XlsxStylesInUse.h"

#include <set>
#include <string>

#include "sarvex/core/Hashing.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

namespace {

// The cell styles the tables of the workbook name for their rows and columns, compared as style
// names are (ignoring case).
std::set<std::u16string> TableCellStyles(const TSheetList& sheets) {
  std::set<std::u16string> names;
  const auto add = [&names](const std::u16string& name) {
    if (!name.empty()) names.insert(LowerCaseForHash(name));
  };
  for (int32_t s = 0; s < sheets.Get_Count(); ++s) {
    const TSheet* sheet = sheets.Get_Item(s);
    if (!sheet || !sheet->Tables) continue;
    for (int32_t t = 0; t < sheet->Tables->Count(); ++t) {
      const TXlsxTable& table = sheet->Tables->Item(t);
      add(table.HeaderRowCellStyle);
      add(table.DataCellStyle);
      add(table.TotalsRowCellStyle);
      for (int32_t c = 0; c < table.Columns.Count(); ++c) {
        const TXlsxTableColumn& column = table.Columns.Item(c);
        add(column.HeaderRowCellStyle);
        add(column.DataCellStyle);
        add(column.TotalsRowCellStyle);
      }
    }
  }
  return names;
}

} // namespace

TXlsxStylesInUse::TXlsxStylesInUse(const TStyleRecordList* styles, const TXFRecordList* styleXF,
                                   const TXFRecordList* cellXF, const TSheetList* sheets) {
  const int32_t count = styleXF ? styleXF->Get_Count() : 0;
  const auto index = [](int32_t xf) { return static_cast<size_t>(xf); };
  // Every cell format is listed, so every style format one stands on is in use, whatever refers
  // to the cell format (cells, rows, columns, ...).
  std::vector<bool> usedByCells(index(count), false);
  for (int32_t i = 0; cellXF && i < cellXF->Get_Count(); ++i) {
    const int32_t parent = cellXF->Get_Item(i)->Parent;
    if (parent >= 0 && parent < count) usedByCells[index(parent)] = true;
  }
  const std::set<std::u16string> tableStyles = sheets ? TableCellStyles(*sheets) : std::set<std::u16string>();

  std::vector<bool> named(index(count), false);
  std::vector<bool> keep(index(count), false);
  if (count > 0) keep[0] = true; // the Normal style's format
  const int32_t styleCount = styles ? styles->Count() : 0;
  FStyleWritten.assign(static_cast<size_t>(styleCount), false);
  for (int32_t i = 0; i < styleCount; ++i) {
    const TStyleRecord& style = *styles->GetItem(i);
    const int32_t xf = style.XF;
    if (xf < 0 || xf >= count) continue; // an outline style the file has no format for
    named[index(xf)] = true;
    const bool inUse = !style.IsBuiltInStyle() || style.BuiltInId == 0 || xf == 0 || style.CustomBuiltIn ||
                       usedByCells[index(xf)] || tableStyles.contains(LowerCaseForHash(style.Name));
    if (!inUse) continue;
    FStyleWritten[static_cast<size_t>(i)] = true;
    keep[index(xf)] = true;
  }
  // A style format no style names is kept as it is: only a left-out style takes its format along.
  FPosition.assign(index(count), -1);
  for (int32_t xf = 0; xf < count; ++xf)
    if (keep[index(xf)] || usedByCells[index(xf)] || !named[index(xf)]) FPosition[index(xf)] = FCount++;
}

} // namespace sarvex
