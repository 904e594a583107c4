#pragma once
// The header-image lines of xls-dump, one per picture of a sheet's page header or footer, as the
// workbook object gives them:
//   {"kind":"header-image","sheet":i,"section":"LH"|"CH"|"RH"|"LF"|"CF"|"RF",
//    "page":"all"|"first"|"even","type":t,"width":px,"height":px}
// (t: "emf", "wmf", "jpeg", "png", "bmp", "pict", "tiff", "gif" or "unknown"; the size the picture
// is printed at, in pixels), sheets in order, then pages in the order all, first, even, then
// sections in the order above.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/styles/ImageUtils.h"

namespace morvaine::test {

inline const char* ImageTypeName(sarvex::TXlsImgType type) {
  switch (type) {
  case sarvex::TXlsImgType::Emf: return "emf";
  case sarvex::TXlsImgType::Wmf: return "wmf";
  case sarvex::TXlsImgType::Jpeg: return "jpeg";
  case sarvex::TXlsImgType::Png: return "png";
  case sarvex::TXlsImgType::Bmp: return "bmp";
  case sarvex::TXlsImgType::Pict: return "pict";
  case sarvex::TXlsImgType::Tiff: return "tiff";
  case sarvex::TXlsImgType::Gif: return "gif";
  default: return "unknown";
  }
}

inline void DumpHeaderImages(sarvex::TXlsFile& xls, std::string& out) {
  using namespace sarvex;
  static constexpr const char* Sections[] = {"LH", "CH", "RH", "LF", "CF", "RF"};
  static constexpr const char* Pages[] = {"all", "first", "even"};
  const int32_t active = xls.Get_ActiveSheet();
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    xls.Set_ActiveSheet(sheet);
    for (int32_t page = 0; page < 3; ++page)
      for (int32_t section = 0; section < 6; ++section) {
        const auto kind = static_cast<THeaderAndFooterKind>(page);
        const auto pos = static_cast<THeaderAndFooterPos>(section);
        const std::unique_ptr<THeaderOrFooterImageProperties> props = xls.GetHeaderOrFooterImageProperties(kind, pos);
        if (!props) continue;
        morvaine::runtime::TMemoryStream picture;
        TXlsImgType type = TXlsImgType::Unknown;
        xls.GetHeaderOrFooterImage(kind, pos, type, picture);
        out += "{\"kind\":\"header-image\",\"sheet\":" + std::to_string(sheet - 1) + ",\"section\":\"" +
               Sections[section] + "\",\"page\":\"" + Pages[page] + "\",\"type\":\"" + ImageTypeName(type) +
               "\",\"width\":" + std::to_string(props->Anchor.Width) + ",\"height\":" +
               std::to_string(props->Anchor.Height) + "}\n";
      }
  }
  if (xls.Get_SheetCount() > 0) xls.Set_ActiveSheet(active);
}

} // namespace morvaine::test
