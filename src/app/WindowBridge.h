#pragma once
// Temporary seam to the reader dispatch, the column set, the layouts and the writers.
#include "app/ui/Platform.h"
#include "import/ParsedTransaction.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvaine {

std::u16string GetDateFormatByIndex(int index);
std::u16string NormalizeDateFormat(const std::u16string& text);
void SetPreferredDateFormat(const std::u16string& text);
void SetCurrentYear(int year);

} // namespace morvaine
