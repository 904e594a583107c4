#pragma once
// The hyperlinks of a sheet. Until hyperlinks are modelled their HLINK and HLINKTOOLTIP records
// are kept as read.
#include "sarvex/model/MiscRecordList.h"

namespace sarvex {

class THLinkList : public TKeptSheetRecords<THLinkList> {};

} // namespace sarvex
