#pragma once
// What the repeat-copy tests read back of a 2x2 block of cells: its values, conditional formats,
// merged areas, hyperlinks, validations and notes, as one comparable string.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

namespace sarvex::test {

inline void Prepare(TXlsFile& xls) {
  xls.Drawings = &BuiltInDrawings();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
}

// Saves xls in format and opens the result in back.
inline void Reopen(TXlsFile& xls, TFileFormats format, TXlsFile& back) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, format);
  morvaine::runtime::TReadOnlyMemoryStream in(out.Memory());
  Prepare(back);
  back.Open(in);
}

// The conditional formats (by their first rule's formula) covering a cell.
inline std::string FormatsAt(TXlsFile& xls, int32_t r, int32_t c) {
  std::string out;
  for (int32_t i = 1; i <= xls.Get_ConditionalFormatCount(); ++i) {
    const auto f = xls.GetConditionalFormat(i);
    for (const TXlsCellRange& range : f->Ranges)
      if (range.HasRow(r) && range.HasCol(c))
        out += " format " + morvaine::runtime::Utf16ToUtf8(
                                std::static_pointer_cast<TConditionalCellIsRule>(f->Rules[0])->Get_Formula1());
  }
  return out;
}

// Everything the 2x2 block at (top, left) holds, positions relative to the block.
inline std::string Block(TXlsFile& xls, int32_t top, int32_t left) {
  using morvaine::runtime::Utf16ToUtf8;
  std::string out;
  auto at = [&](int32_t r, int32_t c) { return std::to_string(r - top) + std::to_string(c - left); };
  for (int32_t r = top; r < top + 2; ++r)
    for (int32_t c = left; c < left + 2; ++c) {
      out += at(r, c) + ":";
      const TCellValue v = xls.GetCellValue(r, c);
      if (v.Kind == TCellContentKind::Number) out += std::to_string(static_cast<int>(v.Value));
      out += FormatsAt(xls, r, c);
      const TXlsCellRange m = xls.CellMergedBounds(r, c);
      if (m.RowCount() > 1 || m.ColCount() > 1) out += " merged " + at(m.Top, m.Left) + "-" + at(m.Bottom, m.Right);
      for (int32_t i = 1; i <= xls.Get_HyperLinkCount(); ++i)
        if (xls.GetHyperLinkCellRange(i) == TXlsCellRange(r, c, r, c))
          out += " link " + Utf16ToUtf8(xls.GetHyperLink(i)->Text);
      const TDataValidationInfo dv = xls.GetDataValidation(r, c);
      if (dv != TDataValidationInfo::Empty()) out += " rule " + Utf16ToUtf8(dv.FirstFormula);
      const std::u16string note = xls.GetComment(r, c).Value();
      if (!note.empty()) out += " note " + Utf16ToUtf8(note);
      out += "|";
    }
  return out;
}

} // namespace sarvex::test
