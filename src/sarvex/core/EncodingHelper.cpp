/*
 * Converts between bytes and UTF-16 text for a code page number, and maps such numbers to web
 * names and back. TEncoding holds just the number; GetString and GetBytes name the converter for
 * the Unicode pages directly and look up the others through IcuName at each call. A page without a
 * converter is therefore noticed at conversion, not at construction, and CodePageFromName uses
 * that to test its result. The sorted WebNames table serves both directions of the name mapping.
 */
#include "sarvex/core/EncodingHelper.h"

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"

#include <algorithm>

namespace sarvex {

namespace rt = morvaine::runtime;

namespace {

struct TWebName {
  int32_t CodePage;
  const char16_t* Name;
};

// Sorted by code page.
constexpr TWebName WebNames[] = {
    {37, u"IBM037"}, {437, u"IBM437"}, {500, u"IBM500"}, {708, u"ASMO-708"}, {720, u"DOS-720"},
    {737, u"ibm737"}, {775, u"ibm775"}, {850, u"ibm850"}, {852, u"ibm852"}, {855, u"IBM855"},
    {857, u"ibm857"}, {858, u"IBM00858"}, {860, u"IBM860"}, {861, u"ibm861"}, {862, u"DOS-862"},
    {863, u"IBM863"}, {864, u"IBM864"}, {865, u"IBM865"}, {866, u"cp866"}, {869, u"ibm869"},
    {870, u"IBM870"}, {874, u"windows-874"}, {875, u"cp875"}, {932, u"shift_jis"}, {936, u"gb2312"},
    {949, u"ks_c_5601-1987"}, {950, u"big5"}, {1026, u"IBM1026"}, {1047, u"IBM01047"}, {1140, u"IBM01140"},
    {1141, u"IBM01141"}, {1142, u"IBM01142"}, {1143, u"IBM01143"}, {1144, u"IBM01144"}, {1145, u"IBM01145"},
    {1146, u"IBM01146"}, {1147, u"IBM01147"}, {1148, u"IBM01148"}, {1149, u"IBM01149"}, {1200, u"utf-16"},
    {1201, u"utf-16BE"}, {1250, u"windows-1250"}, {1251, u"windows-1251"}, {1252, u"Windows-1252"},
    {1253, u"windows-1253"}, {1254, u"windows-1254"}, {1255, u"windows-1255"}, {1256, u"windows-1256"},
    {1257, u"windows-1257"}, {1258, u"windows-1258"}, {1361, u"Johab"}, {10000, u"macintosh"},
    {10001, u"x-mac-japanese"}, {10002, u"x-mac-chinesetrad"}, {10003, u"x-mac-korean"}, {10004, u"x-mac-arabic"},
    {10005, u"x-mac-hebrew"}, {10006, u"x-mac-greek"}, {10007, u"x-mac-cyrillic"}, {10008, u"x-mac-chinesesimp"},
    {10010, u"x-mac-romanian"}, {10017, u"x-mac-ukrainian"}, {10021, u"x-mac-thai"}, {10029, u"x-mac-ce"},
    {10079, u"x-mac-icelandic"}, {10081, u"x-mac-turkish"}, {10082, u"x-mac-croatian"}, {12000, u"utf-32"},
    {12001, u"utf-32BE"}, {20000, u"x-Chinese-CNS"}, {20001, u"x-cp20001"}, {20002, u"x-Chinese-Eten"},
    {20003, u"x-cp20003"}, {20004, u"x-cp20004"}, {20005, u"x-cp20005"}, {20105, u"x-IA5"},
    {20106, u"x-IA5-German"}, {20107, u"x-IA5-Swedish"}, {20108, u"x-IA5-Norwegian"}, {20127, u"us-ascii"},
    {20261, u"x-cp20261"}, {20269, u"x-cp20269"}, {20273, u"IBM273"}, {20277, u"IBM277"}, {20278, u"IBM278"},
    {20280, u"IBM280"}, {20284, u"IBM284"}, {20285, u"IBM285"}, {20290, u"IBM290"}, {20297, u"IBM297"},
    {20420, u"IBM420"}, {20423, u"IBM423"}, {20424, u"IBM424"}, {20833, u"x-EBCDIC-KoreanExtended"},
    {20838, u"IBM-Thai"}, {20866, u"koi8-r"}, {20871, u"IBM871"}, {20880, u"IBM880"}, {20905, u"IBM905"},
    {20924, u"IBM00924"}, {20932, u"EUC-JP"}, {20936, u"x-cp20936"}, {20949, u"x-cp20949"}, {21025, u"cp1025"},
    {21866, u"koi8-u"}, {28591, u"iso-8859-1"}, {28592, u"iso-8859-2"}, {28593, u"iso-8859-3"},
    {28594, u"iso-8859-4"}, {28595, u"iso-8859-5"}, {28596, u"iso-8859-6"}, {28597, u"iso-8859-7"},
    {28598, u"iso-8859-8"}, {28599, u"iso-8859-9"}, {28603, u"iso-8859-13"}, {28605, u"iso-8859-15"},
    {29001, u"x-Europa"}, {38598, u"iso-8859-8-i"}, {50220, u"iso-2022-jp"}, {50221, u"csISO2022JP"},
    {50222, u"iso-2022-jp"}, {50225, u"iso-2022-kr"}, {50227, u"x-cp50227"}, {51932, u"euc-jp"},
    {51936, u"EUC-CN"}, {51949, u"euc-kr"}, {52936, u"hz-gb-2312"}, {54936, u"GB18030"}, {57002, u"x-iscii-de"},
    {57003, u"x-iscii-be"}, {57004, u"x-iscii-ta"}, {57005, u"x-iscii-te"}, {57006, u"x-iscii-as"},
    {57007, u"x-iscii-or"}, {57008, u"x-iscii-ka"}, {57009, u"x-iscii-ma"}, {57010, u"x-iscii-gu"},
    {57011, u"x-iscii-pa"}, {65000, u"utf-7"}, {65001, u"utf-8"}};
static_assert(std::size(WebNames) == 140);
// FindWebName searches by halves and could miss entries in an unsorted table, so a misplaced row
// stops the build.
static_assert(std::is_sorted(std::begin(WebNames), std::end(WebNames),
                             [](const TWebName& a, const TWebName& b) { return a.CodePage < b.CodePage; }));

// lower_bound gives the first entry not below codePage, which need not be a match: 1259 lands on
// 1361, and 65002 on the end. The end test must come before the entry is read.
const char16_t* FindWebName(int32_t codePage) {
  const auto it = std::lower_bound(std::begin(WebNames), std::end(WebNames), codePage,
                                   [](const TWebName& w, int32_t cp) { return w.CodePage < cp; });
  return it != std::end(WebNames) && it->CodePage == codePage ? it->Name : u"";
}

// The ICU converter of a code page other than the Unicode ones: by number, else by web name
// (ICU knows ISO 8859-1, EUC and ISO 2022 only by name).
std::string IcuName(int32_t codePage) {
  const std::string n = std::to_string(codePage);
  const std::string web = rt::Utf16ToUtf8(FindWebName(codePage));
  // The first name ICU knows wins: for 437 the tries are windows-437, ibm-437, cp437 and IBM437,
  // in that order.
  for (const std::string& candidate : {"windows-" + n, "ibm-" + n, "cp" + n, web})
    if (!candidate.empty() && rt::IsKnownCodePage(candidate.c_str())) return candidate;
  // CodePageFromName relies on a failure like this one to reject a page that has a name but no
  // converter.
  throw EConvertError(u"No mapping for the code page " + rt::Utf8ToUtf16(n));
}

} // namespace

TEncoding::TEncoding(int32_t codePage) : FCodePage(codePage) {}

// GetBytes does not call this, so a caller that wants the mark writes it first. The mark of 12000
// begins with that of 1200, so code that detects encodings by their marks has to try 12000 first.
std::vector<uint8_t> TEncoding::GetPreamble() const {
  switch (FCodePage) {
  case 65001: return {0xEF, 0xBB, 0xBF};
  case 1200: return {0xFF, 0xFE};
  case 1201: return {0xFE, 0xFF};
  case 12000: return {0xFF, 0xFE, 0x00, 0x00};
  case 12001: return {0x00, 0x00, 0xFE, 0xFF};
  default: return {};
  }
}

// raw views the bytes without copying them. The two UTF-16 pages share a call whose flag is true
// for the big-endian 1201.
std::u16string TEncoding::GetString(std::span<const uint8_t> bytes) const {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (FCodePage) {
  case 65001: return rt::Utf8ToUtf16(raw);
  case 1200:
  case 1201: return rt::DecodeUtf16Bytes(raw, FCodePage == 1201);
  case 12000: return rt::DecodeCodePage(raw, "UTF-32LE");
  case 12001: return rt::DecodeCodePage(raw, "UTF-32BE");
  default: return rt::DecodeCodePage(raw, IcuName(FCodePage).c_str());
  }
}

// Must choose the same converter for a page as GetString, or text would not survive a round trip.
std::vector<uint8_t> TEncoding::GetBytes(std::u16string_view chars) const {
  std::string raw;
  switch (FCodePage) {
  case 65001: raw = rt::Utf16ToUtf8(chars); break;
  case 1200:
  case 1201: raw = rt::EncodeUtf16Bytes(chars, FCodePage == 1201); break;
  case 12000: raw = rt::EncodeCodePage(chars, "UTF-32LE"); break;
  case 12001: raw = rt::EncodeCodePage(chars, "UTF-32BE"); break;
  default: raw = rt::EncodeCodePage(chars, IcuName(FCodePage).c_str()); break;
  }
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

// Built on the first call and kept until the program ends, so the reference can be held; Unicode()
// and BigEndianUnicode() work the same way.
const TEncoding& TEncoding::UTF8() {
  static const TEncoding e(65001);
  return e;
}

const TEncoding& TEncoding::Unicode() {
  static const TEncoding e(1200);
  return e;
}

const TEncoding& TEncoding::BigEndianUnicode() {
  static const TEncoding e(1201);
  return e;
}

std::u16string TEncodingHelper::WebName(int32_t codePage) { return FindWebName(codePage); }

// Returns 0 both for an unknown name and for a known one whose page cannot be encoded.
int32_t TEncodingHelper::CodePageFromName(std::u16string_view name) {
  const auto same = [](std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      // Folds only A to Z, so the match does not depend on the locale.
      const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  struct TAlias {
    const char16_t* Name;
    int32_t CodePage;
  };
  static constexpr TAlias Aliases[] = {{u"utf8", 65001},       {u"utf-16le", 1200},     {u"unicode", 1200},
                                       {u"utf-32le", 12000},   {u"latin1", 28591},      {u"iso_8859-1", 28591},
                                       {u"ascii", 20127},      {u"cp1252", 1252},       {u"ucs-2", 1200}};
  int32_t codePage = 0;
  // There is no break, so the last match wins where names repeat: iso-2022-jp stands at 50220 and
  // 50222 and gives 50222, and EUC-JP gives 51932 rather than 20932.
  for (const TWebName& w : WebNames)
    if (same(w.Name, name)) codePage = w.CodePage;
  // Adds spellings the table lacks, such as utf8 beside utf-8; running second, a match here would
  // override one from the table.
  for (const TAlias& a : Aliases)
    if (same(a.Name, name)) codePage = a.CodePage;
  if (codePage == 0) return 0;
  // Encoding one letter forces the converter lookup that construction skips.
  try {
    (void)TEncoding(codePage).GetBytes(u"a");
  } catch (const std::exception&) {
    return 0;
  }
  return codePage;
}

std::u16string TEncodingHelper::WebName(const TEncoding& encoding) { return WebName(encoding.CodePage()); }

std::u16string TEncodingHelper::GetCharsX(const TEncoding& encoding, std::span<const uint8_t> bytes,
                                          int32_t byteIndex, int32_t byteCount) {
  // Negative values must be ruled out before the casts: index -1 with count 1 would wrap to 0 and
  // pass. The 64-bit sum keeps two large int32_t values from overflowing. An index at the very end
  // with count 0 is allowed.
  if (byteIndex < 0 || byteCount < 0 || static_cast<uint64_t>(byteIndex) + static_cast<uint64_t>(byteCount) > bytes.size())
    throw EArgumentOutOfRangeException(u"Index out of bounds");
  return encoding.GetString(bytes.subspan(static_cast<size_t>(byteIndex), static_cast<size_t>(byteCount)));
}

// Encodes the whole text just to measure it, so calling this and then GetBytes does the work
// twice.
int64_t TEncodingHelper::GetByteCountX(const TEncoding& encoding, std::u16string_view chars) {
  return static_cast<int64_t>(encoding.GetBytes(chars).size());
}

// Counts UTF-16 units, not characters: the four UTF-8 bytes of U+1F600 give 2.
int64_t TEncodingHelper::GetCharCountX(const TEncoding& encoding, std::span<const uint8_t> bytes) {
  return static_cast<int64_t>(encoding.GetString(bytes).size());
}

} // namespace sarvex
