#include "import/OFXTagScanner.h"

#include "runtime/AsciiText.h"
#include "runtime/StrUtils.h"

#include <algorithm>

namespace morvaine {

namespace {

constexpr size_t npos = std::u16string::npos;
constexpr std::u16string_view CDataOpen = u"<![CDATA[";

} // namespace

TOFXTagScanner::TOFXTagScanner(std::span<const std::u16string_view> lines) : FLines(lines) {}

bool TOFXTagScanner::findHeader() {
  while (FLineIndex < FLines.size()) {
    const std::u16string_view line = FLines[FLineIndex++];
    size_t at = line.find(u"<OFX>");
    if (at == npos) at = line.find(u"<OFC>");
    if (at == npos) continue;
    FHeaderFound = true;
    FPending.assign(runtime::TrimView(line.substr(at + 5)));
    FPos = 0;
    return true;
  }
  return false;
}

bool TOFXTagScanner::appendLine() {
  if (FLineIndex >= FLines.size()) return false;
  FPending.append(runtime::TrimView(FLines[FLineIndex++]));
  return true;
}

// Position of ch at or after from, reading further lines while the pending text has none; npos when
// the lines run out first.
size_t TOFXTagScanner::findOrRead(char16_t ch, size_t from) {
  for (;;) {
    const char16_t* const begin = FPending.data();
    const char16_t* const end = begin + FPending.size();
    const char16_t* p = std::find(begin + from, end, ch);
    if (p != end) return static_cast<size_t>(p - begin);
    from = FPending.size();
    if (!appendLine()) return npos;
  }
}

size_t TOFXTagScanner::findTagEdgeOrRead(size_t from) {
  for (;;) {
    const char16_t* const begin = FPending.data();
    const char16_t* const end = begin + FPending.size();
    const char16_t* p = std::find_if(begin + from, end, [](char16_t c) { return c == u'<' || c == u'>'; });
    if (p != end) return static_cast<size_t>(p - begin);
    // Text without either bracket can never become part of a tag: dropped now, so that a long run of
    // it does not pile up.
    FPending.clear();
    FPos = from = 0;
    if (!appendLine()) return npos;
  }
}

size_t TOFXTagScanner::findTextOrRead(std::u16string_view text, size_t from) {
  for (;;) {
    const size_t p = FPending.find(text, from);
    if (p != npos) return p;
    // The text may start within the last few units already read.
    from = FPending.size() >= text.size() ? FPending.size() - text.size() + 1 : 0;
    if (!appendLine()) return npos;
  }
}

// True when a CDATA section starts at p (reading further lines while its opening is incomplete).
bool TOFXTagScanner::atCData(size_t p) {
  if (p + 1 >= FPending.size() ? FLineIndex >= FLines.size() : FPending[p + 1] != u'!') return false;
  for (;;) {
    const size_t have = std::min(FPending.size() - p, CDataOpen.size());
    if (std::u16string_view(FPending).substr(p, have) != CDataOpen.substr(0, have)) return false;
    if (have == CDataOpen.size()) return true;
    if (!appendLine()) return false;
  }
}

void TOFXTagScanner::compact() {
  if (FPos > 4096 && FPos * 2 > FPending.size()) {
    FPending.erase(0, FPos);
    FPos = 0;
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
  FTagCopied = FValueCopied = false;
  FRawTag = FRawValue = {};
  if (!FHeaderFound && !findHeader()) return false;
  compact();
  for (;;) {
    const size_t lt = findTagEdgeOrRead(FPos);
    if (lt == npos) return false;
    if (FPending[lt] == u'>') { // a ">" before any "<": dropped with the text before it
      FPos = lt + 1;
      continue;
    }
    const size_t gt = findOrRead(u'>', lt + 1);
    if (gt == npos) { // a tag without ">" at the end of the text is not handled
      FPending.clear();
      FPos = 0;
      return false;
    }
    size_t next = findOrRead(u'<', gt + 1);
    if (next == npos && gt + 1 == FPending.size()) { // a tag that ends the text is not handled
      FPending.clear();
      FPos = 0;
      return false;
    }
    // The value runs to the next "<" that is not the start of a CDATA section; the content of such a
    // section is value text as it stands. Positions only: reading on may move the buffer.
    size_t valueEnd = next == npos ? FPending.size() : next;
    bool cdata = false;
    FCData.clear();
    size_t from = gt + 1;
    while (next != npos && atCData(next)) {
      cdata = true;
      FCData.append(FPending, from, next - from);
      const size_t open = next + CDataOpen.size();
      const size_t close = findTextOrRead(u"]]>", open);
      FCData.append(FPending, open, (close == npos ? FPending.size() : close) - open);
      if (close == npos) {
        from = valueEnd = FPending.size();
        next = npos;
        break;
      }
      from = close + 3;
      next = findOrRead(u'<', from);
      valueEnd = next == npos ? FPending.size() : next;
    }
    if (cdata) FCData.append(FPending, from, valueEnd - from);
    FPos = valueEnd;
    const std::u16string_view pending(FPending);
    FRawTag = pending.substr(lt, gt + 1 - lt);
    FRawValue = runtime::TrimView(cdata ? std::u16string_view(FCData) : pending.substr(gt + 1, valueEnd - gt - 1));
    return true;
  }
}

} // namespace morvaine
