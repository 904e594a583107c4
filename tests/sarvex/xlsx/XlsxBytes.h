#pragma once
// Workbooks opened from package bytes built in a test and saved back to bytes, and the text of a
// part of a saved package.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/xlsx/PackageReader.h"

namespace sarvex::test {

inline void Open(TXlsFile& xls, const std::vector<uint8_t>& bytes) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  morvaine::runtime::TReadOnlyMemoryStream in(bytes);
  xls.Open(in);
}

inline std::vector<uint8_t> Saved(TXlsFile& xls, TFileFormats format = TFileFormats::Xlsx) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, format);
  return {out.Memory().begin(), out.Memory().end()};
}

// The part's bytes, or "(missing NAME)".
inline std::string PartText(TPackageReader& package, std::u16string_view name) {
  if (!package.PartExists(name)) return "(missing " + morvaine::runtime::Utf16ToUtf8(name) + ")";
  auto part = package.GetPart(name);
  std::string out;
  char buf[4096];
  for (int32_t n; (n = part->GetStream().Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The text of a part of package bytes; empty when the package has no such part.
inline std::string PartText(const std::vector<uint8_t>& bytes, std::u16string_view name) {
  morvaine::runtime::TReadOnlyMemoryStream in(bytes);
  TPackageReader package(in);
  return package.PartExists(name) ? PartText(package, name) : std::string();
}

} // namespace sarvex::test
