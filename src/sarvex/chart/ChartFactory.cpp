#include "sarvex/chart/ChartFactory.h"

#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/chart/XlsxChartSpace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/Guid.h"
#include "sarvex/model/DrawingLayer.h"
#include "sarvex/model/Sheet.h"

namespace sarvex {

namespace {
class TBuiltInChartFactory final : public IChartFactory {
public:
  std::unique_ptr<TCoreChartDef> CreateChartDef(TWorkbookGlobals* globals) const override {
    return std::make_unique<TChartDef>(globals);
  }
  std::unique_ptr<TSheet> CreateChartSheet(TWorkbookGlobals* globals, bool embedded, bool skipSettings, bool skipAll,
                                           const TGuid& sheetGuid) const override {
    return std::make_unique<TVevChart>(globals, embedded, skipSettings, skipAll, sheetGuid);
  }
  std::unique_ptr<TSheet> CreateXlsxChart(TWorkbookGlobals* globals,
                                          std::unique_ptr<TXlsxObjectExtension> chartSpace) const override {
    auto* space = dynamic_cast<TXlsxChartSpace*>(chartSpace.get());
    if (chartSpace && !space) XlsMessages::ThrowException(XlsErr::ErrInternal);
    chartSpace.release();
    auto chart = std::make_unique<TChartDef>(globals, std::unique_ptr<TXlsxChartSpace>(space));
    return std::make_unique<TVevChart>(globals, true, std::move(chart), NewGuid());
  }
};
} // namespace

const IChartFactory& BuiltInCharts() {
  static const TBuiltInChartFactory factory;
  return factory;
}

} // namespace sarvex
