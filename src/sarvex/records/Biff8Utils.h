#pragma once
// The BIFF8 grid limits: checks of rows, columns and cell-format indexes written into records,
// and the expansion of the grid's last row and column to the model's grid and back.
#include <cstdint>
#include <span>
#include <vector>

#include "sarvex/core/XlsCellRange.h"

namespace sarvex::Biff8Utils {

inline constexpr int32_t MaxRow = 65535;
inline constexpr int32_t MaxCol = 255;

void CheckRow(int64_t row);
void CheckCol(int64_t col);
void CheckXF(int64_t xf);
void CheckChart(int32_t& value, int32_t& other);
int32_t ExpandBiff8Row(int32_t row);
int32_t ExpandBiff8Col(int32_t col);
int32_t CheckAndContractBiff8Row(int32_t row);
int32_t CheckAndContractBiff8Col(int32_t col);
int32_t CheckAndContractRelativeBiff8Row(int32_t offset);
int32_t CheckAndContractRelativeBiff8Col(int32_t offset);

// Where a 0-based rectangle of the model (merged cells, a hyperlink), or the area of a rule,
// goes in an XLS sheet.
enum class TXlsFit {
  Whole,      // inside the grid; one reaching the model's last row or column reaches the grid's
  Cut,        // it ends past the grid's edge, where it is cut (an area: or some rectangles start there)
  StartsPast, // it starts past the grid's edge: no part of it has a place
  BasePast,   // an area partly inside, but the cell its formulas count from lies past the edge
};
// The fit, and the rectangle as the grid holds it (the null range for StartsPast).
TXlsFit FitInXlsGrid(const TXlsCellRange& range, TXlsCellRange& inGrid);
// The area of a rule (a validation, a conditional format): each rectangle as the grid holds it,
// those that start past the edge left out. The rule is kept (Whole or Cut) only while the cell
// its formulas count from, (baseRow, baseCol), is still that of the rectangles left (their
// top-left cell as TRangeValuesList::MinCellBase0 finds it, or with firstIsBase the first one's).
TXlsFit FitInXlsGrid(std::span<const TXlsCellRange> area, int32_t baseRow, int32_t baseCol, bool firstIsBase,
                     std::vector<TXlsCellRange>& inGrid);

} // namespace sarvex::Biff8Utils
