/*
 * Saves each OfficeArt tree it finds to an in-memory stream, strips the BIFF framing and prints
 * the size and hash of what remains, then prints one line per picture in the blip stores.
 * DumpDrawings drives the work: the workbook's groups first, the sheets' drawings next, the blips
 * last. In a tree's line the record and shape counts come from the live objects, the bytes from
 * the saved records. All saves share one TSaveData.
 */
#pragma once
// The drawing lines of xls-dump: per non-empty OfficeArt tree
//   {"kind":"escher","tree":"group"|"header-group"|"drawing"|"header","sheet":i|null,"records":N,
//    "shapes":N,"bytes":N,"sha256":"..."}
// (the OfficeArt bytes as written, without BIFF headers, prefixes, OBJ or TXO records), then per
// blip-store entry
//   {"kind":"blip","tree":"group"|"header-group","index":k,"type":"png"|"jpeg"|"emf"|"wmf"|"bmp"|
//    "pict"|"tiff"|"gif"|"unknown","refs":N,"width":px|null,"height":px|null,"bytes":N,"sha256":"..."}
// (the picture extracted as a file; its pixel size from the headers, null for metafiles).
#include <cstdint>
#include <string>
#include <vector>

#include "../sarvex/records/RecordingStream.h"
#include "sarvex/core/LibCrypto.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

// Returns lowercase hexadecimal, two characters per digest byte, so 64 for SHA-256. The buffer is
// sized for the longest digest; only its first length bytes are used.
inline std::string Sha256(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const sarvex::TLibCrypto& crypto = sarvex::LibCrypto();
  crypto.EVP_Digest(bytes.data(), bytes.size(), digest, &length, crypto.EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) out += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return out;
}

// The OfficeArt bytes of BIFF records written by a tree: the drawing records and the CONTINUE
// records that carry the drawing on (after a drawing record or an OBJ record), not those that
// carry the text of a TXO record.
inline std::vector<uint8_t> OfficeArtBytes(const std::vector<uint8_t>& biff, size_t prefix) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  bool continues = false;
  // Expects whole records: the loop asks for the four header bytes and then takes the stored size
  // as given.
  while (pos + 4 <= biff.size()) {
    const int32_t id = biff[pos] | biff[pos + 1] << 8;
    const size_t size = biff[pos + 2] | biff[pos + 3] << 8;
    // Only 0866 records carry the prefix ahead of their OfficeArt bytes; a CONTINUE is copied from
    // its first body byte. With a prefix of 14 and a size of 100, 86 bytes are kept.
    const size_t skip = id == 0x0866 ? prefix : 0;
    const bool drawing = id == 0x00EB || id == 0x00EC || id == 0x0866;
    // A CONTINUE leaves the flag alone, so a chain of them shares the fate of the record before
    // it. In 00EC, 003C, 003C, 01B6, 003C the first three are taken, and 01B6 clears the flag for
    // the last.
    if (id != 0x003C) continues = drawing || id == 0x005D;
    if (drawing || (id == 0x003C && continues))
      out.insert(out.end(), biff.begin() + static_cast<std::ptrdiff_t>(pos + 4 + skip),
                   biff.begin() + static_cast<std::ptrdiff_t>(pos + 4 + size));
    pos += 4 + size;
  }
  return out;
}

// Adds to the caller's counters, which must start at zero. A shape container counts as a record
// and as a shape: a root holding two shapes of three leaves each gives 9 records and 2 shapes.
inline void CountRecords(const sarvex::TEscherRecord& rec, int64_t& records, int64_t& shapes) {
  ++records;
  if (dynamic_cast<const sarvex::TEscherSpContainerRecord*>(&rec)) ++shapes;
  if (const auto* container = dynamic_cast<const sarvex::TEscherContainerRecord*>(&rec))
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
      CountRecords(*container->ContainedRecords->Get_Item(i), records, shapes);
}

// sheet goes into the line unquoted, so it must be valid JSON by itself: null or a number.
inline std::string TreeLine(const sarvex::TEscherContainerRecord& root, const std::string& tree,
                            const std::string& sheet, const std::vector<uint8_t>& biff, size_t prefix) {
  int64_t records = 0, shapes = 0;
  CountRecords(root, records, shapes);
  const std::vector<uint8_t> bytes = OfficeArtBytes(biff, prefix);
  return "{\"kind\":\"escher\",\"tree\":\"" + tree + "\",\"sheet\":" + sheet + ",\"records\":" +
         std::to_string(records) + ",\"shapes\":" + std::to_string(shapes) + ",\"bytes\":" +
         std::to_string(bytes.size()) + ",\"sha256\":\"" + Sha256(bytes) + "\"}\n";
}

inline std::string BlipType(const sarvex::TEscherBSERecord& entry, std::span<const uint8_t> file) {
  using sarvex::TXlsImgType;
  switch (entry.ImageType()) {
  case TXlsImgType::Png: return "png";
  case TXlsImgType::Jpeg: return "jpeg";
  case TXlsImgType::Emf: return "emf";
  case TXlsImgType::Wmf: return "wmf";
  case TXlsImgType::Bmp: return "bmp";
  default: break;
  }
  // The entry's own type did not settle it, so the first byte of its stored data is tried, and
  // only then the extracted file.
  const std::span<const uint8_t> body = entry.GetData();
  if (!body.empty() && body[0] == 4) return "pict";
  if (!body.empty() && body[0] == 0x11) return "tiff";
  switch (sarvex::TImageUtils::GetImageType(file)) {
  case TXlsImgType::Gif: return "gif";
  case TXlsImgType::Tiff: return "tiff";
  default: return "unknown";
  }
}

inline void DumpDrawings(const sarvex::TWorkbook& workbook, std::string& out) {
  using namespace sarvex;
  const TWorkbookGlobals& globals = *workbook.Globals;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  const std::pair<const IDrawingGroup*, const char*> groups[] = {{globals.DrawingGroup.get(), "group"},
                                                                {globals.HeaderImageGroup.get(), "header-group"}};
  for (const auto& [group, name] : groups) {
    // The cast gives null for a missing group as well as for another implementation, so both are
    // skipped.
    auto* concrete = dynamic_cast<const TDrawingGroup*>(group);
    if (!concrete || !concrete->DggContainer) continue;
    sarvex::test::TRecordingStream biff;
    // SaveToStream is not const while the workbook is, hence the cast. A fresh stream per tree
    // keeps one tree's bytes out of the next hash.
    const_cast<TDrawingGroup*>(concrete)->SaveToStream(biff, save);
    out += TreeLine(*concrete->DggContainer, name, "null", biff.Bytes, concrete->RecordPrefix.size());
  }
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const TSheet* sheet = workbook.Sheets->Get_Item(i);
    const std::pair<const ISheetDrawing*, const char*> drawings[] = {{sheet->Drawing.get(), "drawing"},
                                                                    {sheet->HeaderImage.get(), "header"}};
    for (const auto& [drawing, name] : drawings) {
      auto* concrete = dynamic_cast<const TDrawing*>(drawing);
      if (!concrete || !concrete->DgContainer) continue;
      sarvex::test::TRecordingStream biff;
      const_cast<TDrawing*>(concrete)->SaveToStream(biff, save);
      out += TreeLine(*concrete->DgContainer, name, std::to_string(i), biff.Bytes, concrete->RecordPrefix.size());
    }
  }
  for (const auto& [group, name] : groups) {
    auto* concrete = dynamic_cast<const TDrawingGroup*>(group);
    const TEscherBStoreRecord* store = concrete ? concrete->Get_BStore() : nullptr;
    if (!store) continue;
    for (int32_t k = 0; k < store->Get_Count(); ++k) {
      const auto* entry = dynamic_cast<const TEscherBSERecord*>(store->ContainedRecords->Get_Item(k));
      // Skipping does not renumber: k stays the position in the store.
      if (!entry) continue;
      std::vector<uint8_t> file;
      TXlsImgType type = TXlsImgType::Unknown;
      entry->SaveGraphicToStream(file, type);
      TImageInfo info;
      // The metafile tests come first so that Probe does not run on those types. info is printed
      // only when sized is true; a failed probe gives null for both dimensions.
      const bool sized = type != TXlsImgType::Emf && type != TXlsImgType::Wmf && BuiltInImageCodec().Probe(file, info);
      out += "{\"kind\":\"blip\",\"tree\":\"" + std::string(name) + "\",\"index\":" + std::to_string(k) +
             ",\"type\":\"" + BlipType(*entry, file) + "\",\"refs\":" + std::to_string(entry->Get_References()) +
             ",\"width\":" + (sized ? std::to_string(info.Width) : "null") +
             ",\"height\":" + (sized ? std::to_string(info.Height) : "null") + ",\"bytes\":" +
             std::to_string(file.size()) + ",\"sha256\":\"" + Sha256(file) + "\"}\n";
    }
  }
}

} // namespace morvaine::test
