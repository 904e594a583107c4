#include "sarvex/drawingml/ThemePackage.h"

#include <stdexcept>

#include "runtime/Stream.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"

namespace sarvex {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

void TThemePackageIO::ReadThemePackage(std::span<const uint8_t> package, TThemeRecord& record) {
  TReadOnlyMemoryStream stream(package);
  bool strict = false;
  try {
    // The package's root relationship names the theme manager, which relates the theme part.
    TOpenXmlReader reader(stream, false, nullptr, u"", 0, false, true, strict);
    TXlsxDrawingLoader(reader).ReadTheme(record);
  } catch (const std::out_of_range&) {
    // The package reader's lookups of entries a broken package lacks.
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
}

std::vector<uint8_t> TThemePackageIO::WriteThemePackage(const TThemeRecord& record, int32_t sheetCount) {
  TMemoryStream stream;
  {
    TOpenXmlWriter writer(&stream, true, TOpenXmlNamespaces::GetNamespaces(false));
    TXlsxDrawingWriter drawing(writer, record, sheetCount);
    drawing.InitImages();
    drawing.WriteThemeManager();
    drawing.WriteTheme(true);
    writer.Close();
  }
  return std::vector<uint8_t>(stream.Memory().begin(), stream.Memory().end());
}

} // namespace sarvex
