#pragma once
// The XFEXT record (0x087D) as read: the full colours, gradient, font scheme and indent of one
// cell format, as a list of typed properties, and the list of the records of a file.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

// Property types of an XFEXT record.
enum class TXFExtType : int32_t {
  FillForegroundColor = 4,
  FillBackgroundColor = 5,
  GradientFill = 6,
  TopBorderColor = 7,
  BottomBorderColor = 8,
  LeftBorderColor = 9,
  RightBorderColor = 10,
  DiagonalBorderColor = 11,
  Unused = 12,
  TextColor = 13,
  FontScheme = 14,
  Indent = 15,
};

struct TXFExtProp {
  int32_t ExtType = 0;
  std::vector<uint8_t> Data;

  static TXFExtProp Create() { return {}; }
};

class TXFExtRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x087D;
  static constexpr int32_t FirstPropPos = 20;

  explicit TXFExtRecord(std::vector<uint8_t> data) : TxBaseRecord(RecordId, std::move(data)) {}

  int32_t Get_XF() const { return GetWord(14); }
  int32_t Get_Count() const { return GetWord(18); }
  // Reads the property at pos and moves pos to the next one. A size below 4 or past the end
  // of the body raises ERangeError before anything is read into prop.
  void GetProp(int32_t& pos, TXFExtProp& prop) const;
  // Every property in order; Get_Count decides how many.
  std::vector<TXFExtProp> GetProps() const;

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
};

class TXFExtRecordList {
public:
  void Add(std::unique_ptr<TXFExtRecord> record) { FItems.push_back(std::move(record)); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TXFExtRecord* Get_Item(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<TXFExtRecord>> FItems;
};

} // namespace sarvex
