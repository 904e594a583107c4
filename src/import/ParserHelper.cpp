/*
 * Picks a statement reader from the file name's extension and returns that reader's count, keeping
 * no state between calls.
 */
#include "import/ParserHelper.h"

#include "import/OFXParser.h"
#include "runtime/FileName.h"
#include "import/QIFParser.h"
#include "runtime/StrUtils.h"

namespace morvaine {

int TParserHelper::GetImportTransactions(TParsedAccounts& accounts, const runtime::TLines& list,
                                         const std::u16string& filename, const std::u16string& aDateFormat,
                                         const TLoadCallback& LoadCallback, const TImportItemCallback& ViewCallback,
                                         const TImportCategoryItemCallback& ViewCategoryCallback,
                                         const TImportMemorizedItemCallback& ViewMemorizedCallback,
                                         const TImportResetCallback& ResetCallback, const std::u16string& aCurrency,
                                         TDateHelper& dates, const runtime::TFormatSettings& settings,
                                         bool* cutShort) {
  // Set before any branch: the final return leaves it alone, and the QIF reader stores its answer
  // only on success, so false stands if that reader throws.
  if (cutShort) *cutShort = false;
  std::u16string ext = runtime::UpperCase(runtime::ExtractFileExt(filename));
  // ".qfx" is by now ".QFX" and becomes "QFX"; an empty extension matches neither list and gives
  // 0.
  if (!ext.empty()) ext.erase(0, 1); // the dot
  if (ext == u"OFX" || ext == u"QFX" || ext == u"OFC" || ext == u"QBO" || ext == u"ASO")
    return TOFXParser::ParseStrings(accounts, list, filename, LoadCallback, ViewCallback, settings, cutShort);
  // The {} is a default TQIFRemap, whose zeros keep every field as read; it has to be spelled out
  // to reach cutShort behind it.
  if (ext == u"QIF" || ext == u"QMTF")
    return TQIFParser::ParseStrings(accounts, list, filename, LoadCallback, ViewCallback, ViewCategoryCallback,
                                    ViewMemorizedCallback, ResetCallback, aDateFormat, aCurrency, dates, settings, {},
                                    cutShort);
  return 0;
}

} // namespace morvaine
