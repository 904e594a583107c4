#pragma once
// The tag scanner of the OFX reader: cuts the lines of an OFX-family file into (tag, value) pairs.
#include "runtime/TextFile.h"

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvaine {

// The position of the first unit of text at or after from that is a or b (the same unit twice for
// one); text.size() when there is none. Eight units at a time where the processor allows: every tag and
// value of a statement is found this way.
inline size_t FindEitherUnit(std::u16string_view text, size_t from, char16_t a, char16_t b) {
  const char16_t* const data = text.data();
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb))));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask)) / 2;
  }
#endif
  for (; i < n; ++i)
    if (data[i] == a || data[i] == b) return i;
  return n;
}

// Nothing is read before the first line holding "<OFX>" or "<OFC>"; later lines are trimmed and joined
// without a separator, so a value broken over two lines is joined without a blank. The content of a
// CDATA section in a value is taken as it stands.
class TOFXTagScanner {
public:
  // The lines are read, never changed; they (and the text they view) must outlive the scanner.
  explicit TOFXTagScanner(const runtime::TLines& lines);
  // Not copied: the pair read lies in the scanner's own buffer.
  TOFXTagScanner(const TOFXTagScanner&) = delete;
  TOFXTagScanner& operator=(const TOFXTagScanner&) = delete;

  // The longest text joined from several lines for one tag and its value. A piece running over lines
  // beyond it ends the reading (TooLong), so a file without "<" for long costs no copy of itself.
  static constexpr size_t MaxJoinedLength = size_t(1) << 20;

  // Moves to the next pair; false once the text is exhausted, or when a piece ran over lines beyond
  // MaxJoinedLength (TooLong).
  bool Next();
  // True once Next stopped at a piece too long; Line then names where it was given up.
  bool TooLong() const { return FTooLong; }
  // The line (1-based) where the pair read last ends.
  size_t Line() const { return FLine; }

  // The tag in upper case with its brackets ("<STMTTRN>", "</STMTTRN>").
  const std::u16string& Tag() const;
  // The text after the tag up to the next "<", trimmed; empty for aggregates and closing tags.
  const std::u16string& Value() const;

  // The same without a copy, valid until the next call of Next: the tag's letters may be in either
  // case.
  std::u16string_view RawTag() const { return FRawTag; }
  std::u16string_view RawValue() const { return FRawValue; }
  // True when RawValue views the text of the lines, valid as long as they are.
  bool ValueInLines() const { return FValueInLines; }

private:
  bool findHeader();
  bool nextPair();
  bool more();
  void useLine(std::u16string_view line);
  size_t findOrRead(char16_t ch, size_t from);
  size_t findTagEdgeOrRead(size_t from);
  size_t findTextOrRead(std::u16string_view text, size_t from);
  bool atCData(size_t p);

  const runtime::TLines& FLines;
  size_t FLineIndex = 0;
  bool FHeaderFound = false;
  // The text joined from the lines read so far, everything before FPos consumed. Usually a view of the
  // current line; only a piece that runs over lines is joined, in FBuffer (FBuffered), which drops its
  // consumed text once that is the larger part, so it stays near the size of the longest piece.
  std::u16string_view FText;
  size_t FPos = 0;
  bool FBuffered = false;
  std::u16string FBuffer;
  // The pair read: views into the lines, FBuffer, or FCData when a CDATA section made the value.
  std::u16string_view FRawTag, FRawValue;
  std::u16string FCData;
  mutable std::u16string FTag, FValue;
  mutable bool FTagCopied = false, FValueCopied = false;
  bool FValueInLines = false;
  bool FTooLong = false;
  size_t FLine = 0;
};

} // namespace morvaine
