#pragma once
// The part of every binary record loader that does not depend on the file format: the index of
// the sheet being read and the hooks the workbook's loading loop calls between substreams.
#include <cstdint>

#include "sarvex/model/BaseRecordLoader.h"

namespace sarvex {

class TBinRecordLoader : public TBaseRecordLoader {
public:
  // True when fewer than a record header's bytes are left.
  virtual bool Get_Eof() = 0;
  virtual void FinishLoading() {}
  virtual void AfterLoaded() {}

  // 0-based index of the sheet whose substream is read; -1 while the globals are read.
  int32_t CurrentSheet = -1;
  // Id of the record read last; the placement of the next record may depend on it.
  int32_t LastRecordId = 0;
};

} // namespace sarvex
