// The sheet's autoFilter element: its range from the sheet's filter name, the criteria of every
// filtered column (read from either file form) and the other children kept from an XLSX source.
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

void TXlsxRecordWriter::WriteAutoFilter(TSheet& sheet, int32_t n) {
  if (!sheet.SortAndFilter || !sheet.HasAutoFilter()) return;
  const TXlsCellRange range = sheet.GetAutoFilterRange(n - 1);
  if (range.IsNull() || range.Top < 0 || range.Left < 0 || range.Bottom > TVevConsts::Get_Max_Rows() ||
      range.Right > TVevConsts::Get_Max_Columns() || range.Top > range.Bottom || range.Left > range.Right)
    return;
  std::u16string ref;
  TXlsxCellWriter::AppendRangeRef(ref, range);
  const TAutoFilter& filter = *sheet.SortAndFilter->AutoFilter;
  FDataStream.WriteStartElement(u"autoFilter", false);
  FDataStream.WriteAtt(u"ref", std::u16string_view(ref));
  for (const auto& column : filter.FilterColumnsXml()) FDataStream.WriteRaw(column.second);
  for (int32_t i = 0; filter.FutureStorage && i < filter.FutureStorage->Count(); ++i) {
    const std::u16string& xml = filter.FutureStorage->Item(i).Xml();
    if (TAutoFilterCriteria::ColumnOfXml(xml) < 0) FDataStream.WriteRaw(xml);
  }
  FDataStream.WriteEndElement();
}

} // namespace sarvex
