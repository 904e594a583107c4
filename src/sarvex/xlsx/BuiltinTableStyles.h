#pragma once
// The table styles that spreadsheet applications provide by name, read once from the library's
// embedded resource (zlib-compressed XML in the styles-part vocabulary) into a dictionary that
// every workbook shares read-only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/TableStyle.h"

namespace sarvex {

using morvaine::runtime::TStream;

// One built-in style: its only table-style record and the differential formats that the
// record's elements refer to by index.
class TBuiltinTableStyle : public TSarvexObject {
public:
  TXlsxTableStyleRecordList Styles;
  TDXFRecordList Dxfs;
};

// Style name to style, names compared ordinally ignoring case; keeps the resource order.
class TBuiltinTableStyleDictionary {
public:
  // Fails with the internal error when the name is already there.
  TBuiltinTableStyle& Add(std::u16string name);
  const TBuiltinTableStyle* Find(std::u16string_view name) const;
  int32_t Count() const { return static_cast<int32_t>(FStyles.size()); }
  const std::u16string& NameAt(int32_t position) const { return FStyles.at(static_cast<size_t>(position)).first; }
  const TBuiltinTableStyle& StyleAt(int32_t position) const { return *FStyles.at(static_cast<size_t>(position)).second; }

private:
  std::vector<std::pair<std::u16string, std::unique_ptr<TBuiltinTableStyle>>> FStyles;
  std::unordered_map<std::u16string, TBuiltinTableStyle*> FByName;
};

class BuiltinTableStyles {
public:
  // The resource as a stream (set in resource) and an inflating stream over it that does not own
  // it; the caller keeps both until the reading is done.
  static std::unique_ptr<TStream> GetPresetStream(std::unique_ptr<TStream>& resource);
  // Reads every style of the embedded resource.
  static std::unique_ptr<TBuiltinTableStyleDictionary> ReadTableStyles();
  // Reads every style of an XML stream of the resource's form.
  static std::unique_ptr<TBuiltinTableStyleDictionary> ReadTableStyles(TStream& xml);
  // The styles of the embedded resource, read on first use and never changed afterwards.
  static const TBuiltinTableStyleDictionary& Styles();
  // True with the style's only record and its formats when the name is built in.
  static bool TryGetValue(std::u16string_view name, const TXlsxTableStyleRecord*& style, const TDXFRecordList*& dxfs);
};

} // namespace sarvex
