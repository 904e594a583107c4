#include "sarvex/chart/ChartFactory.h"

#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/VevChart.h"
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
};
} // namespace

const IChartFactory& BuiltInCharts() {
  static const TBuiltInChartFactory factory;
  return factory;
}

} // namespace sarvex
