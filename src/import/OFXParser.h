#pragma once
// Reader of OFX-family statements (.ofx, .qfx, .qbo, .ofc, .aso): the SGML form of OFX 1.x, the
// XML form of OFX 2.x and files whose root is <OFC>. The text is cut into tags and values and a
// fixed set of tag names is acted on; everything else is skipped.
#include "import/ParsedTransaction.h"
#include "runtime/DateUtils.h"
#include "runtime/FormatSettings.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// Cuts the lines of an OFX-family file into (tag, value) pairs. Nothing is read before the first
// line holding "<OFX>" or "<OFC>"; later lines are trimmed and joined without a separator, so a
// value broken over two lines is joined without a blank. The content of a CDATA section in a
// value is taken as it stands.
class TOFXTagScanner {
public:
  // The lines are read, never changed; they (and the text they view) must outlive the scanner.
  explicit TOFXTagScanner(std::span<const std::u16string_view> lines);
  // Not copied: the unread text may lie in the scanner's own buffer.
  TOFXTagScanner(const TOFXTagScanner&) = delete;
  TOFXTagScanner& operator=(const TOFXTagScanner&) = delete;

  // Moves to the next pair; false once the text is exhausted.
  bool Next();

  // The tag in upper case with its brackets ("<STMTTRN>", "</STMTTRN>").
  const std::u16string& Tag() const;
  // The text after the tag up to the next "<", trimmed; empty for aggregates and closing tags.
  const std::u16string& Value() const;

  // The same without a copy, valid until the next call of Next: the tag's letters may be in either
  // case.
  std::u16string_view RawTag() const { return FRawTag; }
  std::u16string_view RawValue() const { return FRawValue; }

private:
  bool FindHeader();
  bool NextInLine();
  bool NextJoined();
  bool ReadJoined();
  bool AppendLine();
  size_t FindOrRead(char16_t ch, size_t from);
  size_t FindTagEdgeOrRead(size_t from);
  size_t FindTextOrRead(std::u16string_view text, size_t from);
  bool AtCData(size_t p);
  void Compact();

  std::span<const std::u16string_view> FLines;
  size_t FLineIndex = 0;
  bool FHeaderFound = false;
  // The unread text before FLines[FLineIndex]: the rest of a line, read in place, or the rest of
  // FPending once a piece had to be joined from several lines.
  std::u16string_view FRest;
  bool FRestJoined = false; // FRest lies in FPending
  std::u16string FPending; // text joined from the lines; everything before FPos is consumed
  size_t FPos = 0;
  // The pair read, in the lines or the scanner's buffers; copied into FTag and FValue on request.
  std::u16string_view FRawTag, FRawValue;
  mutable std::u16string FTag, FValue;
  mutable bool FTagCopied = false, FValueCopied = false;
};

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
  // the ledger balance are read with the number conventions of settings.
  static int ParseStrings(TParsedAccounts& accounts, std::span<const std::u16string_view> list,
                          const std::u16string& filename, const TLoadCallback& LoadCallback,
                          const TImportItemCallback& ViewCallback,
                          const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant());

  // OFX date-time text (20240315, 20240315120000.123[-5:EST]) to a date with its time of day, as
  // written (the zone is ignored); 0 when the text is not a valid date and time.
  static runtime::TDateTime OFXStrToDate(std::u16string_view s);
};

} // namespace morvaine
