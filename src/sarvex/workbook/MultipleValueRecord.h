#pragma once
// MULRK and MULBLANK records as read: several cells of one row in one record, handed to the
// loader one cell entry at a time.
#include <cstdint>
#include <vector>

#include "sarvex/workbook/Cell.h"

namespace sarvex {

class IBiff8XFMap;

class TMultipleValueRecord : public TxBaseRecord {
public:
  // Raises "file invalid" for a body too short to hold the row and first column.
  TMultipleValueRecord(int32_t id, std::vector<uint8_t> data, const IBiff8XFMap* xfMap, int32_t itemSize);

  int32_t Get_Row() const { return GetWord(0); }
  int32_t Get_FirstCol() const { return GetWord(2); }
  // No item left (the last column at the end of the body is not read).
  bool Eof() const;
  // The next cell; a column beyond the BIFF8 grid raises "file invalid".
  virtual TCell ExtractOneRecord() = 0;

  int32_t Position = 0;
  const IBiff8XFMap* XFMap;
  int32_t ItemSize;

protected:
  int32_t NextCol() const;
  int32_t MapXF(int32_t biff8XF) const;
};

class TMulBlankRecord : public TMultipleValueRecord {
public:
  TMulBlankRecord(std::vector<uint8_t> data, const IBiff8XFMap* xfMap)
      : TMultipleValueRecord(0x00BE, std::move(data), xfMap, 2) {}
  TCell ExtractOneRecord() override;
};

class TMulRKRecord : public TMultipleValueRecord {
public:
  TMulRKRecord(std::vector<uint8_t> data, const IBiff8XFMap* xfMap)
      : TMultipleValueRecord(0x00BD, std::move(data), xfMap, 6) {}
  TCell ExtractOneRecord() override;
};

} // namespace sarvex
