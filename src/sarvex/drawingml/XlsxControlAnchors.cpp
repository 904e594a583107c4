// The anchor a form control's properties keep ("anchor" with "from" and "to" markers in the
// sheet part). When a control has one, it places the control rather than its legacy shape.
#include <cmath>
#include <memory>
#include <string>

#include "runtime/Stream.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"

namespace sarvex {

namespace {
// Pixels of an offset of the marker named, to the nearest integer with halves to even.
int32_t PixelsOf(const TDrawingCoordinate& c, std::u16string_view marker) {
  // With the default rounding mode 2.5 pixels become 2 and 3.5 become 4.
  const double pixels = std::nearbyint(c.Get_Pixels());
  // Written as a negated range so that a NaN fails it too. It has to come before the cast, because
  // converting a double outside the int32_t range is undefined behaviour.
  if (!(pixels >= -2147483648.0 && pixels <= 2147483647.0))
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                        u"the offset of " + morvaine::runtime::IntToStr(c.Emu) + u" EMUs of its " +
                            std::u16string(marker) + u" marker lies past the pixels a sheet can place",
                        u"The anchor of a form control's properties");
  return static_cast<int32_t>(pixels);
}
} // namespace

// Parses the kept XML as a small document of its own and turns its markers into a client anchor.
// The result is the null anchor when the root is not "anchor" or a marker gave no row, so callers
// test HasValue(). An offset too large for int32_t pixels throws instead.
TClientAnchor TXlsxDrawingLoader::ReadObjectAnchor(std::u16string_view anchorXml, TSheet& sheet, TExcelFile& xls) {
  // The stream is given a view of these bytes, so the string is declared before the stream and the
  // reader and outlives both.
  const std::string utf8 = morvaine::runtime::Utf16ToUtf8(anchorXml);
  morvaine::runtime::TReadOnlyMemoryStream stream(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(stream);
  if (!reader->NextTag() || reader->RecordLocalName() != u"anchor") return TClientAnchor::Null();
  const bool move = reader->GetAttributeAsBool(u"moveWithCells", false);
  const bool size = reader->GetAttributeAsBool(u"sizeWithCells", false);
  // Resizing counts only together with moving: sizeWithCells without moveWithCells still gives
  // NoMoveNoResize.
  const TVevAnchorType placement = move && size ? TVevAnchorType::MoveAndResize
                                   : move       ? TVevAnchorType::MoveNoResize
                                                : TVevAnchorType::NoMoveNoResize;
  int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  TDrawingCoordinate dy1, dx1, dy2, dx2;
  TXlsxDrawingLoader loader(*reader, &xls);
  loader.ReadChildren([&] {
    const std::u16string local = reader->RecordLocalName();
    if (local == u"from") loader.ReadMarker(row1, col1, dy1, dx1);
    else if (local == u"to") loader.ReadMarker(row2, col2, dy2, dx2);
    else return false;
    return true;
  });
  // The rows start at 0, so a marker that is absent leaves its row at 0 and is caught here. Only
  // the rows are tested, not the columns.
  if (row1 <= 0 || row2 <= 0) return TClientAnchor::Null();
  const RowColSize sizes(xls.Get_ScreenScaling(), xls.Get_HeightCorrection(), xls.Get_WidthCorrection(), &sheet);
  return TClientAnchor(placement, row1, PixelsOf(dy1, u"from"), col1, PixelsOf(dx1, u"from"), row2, PixelsOf(dy2, u"to"),
                       col2, PixelsOf(dx2, u"to"), &sizes, false);
}

void TXlsxDrawingLoader::SetControlAnchors(TLegacyContext& context, const TLegacyInfo& legacy, TSheet& sheet,
                                           TExcelFile& xls) {
  // An entry without a definition, one that is no control, and one whose anchor reads as null are
  // passed over, so no anchor is set for their id.
  for (const auto& [id, definition] : legacy.Controls)
    if (definition && definition->IsControl && definition->Properties && !definition->Properties->AnchorXml.empty())
      if (const TClientAnchor anchor = ReadObjectAnchor(definition->Properties->AnchorXml, sheet, xls); anchor.HasValue())
        context.SetControlAnchor(id, anchor);
}

} // namespace sarvex
