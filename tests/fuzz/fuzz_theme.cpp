// libFuzzer harness of the theme: the first byte chooses the input's kind, the rest is either a
// THEME record body (a 16-byte header and a theme package) or the XML of a theme part. What
// loads is written as a theme package and read back; every failure must be a library exception.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/ThemePackage.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// A package whose workbook relates the given bytes as its theme part.
std::vector<uint8_t> PackageWithTheme(std::span<const uint8_t> theme) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  {
    TPackageWriter p(s);
    const std::string workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    p.CreatePart(OpenXmlUri::Workbook, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
        ->GetStream()
        .Write(workbook.data(), static_cast<int32_t>(workbook.size()));
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    p.CreatePart(OpenXmlUri::Theme, u"application/vnd.openxmlformats-officedocument.theme+xml")
        ->GetStream()
        .Write(theme.data(), static_cast<int32_t>(theme.size()));
    p.CreateRelationship(OpenXmlUri::Workbook, u"theme/theme1.xml", 0, ns.ThemeRelType, u"rId2");
    p.Close();
  }
  return std::vector<uint8_t>(s.Memory().begin(), s.Memory().end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  TThemePackageIO io;
  std::unique_ptr<TThemeRecord> record;
  try {
    if (data[0] & 1) {
      record = std::make_unique<TThemeRecord>(std::vector<uint8_t>(rest.begin(), rest.end()),
                                              std::vector<std::vector<uint8_t>>{}, &io);
    } else {
      record = std::make_unique<TThemeRecord>();
      TMemoryStream s(PackageWithTheme(rest));
      bool strict = false;
      TOpenXmlReader reader(s, true, nullptr, u"f.xlsx", 0, false, true, strict);
      bool macro, tmpl;
      reader.SelectWorkbook(macro, tmpl);
      TXlsxDrawingLoader(reader).ReadTheme(*record);
    }
  } catch (const ESarvexException&) {
    return 0;
  } catch (const EConvertError&) {
    return 0;
  }
  // What was read is written and must read again: no exception is expected here.
  std::vector<uint8_t> body(16, 0);
  const std::vector<uint8_t> package = io.WriteThemePackage(*record, 1);
  body.insert(body.end(), package.begin(), package.end());
  TThemeRecord again(body, {}, &io);
  return 0;
}
