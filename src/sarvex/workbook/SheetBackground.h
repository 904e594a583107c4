#pragma once
// Checks a save makes of the sheets' background pictures before it writes anything.
#include <vector>

namespace sarvex {

class TWorkbook;
struct TMemberUse;

// Refuses the save, naming each sheet, while a background picture cannot be converted to what
// the format stores (XLS: a bitmap with a core header; XLSX: an image part) or its record is
// broken. Background pictures of dialog sheets, which neither format stores, are added to leftOut
// for the caller to report.
void RefuseUnconvertibleBackgrounds(const TWorkbook& workbook, bool xlsx, std::vector<TMemberUse>& leftOut);

} // namespace sarvex
