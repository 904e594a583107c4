#pragma once
// The chart factory a workbook object is handed (TXlsFile::Charts): chart definitions and chart
// sheets of this layer.
#include "sarvex/workbook/ChartLayer.h"

namespace sarvex {

const IChartFactory& BuiltInCharts();

} // namespace sarvex
