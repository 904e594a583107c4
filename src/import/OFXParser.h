#pragma once
// Reader of OFX-family statements (.ofx, .qfx, .qbo, .ofc, .aso): the SGML form of OFX 1.x, the
// XML form of OFX 2.x and files whose root is <OFC>. The text is cut into tags and values and a
// fixed set of tag names is acted on; everything else is skipped.
#include "runtime/TextFile.h"
#include "import/OFXTagScanner.h"
#include "import/ParsedTransaction.h"
#include "runtime/DateUtils.h"
#include "runtime/FormatSettings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// Decodes the character references of an OFX text value: the predefined entities &amp; &lt;
// &gt; &quot; &apos; (any letter case) and numeric references (&#233; &#xE9;), in one pass, so
// "&amp;lt;" gives "&lt;". Anything else, a lone "&" included, stays as written.
std::u16string ConvertSpecialCharacters(std::u16string_view text);

class TOFXParser {
public:
  TOFXParser() = delete;

  // Reads the lines (left unchanged) into accounts of the registry and hands every finished
  // transaction to ViewCallback, which owns it from then on. filename only names the accounts'
  // file (its folder is dropped). Returns the number of transaction records completed.
  // Accounts that end without transactions are released before the call returns. Amounts and
  // the ledger balance are read with the number conventions of settings. *cutShort, when given,
  // tells whether the text ends inside a statement, before the closing tag of its STMTRS, CCSTMTRS
  // or INVSTMTRS (a BANKTRANLIST outside them opens a statement that only those tags close): the
  // records completed in it are handed over all the same.
  // A value the reader keeps that is longer than a field can be (MaxStatementFieldLength), or a tag and
  // value running over lines for more than TOFXTagScanner::MaxJoinedLength, refuses the file with
  // EFileError naming filename and the line; nothing is then handed over and no account is left.
  static int ParseStrings(TParsedAccounts& accounts, const runtime::TLines& list,
                          const std::u16string& filename, const TLoadCallback& LoadCallback,
                          const TImportItemCallback& ViewCallback,
                          const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant(),
                          bool* cutShort = nullptr);

  // OFX date-time text (20240315, 20240315120000.123[-5:EST]) to a date with its time of day, as
  // written (the zone is ignored); 0 when the text is not a valid date and time.
  static runtime::TDateTime OFXStrToDate(std::u16string_view s);
};

} // namespace morvaine
