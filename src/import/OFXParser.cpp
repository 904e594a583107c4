#include "import/OFXParser.h"

#include "import/AmountHelper.h"
#include "import/ParserCommons.h"

#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string_view>
#include <iterator>

namespace morvaine {

namespace {

constexpr size_t npos = std::u16string::npos;
constexpr std::u16string_view CDataOpen = u"<![CDATA[";

// Trims characters up to U+0020 at both ends, as the runtime's Trim does.
inline std::u16string_view TrimView(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Position of the first "<" or ">" in s; npos when there is none.
size_t FindTagEdge(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == u'<' || s[i] == u'>') return i;
  return npos;
}

// Four UTF-16 units at once: the lanes of a 64-bit word, first unit lowest.
constexpr bool WordsHoldUnitsInOrder = std::endian::native == std::endian::little;
constexpr uint64_t LaneOnes = 0x0001000100010001ull;
constexpr uint64_t LaneHighs = 0x8000800080008000ull;

inline uint64_t LoadLanes(const char16_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Position of ch in s at or after from; npos when there is none.
size_t FindChar(std::u16string_view s, char16_t ch, size_t from = 0) {
  const char16_t* data = s.data();
  size_t i = from;
  if constexpr (WordsHoldUnitsInOrder) {
    const uint64_t pattern = LaneOnes * ch;
    for (; i + 4 <= s.size(); i += 4) {
      const uint64_t x = LoadLanes(data + i) ^ pattern; // a lane holding ch is now zero
      // The lowest flagged lane is the first zero lane (flags above it may be borrows).
      if (const uint64_t zero = (x - LaneOnes) & ~x & LaneHighs) return i + (std::countr_zero(zero) >> 4);
    }
  }
  for (; i < s.size(); ++i)
    if (data[i] == ch) return i;
  return npos;
}

// out = s with the ASCII letters in upper case.
void AssignUpper(std::u16string& out, std::u16string_view s) {
  out.assign(s);
  char16_t* p = out.data();
  size_t i = 0;
  if constexpr (WordsHoldUnitsInOrder) {
    for (; i + 4 <= out.size(); i += 4) {
      uint64_t w = LoadLanes(p + i);
      const uint64_t low15 = w & ~LaneHighs; // no lane can carry into the next one below
      const uint64_t atLeastA = (low15 + LaneOnes * (0x8000 - u'a')) & LaneHighs;
      const uint64_t aboveZ = (low15 + LaneOnes * (0x8000 - u'z' - 1)) & LaneHighs;
      const uint64_t lower = atLeastA & ~aboveZ & ~w & LaneHighs;
      if (!lower) continue;
      w -= lower >> 10; // 0x8000 >> 10 == 'a' - 'A'
      std::memcpy(p + i, &w, sizeof w);
    }
  }
  for (; i < out.size(); ++i)
    if (p[i] >= u'a' && p[i] <= u'z') p[i] = static_cast<char16_t>(p[i] - (u'a' - u'A'));
}

} // namespace

TOFXTagScanner::TOFXTagScanner(std::span<const std::u16string_view> lines) : FLines(lines) {}


bool TOFXTagScanner::FindHeader() {
  while (FLineIndex < FLines.size()) {
    const std::u16string_view line = FLines[FLineIndex++];
    size_t at = line.find(u"<OFX>");
    if (at == npos) at = line.find(u"<OFC>");
    if (at == npos) continue;
    FHeaderFound = true;
    FRest = TrimView(line.substr(at + 5));
    FRestJoined = false;
    return true;
  }
  return false;
}

bool TOFXTagScanner::AppendLine() {
  if (FLineIndex >= FLines.size()) return false;
  FPending.append(TrimView(FLines[FLineIndex++]));
  return true;
}

// Position of ch at or after from, reading further lines while the pending text has none;
// npos when the lines run out first.
size_t TOFXTagScanner::FindOrRead(char16_t ch, size_t from) {
  for (;;) {
    const size_t p = FPending.find(ch, from);
    if (p != npos) return p;
    from = FPending.size();
    if (!AppendLine()) return npos;
  }
}

size_t TOFXTagScanner::FindTagEdgeOrRead(size_t from) {
  for (;;) {
    const size_t p = FPending.find_first_of(u"<>", from);
    if (p != npos) return p;
    // Text without either bracket can never become part of a tag: drop it now so that a long
    // run of it does not pile up.
    FPending.clear();
    FPos = from = 0;
    if (!AppendLine()) return npos;
  }
}

// Drops consumed text once it is the larger part of the buffer, so the buffer stays near the
// size of the longest piece instead of growing with the file.
void TOFXTagScanner::Compact() {
  if (FPos > 4096 && FPos * 2 > FPending.size()) {
    FPending.erase(0, FPos);
    FPos = 0;
  }
}

const std::u16string& TOFXTagScanner::Tag() const {
  if (!FTagCopied) {
    AssignUpper(FTag, FRawTag);
    FTagCopied = true;
  }
  return FTag;
}

const std::u16string& TOFXTagScanner::Value() const {
  if (!FValueCopied) {
    FValue.assign(FRawValue);
    FValueCopied = true;
  }
  return FValue;
}

bool TOFXTagScanner::Next() {
  if (!FHeaderFound && !FindHeader()) return false;
  return NextInLine() || NextJoined();
}

// The usual case, read in place: the tag and its value stand in the unread text, and the value ends
// at a "<" on the same line or at the line's end when the next line with text opens a tag. False
// when the pair needs the joined text (a tag or value that continues over lines, a CDATA section,
// the end of the text); the text dropped on the way is dropped by the joined reading too.
bool TOFXTagScanner::NextInLine() {
  for (;;) {
    const size_t lt = FindTagEdge(FRest);
    if (lt == npos) { // text without either bracket can never become part of a tag
      if (FLineIndex >= FLines.size()) return false;
      FRest = TrimView(FLines[FLineIndex++]);
      FRestJoined = false;
      continue;
    }
    FRest.remove_prefix(lt);
    if (FRest[0] == u'>') { // a ">" before any "<": dropped with the text before it
      FRest.remove_prefix(1);
      continue;
    }
    const size_t gt = FindChar(FRest, u'>', 1);
    if (gt == npos) return false;
    size_t end = FindChar(FRest, u'<', gt + 1);
    std::u16string_view following; // the next line, when the value ends with this one
    if (end != npos) {
      if (end + 1 == FRest.size() || FRest[end + 1] == u'!') return false; // perhaps a CDATA section
    } else {
      size_t next = FLineIndex;
      while (next < FLines.size() && (following = TrimView(FLines[next])).empty()) ++next;
      if (next == FLines.size() || following.size() < 2 || following[0] != u'<' || following[1] == u'!')
        return false;
      FLineIndex = next + 1;
      end = FRest.size();
    }
    FRawTag = FRest.substr(0, gt + 1);
    FRawValue = TrimView(FRest.substr(gt + 1, end - gt - 1));
    FTagCopied = FValueCopied = false;
    if (end == FRest.size()) {
      FRest = following;
      FRestJoined = false;
    } else {
      FRest.remove_prefix(end);
    }
    return true;
  }
}

// The general case: the unread text is joined with as many further lines as the pair needs.
bool TOFXTagScanner::NextJoined() {
  // The pair read last may lie in the buffer about to change: it is kept as copies.
  FRawTag = Tag();
  FRawValue = Value();
  if (FRestJoined) {
    FPos = static_cast<size_t>(FRest.data() - FPending.data());
    Compact();
  } else {
    FPending.assign(FRest);
    FPos = 0;
  }
  const bool found = ReadJoined();
  FRest = std::u16string_view(FPending).substr(FPos);
  FRestJoined = true;
  return found;
}

bool TOFXTagScanner::ReadJoined() {
  for (;;) {
    const size_t lt = FindTagEdgeOrRead(FPos);
    if (lt == npos) return false;
    if (FPending[lt] == u'>') { // a ">" before any "<": dropped with the text before it
      FPos = lt + 1;
      continue;
    }
    const size_t gt = FindOrRead(u'>', lt + 1);
    if (gt == npos) { // a tag without ">" at the end of the text is not handled
      FPending.clear();
      FPos = 0;
      return false;
    }
    size_t next = FindOrRead(u'<', gt + 1);
    if (next == npos && gt + 1 == FPending.size()) { // a tag that ends the text is not handled
      FPending.clear();
      FPos = 0;
      return false;
    }
    // Copied now: reading the value may move the buffer.
    AssignUpper(FTag, std::u16string_view(FPending).substr(lt, gt + 1 - lt));
    FRawTag = FTag;
    FTagCopied = true;
    // The value runs to the next "<" that is not the start of a CDATA section; the content of such
    // a section is value text as it stands.
    FValue.clear();
    size_t from = gt + 1;
    for (;;) {
      const size_t end = next == npos ? FPending.size() : next;
      FValue.append(FPending, from, end - from);
      if (next == npos || !AtCData(next)) {
        FPos = end;
        break;
      }
      const size_t close = FindTextOrRead(u"]]>", next + CDataOpen.size());
      const size_t contentEnd = close == npos ? FPending.size() : close;
      FValue.append(FPending, next + CDataOpen.size(), contentEnd - next - CDataOpen.size());
      if (close == npos) {
        FPos = FPending.size();
        break;
      }
      from = close + 3;
      next = FindOrRead(u'<', from);
    }
    const std::u16string_view trimmed = TrimView(FValue);
    if (trimmed.size() != FValue.size()) FValue = std::u16string(trimmed);
    FRawValue = FValue;
    FValueCopied = true;
    return true;
  }
}

// True when a CDATA section starts at p (reading further lines while its opening is incomplete).
bool TOFXTagScanner::AtCData(size_t p) {
  if (p + 1 >= FPending.size() ? FLineIndex >= FLines.size() : FPending[p + 1] != u'!') return false;
  for (;;) {
    const size_t have = std::min(FPending.size() - p, CDataOpen.size());
    if (std::u16string_view(FPending).substr(p, have) != CDataOpen.substr(0, have)) return false;
    if (have == CDataOpen.size()) return true;
    if (!AppendLine()) return false;
  }
}

size_t TOFXTagScanner::FindTextOrRead(std::u16string_view text, size_t from) {
  for (;;) {
    const size_t p = FPending.find(text, from);
    if (p != npos) return p;
    // The text may start within the last few units already read.
    from = FPending.size() >= text.size() ? FPending.size() - text.size() + 1 : 0;
    if (!AppendLine()) return npos;
  }
}

// ---------------------------------------------------------------------------------------------
// Character references

namespace {

// Decodes the reference that starts at text[at] == '&'; returns its length (0 when it is none).
size_t DecodeReference(std::u16string_view text, size_t at, std::u16string& out) {
  // The longest reference understood is "&#x10FFFF;" (10 units); a ";" further away ends none.
  const size_t semi = text.find(u';', at + 1);
  if (semi == std::u16string_view::npos || semi - at > 10) return 0;
  const std::u16string_view name = text.substr(at + 1, semi - at - 1);
  static constexpr struct {
    std::u16string_view Name;
    char16_t Char;
  } entities[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
  for (const auto& e : entities)
    if (runtime::SameText(name, e.Name)) {
      out.push_back(e.Char);
      return semi - at + 1;
    }
  if (name.size() < 2 || name[0] != u'#') return 0;
  const bool hex = name[1] == u'x' || name[1] == u'X';
  const std::u16string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  char32_t cp = 0;
  for (char16_t c : digits) {
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d); // at most 8 digits: no overflow
  }
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  runtime::AppendCodePoint(out, cp);
  return semi - at + 1;
}

} // namespace

std::u16string ConvertSpecialCharacters(std::u16string_view text) {
  std::u16string out;
  size_t amp = FindChar(text, u'&');
  if (amp == std::u16string_view::npos) return std::u16string(text);
  out.reserve(text.size());
  size_t from = 0;
  while (amp != std::u16string_view::npos) {
    out.append(text.substr(from, amp - from));
    const size_t used = DecodeReference(text, amp, out);
    if (used == 0) {
      out.push_back(u'&');
      from = amp + 1;
    } else {
      from = amp + used;
    }
    amp = FindChar(text, u'&', from);
  }
  out.append(text.substr(from));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

// The integer of a fixed-width field of s (1-based first position); 0 when missing or not a number.
int DateField(std::u16string_view s, size_t first, size_t width) {
  if (s.size() < first) return 0;
  const std::u16string_view field = s.substr(first - 1, width);
  int v = 0;
  for (char16_t c : field) {
    if (c < u'0' || c > u'9') { // signs, blanks and the like: the general conversion decides
      int32_t converted = 0;
      return runtime::TryStrToInt(field, converted) ? converted : 0;
    }
    v = v * 10 + (c - u'0');
  }
  return v; // the field holds one digit at least: s reaches past its first position
}

} // namespace

runtime::TDateTime TOFXParser::OFXStrToDate(std::u16string_view s) {
  const size_t bracket = FindChar(s, u'[');
  if (bracket != std::u16string_view::npos) s = s.substr(0, bracket);
  int ms = 0;
  const size_t dot = FindChar(s, u'.');
  if (dot != std::u16string_view::npos) {
    // Fractional seconds, truncated to whole milliseconds. OFX always writes them with a point,
    // so they are read digit by digit rather than through the locale's number format.
    const std::u16string_view frac = s.substr(dot + 1);
    bool digitsOnly = !frac.empty();
    for (char16_t c : frac) digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    if (digitsOnly)
      for (size_t i = 0, scale = 100; i < 3 && i < frac.size(); ++i, scale /= 10)
        ms += static_cast<int>(frac[i] - u'0') * static_cast<int>(scale);
    s = s.substr(0, dot);
  }
  const int year = DateField(s, 1, 4), month = DateField(s, 5, 2), day = DateField(s, 7, 2);
  const int hour = DateField(s, 9, 2), minute = DateField(s, 11, 2), second = DateField(s, 13, 2);
  runtime::TDateTime date = 0, time = 0;
  if (!runtime::TryEncodeDate(year, month, day, date) || !runtime::TryEncodeTime(hour, minute, second, ms, time))
    return 0;
  return date < 0 ? date - time : date + time;
}

// ---------------------------------------------------------------------------------------------
// The reader

namespace {

enum class ETag : uint8_t {
  None,
  // securities
  SecList, SecListEnd, SecInfo, SecInfoEnd, UniqueId, UniqueIdType, SecName, Ticker,
  // statements
  StmtRs, CcStmtRs, InvStmtRs, BankTranList, StmtRsEnd, CcStmtRsEnd, InvStmtRsEnd,
  // account and balance
  AcctId, CcAcctTo, CcAcctToEnd, BankId, BranchId, IntuBid, Org, Fid, AcctType, CurDef, LedgerBal,
  LedgerBalEnd, AvailBal, BalAmt,
  // records
  StmtTrn, StmtTrnEnd, InvRecord, InvRecordEnd,
  TrnType, DtPosted, DtSettle, DtUser, DtTrade, TrnAmt, Total, FitId, Name, Memo, CheckNum, Units,
  UnitPrice, Markup, Commission, OptSellType, OptBuyType, Fees,
};

// A tag name with what its opening and its closing tag stand for.
struct TTagName {
  std::u16string_view Name;
  ETag Open, Close;
};

constexpr TTagName TagNames[] = {
    {u"SECLIST", ETag::SecList, ETag::SecListEnd}, {u"SECINFO", ETag::SecInfo, ETag::SecInfoEnd},
    {u"UNIQUEID", ETag::UniqueId, ETag::None}, {u"UNIQUEIDTYPE", ETag::UniqueIdType, ETag::None},
    {u"SECNAME", ETag::SecName, ETag::None}, {u"TICKER", ETag::Ticker, ETag::None},
    {u"STMTRS", ETag::StmtRs, ETag::StmtRsEnd}, {u"CCSTMTRS", ETag::CcStmtRs, ETag::CcStmtRsEnd},
    {u"INVSTMTRS", ETag::InvStmtRs, ETag::InvStmtRsEnd}, {u"BANKTRANLIST", ETag::BankTranList, ETag::None},
    {u"ACCTID", ETag::AcctId, ETag::None}, {u"CCACCTTO", ETag::CcAcctTo, ETag::CcAcctToEnd},
    {u"BANKID", ETag::BankId, ETag::None}, {u"BRANCHID", ETag::BranchId, ETag::None},
    {u"INTU.BID", ETag::IntuBid, ETag::None}, {u"ORG", ETag::Org, ETag::None}, {u"FID", ETag::Fid, ETag::None},
    {u"ACCTTYPE", ETag::AcctType, ETag::None}, {u"CURDEF", ETag::CurDef, ETag::None},
    {u"LEDGERBAL", ETag::LedgerBal, ETag::LedgerBalEnd}, {u"AVAILBAL", ETag::AvailBal, ETag::None},
    {u"BALAMT", ETag::BalAmt, ETag::None}, {u"STMTTRN", ETag::StmtTrn, ETag::StmtTrnEnd},
    {u"TRNTYPE", ETag::TrnType, ETag::None}, {u"DTPOSTED", ETag::DtPosted, ETag::None},
    {u"DTSETTLE", ETag::DtSettle, ETag::None}, {u"DTUSER", ETag::DtUser, ETag::None},
    {u"DTTRADE", ETag::DtTrade, ETag::None}, {u"TRNAMT", ETag::TrnAmt, ETag::None},
    {u"TOTAL", ETag::Total, ETag::None}, {u"FITID", ETag::FitId, ETag::None}, {u"NAME", ETag::Name, ETag::None},
    {u"MEMO", ETag::Memo, ETag::None}, {u"CHECKNUM", ETag::CheckNum, ETag::None},
    {u"UNITS", ETag::Units, ETag::None}, {u"UNITPRICE", ETag::UnitPrice, ETag::None},
    {u"MARKUP", ETag::Markup, ETag::None}, {u"COMMISSION", ETag::Commission, ETag::None},
    {u"OPTSELLTYPE", ETag::OptSellType, ETag::None}, {u"OPTBUYTYPE", ETag::OptBuyType, ETag::None},
    {u"FEES", ETag::Fees, ETag::None},
    // Investment transaction aggregates: the record kind is the tag name.
    {u"BUYDEBT", ETag::InvRecord, ETag::InvRecordEnd}, {u"BUYMF", ETag::InvRecord, ETag::InvRecordEnd},
    {u"BUYOPT", ETag::InvRecord, ETag::InvRecordEnd}, {u"BUYOTHER", ETag::InvRecord, ETag::InvRecordEnd},
    {u"BUYSTOCK", ETag::InvRecord, ETag::InvRecordEnd}, {u"CLOSUREOPT", ETag::InvRecord, ETag::InvRecordEnd},
    {u"INCOME", ETag::InvRecord, ETag::InvRecordEnd}, {u"INVEXPENSE", ETag::InvRecord, ETag::InvRecordEnd},
    {u"JRNLFUND", ETag::InvRecord, ETag::InvRecordEnd}, {u"JRNLSEC", ETag::InvRecord, ETag::InvRecordEnd},
    {u"MARGININTEREST", ETag::InvRecord, ETag::InvRecordEnd}, {u"REINVEST", ETag::InvRecord, ETag::InvRecordEnd},
    {u"RETOFCAP", ETag::InvRecord, ETag::InvRecordEnd}, {u"SELLDEBT", ETag::InvRecord, ETag::InvRecordEnd},
    {u"SELLMF", ETag::InvRecord, ETag::InvRecordEnd}, {u"SELLOPT", ETag::InvRecord, ETag::InvRecordEnd},
    {u"SELLOTHER", ETag::InvRecord, ETag::InvRecordEnd}, {u"SELLSTOCK", ETag::InvRecord, ETag::InvRecordEnd},
    {u"SPLIT", ETag::InvRecord, ETag::InvRecordEnd}, {u"TRANSFER", ETag::InvRecord, ETag::InvRecordEnd},
};

// Open addressing over the names: every tag of the text is looked up, so no string is built for it.
class TTagTable {
public:
  constexpr TTagTable() {
    for (uint8_t& slot : FSlots) slot = Empty;
    for (uint8_t i = 0; i < std::size(TagNames); ++i) {
      size_t slot = Hash(TagNames[i].Name);
      while (FSlots[slot] != Empty) slot = (slot + 1) % Size;
      FSlots[slot] = i;
    }
  }

  ETag Find(std::u16string_view tag) const {
    if (tag.size() < 3) return ETag::None; // "<" name ">" with a name of one letter at least
    const bool closing = tag[1] == u'/';
    const std::u16string_view name = tag.substr(closing ? 2 : 1, tag.size() - (closing ? 3 : 2));
    for (size_t slot = Hash(name); FSlots[slot] != Empty; slot = (slot + 1) % Size) {
      const TTagName& entry = TagNames[FSlots[slot]];
      if (SameUpper(entry.Name, name)) return closing ? entry.Close : entry.Open;
    }
    return ETag::None;
  }

private:
  static constexpr size_t Size = 256;
  static constexpr uint8_t Empty = 0xFF;
  static_assert(std::size(TagNames) < Size / 2);

  static constexpr char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

  // name, in upper case, equals s in any letter case.
  static bool SameUpper(std::u16string_view name, std::u16string_view s) {
    if (name.size() != s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (name[i] != Upper(s[i])) return false;
    return true;
  }

  // Length, first, middle and last letter tell the names apart well enough for a short probe.
  static constexpr size_t Hash(std::u16string_view name) {
    if (name.empty()) return 0;
    return (name.size() * 61 + Upper(name[0]) * 7 + Upper(name[name.size() / 2]) * 3 + Upper(name.back())) % Size;
  }

  uint8_t FSlots[Size]{};
};

constexpr TTagTable TagTable;

ETag LookupTag(std::u16string_view tag) { return TagTable.Find(tag); }

// The texts of one transaction record as collected from its elements.
struct TRecordTexts {
  std::u16string Kind, Type, Posted, User, Settle, Trade, Amount, Id, Name, Memo, CheckNum, SecurityId,
      SecurityIdType, Units, UnitPrice, Markup, Commission, Fees, OptSellType, OptBuyType;

  // Empties every text and keeps its room for the next record.
  void Clear() {
    for (std::u16string* s : {&Kind, &Type, &Posted, &User, &Settle, &Trade, &Amount, &Id, &Name, &Memo, &CheckNum,
                              &SecurityId, &SecurityIdType, &Units, &UnitPrice, &Markup, &Commission, &Fees,
                              &OptSellType, &OptBuyType})
      s->clear();
  }
};

class TReader {
public:
  TReader(TParsedAccounts& accounts, std::span<const std::u16string_view> lines, const std::u16string& filename,
          const TLoadCallback& loadCallback, const TImportItemCallback& viewCallback,
          const runtime::TFormatSettings& settings)
      : FAccounts(accounts), FScanner(lines), FFileName(ExtractFileName(filename)), FLoad(loadCallback),
        FView(viewCallback), FSettings(settings) {}

  int Run() {
    report(0, 0);
    try {
      while (report(1, FCounter) && FScanner.Next()) handle(LookupTag(FScanner.RawTag()), FScanner.RawValue());
      handOver();
    } catch (...) {
      finish();
      throw;
    }
    finish();
    return FCounter;
  }

private:
  bool report(int mode, int progress) { return !FLoad || FLoad(mode, progress); }

  TParsedAccount* newAccount() {
    TParsedAccount* a = TParsedAccount::Create(FAccounts, FFileName);
    FList.push_back(a);
    FCurrent = a;
    return a;
  }
  TParsedAccount* current() { return FCurrent ? FCurrent : newAccount(); }

  void releaseAccount(TParsedAccount* a) {
    // Usually the newest account: looked for from the end, so empty statements cost no scan.
    if (const auto it = std::find(FList.rbegin(), FList.rend(), a); it != FList.rend()) FList.erase(std::next(it).base());
    if (FCurrent == a) FCurrent = nullptr;
    FAccounts.Release(a);
  }

  double amount(const std::u16string& text) const { return ConvertAmount(text, FSettings); }

  void handle(ETag tag, std::u16string_view value) {
    handleSecurities(tag, value);
    if (!FInStatement && FCurrent && !FCurrent->HasTransactions()) releaseAccount(FCurrent);
    if (handleStatements(tag)) return;
    if (!FInStatement) return;
    handleAccount(tag, value);
    handleRecord(tag, value);
  }

  void handleSecurities(ETag tag, std::u16string_view value) {
    switch (tag) {
    case ETag::SecList: FInSecList = true; FSecId.clear(); FSecIdType.clear(); FSecName.clear(); FSecTicker.clear(); break;
    case ETag::SecInfo: FRegistrationDue = false; break;
    case ETag::SecInfoEnd: FRegistrationDue = true; break;
    case ETag::SecListEnd: FInSecList = false; FRegistrationDue = true; break;
    case ETag::UniqueId: if (FInSecList) FSecId = value; break;
    case ETag::UniqueIdType: if (FInSecList) FSecIdType = value; break;
    case ETag::SecName: if (FInSecList) FSecName = ConvertSpecialCharacters(value); break;
    case ETag::Ticker: if (FInSecList) FSecTicker = ConvertSpecialCharacters(value); break;
    default: break;
    }
    if (FRegistrationDue) {
      if (!FSecId.empty()) FAccounts.RegisterSecurityLookup(FSecId, FSecIdType, FSecName, FSecTicker);
      FSecId.clear(); FSecIdType.clear(); FSecName.clear(); FSecTicker.clear();
      FRegistrationDue = false;
    }
  }

  // True when the pair was a statement tag (nothing else is done with it).
  bool handleStatements(ETag tag) {
    switch (tag) {
    case ETag::StmtRs: case ETag::CcStmtRs: case ETag::InvStmtRs:
      if (FInStatement) {
        endStatement();
        handle(tag, {}); // opens the next statement
      } else {
        openStatement(tag);
      }
      return true;
    case ETag::BankTranList:
      if (FInStatement) return false;
      openStatement(tag);
      return true;
    case ETag::StmtRsEnd: case ETag::CcStmtRsEnd: case ETag::InvStmtRsEnd:
      if (FInStatement) {
        endStatement();
      } else { // back into the statement of the current account
        FInStatement = true;
        FInCcAcctTo = false;
      }
      return true;
    default:
      return false;
    }
  }

  void openStatement(ETag tag) {
    TParsedAccount* a = newAccount();
    if (tag == ETag::CcStmtRs) {
      a->AccountType = AccountTypeCreditCard;
      a->AccountRawType = u"Credit Card";
    } else if (tag == ETag::InvStmtRs) {
      a->AccountType = AccountTypeInvestment;
      a->AccountRawType = u"Investment";
    } else {
      a->AccountType = AccountTypeBank;
      a->AccountRawType = u"Bank";
    }
    FInStatement = true;
    FInLedgerBal = false;
  }

  void endStatement() {
    if (FRecordOpen) completeRecord();
    FRecordOpen = false;
    FInCcAcctTo = false;
    FInLedgerBal = false;
    FInStatement = false;
  }

  void handleAccount(ETag tag, std::u16string_view value) {
    switch (tag) {
    case ETag::AcctId:
      if (!FInCcAcctTo) {
        current()->AccountID = value;
      } else {
        TParsedAccount* a = current();
        if (a->SubAccountID.empty()) {
          a->SubAccountID = value;
        } else if (a->SubAccountID != value) { // another card on the same statement
          TParsedAccount* b = newAccount();
          b->AccountID = a->AccountID;
          b->AccountName = a->AccountName;
          b->AccountRawType = a->AccountRawType;
          b->AccountType = a->AccountType;
          b->Currency = a->Currency;
          b->BankID = a->BankID;
          b->BranchID = a->BranchID;
          b->IntuBID = a->IntuBID;
          b->SubAccountID = value;
          // The card left behind never becomes current again: without records it is released now
          // rather than at the end, so card numbers that keep changing cannot pile up empty accounts.
          if (!a->HasTransactions()) releaseAccount(a);
        }
      }
      break;
    case ETag::CcAcctTo: FInCcAcctTo = true; break;
    case ETag::CcAcctToEnd: FInCcAcctTo = false; break;
    case ETag::BankId: current()->BankID = value; break;
    case ETag::BranchId: current()->BranchID = value; break;
    case ETag::IntuBid: current()->IntuBID = value; break;
    case ETag::Org: current()->FinancialOrganization = value; break;
    case ETag::Fid: current()->FinancialOrganizationID = value; break;
    case ETag::AcctType: {
      TParsedAccount* a = current();
      a->AccountName = value;
      a->AccountRawType = value;
      a->AccountType = TParsedAccount::GetAccountType(a->AccountRawType);
      break;
    }
    case ETag::CurDef: current()->Currency = value; break;
    case ETag::LedgerBal: FInLedgerBal = true; break;
    case ETag::AvailBal: case ETag::LedgerBalEnd: FInLedgerBal = false; break;
    case ETag::BalAmt:
      if (FInLedgerBal) {
        std::u16string raw(value);
        // Stored in the conventions it will be read back with.
        if (FSettings.DecimalSeparator != u'.')
          if (const size_t dot = raw.find(u'.'); dot != std::u16string::npos) raw[dot] = FSettings.DecimalSeparator;
        current()->RawBalance = std::move(raw);
      }
      break;
    default: break;
    }
  }

  void handleRecord(ETag tag, std::u16string_view value) {
    if (tag == ETag::StmtTrn || tag == ETag::InvRecord) {
      if (FRecordOpen) completeRecord();
      FRecordOpen = true;
      if (tag == ETag::InvRecord) FRecord.Kind.assign(FScanner.Tag(), 1, FScanner.Tag().size() - 2);
      return;
    }
    if (tag == ETag::StmtTrnEnd || tag == ETag::InvRecordEnd) {
      if (FRecordOpen) completeRecord();
      return;
    }
    if (!FRecordOpen) return;
    TRecordTexts& r = FRecord;
    switch (tag) {
    case ETag::TrnType: r.Type = value; break;
    case ETag::DtPosted: r.Posted = value; break;
    case ETag::DtSettle: r.Settle = value; break;
    case ETag::DtUser: r.User = value; break;
    case ETag::DtTrade: r.Trade = value; break;
    case ETag::TrnAmt: case ETag::Total: r.Amount = value; break;
    case ETag::FitId: r.Id = value; break;
    case ETag::Name: r.Name = value; break;
    case ETag::Memo: r.Memo = value; break;
    case ETag::CheckNum: r.CheckNum = value; break;
    case ETag::UniqueId: r.SecurityId = value; break;
    case ETag::UniqueIdType: r.SecurityIdType = value; break;
    case ETag::Units: r.Units = value; break;
    case ETag::UnitPrice: r.UnitPrice = value; break;
    case ETag::Markup: r.Markup = value; break;
    case ETag::Commission: r.Commission = value; break;
    case ETag::OptSellType: r.OptSellType = value; break;
    case ETag::OptBuyType: r.OptBuyType = value; break;
    case ETag::Fees: r.Fees = value; break;
    default: break;
    }
  }

  void completeRecord() {
    const TRecordTexts& r = FRecord;
    FRecordOpen = false;
    auto t = std::make_unique<TParsedTransaction>();
    const std::u16string& dateText = !r.Posted.empty() ? r.Posted
                                     : !r.User.empty() ? r.User
                                     : !r.Settle.empty() ? r.Settle
                                                         : r.Trade;
    if (!dateText.empty()) t->SetDate(TOFXParser::OFXStrToDate(dateText));
    t->SetInitiatedDate(r.User.empty() ? t->Date() : TOFXParser::OFXStrToDate(r.User));
    t->SetSettleDate(r.Settle.empty() ? t->Date() : TOFXParser::OFXStrToDate(r.Settle));
    t->SetTradeDate(r.Trade.empty() ? t->Date() : TOFXParser::OFXStrToDate(r.Trade));
    if (!r.OptSellType.empty()) t->SetOptionSellType(r.OptSellType);
    if (!r.OptBuyType.empty()) t->SetOptionBuyType(r.OptBuyType);
    if (!r.Amount.empty()) {
      const double a = amount(r.Amount);
      if (a > 0) t->SetAmountIn(a);
      else t->SetAmountOut(0.0 - a); // 0 - a: a zero amount gives 0, not -0
    }
    if (!r.Memo.empty()) t->SetMemo(ConvertSpecialCharacters(r.Memo));
    if (!r.Name.empty()) t->SetPayee(ConvertSpecialCharacters(r.Name));
    if (!r.CheckNum.empty()) t->SetCheckNum(r.CheckNum);
    if (!r.Id.empty()) t->SetReference(r.Id);
    if (!r.Kind.empty()) t->SetInvestmentAction(r.Kind);
    if (!r.Type.empty()) t->SetTransType(r.Type);
    if (!r.SecurityId.empty()) {
      t->SetSecurityID(r.SecurityId);
      t->SetSecurityType(r.SecurityIdType);
    }
    if (!r.UnitPrice.empty()) t->SetPrice(amount(r.UnitPrice));
    if (!r.Commission.empty()) t->SetCommission(amount(r.Commission));
    if (!r.Units.empty()) t->SetQuantity(amount(r.Units));
    if (!r.Fees.empty()) t->SetFees(amount(r.Fees));
    if (!r.Markup.empty()) t->SetMarkup(amount(r.Markup));
    FRecord.Clear();
    ++FCounter;
    t->SetRow(FCounter);
    current()->KeepTransaction(std::move(t)); // the account keeps it until it is handed over
  }

  void applyBalance(TParsedAccount* a) {
    const auto& list = a->Transactions();
    if (list.size() > 1) {
      const bool newestFirst = list.front()->Date() > list.back()->Date();
      a->ApplyBalance(newestFirst, newestFirst, FSettings);
    } else {
      a->ApplyBalance(false, false, FSettings);
    }
  }

  void handOver() {
    for (TParsedAccount* a : FList) {
      applyBalance(a);
      a->PopulateSecurities();
      // The host takes each transaction over; it stays listed by the account. Without a host the
      // account keeps them.
      const std::vector<TParsedTransaction*> list = a->Transactions();
      for (size_t i = 0; i < list.size(); ++i) {
        list[i]->EnhanceMemo();
        if (FView) FView(a->HandOver(list[i]));
        if (!report(1, static_cast<int>(i))) break;
      }
    }
  }

  // Runs also when reading failed: settles the current account and releases the accounts that
  // ended without transactions.
  void finish() {
    if (FCurrent && FCurrent->HasTransactions()) {
      applyBalance(FCurrent);
      FCurrent->PopulateSecurities();
    }
    std::vector<TParsedAccount*> empty;
    std::erase_if(FList, [&](TParsedAccount* a) { return !a->HasTransactions() && (empty.push_back(a), true); });
    for (auto it = empty.rbegin(); it != empty.rend(); ++it) {
      if (FCurrent == *it) FCurrent = nullptr;
      FAccounts.Release(*it);
    }
    report(2, 0);
  }

  TParsedAccounts& FAccounts;
  TOFXTagScanner FScanner;
  std::u16string FFileName;
  const TLoadCallback& FLoad;
  const TImportItemCallback& FView;
  const runtime::TFormatSettings& FSettings;

  std::vector<TParsedAccount*> FList; // accounts of this file, in creation order; not owned
  TParsedAccount* FCurrent = nullptr;
  bool FInStatement = false, FInCcAcctTo = false, FInLedgerBal = false;
  bool FRecordOpen = false;
  TRecordTexts FRecord;
  bool FInSecList = false, FRegistrationDue = false;
  std::u16string FSecId, FSecIdType, FSecName, FSecTicker;
  int FCounter = 0;
};

} // namespace

int TOFXParser::ParseStrings(TParsedAccounts& accounts, std::span<const std::u16string_view> list,
                             const std::u16string& filename, const TLoadCallback& LoadCallback,
                             const TImportItemCallback& ViewCallback, const runtime::TFormatSettings& settings) {
  return TReader(accounts, list, filename, LoadCallback, ViewCallback, settings).Run();
}

} // namespace morvaine
