#pragma once
// The background picture of a worksheet in an XLSX package: the sheet's "picture" element names
// an image part by relationship.
#include <cstdint>
#include <string_view>

#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

class TOpenXmlReader;
class TSheet;

// Reads the "picture" element the reader stands on into the sheet's background, and steps past
// it. A missing part is the reader's missing-part case; a part of a type Sarvex does not know is
// noted on the sheet, so that saves name it instead of dropping it.
void ReadBackgroundPicture(TOpenXmlReader& reader, TSheet& sheet);

// The content type and file extension (with its dot) of a picture type; empty for Unknown.
std::u16string_view BackgroundContentType(TXlsImgType type);
std::u16string_view BackgroundExtension(TXlsImgType type);

} // namespace sarvex
