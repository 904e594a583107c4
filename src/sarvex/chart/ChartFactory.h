#pragma once
// The chart factory a workbook object is handed (TXlsFile::Charts): chart definitions and chart
// sheets of this layer.
#include "sarvex/model/ChartLayer.h"

namespace sarvex {

const IChartFactory& BuiltInCharts();

} // namespace sarvex
