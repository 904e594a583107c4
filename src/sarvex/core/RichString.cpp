/*
 * Implements formatted cell text: a string plus a shared, constant array of runs, where a run
 * gives the font that applies from its FirstChar on. Runs are packed to and from bytes, and are
 * cut, joined and shifted along with the text. HTML reading goes from Parse, which yields plain
 * text and positioned tags, to SetFromHtml, which folds the tags into a current font and records a
 * run where that font changes. HTML writing goes the other way: ToHtml alternates escaped text
 * with the tags from FontDifference. A string without formatting holds a null array.
 */
#include "sarvex/core/RichString.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/HtmlTagCreator.h"
#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

// ---- runs ----

std::vector<uint8_t> TRTFRun::ToRawByteArray(TExcelFile& workbook, std::span<const TRTFRun> runs) {
  // Works on a copy, since sorting and erasing must not touch the caller's runs. The duplicate
  // check below compares neighbours only, so it depends on the sort.
  TRTFRunArray sorted(runs.begin(), runs.end());
  std::stable_sort(sorted.begin(), sorted.end(), RTFFirstCharComparer());
  // Of runs sharing a position, the one that sorts last survives.
  for (size_t i = sorted.size(); i-- > 1;)
    if (sorted[i - 1].FirstChar == sorted[i].FirstChar) sorted.erase(sorted.begin() + static_cast<ptrdiff_t>(i - 1));
  std::vector<uint8_t> result;
  result.reserve(sorted.size() * 4);
  // A run takes four bytes: the position, then the font number from AddFont, both as 16 bits with
  // the low byte first. Position 300 becomes 44, 1.
  for (const TRTFRun& run : sorted) {
    const auto pos = static_cast<uint16_t>(run.FirstChar);
    const auto font = static_cast<uint16_t>(workbook.AddFont(run.Font));
    result.push_back(static_cast<uint8_t>(pos));
    result.push_back(static_cast<uint8_t>(pos >> 8));
    result.push_back(static_cast<uint8_t>(font));
    result.push_back(static_cast<uint8_t>(font >> 8));
  }
  return result;
}

TRTFRunArray TRTFRun_ToRTFRunArray(TExcelFile& workbook, std::span<const uint8_t> bytes) {
  TRTFRunArray runs;
  // The division drops an incomplete group of one to three bytes at the end, so the loop reads
  // whole runs only. Bytes 44, 1 give position 300 again.
  const size_t count = bytes.size() / 4;
  runs.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + i * 4;
    runs.push_back(TRTFRun::Create(p[0] + 256 * p[1], workbook.GetFont(p[2] + 256 * p[3])));
  }
  return runs;
}

// ---- construction ----

namespace {
std::shared_ptr<const TRTFRunArray> ShareRuns(TRTFRunArray runs) {
  // An empty list becomes null, so unformatted strings allocate no array.
  if (runs.empty()) return nullptr;
  return std::make_shared<const TRTFRunArray>(std::move(runs));
}
} // namespace

TRichString::TRichString(std::u16string text, std::span<const TRTFRun> runs)
    : FValue(std::move(text)), FRuns(ShareRuns(TRTFRunArray(runs.begin(), runs.end()))) {}

TRichString TRichString::Create(std::u16string text, const TuList<TRTFRun>& runs) {
  TRTFRunArray copy;
  copy.reserve(static_cast<size_t>(runs.Count()));
  for (int32_t i = 0; i < runs.Count(); ++i) copy.push_back(runs[i]);
  TRichString r(std::move(text));
  r.FRuns = ShareRuns(std::move(copy));
  return r;
}

// Keeps the caller's array instead of copying it; its const type prevents changes through this
// string. A null or empty array leaves the string without runs.
TRichString TRichString::CreateWithoutCopy(std::u16string text, std::shared_ptr<const TRTFRunArray> runs) {
  TRichString r(std::move(text));
  if (runs && !runs->empty()) r.FRuns = std::move(runs);
  return r;
}

TRichString TRichString::Create(std::u16string text, std::span<const uint8_t> rawRuns, TExcelFile& workbook) {
  TRichString r(std::move(text));
  r.FRuns = ShareRuns(TRTFRun_ToRTFRunArray(workbook, rawRuns));
  return r;
}

// Takes a text cut from source at start and rebases the runs to it. With source runs at 2 and 6,
// start 4 and a text of five characters, the run at 2 is still in effect and becomes 0, and the
// run at 6 becomes 2.
TRichString TRichString::Create(std::u16string text, const TRichString& source, int32_t start) {
  TRichString r(std::move(text));
  const auto runs = source.GetRuns();
  if (runs.empty()) return r;
  const int64_t end = static_cast<int64_t>(start) + static_cast<int64_t>(r.FValue.size());
  TRTFRunArray result;
  // The run in effect at start: the largest FirstChar not above it.
  const TRTFRun* current = nullptr;
  for (const TRTFRun& run : runs)
    if (run.FirstChar <= start && (!current || run.FirstChar >= current->FirstChar)) current = &run;
  // Strictly below start, because the next loop copies a run exactly at start, which would
  // otherwise appear twice at 0. The test start < end leaves an empty text without runs.
  if (current && current->FirstChar < start && start < end) result.push_back(TRTFRun::Create(0, current->Font));
  for (const TRTFRun& run : runs)
    if (run.FirstChar >= start && run.FirstChar < end) result.push_back(TRTFRun::Create(run.FirstChar - start, run.Font));
  r.FRuns = ShareRuns(std::move(result));
  return r;
}

TRTFRun TRichString::RTFRun(int32_t index) const {
  if (index < 0 || index >= Get_RTFRunCount()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  return (*FRuns)[static_cast<size_t>(index)];
}

// The copy gets a run array of its own rather than a second pointer to the same one.
TRichString TRichString::Clone() const {
  TRichString r(FValue);
  if (FRuns) r.FRuns = std::make_shared<const TRTFRunArray>(*FRuns);
  return r;
}

// Compares the contents of the runs, not the pointers, so strings built separately can be equal.
bool TRichString::Equals(const TRichString& other) const {
  if (FValue != other.FValue) return false;
  const auto a = GetRuns();
  const auto b = other.GetRuns();
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// An empty side returns the other one with its runs. Otherwise the runs of b move by the length of
// a: a run at 1 in b lands on 4 when a has three characters.
TRichString operator+(const TRichString& a, const TRichString& b) {
  if (a.FValue.empty()) return b;
  if (b.FValue.empty()) return a;
  TRichString r(a.FValue + b.FValue);
  const auto ar = a.GetRuns();
  const auto br = b.GetRuns();
  if (ar.empty() && br.empty()) return r;
  TRTFRunArray runs(ar.begin(), ar.end());
  const auto shift = static_cast<int32_t>(a.FValue.size());
  for (const TRTFRun& run : br) runs.push_back(TRTFRun::Create(run.FirstChar + shift, run.Font));
  r.FRuns = ShareRuns(std::move(runs));
  return r;
}

// ---- replace ----

namespace {
// Upper case character by character, so that positions in the copy are positions in the text.
std::u16string UpperSameLength(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = Char_ToUpper(c);
  return r;
}

// Carries runs over to the replaced text, segment by segment. Cursor only moves forward, so Source
// must be ordered by FirstChar and Copy must be called for the segments from left to right.
struct TRunCopier {
  std::span<const TRTFRun> Source;
  size_t Cursor = 0;
  TRTFRunArray Result;

  // Runs of the source positioned from `from` to `to`, moved by `shift`.
  void Copy(int64_t from, int64_t to, int64_t shift) {
    // The end is inclusive: a run starting exactly where a match starts is copied with the text
    // before it, and its font then covers the new text.
    while (Cursor < Source.size() && Source[Cursor].FirstChar <= to) {
      const TRTFRun& run = Source[Cursor++];
      if (run.FirstChar < from) continue; // began inside a replaced occurrence
      const int64_t pos = run.FirstChar + shift;
      // Two runs can land on one position when the new text is empty. Removing "cd" from "abcdef"
      // moves runs at 2 and 4 both to 2; the later one wins, as it formats the text that follows.
      // A position below the last one is dropped.
      if (!Result.empty() && pos == Result.back().FirstChar) Result.back() = TRTFRun::Create(static_cast<int32_t>(pos), run.Font);
      else if (Result.empty() || pos > Result.back().FirstChar) Result.push_back(TRTFRun::Create(static_cast<int32_t>(pos), run.Font));
    }
  }
};
} // namespace

// Finds matches from left to right without overlap and rebuilds text and runs one segment at a
// time. An empty oldText returns the string as it is, since such a needle would match without ever
// advancing the search.
TRichString TRichString::Replace(std::u16string_view oldText, std::u16string_view newText, bool ignoreCase) const {
  if (FValue.empty()) return TRichString();
  if (oldText.empty()) return *this;
  std::u16string upperText, upperOld;
  std::u16string_view hay = FValue, needle = oldText;
  // The upper-case copies serve the search alone; output is taken from FValue, so text outside the
  // matches keeps its case. Both copies keep their length, so match positions and oldText.size()
  // stay valid.
  if (ignoreCase) {
    upperText = UpperSameLength(FValue);
    upperOld = UpperSameLength(oldText);
    hay = upperText;
    needle = upperOld;
  }
  std::u16string out;
  out.reserve(FValue.size());
  TRunCopier runs{GetRuns(), 0, {}};
  const auto len = static_cast<int64_t>(FValue.size());
  const int64_t delta = static_cast<int64_t>(newText.size()) - static_cast<int64_t>(oldText.size());
  int64_t p = 0, d = 0;
  for (;;) {
    const size_t m = hay.find(needle, static_cast<size_t>(p));
    if (m == std::u16string_view::npos) break;
    out.append(FValue, static_cast<size_t>(p), m - static_cast<size_t>(p));
    out.append(newText);
    runs.Copy(p, static_cast<int64_t>(m), d);
    // d is the total shift from the replacements so far. Replacing "a" by "bbb" has a delta of 2,
    // so text after the second match moves by 4. The search resumes behind the match in the old
    // text, so inserted text is not searched again.
    d += delta;
    p = static_cast<int64_t>(m + oldText.size());
  }
  if (p < len) {
    out.append(FValue, static_cast<size_t>(p));
    runs.Copy(p, len, d);
  }
  // Runs at or past the end of the new text mean nothing.
  while (!runs.Result.empty() && runs.Result.back().FirstChar >= static_cast<int64_t>(out.size())) runs.Result.pop_back();
  TRichString r(std::move(out));
  r.FRuns = ShareRuns(std::move(runs.Result));
  return r;
}

// ---- HTML layer ----

namespace html {
namespace {
struct TEntity {
  std::u16string_view Name;
  char16_t Code;
};
// Names must match exactly, including case. The codes all fit into one UTF-16 unit, so
// DecodeEntity can push them directly.
constexpr TEntity Entities[] = {
    {u"amp", u'&'},     {u"lt", u'<'},      {u"gt", u'>'},      {u"quot", u'"'},    {u"apos", u'\''},
    {u"nbsp", 0x00A0},  {u"copy", 0x00A9},  {u"reg", 0x00AE},   {u"euro", 0x20AC},  {u"pound", 0x00A3},
    {u"yen", 0x00A5},   {u"cent", 0x00A2},  {u"sect", 0x00A7},  {u"deg", 0x00B0},   {u"middot", 0x00B7},
    {u"laquo", 0x00AB}, {u"raquo", 0x00BB}, {u"ndash", 0x2013}, {u"mdash", 0x2014}, {u"hellip", 0x2026},
    {u"lsquo", 0x2018}, {u"rsquo", 0x2019}, {u"ldquo", 0x201C}, {u"rdquo", 0x201D}, {u"trade", 0x2122},
};

// Writes one code point as UTF-16; zero, surrogates and values above 0x10FFFF become U+FFFD. For
// example, 0x1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Decodes the entity at html[i] == '&'; returns the characters consumed (0 when not an entity).
size_t DecodeEntity(std::u16string_view html, size_t i, std::u16string& out) {
  const size_t semi = html.find(u';', i + 1);
  // An ampersand in ordinary text may have an unrelated semicolon far behind it, so the semicolon
  // must come within 12 characters, with at least one character between the two.
  if (semi == std::u16string_view::npos || semi - i > 12 || semi == i + 1) return 0;
  const std::u16string_view body = html.substr(i + 1, semi - i - 1);
  if (body[0] == u'#') {
    // Decimal 65 and hexadecimal x41 both give the letter A. A character that is no digit returns
    // 0 before anything is written to out, so the caller can still keep the ampersand as text.
    uint32_t cp = 0;
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    const size_t start = hex ? 2 : 1;
    if (start >= body.size()) return 0;
    for (size_t k = start; k < body.size(); ++k) {
      const char16_t c = body[k];
      uint32_t digit;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else return 0;
      cp = cp * (hex ? 16 : 10) + digit;
      if (cp > 0x10FFFF) cp = 0x110000; // stays invalid without overflowing
    }
    AppendCodePoint(out, cp);
    return semi - i + 1;
  }
  for (const TEntity& e : Entities)
    if (e.Name == body) {
      out.push_back(e.Code);
      return semi - i + 1;
    }
  return 0;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }
} // namespace

// Splits HTML into text and tags in one pass, replacing what both outputs held. A tag is stored
// without its brackets, together with the length of the text so far, so positions count decoded
// characters: an entity adds what it decodes to, not its spelling. White space is kept as it
// stands.
void Parse(std::u16string_view html, std::u16string& text, std::vector<TTagPos>& tags) {
  text.clear();
  tags.clear();
  size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (c == u'<') {
      if (html.substr(i, 4) == u"<!--") {
        const size_t end = html.find(u"-->", i + 4);
        // A comment without an end swallows the rest of the input.
        i = end == std::u16string_view::npos ? html.size() : end + 3;
        continue;
      }
      const size_t end = html.find(u'>', i + 1);
      if (end == std::u16string_view::npos) { // no closing bracket: plain text
        text.push_back(c);
        ++i;
        continue;
      }
      std::u16string tag(html.substr(i + 1, end - i - 1));
      std::u16string name;
      // A leading slash stays in the name, which keeps closing tags distinct. White space or a
      // later slash ends the name, so a self-closed br also yields "br".
      for (char16_t t : tag) {
        if (IsSpace(t) || t == u'/') {
          if (!name.empty() || t != u'/') break;
        }
        name.push_back(Char_ToLowerInvariant(t));
      }
      // The line feed goes in before the tag is recorded, so the position of a br tag lies behind
      // its break.
      if (name == u"br" || name == u"br/") text.push_back(u'\n');
      tags.push_back(TTagPos{std::move(tag), static_cast<int32_t>(text.size())});
      i = end + 1;
      continue;
    }
    if (c == u'&') {
      const size_t used = DecodeEntity(html, i, text);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    text.push_back(c);
    ++i;
  }
}

std::u16string Escape(std::u16string_view text, THtmlVersion version, TEnterStyle enterStyle) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
    case u'&': out += u"&amp;"; break;
    case u'<': out += u"&lt;"; break;
    case u'>': out += u"&gt;"; break;
    case u'"': out += u"&quot;"; break;
    // Written as a number because HTML 4.01 does not define the apos entity.
    case u'\'': out += u"&#39;"; break;
    case u'\r':
    case u'\n':
      // A carriage return and line feed pair counts as one break, so the line feed is skipped.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (enterStyle == TEnterStyle::Br) out += version == THtmlVersion::XHTML_10 ? u"<br />" : u"<br>";
      else if (enterStyle == TEnterStyle::Char10) out.push_back(u'\n');
      else out.push_back(c);
      break;
    default: out.push_back(c);
    }
  }
  return out;
}

namespace {
std::u16string ColorText(TExcelFile* workbook, const TExcelColor& color) {
  const TUIColor ui = color.ToColor(workbook, TUIColor::FromArgb(0xFF000000u));
  return Escape(THtmlColors::GetColor(ui), THtmlVersion::Html_401, TEnterStyle::Ignore);
}
// Turns twentieths of a point into points with at most two decimals, no trailing zero and a dot in
// any locale. At scale 1, 210 gives "10.5", 225 gives "11.25" and 221 gives "11.05".
std::u16string SizeText(int32_t size20, double scale) {
  const double pt = size20 / 20.0 * scale;
  std::u16string s;
  const auto whole = static_cast<int64_t>(std::llround(pt * 100));
  s = Convert::ToString(static_cast<int64_t>(whole / 100));
  const int64_t frac = whole % 100;
  if (frac != 0) {
    s += u'.';
    s += static_cast<char16_t>(u'0' + frac / 10);
    if (frac % 10) s += static_cast<char16_t>(u'0' + frac % 10);
  }
  return s;
}
} // namespace

// Returns the tags that lead from the holder's font, which the surroundings already show, to the
// given font. A style gets a tag only when the font has it and the holder does not. pendingClosers
// links successive calls: on entry it holds the closing tags of the previous run, which are
// written first, and on return those of this run, which the caller must write after the last text.
std::u16string FontDifference(TExcelFile* workbook, const TVevFont& holder, const TVevFont& font, THtmlVersion version,
                              THtmlStyle style, const THtmlFontOptions* options, double sizeScale,
                              std::u16string& pendingClosers) {
  (void)version;
  std::u16string out = std::move(pendingClosers);
  pendingClosers.clear();
  const bool useName = !(options && options->IgnoreFontName) && font.Name != holder.Name && !font.Name.empty();
  const bool useSize = !(options && options->IgnoreFontSize) && font.Size20 != holder.Size20;
  const bool useColor = !(options && options->IgnoreFontColor) && !(font.Color == holder.Color);
  auto has = [](const TVevFont& f, TVevFontStyles s) { return HasStyles(f.Style, s); };
  const bool bold = has(font, TVevFontStyles::Bold) && !has(holder, TVevFontStyles::Bold);
  const bool italic = has(font, TVevFontStyles::Italic) && !has(holder, TVevFontStyles::Italic);
  const bool strike = has(font, TVevFontStyles::StrikeOut) && !has(holder, TVevFontStyles::StrikeOut);
  const bool sub = has(font, TVevFontStyles::Subscript) && !has(holder, TVevFontStyles::Subscript);
  const bool sup = has(font, TVevFontStyles::Superscript) && !has(holder, TVevFontStyles::Superscript);
  const bool underline = font.Underline != TVevUnderline::None && holder.Underline == TVevUnderline::None;
  std::u16string closers;
  if (style == THtmlStyle::Css) {
    std::u16string css;
    if (useName) css += u"font-family:" + THtmlTagCreator::CssFontFamily(font.Name) + u";";
    if (useSize) css += u"font-size:" + SizeText(font.Size20, sizeScale) + u"pt;";
    if (useColor) css += u"color:" + ColorText(workbook, font.Color) + u";";
    if (bold) css += u"font-weight:bold;";
    if (italic) css += u"font-style:italic;";
    // Both decorations share one declaration, because a second text-decoration would override the
    // first.
    if (underline || strike) {
      css += u"text-decoration:";
      if (underline) css += u"underline";
      if (strike) css += underline ? u" line-through" : u"line-through";
      css += u";";
    }
    if (!css.empty()) {
      out += u"<span style='" + THtmlTagCreator::AttributeEncode(css) + u"'>";
      closers = u"</span>";
    }
    if (sub) {
      out += u"<sub>";
      closers = u"</sub>" + closers;
    }
    if (sup) {
      out += u"<sup>";
      closers = u"</sup>" + closers;
    }
  } else {
    if (useName || useSize || useColor) {
      out += u"<font";
      if (useName) out += u" face=\"" + Escape(font.Name, version, TEnterStyle::Ignore) + u"\"";
      if (useSize) out += u" point-size=\"" + SizeText(font.Size20, sizeScale) + u"\"";
      if (useColor) out += u" color=\"" + ColorText(workbook, font.Color) + u"\"";
      out += u">";
      closers = u"</font>";
    }
    // A closing tag is put in front of the earlier ones, so elements close in reverse order: after
    // opening b and then i, the closers are i, then b.
    auto open = [&](std::u16string_view tag) {
      out += u"<" + std::u16string(tag) + u">";
      closers = u"</" + std::u16string(tag) + u">" + closers;
    };
    if (bold) open(u"b");
    if (italic) open(u"i");
    if (underline) open(u"u");
    if (strike) open(u"s");
    if (sub) open(u"sub");
    if (sup) open(u"sup");
  }
  pendingClosers = std::move(closers);
  return out;
}
} // namespace html

// ---- HTML reading ----

namespace {
// Points for the HTML font sizes 1 to 7, at indexes 0 to 6.
constexpr int32_t HtmlSizeScale[7] = {8, 9, 12, 14, 18, 24, 34};

bool IsAttrNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}
bool IsBareValueChar(char16_t c) {
  return IsAttrNameChar(c) || c == u'.' || c == u':' || c == u'#' || c == u'+';
}
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

// Reads with the invariant format, so the result does not depend on the user's locale. Returns
// false for blank text and for values that are not finite.
bool AttrNumber(std::u16string_view text, double& value) {
  std::u16string_view t = text;
  while (!t.empty() && IsWhite(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsWhite(t.back())) t.remove_suffix(1);
  if (t.empty()) return false;
  return ConvertToNumber(t, TSarvexFormatSettings::Invariant(), value) && std::isfinite(value);
}

// Limits the value before the cast, since converting a double beyond the range of int32_t is
// undefined behaviour.
int32_t RoundToInt(double v) {
  const double r = VevMath::Round(v);
  if (r > 1e9) return 1000000000;
  if (r < -1e9) return -1000000000;
  return static_cast<int32_t>(r);
}

// A whole number is taken as a colour index, other text as an HTML colour. Indexes above 7 move
// down by 7, so 8 and 1 both ask for palette entry 1. Palette entries need a workbook; without one
// the result is the empty colour, which ApplyAttributes does not apply.
TUIColor ColorFromAttribute(std::u16string_view value, TExcelFile* workbook) {
  int32_t n = 0;
  if (Convert::TryParse(value, n)) {
    if (n > 7) n -= 7;
    if (n >= 0 && n < 56) {
      if (!workbook || n < 1) return TUIColor::Empty();
      return workbook->GetColorPalette(n);
    }
    const TDrawingColor sys = TDrawingColor::SysColorFromBiff8(n);
    if (sys == TDrawingColor::Transparent()) return TUIColor::Empty();
    return sys.ToColor(workbook);
  }
  return THtmlColors::GetColor(value);
}

// Applies the attributes of a tag (its text after the name) to the font.
void ApplyAttributes(std::u16string_view attrs, TVevFont& font, TExcelFile* workbook, bool twentieths) {
  // Reads name and value pairs from left to right and returns at the first malformed one; what was
  // set before it stays. Names are compared in lower case, so the caller must pass lower-case
  // text.
  size_t i = 0;
  const size_t n = attrs.size();
  for (;;) {
    while (i < n && IsWhite(attrs[i])) ++i;
    const size_t nameStart = i;
    while (i < n && IsAttrNameChar(attrs[i])) ++i;
    const std::u16string_view name = attrs.substr(nameStart, i - nameStart);
    if (name.empty()) return;
    while (i < n && IsWhite(attrs[i])) ++i;
    if (i >= n || attrs[i] != u'=') return;
    ++i;
    while (i < n && IsWhite(attrs[i])) ++i;
    std::u16string_view value;
    if (i < n && (attrs[i] == u'"' || attrs[i] == u'\'')) {
      const size_t close = attrs.find(attrs[i], i + 1);
      if (close == std::u16string_view::npos) return;
      value = attrs.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const size_t vs = i;
      while (i < n && IsBareValueChar(attrs[i])) ++i;
      value = attrs.substr(vs, i - vs);
    }
    if (name == u"color") {
      const TUIColor c = ColorFromAttribute(value, workbook);
      // An empty colour also ends the scan, so attributes after it are not applied.
      if (c.IsEmpty()) return;
      font.Color = TExcelColor(c);
    } else if (name == u"face") {
      // The name is now explicit, so the font is detached from its scheme. Of a comma-separated
      // list of families only the first is taken.
      font.Scheme = TFontScheme::None;
      const size_t comma = value.find(u',');
      font.Name = std::u16string(comma == std::u16string_view::npos ? value : value.substr(0, comma));
    } else if (name == u"point-size") {
      double v;
      // Sizes are stored in twentieths of a point, so 10.5 becomes 210. An unreadable number is
      // skipped here and the scan goes on, whereas in "size" it ends the scan.
      if (AttrNumber(value, v)) font.Size20 = RoundToInt(v * 20);
    } else if (name == u"size") {
      if (twentieths) {
        double v;
        if (!AttrNumber(value, v)) return;
        font.Size20 = RoundToInt(v);
      } else {
        std::u16string_view t = value;
        while (!t.empty() && IsWhite(t.front())) t.remove_prefix(1);
        while (!t.empty() && IsWhite(t.back())) t.remove_suffix(1);
        if (t.empty()) return;
        double v;
        const bool relative = t.front() == u'+' || t.front() == u'-';
        if (!AttrNumber(t, v)) return;
        int64_t index;
        if (relative) {
          // A relative size counts from the step nearest to the current size, found by comparing
          // with the midpoints between steps. At 11 points, 10.5 is too low and 13 is enough, so
          // base is 2 (12 points), and "+1" leads to index 3, 14 points. Above 29 points base
          // stays 6.
          const double points = font.Size20 / 20.0;
          int32_t base = 6;
          for (int32_t k = 0; k < 6; ++k)
            if ((HtmlSizeScale[k] + HtmlSizeScale[k + 1]) / 2.0 >= points) {
              base = k;
              break;
            }
          index = base + static_cast<int64_t>(RoundToInt(v));
        } else {
          index = static_cast<int64_t>(RoundToInt(v)) - 1;
        }
        // Keeps the table access in range: size 0 or below gives 8 points, 9 or more gives 34.
        index = std::clamp<int64_t>(index, 0, 6);
        font.Size20 = HtmlSizeScale[index] * 20;
      }
    }
  }
}

void SetStyle(TVevFont& font, TVevFontStyles s, bool on) {
  if (on) font.Style |= s;
  else font.Style &= ~s;
}
} // namespace

void TRichString::SetFromHtml(std::u16string_view htmlText, const TVevFormat& cellFormat, TExcelFile* workbook,
                              bool twentiethsSizes) {
  std::u16string text;
  std::vector<html::TTagPos> tags;
  // The cell font is the starting state. Text before the first run has no run of its own and so
  // keeps that font.
  html::Parse(htmlText, text, tags);
  const TVevFont cellFont = cellFormat.Font.IsNull() ? TVevFont::Create() : cellFormat.Font;
  TVevFont current = cellFont;
  TVevFont lastEmitted = cellFont;
  TFontState stack;
  TRTFRunArray runs;
  size_t t = 0;
  while (t < tags.size()) {
    const int32_t pos = tags[t].Position;
    // Handles all tags at one position before deciding on a run, so adjacent tags give at most one
    // run, and a style opened and closed without text between gives none.
    for (; t < tags.size() && tags[t].Position == pos; ++t) {
      const std::u16string lower = String_ToLowerInvariant(tags[t].Text);
      size_t nameEnd = 0;
      while (nameEnd < lower.size() && !IsWhite(lower[nameEnd])) ++nameEnd;
      const std::u16string_view name = std::u16string_view(lower).substr(0, nameEnd);
      const std::u16string_view attrs = std::u16string_view(lower).substr(nameEnd);
      // These style tags are plain switches without nesting: one closing b ends bold, however many
      // were opened.
      if (name == u"b" || name == u"strong") SetStyle(current, TVevFontStyles::Bold, true);
      else if (name == u"/b" || name == u"/strong") SetStyle(current, TVevFontStyles::Bold, false);
      else if (name == u"i" || name == u"em") SetStyle(current, TVevFontStyles::Italic, true);
      else if (name == u"/i" || name == u"/em") SetStyle(current, TVevFontStyles::Italic, false);
      else if (name == u"s" || name == u"strike") SetStyle(current, TVevFontStyles::StrikeOut, true);
      else if (name == u"/s" || name == u"/strike") SetStyle(current, TVevFontStyles::StrikeOut, false);
      else if (name == u"sub") SetStyle(current, TVevFontStyles::Subscript, true);
      else if (name == u"/sub") SetStyle(current, TVevFontStyles::Subscript, false);
      else if (name == u"sup") SetStyle(current, TVevFontStyles::Superscript, true);
      else if (name == u"/sup") SetStyle(current, TVevFontStyles::Superscript, false);
      else if (name == u"u") current.Underline = TVevUnderline::Single;
      else if (name == u"/u") current.Underline = TVevUnderline::None;
      else if (name == u"tt") {
        // Tags that change name or size save the whole font, and their closing tags restore it.
        // Styles switched on in between are therefore undone too.
        stack.Push(current);
        current.Name = u"Courier New";
      } else if (name == u"font") {
        stack.Push(current);
        ApplyAttributes(attrs, current, workbook, twentiethsSizes);
      } else if (name == u"big") {
        stack.Push(current);
        // Always the relative HTML scale, hence false for twentieths even when the caller's own
        // size attributes are in that unit.
        ApplyAttributes(u" size = \"+1\"", current, workbook, false);
      } else if (name == u"small") {
        stack.Push(current);
        ApplyAttributes(u" size = \"-1\"", current, workbook, false);
      } else if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
        // Twentieths of a point for h1 to h6, from 24 points down to 7.5.
        static constexpr int32_t headingSizes[6] = {480, 360, 270, 240, 200, 150};
        stack.Push(current);
        current.Size20 = headingSizes[name[1] - u'1'];
        SetStyle(current, TVevFontStyles::Bold, true);
      } else if (name == u"/tt" || name == u"/font" || name == u"/big" || name == u"/small" ||
                 (name.size() == 3 && name[0] == u'/' && name[1] == u'h' && name[2] >= u'1' && name[2] <= u'6')) {
        stack.Pop(current);
      }
    }
    // Records a run only if the font differs from the last one recorded and text still follows.
    // With "abc" and only b in bold, the tags at 1 and 2 give a bold run at 1 and a run with the
    // cell font at 2.
    if (!(current == lastEmitted) && !text.empty() && pos < static_cast<int32_t>(text.size())) {
      runs.push_back(TRTFRun::Create(pos, current));
      lastEmitted = current;
    }
  }
  FValue = std::move(text);
  FRuns = ShareRuns(std::move(runs));
}

// Size attributes are read on the HTML scale of 1 to 7, not as twentieths of a point.
TRichString TRichString::FromHtml(std::u16string_view htmlText, const TVevFormat& cellFormat, TExcelFile* workbook) {
  TRichString r;
  r.SetFromHtml(htmlText, cellFormat, workbook, false);
  return r;
}

// ---- HTML writing ----

std::u16string TRichString::ToHtml(TExcelFile* workbook, const TVevFormat& cellFormat, THtmlVersion version,
                                   THtmlStyle style, TEnterStyle enterStyle, const THtmlFontOptions* fontOptions,
                                   bool option1, bool option2, double sizeScale) const {
  (void)option1;
  (void)option2;
  if (IsEmpty()) return {};
  const auto runs = GetRuns();
  // Without runs no tags are written, not even for the styles of the cell font.
  if (runs.empty()) return html::Escape(FValue, version, enterStyle);
  const TVevFont holder = cellFormat.Font.IsNull() ? TVevFont::Create() : cellFormat.Font;
  std::u16string out;
  std::u16string closers;
  // Text before the first run has the cell font, whose decoration and sub- or superscript are
  // written here. The closers go to the first FontDifference call, which ends these elements
  // before the run's own tags.
  if (runs.front().FirstChar != 0) {
    const bool underlined = holder.Underline != TVevUnderline::None;
    const bool struck = HasStyles(holder.Style, TVevFontStyles::StrikeOut);
    if (style == THtmlStyle::Css && (underlined || struck)) {
      out += u"<span style = '";
      out += u"text-decoration: ";
      if (underlined) out += u"underline";
      if (struck) out += u" line-through";
      if ((holder.Underline == TVevUnderline::Double || holder.Underline == TVevUnderline::DoubleAccounting) && !struck)
        out += u";text-decoration-line: underline;text-decoration-style: double";
      out += u";'>";
      closers = u"</span>";
    }
    if (HasStyles(holder.Style, TVevFontStyles::Subscript)) {
      out += u"<sub>";
      closers = u"</sub>" + closers;
    }
    if (HasStyles(holder.Style, TVevFontStyles::Superscript)) {
      out += u"<sup>";
      closers = u"</sup>" + closers;
    }
  }
  int32_t previous = 0;
  const auto len = static_cast<int32_t>(FValue.size());
  // Each pass writes the text up to the run, then the change of tags. For "abcd" in a plain cell,
  // with runs bold at 2 and plain at 3 and a style other than Css, the output is "ab", b opened,
  // "c", b closed, "d".
  for (const TRTFRun& run : runs) {
    // Positions must not go back, or text already written would be repeated; such a run is
    // skipped.
    if (run.FirstChar < previous) continue;
    // A run may lie beyond the end of the text, so the limits are cut to len to keep substr in
    // range.
    const int32_t to = std::min(run.FirstChar, len);
    out += html::Escape(std::u16string_view(FValue).substr(static_cast<size_t>(std::min(previous, len)),
                                                         static_cast<size_t>(std::max(0, to - std::min(previous, len)))),
                        version, enterStyle);
    out += html::FontDifference(workbook, holder, run.Font, version, style, fontOptions, sizeScale, closers);
    previous = run.FirstChar;
  }
  if (previous < len) out += html::Escape(std::u16string_view(FValue).substr(static_cast<size_t>(previous)), version, enterStyle);
  // Closes the elements of the last run, which no later FontDifference call can do.
  out += closers;
  return out;
}

} // namespace sarvex
