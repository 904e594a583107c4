#pragma once
// Temporary seam to the reader dispatch, the column set, the layouts and the writers.
#include "app/ui/Platform.h"
#include "import/ParsedTransaction.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvaine {

std::vector<std::u16string> OutputTargetNames();
bool IsClipboardTarget(int target);
struct TOutputProposal {
  std::u16string Folder, FileName, Filter;
};
TOutputProposal ProposeOutput(int target, const std::u16string& loadedPath);
std::u16string FinalOutputName(int target, const std::u16string& chosen);
bool SaveOutput(TPlatform& platform, int target, const std::vector<TParsedTransaction*>& list,
                const std::u16string& fileName, bool openAfterSave, const std::optional<std::u16string>& dateFormat);
std::u16string GetDateFormatByIndex(int index);
std::u16string NormalizeDateFormat(const std::u16string& text);
void SetPreferredDateFormat(const std::u16string& text);
void SetCurrentYear(int year);

} // namespace morvaine
