#pragma once
// The settings block of a sheet: print flags, outline gutters, default row height, WSBOOL
// options, SYNC, LPR and the manual page breaks. Its writer grows here with the sheet.
#include <memory>

#include "sarvex/model/PageBreakList.h"
#include "sarvex/model/SheetSettingsRecords.h"

namespace sarvex {

class TSheetGlobals : public TSarvexObject {
public:
  bool PrintHeaders = false;
  bool PrintGridLines = false;
  bool GridSet = true;
  std::unique_ptr<TGutsRecord> Guts;
  std::unique_ptr<TDefaultRowHeightRecord> DefaultRowHeight;
  TWsBool WsBool;
  std::unique_ptr<TSyncRecord> Sync;
  std::unique_ptr<TLprRecord> Lpr;
  THPageBreakList HPageBreaks;
  TVPageBreakList VPageBreaks;

  void EnsureRequiredRecords() {
    if (!Guts) Guts = std::make_unique<TGutsRecord>();
    if (!DefaultRowHeight) DefaultRowHeight = std::make_unique<TDefaultRowHeightRecord>();
  }
};

} // namespace sarvex
