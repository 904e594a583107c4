#include "sarvex/drawingml/ThemePackage.h"

#include <optional>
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
  // Outside the try, so that a refusal can name the part and the element being read.
  std::optional<TOpenXmlReader> opened;
  try {
    // The package's root relationship names the theme manager, which relates the theme part.
    TOpenXmlReader& reader = opened.emplace(stream, false, nullptr, u"", 0, false, true, strict);
    TXlsxDrawingLoader(reader).ReadTheme(record);
  } catch (const std::out_of_range& e) {
    // The package reader's lookups of entries a broken package lacks.
    if (opened) opened->FileInvalid(TOpenXmlReader::OutOfRangeDetail(e));
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                        TOpenXmlReader::OutOfRangeDetail(e), u"The theme package");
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
