#pragma once
// xls-dump's background lines: {"kind":"background","sheet":i,"type":T,"size":N} per sheet with a
// background picture, T its picture type ("bmp" for one read from an XLS file; "unknown" for a
// type Sarvex does not tell) and N the bytes of the picture it holds (for an XLS bitmap, the
// bitmap without the record's 8-byte header).
#include <cstdint>
#include <string>

#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

inline const char* BackgroundTypeName(sarvex::TXlsImgType type) {
  static constexpr const char* names[] = {"emf", "wmf", "jpeg", "png", "bmp", "pict", "tiff", "gif"};
  const auto i = static_cast<size_t>(type);
  return i < sizeof names / sizeof names[0] ? names[i] : "unknown";
}

inline void DumpBackgrounds(const sarvex::TWorkbook& workbook, std::string& out) {
  for (int32_t i = 0; i < workbook.Sheets->Get_Count(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    const auto* picture = sheet ? dynamic_cast<const sarvex::TBgPicRecord*>(sheet->BackgroundPicture.get()) : nullptr;
    if (!picture) continue;
    out += "{\"kind\":\"background\",\"sheet\":" + std::to_string(i) + ",\"type\":\"" +
           BackgroundTypeName(picture->Get_ImageType()) + "\",\"size\":" + std::to_string(picture->PictureSize()) +
           "}\n";
  }
}

} // namespace morvaine::test
