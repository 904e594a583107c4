// libFuzzer harness of the OfficeArt trees. The input is a byte choosing the tree (drawing group,
// header-picture group, sheet drawing, sheet header drawing), then BIFF records (16-bit id,
// 16-bit size, body) as the record loader would hand them: the first starts the tree, the rest
// follow it (CONTINUE, further drawing records, OBJ and TXO). A tree that loads is sized and
// written; the size must equal the bytes written, and the written records must load again and
// write the very same bytes. The pictures of a group are extracted as files.
// With bit 2 of the first byte set, the rest is the body of one record of a sheet drawing (bits
// 0-1: an option table, a client anchor, an OBJ record, a TXO record), read alone and written.
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/drawing/EscherTestKit.h"
#include "sarvex/records/SaveData.h"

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

// A table read the ways the API and the XLSX writers read it: fill, line, bag, geometry.
void ReadAsShape(const TEscherOPTRecord& opt) {
  opt.GetFillColor(nullptr, true);
  opt.GetLine(nullptr, true, true, true, 0);
  opt.ShapeOptions();
  opt.CreateGeom(u"rightArrow", nullptr);
  opt.Get_CropArea();
  opt.Get_AltText();
  opt.GetRawHLinkClick();
}

// The bytes written by one record body of a sheet drawing. For an option table and an anchor the
// body starts with a word: the table's entry count, or 1 for an anchor on a chart sheet.
// word is replaced by what the written body needs: the entries the table kept.
std::vector<uint8_t> WriteBody(int kind, int32_t& word, const std::vector<uint8_t>& data, TFunctionCache& functions) {
  if (kind <= 1) {
    std::unique_ptr<TEscherDataRecord> rec;
    if (kind == 0)
      rec = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader(3 | ((word & 0xFFF) << 4), 0xF00B, data.size()),
                                               nullptr, nullptr, nullptr);
    else
      rec = std::make_unique<TEscherImageAnchorRecord>(TEscherRecordHeader(0, 0xF010, data.size()), nullptr, nullptr,
                                                       nullptr, word & 1);
    rec->AppendData(data);
    rec->AfterCreate();
    if (auto* opt = dynamic_cast<TEscherOPTRecord*>(rec.get())) ReadAsShape(*opt);
    auto* anchor = dynamic_cast<TEscherImageAnchorRecord*>(rec.get());
    std::vector<uint8_t> written = anchor ? anchor->GetBiff8Data() : rec->Data;
    if (rec->TotalSizeNoSplit() != 8 + static_cast<int64_t>(rec->Data.size())) __builtin_trap();
    if (kind == 0) word = rec->Instance();
    return written;
  }
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  if (kind == 2) {
    TObjRecord obj(data, nullptr, nullptr, &functions);
    obj.SaveToStream(out, save, 0);
  } else {
    test::TQueueLoader loader({{0x01B6, data}});
    TTXO txo;
    txo.LoadFromStream(loader, nullptr, loader.LoadxBaseRecord());
    txo.SaveToStream(out, save);
  }
  const auto records = test::SplitBiff(out.Bytes);
  if (records.empty()) __builtin_trap();
  return records.front().Body;
}

// A body read and written, then what was written read and written the same.
void LoadBody(int kind, const std::vector<uint8_t>& body) {
  TFunctionCache functions;
  const bool prefixed = kind <= 1;
  int32_t word = prefixed && body.size() >= 2 ? body[0] | body[1] << 8 : 0;
  const std::vector<uint8_t> data(body.begin() + (prefixed ? std::min<size_t>(2, body.size()) : 0), body.end());
  const std::vector<uint8_t> written = WriteBody(kind, word, data, functions);
  if (WriteBody(kind, word, written, functions) != written) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 4) {
    try {
      LoadBody(data[0] & 3, std::vector<uint8_t>(data + 1, data + size));
    } catch (const ESarvexException&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
  }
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
  } catch (const std::invalid_argument&) {
    return 0; // an option table with a repeated complex entry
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
