#pragma once
// The print settings of a sheet or of a custom view: SETUP, header and footer texts, centring,
// margins, printer driver settings and a chart sheet's print size.
#include <cstdint>
#include <memory>

#include "sarvex/core/HeaderAndFooter.h"
#include "sarvex/records/PageSetupRecords.h"

namespace sarvex {

class TPageSetup : public TSarvexObject {
public:
  TPageSetup();

  // Takes the record (null allowed) in place of the current one.
  void SetSetup(std::unique_ptr<TSetupRecord> setup) { Setup = std::move(setup); }
  std::unique_ptr<TPageSetup> Clone(TSheetInfo* sheetInfo) const;
  // HEADER, FOOTER, HCENTER, VCENTER, the margins that are set, PLS, SETUP, PRINTSIZE and,
  // when its flags are not the defaults, HEADERFOOTER naming the view.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TViewId& view) const;
  int32_t TotalSize() const;
  void EnsureRequiredRecords(bool isChart);

  std::unique_ptr<TSetupRecord> Setup;
  THeaderAndFooter HeaderAndFooter;
  bool HCenter = false;
  bool VCenter = false;
  double LeftMargin = -1;
  double RightMargin = -1;
  double TopMargin = -1;
  double BottomMargin = -1;
  std::unique_ptr<TPlsRecord> Pls;
  int32_t PrintSize = -1;
};

} // namespace sarvex
