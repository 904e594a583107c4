#pragma once
// The single entry through which the window reads one statement file: the reader is chosen by the
// file name's extension.
#include "runtime/TextFile.h"
#include "import/ParsedTransaction.h"
#include "runtime/FormatSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

class TDateHelper;

class TParserHelper {
public:
  TParserHelper() = delete;

  // Hands the file's lines to the OFX reader (.ofx .qfx .ofc .qbo .aso) or the QIF reader (.qif
  // .qmtf), the extension compared without case, and returns the reader's result: the number of
  // transactions it numbered. Any other extension returns 0 without calling any callback.
  // aDateFormat is the day/month/year order of QIF dates ("m/d/y"); aCurrency becomes the currency
  // of every QIF account (OFX accounts take theirs from the file); dates recognises QIF dates.
  // Amounts are read with the number conventions of settings. The lines are views into a text that
  // outlives the call (runtime::TLineList::Lines). When cutShort is given, it tells whether the
  // text ends before its statement closes (the reader's own account of it); false for any other
  // extension.
  static int GetImportTransactions(TParsedAccounts& accounts, const runtime::TLines& list,
                                   const std::u16string& filename, const std::u16string& aDateFormat,
                                   const TLoadCallback& LoadCallback, const TImportItemCallback& ViewCallback,
                                   const TImportCategoryItemCallback& ViewCategoryCallback,
                                   const TImportMemorizedItemCallback& ViewMemorizedCallback,
                                   const TImportResetCallback& ResetCallback, const std::u16string& aCurrency,
                                   TDateHelper& dates,
                                   const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant(),
                                   bool* cutShort = nullptr);
};

} // namespace morvaine
