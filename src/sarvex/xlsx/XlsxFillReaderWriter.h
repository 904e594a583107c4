#pragma once
// Fill and border elements of the XLSX styles part (the fill and border tables and the fills and
// borders of differential formats) read into and written from the model's values. In a
// differential format every member may be absent; apply flags record which ones were present.
#include <string_view>

#include "sarvex/core/CondFmtApplyFill.h"
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/styles/VevOutsideBorders.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class TXlsxFillReaderWriter {
public:
  // The cursor stands on a fill element and ends after it.
  static void LoadFromXml(TOpenXmlReader& reader, bool dxf, TCondFmtApplyFill& flags, TVevFillPattern& fill);
  static void LoadPattern(TOpenXmlReader& reader, TVevFillPattern& fill, TCondFmtApplyFill& flags);
  static void LoadGradient(TOpenXmlReader& reader, TVevFillPattern& fill);
  static TVevPatternStyle GetPattern(std::u16string_view name);
  static std::u16string_view GetStyleString(TVevPatternStyle style);
  // The content of a fill element; the caller writes the fill element itself.
  static void SaveToXml(TOpenXmlWriter& writer, const TVevFillPattern& fill, bool dxf, const TCondFmtApplyFill& flags);
  static void WritePattern(TOpenXmlWriter& writer, const TVevFillPattern& fill, bool dxf,
                           const TCondFmtApplyFill& flags);
  static void WriteGradient(TOpenXmlWriter& writer, const TVevFillPattern& fill, bool dxf);
};

class TXlsxBorderReaderWriter {
public:
  // The cursor stands on a border element and ends after it. Flags without a value are left
  // alone; without outside borders, horizontal and vertical are passed over.
  static void LoadFromXml(TOpenXmlReader& reader, TVevApplyBorders& flags, TVevOutsideBorders* outside,
                          TVevBorders& borders);
  static void LoadBorder(TOpenXmlReader& reader, TVevOneBorder& side);
  static TVevBorderStyle GetBorderStyle(std::u16string_view name);
  static std::u16string_view GetBorderString(TVevBorderStyle style);
  // The content of a border element; the caller writes the border element itself.
  static void SaveToXml(TOpenXmlWriter& writer, const TVevBorders& borders, const TVevApplyBorders& flags,
                        const TVevOutsideBorders* outside, bool dxf);
  static void WriteBorder(TOpenXmlWriter& writer, std::u16string_view name, const TVevOneBorder& side, bool dxf,
                          bool sideFlag);
};

} // namespace sarvex
