/*
 * Gives each distinct sheet reference a stable number and later replays the entries into the
 * workbook in that order. Local and external entries share one numbering, and each kind answers
 * false to the other's comparison, so a search can run over the mixed list. The name functions at
 * the end work separately, on the raw text of an EXTERNSHEET record.
 */
#include "sarvex/formula/ExternSheetList.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevStringComparer.h"

namespace sarvex {

namespace {

bool SameText(const std::u16string& a, const std::u16string& b) {
  return StringComparer::OrdinalIgnoreCase()->EqualsText(a, b);
}

} // namespace

bool TExternSheetExternEntry::ExtEquals(const std::u16string& fileName, const std::u16string& firstSheetName,
                                        const std::u16string& lastSheetName) const {
  return SameText(FileName, fileName) && SameText(FirstSheetName, firstSheetName) && SameText(LastSheetName, lastSheetName);
}

int32_t TExternSheetList::AddExternSheet(int32_t firstSheet, int32_t lastSheet) {
  // The search comes before the append, so a repeated reference gets its first index back and the
  // list holds no equal pairs.
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i]->LocalEquals(firstSheet, lastSheet)) return static_cast<int32_t>(i);
  FEntries.push_back(std::make_unique<TExternSheetLocalEntry>(firstSheet, lastSheet));
  return Count() - 1;
}

int32_t TExternSheetList::AddExternSheet(const std::u16string& fileName, const std::u16string& firstSheetName,
                                         const std::u16string& lastSheetName) {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i]->ExtEquals(fileName, firstSheetName, lastSheetName)) return static_cast<int32_t>(i);
  FEntries.push_back(std::make_unique<TExternSheetExternEntry>(fileName, firstSheetName, lastSheetName));
  return Count() - 1;
}

void TExternSheetList::AddReferences(int32_t sheetCount, IExternSheetReferences& references, bool checkIndexes) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t index = FEntries[static_cast<size_t>(i)]->AddReference(sheetCount, references);
    // The entry is already in the target when the index is compared, so a failure leaves the
    // entries up to this one added.
    if (checkIndexes && index != i) throw ESarvexException(u"Index Should be equal to i");
  }
}

std::u16string TExternSheetInFileEntry::FileName() const {
  if (Text.empty()) return {};
  // A first character below 0x0A marks how the name is encoded.
  if (Text[0] < 0x0A) return Text.substr(1);
  return Text;
}

std::u16string TExternSheetInFileEntry::SheetName() const {
  // A single character is at most a marker or a one-letter name, and gives no sheet name.
  if (Text.size() <= 1) return {};
  std::u16string name = FileName();
  // The folder must go before the extension is sought, or a dot in a folder name could cut the
  // text: "C:\v1.2\Book" gives "Book", and "C:\v1.2\a.b.xls" gives "a.b" because only the last dot
  // counts.
  const size_t folder = name.find_last_of(u"/\\:");
  if (folder != std::u16string::npos) name.erase(0, folder + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

} // namespace sarvex
