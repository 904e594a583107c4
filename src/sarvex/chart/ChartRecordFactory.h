#pragma once
// Chart records by id: the loader reads a chart block's records raw, and this turns each into
// its record class, so the file-format layer needs to know none of them.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TWorkbookGlobals;

// The record object of a chart-block record: its class by id, a kept chart record for other ids
// above 0x1000 and a plain kept record otherwise. globals gives linked data its names and
// references. The continuation is taken over.
std::unique_ptr<TBaseRecord> CreateChartRecord(int32_t id, std::vector<uint8_t> data,
                                               std::unique_ptr<TContinueRecord>& continuation,
                                               TWorkbookGlobals* globals);
// The same from a raw record as the loader returns it; a record that is not raw comes back as
// it is.
std::unique_ptr<TBaseRecord> CreateChartRecord(std::unique_ptr<TBaseRecord> record, TWorkbookGlobals* globals);

} // namespace sarvex
