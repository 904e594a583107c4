/*
 * Keeps the print settings of a sheet or view, copies them deeply and writes them as a run of
 * BIFF8 records. SaveToStream fixes the record order, and TotalSize adds up the same records
 * without writing them, so a change to one method needs the matching change in the other. A margin
 * or print size of -1 stands for not set and takes no bytes.
 */
#include "sarvex/records/PageSetup.h"

namespace sarvex {

namespace {
template <class T>
std::unique_ptr<T> CloneAs(const std::unique_ptr<T>& source, TSheetInfo* sheetInfo) {
  // Clone hands back a base pointer, so ownership is released and wrapped again as T. The cast
  // relies on the clone having the same type as its source.
  auto copy = TBaseRecord::Clone(source.get(), sheetInfo);
  return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}
} // namespace

TPageSetup::TPageSetup() : Setup(std::make_unique<TSetupRecord>()) { HeaderAndFooter.ScaleWithDoc = true; }

std::unique_ptr<TPageSetup> TPageSetup::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TPageSetup>();
  copy->HeaderAndFooter = HeaderAndFooter;
  copy->HCenter = HCenter;
  copy->VCenter = VCenter;
  copy->LeftMargin = LeftMargin;
  copy->RightMargin = RightMargin;
  copy->TopMargin = TopMargin;
  copy->BottomMargin = BottomMargin;
  copy->PrintSize = PrintSize;
  copy->Pls = CloneAs(Pls, sheetInfo);
  copy->Setup = CloneAs(Setup, sheetInfo);
  return copy;
}

void TPageSetup::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TViewId& view) const {
  TPageHeaderFooterRecord::SaveRecord(dataStream, TPageHeaderFooterRecord::HeaderId, HeaderAndFooter.Get_DefaultHeader());
  TPageHeaderFooterRecord::SaveRecord(dataStream, TPageHeaderFooterRecord::FooterId, HeaderAndFooter.Get_DefaultFooter());
  THCenterRecord::SaveRecord(dataStream, HCenter);
  TVCenterRecord::SaveRecord(dataStream, VCenter);
  TLeftMarginRecord::SaveRecord(dataStream, LeftMargin);
  TRightMarginRecord::SaveRecord(dataStream, RightMargin);
  TTopMarginRecord::SaveRecord(dataStream, TopMargin);
  TBottomMarginRecord::SaveRecord(dataStream, BottomMargin);
  if (Pls) Pls->SaveToStream(dataStream, saveData, 0);
  if (Setup) Setup->SaveToStream(dataStream, saveData, 0);
  TPrintSizeRecord::SaveRecord(dataStream, PrintSize);
  THeaderFooterExtRecord::SaveRecord(dataStream, view, HeaderAndFooter);
}

int32_t TPageSetup::TotalSize() const {
  int32_t total = TPageHeaderFooterRecord::StandardSize(HeaderAndFooter.Get_DefaultHeader()) +
                  TPageHeaderFooterRecord::StandardSize(HeaderAndFooter.Get_DefaultFooter()) + 6 + 6;
  // The 6 + 6 above are HCENTER and VCENTER, a 4-byte header and one word each. A margin that is
  // set takes 12 bytes, a negative one none.
  for (double m : {LeftMargin, RightMargin, TopMargin, BottomMargin}) total += TMarginRecord::StandardSize(m);
  if (Pls) total += Pls->TotalSize();
  if (Setup) total += Setup->TotalSize();
  total += TPrintSizeRecord::StandardSize(PrintSize);
  return total + THeaderFooterExtRecord::StandardSize(HeaderAndFooter);
}

void TPageSetup::EnsureRequiredRecords(bool isChart) {
  // SetSetup may have left a null here.
  if (!Setup) Setup = std::make_unique<TSetupRecord>();
  if (isChart && PrintSize == -1) PrintSize = 3;
}

} // namespace sarvex
