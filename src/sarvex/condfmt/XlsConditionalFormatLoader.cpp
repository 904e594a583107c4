#include "sarvex/condfmt/XlsConditionalFormatLoader.h"

#include <vector>

#include "sarvex/condfmt/CF12Record.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

TXlsConditionalFormatLoader::TXlsConditionalFormatLoader(TConditionalFormatDXFList& formats,
                                                         TWorkbookGlobals& globals)
    : FFormats(formats), FGlobals(globals), FDxfList(std::make_unique<TDXFRecordList>()) {}

TXlsConditionalFormatLoader::~TXlsConditionalFormatLoader() = default;

void TXlsConditionalFormatLoader::StartNewCondFmt(TCondFmtRecord& record) {
  EndCondFmt();
  std::unique_ptr<TRangeValuesList> ranges = record.GetRanges();
  auto format = std::make_unique<TConditionalFormatDXF>(false, TConditionalFormatRuleArray{}, std::move(ranges));
  auto header = std::make_unique<THeader>();
  header->Format = format.get();
  FFormats.Add(std::move(format));
  // A later header with the same identifier takes the identifier over.
  FHeaderIndex[record.NID()] = header.get();
  FHeaders.push_back(std::move(header));
}

void TXlsConditionalFormatLoader::AddCF(const TCFRecord& record, TFormatRecordList& numberFormats) {
  // A CF after a CFEX but before any header has no format to join.
  if (FHeaders.empty()) return;
  auto rule = TCFRecord::GetConditionalRule(record, *FDxfList, &numberFormats, FGlobals.Names.get(),
                                            FGlobals.FunctionCache.get());
  if (rule) FHeaders.back()->Rules.push_back(std::move(rule));
}

void TXlsConditionalFormatLoader::AddEmptyCF() {
  if (!FHeaders.empty()) FHeaders.back()->Rules.push_back(nullptr);
}

void TXlsConditionalFormatLoader::AddCF12(const TCF12Record& record, TFormatRecordList& numberFormats) {
  THeader* target = FCF12Target ? FCF12Target : (FHeaders.empty() ? nullptr : FHeaders.back().get());
  FCF12Target = nullptr;
  auto rule = TCF12Record::GetConditionalRule(record, *FDxfList, &numberFormats, FGlobals.Names.get(),
                                              FGlobals.FunctionCache.get(), FGlobals.References.get());
  if (rule && target) target->Rules.push_back(std::move(rule));
}

bool TXlsConditionalFormatLoader::ApplyCFEx(const TCFExRecord& record, TFormatRecordList& numberFormats) {
  const auto found = FHeaderIndex.find(record.NID());
  if (found == FHeaderIndex.end()) return false;
  THeader& header = *found->second;
  if (record.IsCF12()) {
    FCF12Target = &header;
    return true;
  }
  const int32_t position = record.CFPos();
  if (position >= 0 && position < static_cast<int32_t>(header.Rules.size()) && header.Rules[position])
    TCFExRecord::UpdateDXF(record, *header.Rules[position], *FDxfList, &numberFormats);
  return true;
}

void TXlsConditionalFormatLoader::AddCFEx(std::unique_ptr<TCFExRecord> record, TFormatRecordList& numberFormats) {
  if (!record) return;
  // Kept for the end step when its header has not been read yet.
  if (!ApplyCFEx(*record, numberFormats)) FPending.push_back(std::move(record));
}

void TXlsConditionalFormatLoader::EndAllCondFmt(TFormatRecordList& numberFormats, TDXFRecordList& dxfTable) {
  EndCondFmt();
  // A second-form CFEX offered here announces no CF12 any more.
  for (const auto& record : FPending)
    if (!record->IsCF12()) ApplyCFEx(*record, numberFormats);
  FPending.clear();
  FCF12Target = nullptr;

  for (auto& header : FHeaders) {
    for (auto& rule : header->Rules) {
      if (!rule || rule->DxfId < 0 || rule->DxfId >= FDxfList->Get_Count()) continue;
      // The table keeps the first of equal formats; the loader's own copy goes with the loader.
      std::unique_ptr<TDXFRecord> dxf(
          static_cast<TDXFRecord*>(FDxfList->Get_Item(rule->DxfId)->DoCopyTo(nullptr).release()));
      bool existed = false;
      rule->DxfId = dxfTable.AddIfNotExists(dxf, existed);
    }
    // The places of empty CF records go now that no CFEX counts them any more.
    std::erase_if(header->Rules, [](const auto& rule) { return !rule; });
    header->Format->Rules = std::move(header->Rules);
  }
  FHeaders.clear();
  FHeaderIndex.clear();
  FDxfList->Clear();
  FFormats.IndexDirty = true;
}

} // namespace sarvex
