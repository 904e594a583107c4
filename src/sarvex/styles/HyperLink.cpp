/*
 * Converts between two hyperlink forms, one that keeps text and mark apart and one with a single
 * Url, and orders the latter. JoinTextAndMark and ParseUrl join and split at '#', and GetLinkType
 * derives the kind from the Url's prefix.
 */
#include "sarvex/styles/HyperLink.h"

namespace sarvex {

namespace {

int32_t HyperLinkSign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
int32_t HyperLinkCompareBool(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

} // namespace

bool THyperLink::IsNull() const {
  // A LinkType other than URL makes the link non-null even when its strings are empty.
  return LinkType == THyperLinkType::URL && Text.empty() && Description.empty() && TargetFrame.empty() &&
         TextMark.empty();
}

THyperLink::operator TDrawingHyperlink() const {
  if (IsNull()) return TDrawingHyperlink::Null();
  return TDrawingHyperlink::Create(TDrawingHyperlink::JoinTextAndMark(Text, TextMark), TargetFrame, Hint, u"", false,
                                   true, false);
}

int32_t TDrawingHyperlink::CompareTo(const TDrawingHyperlink& other) const {
  // A later field counts only when those before it are equal.
  if (int32_t c = HyperLinkSign(Url.compare(other.Url))) return c;
  if (int32_t c = HyperLinkSign(TargetFrame.compare(other.TargetFrame))) return c;
  if (int32_t c = HyperLinkSign(Tooltip.compare(other.Tooltip))) return c;
  if (int32_t c = HyperLinkSign(Action.compare(other.Action))) return c;
  if (int32_t c = HyperLinkCompareBool(HighlightClick, other.HighlightClick)) return c;
  if (int32_t c = HyperLinkCompareBool(History, other.History)) return c;
  return HyperLinkCompareBool(EndSound, other.EndSound);
}

std::u16string TDrawingHyperlink::JoinTextAndMark(std::u16string_view text, std::u16string_view mark) {
  std::u16string result(text);
  if (mark.empty()) return result;
  result += u'#';
  result += mark;
  return result;
}

void TDrawingHyperlink::ParseUrl(std::u16string_view url, std::u16string& text, std::u16string& mark) {
  // The first '#' splits, so a#b#c gives a and b#c. The url must not view text's own buffer, which
  // is overwritten before mark is read.
  const size_t hash = url.find(u'#');
  if (hash == std::u16string_view::npos) {
    text = url;
    mark.clear();
    return;
  }
  text = url.substr(0, hash);
  mark = url.substr(hash + 1);
}

THyperLinkType TDrawingHyperlink::GetLinkType(std::u16string_view url) {
  if (url.empty() || url.starts_with(u"#")) return THyperLinkType::CurrentWorkbook;
  // Must precede the next test, whose shorter prefix also matches these urls.
  if (url.starts_with(u"file:///\\")) return THyperLinkType::UNC;
  if (url.starts_with(u"file:///")) return THyperLinkType::LocalFile;
  return THyperLinkType::URL;
}

TDrawingHyperlink::operator THyperLink() const {
  if (IsNull()) return THyperLink::Null();
  std::u16string text, mark;
  ParseUrl(Url, text, mark);
  // For example, #A1 gives CurrentWorkbook, an empty text and the mark A1.
  return THyperLink::Create(GetLinkType(Url), std::move(text), u"", TargetFrame, std::move(mark), Tooltip);
}

} // namespace sarvex
