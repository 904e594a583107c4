// libFuzzer harness of OBJ and TXO records. The input is BIFF records (16-bit id, 16-bit size,
// body): the first is read as an OBJ record (id 0x005D) or, for any other id, as a TXO record,
// with the CONTINUE records after it as its chain. A record that reads is written; the bytes must
// match its size, read again and write the very same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RecordFuzz.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/EscherTestKit.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/FunctionCache.h"

using namespace sarvex;
using sarvex::fuzz::Check;
using sarvex::test::TBiffRecord;

namespace {

std::vector<TBiffRecord> Records(const uint8_t* data, size_t size) {
  std::vector<TBiffRecord> out;
  size_t pos = 0;
  while (pos + 4 <= size) {
    const int32_t id = out.empty() ? (data[pos] | data[pos + 1] << 8) : 0x003C;
    const size_t length = std::min<size_t>(data[pos + 2] | data[pos + 3] << 8, size - pos - 4);
    out.push_back({id, std::vector<uint8_t>(data + pos + 4, data + pos + 4 + length)});
    pos += 4 + length;
  }
  return out;
}

// The records written by the OBJ or TXO read from records.
std::vector<uint8_t> ReadAndWrite(std::vector<TBiffRecord> records, TFunctionCache& functions) {
  const bool obj = records.front().Id == 0x005D;
  test::TQueueLoader loader(std::move(records));
  std::unique_ptr<TxBaseRecord> first = loader.LoadxBaseRecord();
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  if (obj) {
    TObjRecord record(first->Data, nullptr, std::move(first->Continue), &functions);
    // The accessors read within the subrecords whatever they hold.
    (void)record.Get_ObjType(), (void)record.GetCheckbox(), (void)record.Get_Obj3D(), (void)record.IsAutoFilter();
    (void)record.Get_IsCamera(), (void)record.Get_IsOleObject();
    return fuzz::Written(record);
  }
  TTXO txo;
  txo.LoadFromStream(loader, nullptr, std::move(first));
  txo.SaveToStream(out, save);
  Check(static_cast<int64_t>(out.Bytes.size()) == txo.TotalSize(nullptr));
  return out.Bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TBiffRecord> records = Records(data, size);
  if (records.empty()) return 0;
  TFunctionCache functions;
  std::vector<uint8_t> written;
  try {
    written = ReadAndWrite(std::move(records), functions);
  } catch (const ESarvexException&) {
    return 0;
  }
  // What was written reads again and writes the same bytes.
  std::vector<TBiffRecord> again = test::SplitBiff(written);
  Check(!again.empty());
  try {
    Check(ReadAndWrite(std::move(again), functions) == written);
  } catch (const std::exception&) {
    __builtin_trap();
  }
  return 0;
}
