#pragma once
// The data validations of a sheet. Until validations are modelled their DVAL and DV records
// are kept as read.
#include "sarvex/model/MiscRecordList.h"

namespace sarvex {

class TDataValidationList : public TKeptSheetRecords<TDataValidationList> {};

} // namespace sarvex
