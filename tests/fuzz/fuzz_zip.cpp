// Feeds arbitrary bytes to the package reader as a workbook open would: the zip directory, the
// content types and relationships, then every entry read to its end and every XML entry parsed.
#include "sarvex/core/XmlReader.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/ZippyReader.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

using namespace sarvex;

namespace {

void Drain(TStream& s) {
  uint8_t buf[65536];
  int64_t total = 0;
  // Entries are limited by their own checks; this only keeps one run short.
  while (total < (int64_t{64} << 20)) {
    const int32_t n = s.Read(buf, sizeof buf);
    if (n <= 0) break;
    total += n;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morvaine::runtime::TReadOnlyMemoryStream stream(std::span<const uint8_t>(data, size));
  try {
    TPackageReader package(stream);
    try {
      package.GetRelationshipByType(u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
    } catch (const std::exception&) {
    }
    try {
      package.ReadContentTypes();
    } catch (const std::exception&) {
    }
    TZippyReader zip(true);
    zip.Open(&stream, false);
    for (int32_t i = 0; i < zip.Files().Count(); ++i) {
      const TZipFileInfo& f = zip.Files()[i];
      try {
        auto entry = zip.GetFile(f);
        if (f.Name.ends_with(u".xml") || f.Name.ends_with(u".rels")) {
          TXmlReader xml(*entry);
          while (xml.Read()) {
            if (!xml.IsEndElement() && xml.AttributeCount() > 0) xml.GetAttributes();
            if (xml.LocalName() == u"t" && !xml.IsEndElement()) xml.ReadElementContentAsString();
            else if (xml.LocalName() == u"extLst" && !xml.IsEndElement()) xml.ReadOuterXml();
          }
        } else {
          Drain(*entry);
        }
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
