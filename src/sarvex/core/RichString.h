#pragma once
// Text with formatting runs: a run says that from its character on the text uses its font; text
// before the first run uses the font of the holder (cell, comment, text box). Runs convert to and
// from the 4-byte raw form of the binary file format and to and from a small HTML subset.
#include <cstdint>
#include <memory>
#include <span>
#include <stack>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/uDictionary.h"
#include "sarvex/core/uList.h"

namespace sarvex {

class TExcelFile;

struct TRTFRun {
  int32_t FirstChar = 0;
  TVevFont Font = TVevFont::Null();

  static TRTFRun Create() { return TRTFRun(); }
  static TRTFRun Create(int32_t firstChar, const TVevFont& font) { return TRTFRun{firstChar, font}; }
  bool Equals(const TRTFRun& other) const { return FirstChar == other.FirstChar && Font == other.Font; }
  friend bool operator==(const TRTFRun& a, const TRTFRun& b) { return a.Equals(b); }

  // The raw form, sorted by position, one run per position (the last of equal positions wins);
  // fonts are added to the workbook's font table as needed.
  static std::vector<uint8_t> ToRawByteArray(TExcelFile& workbook, std::span<const TRTFRun> runs);
};

using TRTFRunArray = std::vector<TRTFRun>;

// Runs read from the raw form; a trailing partial entry is ignored.
TRTFRunArray TRTFRun_ToRTFRunArray(TExcelFile& workbook, std::span<const uint8_t> bytes);

// Orders runs by FirstChar.
struct RTFFirstCharComparer {
  bool operator()(const TRTFRun& a, const TRTFRun& b) const { return a.FirstChar < b.FirstChar; }
  static int32_t Compare(const TRTFRun& a, const TRTFRun& b) {
    return a.FirstChar < b.FirstChar ? -1 : a.FirstChar > b.FirstChar ? 1 : 0;
  }
};

using StringIntHashtable = TuDictionary<std::u16string, int32_t>;
using IntStringHashtable = TuDictionary<int32_t, std::u16string>;

// The font stack of the HTML reader.
class TFontState {
public:
  void Push(const TVevFont& font) { FStack.push_back(font); }
  // Font becomes the top of the stack, which is removed; nothing happens on an empty stack.
  void Pop(TVevFont& font) {
    if (FStack.empty()) return;
    font = std::move(FStack.back());
    FStack.pop_back();
  }
  size_t Count() const { return FStack.size(); }

private:
  std::vector<TVevFont> FStack;
};

enum class THtmlVersion : int32_t { Html_32 = 0, Html_401 = 1, XHTML_10 = 2, Html_5 = 3 };
enum class THtmlStyle : int32_t { Simple = 0, Css = 1 };
// How line breaks in text are written: left alone, as a line-feed character, or as a break tag.
enum class TEnterStyle : int32_t { Ignore = 0, Char10 = 1, Br = 2 };

// Options of the HTML font writer that callers pass through.
struct THtmlFontOptions {
  bool IgnoreFontName = false;
  bool IgnoreFontSize = false;
  bool IgnoreFontColor = false;
};

class TRichString {
public:
  TRichString() = default;
  TRichString(std::u16string text) : FValue(std::move(text)) {}
  TRichString(const char16_t* text) : FValue(text ? text : u"") {}
  TRichString(std::u16string text, std::span<const TRTFRun> runs);

  static TRichString Create() { return TRichString(); }
  static TRichString Create(std::u16string text) { return TRichString(std::move(text)); }
  static TRichString Create(std::u16string text, std::span<const TRTFRun> runs) {
    return TRichString(std::move(text), runs);
  }
  // Shares the array; the caller no longer changes it.
  static TRichString CreateWithoutCopy(std::u16string text, std::shared_ptr<const TRTFRunArray> runs);
  static TRichString Create(std::u16string text, std::span<const uint8_t> rawRuns, TExcelFile& workbook);
  static TRichString Create(std::u16string text, const TuList<TRTFRun>& runs);
  // The piece of source starting at `start` whose text is `text`, with the runs in effect there.
  static TRichString Create(std::u16string text, const TRichString& source, int32_t start);
  static TRichString FromHtml(std::u16string_view html, const TVevFormat& cellFormat, TExcelFile* workbook);

  const std::u16string& Value() const noexcept { return FValue; }
  const std::u16string& ToString() const noexcept { return FValue; }
  operator const std::u16string&() const noexcept { return FValue; }
  int32_t Get_Length() const noexcept { return static_cast<int32_t>(FValue.size()); }
  int32_t Get_RTFRunCount() const noexcept { return FRuns ? static_cast<int32_t>(FRuns->size()) : 0; }
  // Raises EArgumentOutOfRangeException for an index outside the runs.
  TRTFRun RTFRun(int32_t index) const;
  std::span<const TRTFRun> GetRuns() const noexcept {
    return FRuns ? std::span<const TRTFRun>(*FRuns) : std::span<const TRTFRun>();
  }
  const std::shared_ptr<const TRTFRunArray>& SharedRuns() const noexcept { return FRuns; }

  bool IsEmpty() const noexcept { return FValue.empty() && Get_RTFRunCount() == 0; }
  void Clear() {
    FValue.clear();
    FRuns.reset();
  }
  TRichString Clone() const;

  bool Equals(const TRichString& other) const;
  friend bool operator==(const TRichString& a, const TRichString& b) { return a.Equals(b); }
  friend TRichString operator+(const TRichString& a, const TRichString& b);

  TRichString Replace(std::u16string_view oldText, std::u16string_view newText) const {
    return Replace(oldText, newText, false);
  }
  TRichString Replace(std::u16string_view oldText, std::u16string_view newText, bool ignoreCase) const;

  void SetFromHtml(std::u16string_view html, const TVevFormat& cellFormat, TExcelFile* workbook,
                   bool twentiethsSizes = false);
  std::u16string ToHtml(TExcelFile* workbook, const TVevFormat& cellFormat, THtmlVersion version, THtmlStyle style,
                        TEnterStyle enterStyle, const THtmlFontOptions* fontOptions = nullptr,
                        bool option1 = false, bool option2 = false, double sizeScale = 1.0) const;

private:
  std::u16string FValue;
  std::shared_ptr<const TRTFRunArray> FRuns;
};

// The HTML layer used by rich strings.
namespace html {
struct TTagPos {
  std::u16string Text; // between the angle brackets
  int32_t Position;    // in the plain text
};
// Plain text (markup removed, entities decoded, break tags as line feeds) and the tags in order.
void Parse(std::u16string_view html, std::u16string& text, std::vector<TTagPos>& tags);
// Text with the reserved characters as entities and line breaks in the given style.
std::u16string Escape(std::u16string_view text, THtmlVersion version, TEnterStyle enterStyle);
// Pending closers, then the opening tags that express how `font` differs from `holder`; the
// pending closers become the closing tags of what was opened, innermost first.
std::u16string FontDifference(TExcelFile* workbook, const TVevFont& holder, const TVevFont& font, THtmlVersion version,
                              THtmlStyle style, const THtmlFontOptions* options, double sizeScale,
                              std::u16string& pendingClosers);
} // namespace html

} // namespace sarvex
