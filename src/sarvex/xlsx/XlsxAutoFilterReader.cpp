// The sheet's autoFilter element: its range becomes the sheet's auto-filter, and every child
// (filter columns, sort state, extensions) is kept as read, so that the criteria survive a save.
// An element without a usable range sets no filter.
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

void TXlsxRecordLoader::ReadAutoFilter(TSheet& sheet, int32_t sheetIndex) {
  TOpenXmlReader& r = DataStream();
  TXlsCellRange range = TXlsCellRange::Null();
  try {
    range = r.GetAttributeAsRange(u"ref", false);
  } catch (const ESarvexException&) {
    // A ref that names no range sets no filter.
    range = TXlsCellRange::Null();
  }
  const bool valid = !range.IsNull() && range.Top >= 0 && range.Left >= 0 && range.Bottom >= range.Top &&
                     range.Right >= range.Left && range.Bottom <= 1048575 && range.Right <= 16383;
  std::u16string raw;
  const bool children = EnterChildren(r, raw);
  if (!sheet.SortAndFilter) return;
  TAutoFilter& filter = *sheet.SortAndFilter->AutoFilter;
  // Without a range there is no filter for the children to belong to: they are passed over.
  if (children)
    while (!r.AtEndElement(raw)) {
      if (valid) filter.AddFutureStorage(std::make_unique<TFutureStorageRecord>(CurrentXml(r)));
      else r.FinishTagAndIgnoreChildren();
    }
  if (valid) sheet.SetAutoFilterRange(sheetIndex, range);
}

} // namespace sarvex
