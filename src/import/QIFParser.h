#pragma once
// Reader of QIF statements (.qif, .qmtf): "!" section headers, then records of one-letter field
// lines, each record ended by a "^" line. Bank, card, cash, asset, liability and investment
// registers become accounts and transactions; category records and memorized transactions go to
// their own callbacks; a security list registers its securities. Other sections are skipped.
#include "runtime/TextFile.h"
#include "import/ParsedTransaction.h"
#include "runtime/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

class TDateHelper;

// One QIF line cut into its parts.
struct TagValue {
  std::u16string Tag;       // the field letter, two letters for K lines, or "!"
  std::u16string SubTag;    // for "!" and "M" lines: the text before the first ":", trimmed
  std::u16string Value;     // the field value; for "!" and "M" lines with ":" the text after it, trimmed
  std::u16string FullValue; // everything after the tag
};

// Fills record from one line (trimmed first; an enclosing pair of double quotes is dropped).
void getQIFValue(std::u16string_view line, TagValue& record);

// Which earlier value becomes the payee, the memo, the check number and the category text of a
// completed record: 0 keeps the field, 1 the check number, 2 the memo, 3 the payee, 4 the category
// text, 5 empties it; any other value keeps the field. All 0 keeps every field.
struct TQIFRemap {
  uint8_t PayeeAs = 0;
  uint8_t MemoAs = 0;
  uint8_t CheckAs = 0;
  uint8_t CategoryAs = 0;
};

// Applies a remap choice to one transaction. The four earlier values are read before any change;
// the writes go through the setters.
void RemapTransaction(TParsedTransaction& transaction, uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                      uint8_t CategoryAs);

class TQIFParser {
public:
  TQIFParser() = delete;

  // Reads the lines (left unchanged) into accounts of the registry. Each completed transaction goes to
  // ViewCallback, each memorized transaction to ViewMemorizedCallback and each category record to
  // ViewCategoryCallback; the host owns what it receives. The two last callbacks may be empty (an
  // unreceived memorized record stays with its account, which keeps it). The file is read with the date
  // order aDateFormat ("m/d/y", "d/m/y", "y/m/d"); when its dates prove another order, it is read once
  // more under the proven order, so one file never mixes two orders. Nothing is handed over before the
  // reading is final, so ResetCallback is never called. Every account created gets
  // aCurrency and the file's name without folder. Returns the number of records completed and
  // numbered (transactions and memorized transactions). A date that cannot be read leaves the
  // transaction without date (0) and keeps the text in RawDate. A record left without "^" when a
  // section or account header begins is completed there.
  //
  // Dates are recognised by dates (whose confirmed order follows what the file proves); amounts are
  // read with the number conventions of settings; remap rewrites fields of each completed record.
  // *cutShort, when given, tells whether the text ends inside a transaction record that has no "^"
  // (completed all the same), as a file cut short does.
  // A line longer than a field can be (MaxStatementFieldLength) refuses the file with EFileError naming
  // filename and the line, before anything is read or called back.
  // An exception raised by a callback ends the reading: what was not handed over is released with the
  // accounts it leaves empty, the end of progress is reported, and the exception passes on.
  static int ParseStrings(TParsedAccounts& accounts, const runtime::TLines& list,
                          const std::u16string& filename, const TLoadCallback& LoadCallback,
                          const TImportItemCallback& ViewCallback,
                          const TImportCategoryItemCallback& ViewCategoryCallback,
                          const TImportMemorizedItemCallback& ViewMemorizedCallback,
                          const TImportResetCallback& ResetCallback, const std::u16string& aDateFormat,
                          const std::u16string& aCurrency, TDateHelper& dates,
                          const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant(),
                          const TQIFRemap& remap = {}, bool* cutShort = nullptr);
};

} // namespace morvaine
