// The comment operations of the workbook object that work with comment boxes: the API layer below
// cannot complete (nor free) those types, so they are defined here.
#include <algorithm>
#include <cmath>

#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/WorkbookRowColSize.h"
#include "sarvex/styles/DrawingRichString.h"
#include "sarvex/workbook/AutofitCalc.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

namespace {

// The height in pixels a comment's text needs in a box of a width in pixels: its lines wrapped
// at the box's inner width, each as tall as its tallest font, plus the box's text margins.
class TCommentHeightCalc : public TCellTextMeasure {
public:
  using TCellTextMeasure::TCellTextMeasure;
  double CalcCommentHeight(const TRichString& text, double width, const TEscherOPTRecord* opt) {
    // Text margins in EMU: 0.1 inch left and right, 0.05 inch top and bottom unless the box says.
    const auto margin = [opt](int32_t id, int32_t emu) {
      return (opt ? opt->GetInt(id, emu) : emu) / EmuPerPixel;
    };
    const double inner = std::max(width - margin(0x081, 91440) - margin(0x083, 91440), 1.0);
    const TVevFont font = TDrawingRichString::DefaultFont();
    const int32_t lines = WrappedLines(text, font, inner);
    const double lineHeight = (LineHeight(text, font) - LinePaddingTwips) / TwipsPerPixel;
    return lines * lineHeight + margin(0x082, 45720) + margin(0x084, 45720);
  }

private:
  static constexpr double EmuPerPixel = 9525.0;
  static constexpr double TwipsPerPixel = 15.0;
  static constexpr int32_t LinePaddingTwips = 5;
};

} // namespace

std::unique_ptr<TCommentProperties> TXlsFile::GetCommentPropertiesRow(int32_t row, int32_t commentIndex) {
  int32_t col = 0;
  NoteAtPosition(row, commentIndex, col);
  return GetCommentProperties(row, col);
}

std::unique_ptr<TCommentProperties> TSheet::GetCommentProperties(int32_t row, int32_t col, TExcelFile& workbook) const {
  const TNoteRecord* note = Notes ? Notes->Find(row, col) : nullptr;
  if (!note || !Drawing) return nullptr;
  return Drawing->GetCommentProperties(*note, workbook);
}

std::unique_ptr<TCommentProperties> TXlsFile::GetCommentProperties(int32_t row, int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  // A note without a drawing has no box to describe.
  return sheet.GetCommentProperties(row - 1, col - 1, *this);
}

void TXlsFile::AutofitComment(int32_t row, int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  TNoteRecord* note = sheet.Notes->Find(row - 1, col - 1);
  auto* drawing = dynamic_cast<TDrawing*>(sheet.Drawing.get());
  TEscherClientDataRecord* client = note && drawing ? drawing->NoteShape(*note) : nullptr;
  TEscherContainerRecord* shape = client ? client->Get_Parent() : nullptr;
  auto* record = shape ? shape->FindRec<TEscherImageAnchorRecord>() : nullptr;
  if (!record) return;
  const TClientAnchor anchor = record->GetAnchor().Inc();
  TWorkbookRowColSize sizes(*this);
  double height = 0, width = 0;
  anchor.CalcImageCoords(sizes, height, width);
  TCommentHeightCalc calc(*this, sheet, FActiveSheet);
  const double needed = calc.CalcCommentHeight(GetComment(row, col), width, note->GetOpt(*drawing));
  const TClientAnchor fitted(anchor.AnchorType, anchor.Row1, anchor.Dy1Pix(sizes), anchor.Col1, anchor.Dx1Pix(sizes),
                             static_cast<int32_t>(std::ceil(needed)), static_cast<int32_t>(std::lround(width)),
                             &sizes);
  record->SetAnchor(fitted.Dec());
}

} // namespace sarvex
