// The chart operations of the workbook object: their results are charts of the chart layer, so
// they are defined here.
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/ExcelChart.h"
#include "sarvex/model/SheetObjects.h"

namespace sarvex {

std::shared_ptr<IExcelChart> TXlsFile::GetChart(int32_t /*objectIndex*/, std::u16string_view /*objectPath*/) {
  CheckFileOpen();
  ThrowUnsupportedMember(u"charts");
}

} // namespace sarvex
