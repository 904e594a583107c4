// libFuzzer harness of the OfficeArt trees. The input is a byte choosing the tree (drawing group,
// header-picture group, sheet drawing, sheet header drawing), then BIFF records (16-bit id,
// 16-bit size, body) as the record loader would hand them: the first starts the tree, the rest
// follow it (CONTINUE, further drawing records, OBJ and TXO). A tree that loads is sized and
// written; the size must equal the bytes written, and the written records must load again and
// write the very same bytes. The pictures of a group are extracted as files.
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherTestKit.h"
#include "sarvex/model/SaveData.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

using namespace sarvex;
using sarvex::test::TBiffRecord;

namespace {

std::vector<TBiffRecord> Records(const uint8_t* data, size_t size) {
  std::vector<TBiffRecord> out;
  size_t pos = 0;
  while (pos + 4 <= size) {
    const int32_t id = data[pos] | data[pos + 1] << 8;
    const size_t length = std::min<size_t>(data[pos + 2] | data[pos + 3] << 8, size - pos - 4);
    out.push_back({id, std::vector<uint8_t>(data + pos + 4, data + pos + 4 + length)});
    pos += 4 + length;
  }
  return out;
}

// Loads the records as the tree of the kind and writes it back; empty when the tree is refused.
std::vector<uint8_t> LoadAndWrite(int kind, std::vector<TBiffRecord> records, bool extract) {
  const bool header = kind == 1 || kind == 3;
  const int32_t recordId = kind == 0 ? 0x00EB : kind == 2 ? 0x00EC : 0x0866;
  const int32_t prefix = header ? 14 : 0;
  TDrawingGroup group(kind <= 1 ? recordId : 0x00EB, kind <= 1 ? prefix : 0);
  TDrawing drawing(&group, recordId, prefix);
  test::TQueueLoader loader(std::move(records));
  std::unique_ptr<TxBaseRecord> first = loader.LoadxBaseRecord();
  if (!first) return {};
  if (kind <= 1) group.LoadFromStream(loader, std::move(first));
  else drawing.LoadFromStream(loader, nullptr, std::move(first), false);
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  int64_t size = 0;
  if (kind <= 1) {
    size = group.TotalSize();
    group.SaveToStream(out, save);
    if (extract && group.Get_BStore()) {
      const TEscherBStoreRecord& store = *group.Get_BStore();
      for (int32_t i = 0; i < store.Get_Count(); ++i) {
        if (const auto* entry = dynamic_cast<const TEscherBSERecord*>(store.ContainedRecords->Get_Item(i))) {
          std::vector<uint8_t> file;
          TXlsImgType type = TXlsImgType::Unknown;
          try {
            entry->SaveGraphicToStream(file, type);
          } catch (const ESarvexException&) {
          } catch (const ERangeError&) {
          }
        }
      }
    }
  } else {
    size = drawing.TotalSize();
    drawing.SaveToStream(out, save);
  }
  if (size != static_cast<int64_t>(out.Bytes.size())) __builtin_trap();
  return out.Bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] & 3;
  std::vector<uint8_t> written;
  try {
    written = LoadAndWrite(kind, Records(data + 1, size - 1), true);
  } catch (const ESarvexException&) {
    return 0;
  } catch (const ERangeError&) {
    return 0;
  } catch (const EIntOverflow&) {
    return 0;
  } catch (const EArgumentOutOfRangeException&) {
    return 0;
  }
  if (written.empty()) return 0;
  // What was written loads again and writes the same bytes.
  try {
    if (LoadAndWrite(kind, test::SplitBiff(written), false) != written) __builtin_trap();
  } catch (const std::exception&) {
    __builtin_trap();
  }
  return 0;
}
