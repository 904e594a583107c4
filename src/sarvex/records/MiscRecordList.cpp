/*
 * Writes calculation settings as a run of small records, and copies, writes and sizes record
 * groups, some of which have a leading record before their list. SaveToStream and TotalSize must
 * treat a missing leading record alike, or the size counted would differ from the bytes written.
 */
#include "sarvex/records/MiscRecordList.h"

#include <bit>

namespace sarvex {

void TCalcOptions::SaveToStream(IDataStream& dataStream) const {
  // Stores the low 16 bits of the value, so -1 goes out as 0xFFFF.
  const auto word = [&](uint16_t id, int32_t value) {
    dataStream.WriteHeader(id, 2);
    dataStream.Write16(static_cast<uint16_t>(value));
  };
  word(0x000D, CalcMode);
  word(0x000C, CalcCount);
  word(0x000F, RefMode ? 1 : 0);
  word(0x0011, Iteration ? 1 : 0);
  dataStream.WriteHeader(0x0010, 8);
  // The 8-byte body is the bit pattern of Delta, low half first: as a double, 1.0 is
  // 0x3FF0000000000000 and goes out as 0, then 0x3FF00000.
  const auto bits = std::bit_cast<uint64_t>(Delta);
  dataStream.Write32(static_cast<uint32_t>(bits));
  dataStream.Write32(static_cast<uint32_t>(bits >> 32));
  word(0x005F, SaveRecalc ? 1 : 0);
}

std::unique_ptr<TScenarios> TScenarios::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TScenarios>();
  copy->ScenMan = TBaseRecord::Clone(ScenMan.get(), sheetInfo);
  copy->ScenarioRecords.CopyFrom(ScenarioRecords, sheetInfo);
  return copy;
}

void TScenarios::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // The manager record must come before the scenarios, which are written even when it is absent.
  if (ScenMan) ScenMan->SaveToStream(dataStream, saveData, 0);
  ScenarioRecords.SaveToStream(dataStream, saveData);
}

int64_t TScenarios::TotalSize() const { return (ScenMan ? ScenMan->TotalSize() : 0) + ScenarioRecords.Get_TotalSize(); }

std::unique_ptr<TPivotViewList> TPivotViewList::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TPivotViewList>();
  copy->PivotRecords.CopyFrom(PivotRecords, sheetInfo);
  return copy;
}

std::unique_ptr<TDConn> TDConn::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TDConn>();
  copy->DCon = TBaseRecord::Clone(DCon.get(), sheetInfo);
  copy->DConRecords.CopyFrom(DConRecords, sheetInfo);
  return copy;
}

void TDConn::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // Here the list depends on its leading record: without DCon nothing is written, even if
  // DConRecords has entries, and TotalSize gives 0 to match.
  if (!DCon) return;
  DCon->SaveToStream(dataStream, saveData, 0);
  DConRecords.SaveToStream(dataStream, saveData);
}

int64_t TDConn::TotalSize() const { return DCon ? DCon->TotalSize() + DConRecords.Get_TotalSize() : 0; }

std::unique_ptr<TQueryTableList> TQueryTableList::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TQueryTableList>();
  copy->QueryRecords.CopyFrom(QueryRecords, sheetInfo);
  return copy;
}

} // namespace sarvex
