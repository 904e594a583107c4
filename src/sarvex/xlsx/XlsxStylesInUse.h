#pragma once
// Which named styles and style formats the styles part of a package lists. A built-in style is
// listed only while something uses it (a cell format on it, or a table naming it), as the
// spreadsheet application saves its files: every workbook holds the outline styles, and some
// readers refuse what they do not expect of them. The Normal style, user-defined styles, built-in
// styles the user changed and style formats no style names are always listed. The model keeps
// every style; only the package leaves them out, so the style formats listed are renumbered
// here, for every xfId the part writes.
#include <cstdint>
#include <vector>

namespace sarvex {

class TStyleRecordList;
class TXFRecordList;
class TSheetList;

class TXlsxStylesInUse {
public:
  // Any list may be null (a workbook without it).
  TXlsxStylesInUse(const TStyleRecordList* styles, const TXFRecordList* styleXF, const TXFRecordList* cellXF,
                   const TSheetList* sheets);

  // Whether the style at this position of the style list is listed.
  bool IsStyleWritten(int32_t position) const {
    return position >= 0 && position < static_cast<int32_t>(FStyleWritten.size()) &&
           FStyleWritten[static_cast<size_t>(position)];
  }
  // The number of style formats listed.
  int32_t StyleXFCount() const { return FCount; }
  bool IsStyleXFWritten(int32_t xf) const { return xf >= 0 && xf < Size() && FPosition[static_cast<size_t>(xf)] >= 0; }
  // The listed position of style format xf; a position outside the model's list is kept as it is
  // (past the end either way).
  int32_t StyleXF(int32_t xf) const { return xf >= 0 && xf < Size() ? FPosition[static_cast<size_t>(xf)] : xf; }

private:
  int32_t Size() const { return static_cast<int32_t>(FPosition.size()); }

  // By style format of the model: its listed position, or -1 for one left out.
  std::vector<int32_t> FPosition;
  int32_t FCount = 0;
  // By position in the style list.
  std::vector<bool> FStyleWritten;
};

} // namespace sarvex
