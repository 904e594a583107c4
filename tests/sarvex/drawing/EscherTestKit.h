#pragma once
// Helpers for tests of the OfficeArt trees: building trees of a chosen size, a record loader fed
// from a list of BIFF records, and the BIFF records a writer produced.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/RecordingStream.h"

namespace sarvex::test {

// One option-table entry: the option word and its 32-bit value.
inline std::vector<uint8_t> OptEntry(int word, uint32_t value) {
  return {uint8_t(word), uint8_t(word >> 8), uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
          uint8_t(value >> 24)};
}

// The parts one after another.
inline std::vector<uint8_t> CatBytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct TBiffRecord {
  int32_t Id = 0;
  std::vector<uint8_t> Body;
};

// The BIFF records in bytes written by a record writer.
inline std::vector<TBiffRecord> SplitBiff(const std::vector<uint8_t>& bytes) {
  std::vector<TBiffRecord> out;
  size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    const int32_t id = bytes[pos] | bytes[pos + 1] << 8;
    const size_t size = bytes[pos + 2] | bytes[pos + 3] << 8;
    out.push_back({id, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4 + size))});
    pos += 4 + size;
  }
  return out;
}

// Hands out queued records; RecordHeader always shows the id of the next one (EOF at the end).
class TQueueLoader : public TBaseRecordLoader {
public:
  explicit TQueueLoader(std::vector<TBiffRecord> records) {
    for (auto& r : records) FQueue.push_back(std::move(r));
    Peek();
  }
  int32_t Get_GridSize() const override { return 0; }
  void LoadUnsupportedRecord() override {}
  void ReadHeader() override {}
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override { return nullptr; }
  std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX*) override { return nullptr; }
  TEncryptionData* Encryption() override { return nullptr; }
  // The next record with the CONTINUE records behind it chained.
  std::unique_ptr<TxBaseRecord> LoadxBaseRecord() override {
    if (FQueue.empty()) return nullptr;
    TBiffRecord head = Pop();
    auto rec = std::make_unique<TxBaseRecord>(head.Id, std::move(head.Body));
    TxBaseRecord* last = rec.get();
    while (!FQueue.empty() && FQueue.front().Id == 0x003C) {
      TBiffRecord piece = Pop();
      last->AddContinue(std::make_unique<TContinueRecord>(piece.Id, std::move(piece.Body)));
      last = last->Continue.get();
    }
    return rec;
  }
  std::unique_ptr<TBaseRecord> LoadDrawingRecord() override {
    std::unique_ptr<TxBaseRecord> rec = LoadxBaseRecord();
    if (!rec || (rec->Id != 0x005D && rec->Id != 0x01B6)) return nullptr;
    return rec;
  }
  size_t Left() const { return FQueue.size(); }

private:
  TBiffRecord Pop() {
    TBiffRecord r = std::move(FQueue.front());
    FQueue.erase(FQueue.begin());
    Peek();
    return r;
  }
  void Peek() { RecordHeader.Id = FQueue.empty() ? 0x000A : static_cast<uint16_t>(FQueue.front().Id); }
  std::vector<TBiffRecord> FQueue;
};

// A record type no class models: its bytes stay as read.
inline constexpr int32_t RawRecordType = 0xF11D;

inline void PutHeader(std::vector<uint8_t>& out, int32_t pre, int32_t id, uint32_t size) {
  out.insert(out.end(), {uint8_t(pre), uint8_t(pre >> 8), uint8_t(id), uint8_t(id >> 8), uint8_t(size),
                         uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)});
}

// OfficeArt bytes of a drawing container holding data records of the given lengths.
inline std::vector<uint8_t> FlatTree(const std::vector<uint32_t>& dataLengths, int32_t rootId = 0xF002) {
  std::vector<uint8_t> body;
  uint8_t fill = 1;
  for (uint32_t length : dataLengths) {
    PutHeader(body, 0x0000, RawRecordType, length);
    for (uint32_t i = 0; i < length; ++i) body.push_back(fill++);
  }
  std::vector<uint8_t> out;
  PutHeader(out, 0x000F, rootId, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// BIFF records of OfficeArt bytes cut every maxLen bytes: the first with id, the rest CONTINUE.
inline std::vector<TBiffRecord> CutRecords(const std::vector<uint8_t>& bytes, int32_t id, size_t maxLen = 8224) {
  std::vector<TBiffRecord> out;
  for (size_t pos = 0; pos < bytes.size(); pos += maxLen) {
    const size_t n = std::min(maxLen, bytes.size() - pos);
    out.push_back({pos == 0 ? id : 0x003C, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                                                  bytes.begin() + static_cast<std::ptrdiff_t>(pos + n))});
  }
  return out;
}

// The OfficeArt bytes of written records: bodies of drawing records and their CONTINUEs,
// prefixes (for HEADERIMAGE) dropped.
inline std::vector<uint8_t> OfficeArtOf(const std::vector<TBiffRecord>& records, size_t prefix = 0) {
  std::vector<uint8_t> out;
  for (const auto& r : records) {
    if (r.Id == 0x005D || r.Id == 0x01B6) continue;
    const size_t skip = r.Id == 0x0866 ? prefix : 0;
    out.insert(out.end(), r.Body.begin() + static_cast<std::ptrdiff_t>(skip), r.Body.end());
  }
  return out;
}

} // namespace sarvex::test
