#include "import/OFXTagScanner.h"

#include "runtime/AsciiText.h"
#include "runtime/StrUtils.h"

#include <algorithm>

namespace morvaine {

namespace {

constexpr size_t npos = std::u16string::npos;
constexpr std::u16string_view CDataOpen = u"<![CDATA[";

// At the end of the text, a value also ends when the next line with text opens a tag (but not a CDATA
// section or a comment): the joined text would hold a "<" right there. True when the next line with text
// from lines[index] on does so; that line (trimmed) is then following, to become the text, and index
// moves past it. Called for every pair: a function of this file, built into the reading.
bool nextLineOpensTag(const runtime::TLines& lines, size_t& index, std::u16string_view& following) {
  size_t next = index;
  while (next < lines.size() && (following = runtime::TrimView(lines[next])).empty()) ++next;
  if (next == lines.size() || following.size() < 2 || following[0] != u'<' || following[1] == u'!') return false;
  index = next + 1;
  return true;
}

} // namespace

TOFXTagScanner::TOFXTagScanner(const runtime::TLines& lines) : FLines(lines) {}

bool TOFXTagScanner::findHeader() {
  while (FLineIndex < FLines.size()) {
    const std::u16string_view line = FLines[FLineIndex++];
    size_t at = line.find(u"<OFX>");
    if (at == npos) at = line.find(u"<OFC>");
    if (at == npos) continue;
    FHeaderFound = true;
    useLine(runtime::TrimView(line.substr(at + 5)));
    return true;
  }
  return false;
}

// Makes line (a view of the lines) the unread text.
void TOFXTagScanner::useLine(std::u16string_view line) {
  FText = line;
  FPos = 0;
  FBuffered = false;
}

// Joins the next line to the text, keeping every position in it; false when the lines run out.
bool TOFXTagScanner::more() {
  if (FTooLong || FLineIndex >= FLines.size()) return false;
  const std::u16string_view line = runtime::TrimView(FLines[FLineIndex]);
  if (FText.size() - FPos + line.size() > MaxJoinedLength) {
    FTooLong = true;
    FLine = FLineIndex + 1;
    return false;
  }
  ++FLineIndex;
  if (!FBuffered) {
    FBuffer.assign(FText);
    FBuffered = true;
  }
  FBuffer.append(line);
  FText = FBuffer;
  return true;
}

// Position of ch at or after from, joining further lines while the text has none; npos when the lines
// run out first.
size_t TOFXTagScanner::findOrRead(char16_t ch, size_t from) {
  for (;;) {
    const size_t p = FindEitherUnit(FText, from, ch, ch);
    if (p < FText.size()) return p;
    from = FText.size();
    if (!more()) return npos;
  }
}

size_t TOFXTagScanner::findTagEdgeOrRead(size_t from) {
  for (;;) {
    const size_t p = FindEitherUnit(FText, from, u'<', u'>');
    if (p < FText.size()) return p;
    // Text without either bracket can never become part of a tag: dropped, and the next line read as
    // it stands.
    if (FLineIndex >= FLines.size()) return npos;
    useLine(runtime::TrimView(FLines[FLineIndex++]));
    from = 0;
  }
}

size_t TOFXTagScanner::findTextOrRead(std::u16string_view text, size_t from) {
  for (;;) {
    const size_t p = FText.find(text, from);
    if (p != npos) return p;
    // The text may start within the last few units already read.
    from = FText.size() >= text.size() ? FText.size() - text.size() + 1 : 0;
    if (!more()) return npos;
  }
}

// True when a CDATA section starts at p (joining further lines while its opening is incomplete).
bool TOFXTagScanner::atCData(size_t p) {
  if (p + 1 >= FText.size() ? FLineIndex >= FLines.size() : FText[p + 1] != u'!') return false;
  for (;;) {
    const size_t have = std::min(FText.size() - p, CDataOpen.size());
    if (FText.substr(p, have) != CDataOpen.substr(0, have)) return false;
    if (have == CDataOpen.size()) return true;
    if (!more()) return false;
  }
}

const std::u16string& TOFXTagScanner::Tag() const {
  if (!FTagCopied) {
    FTag = runtime::UpperCase(FRawTag);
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
  const bool found = nextPair();
  if (!FTooLong) return found;
  FRawTag = FRawValue = {};
  FValueInLines = false;
  return false;
}

bool TOFXTagScanner::nextPair() {
  FTagCopied = FValueCopied = false;
  FRawTag = FRawValue = {};
  FValueInLines = false;
  if (!FHeaderFound && !findHeader()) return false;
  if (FBuffered && FPos > 4096 && FPos * 2 > FBuffer.size()) { // the pair read last is done with
    FBuffer.erase(0, FPos);
    FText = FBuffer;
    FPos = 0;
  }
  for (;;) {
    // Usually the text goes on with the tag and holds its end.
    const size_t lt = FPos < FText.size() && FText[FPos] == u'<' ? FPos : findTagEdgeOrRead(FPos);
    if (lt == npos) return false;
    if (FText[lt] == u'>') { // a ">" before any "<": dropped with the text before it
      FPos = lt + 1;
      continue;
    }
    size_t gt = FindEitherUnit(FText, lt + 1, u'>', u'>');
    if (gt == FText.size()) gt = findOrRead(u'>', FText.size());
    if (gt == npos) { // a tag without ">" at the end of the text is not handled
      useLine({});
      return false;
    }
    // The value runs to the next "<" that is not the start of a CDATA section; the content of such a
    // section is value text as it stands. Positions only until the end: joining lines moves the text.
    size_t next = FindEitherUnit(FText, gt + 1, u'<', u'<');
    if (next == FText.size()) {
      // The usual end of a value, read without joining.
      const size_t line = FLineIndex;
      if (std::u16string_view following; nextLineOpensTag(FLines, FLineIndex, following)) {
        // Both within the text, taken as they stand.
        const char16_t* const text = FText.data();
        FRawTag = std::u16string_view(text + lt, gt + 1 - lt);
        FRawValue = runtime::TrimView(std::u16string_view(text + gt + 1, FText.size() - gt - 1));
        FValueInLines = !FBuffered;
        useLine(following);
        FLine = line;
        return true;
      }
      next = findOrRead(u'<', FText.size());
      if (next == npos && gt + 1 == FText.size()) { // a tag that ends the text is not handled
        useLine({});
        return false;
      }
    }
    size_t valueEnd = next == npos ? FText.size() : next;
    bool cdata = false;
    FCData.clear();
    size_t from = gt + 1;
    while (next != npos && atCData(next)) {
      cdata = true;
      FCData.append(FText.substr(from, next - from));
      const size_t open = next + CDataOpen.size();
      const size_t close = findTextOrRead(u"]]>", open);
      FCData.append(FText.substr(open, (close == npos ? FText.size() : close) - open));
      if (close == npos) {
        from = valueEnd = FText.size();
        next = npos;
        break;
      }
      from = close + 3;
      next = findOrRead(u'<', from);
      valueEnd = next == npos ? FText.size() : next;
    }
    if (cdata) FCData.append(FText.substr(from, valueEnd - from));
    FPos = valueEnd;
    FRawTag = FText.substr(lt, gt + 1 - lt);
    FRawValue = runtime::TrimView(cdata ? std::u16string_view(FCData) : FText.substr(gt + 1, valueEnd - gt - 1));
    FValueInLines = !cdata && !FBuffered;
    if (!FTooLong) FLine = FLineIndex;
    return true;
  }
}

} // namespace morvaine
