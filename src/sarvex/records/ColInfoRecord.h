#pragma once
// The column records of a sheet: COLINFO as read, DEFCOLWIDTH and the one-word record reader
// that several simple sheet records share.
#include <cstdint>
#include <span>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class IBiff8XFMap;

class TColInfoRecord : public TxBaseRecord {
public:
  // Raises "file invalid" for a body shorter than the 12 bytes of a COLINFO.
  TColInfoRecord(std::vector<uint8_t> data, const IBiff8XFMap* xfMap);

  int32_t FirstColumn() const { return GetWord(0); }
  int32_t LastColumn() const { return GetWord(2); }
  int32_t Width() const { return GetWord(4); }
  // The cell format of the columns, mapped from the BIFF8 XF position when a map is present.
  int32_t XF() const;
  int32_t Options() const { return GetWord(8); }
  static constexpr int32_t Length = 12;

  const IBiff8XFMap* XFMap;
};

struct TDefColWidthRecord {
  // The value is kept within 0..255.
  static void SaveRecord(IDataStream& dataStream, int32_t value);
  // Pocket Excel DEFCOLWIDTH: the clamped value in 1/256 of a character, between zero words.
  static void SaveToPxl(TPxlStream& pxlStream, int32_t value);
};

struct TWordRecord {
  // The word at offset 0 of a body, or 0 when the body is shorter.
  static int32_t Value(std::span<const uint8_t> body) { return body.size() < 2 ? 0 : body[0] | (body[1] << 8); }
  static constexpr int32_t StandardSize = 6;
};

} // namespace sarvex
