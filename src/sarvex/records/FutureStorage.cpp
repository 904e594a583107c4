/*
 * Filters and stores XML fragments that are kept as text. RemoveIncompatible scans a fragment
 * token by token, copies what lies outside AlternateContent blocks unchanged and puts the content
 * of their Fallback elements in place of the blocks. NextToken finds the bounds of one token and
 * ElementEnd uses it to find the end of a whole element; neither builds a tree. TFutureStorage
 * owns the resulting records in order of arrival.
 */
#include "sarvex/records/FutureStorage.h"

namespace sarvex {

namespace {

// One markup token of a kept fragment, found by a plain scan that keeps every byte as it was.
struct TToken {
  enum TKind { Start, End, Other } Kind = Other;
  bool SelfClosing = false;
  size_t Begin = 0, End_ = 0; // [Begin, End_) in the text
  // A view into the scanned text, valid as long as that text is.
  std::u16string_view LocalName;
};

bool IsNameEnd(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'/' || c == u'>';
}

// The token starting at text[pos] == '<'; text that is not well formed ends the scan.
bool NextToken(std::u16string_view text, size_t pos, TToken& token) {
  // Callers reuse one token, so it is reset first; comments, CDATA and declarations then keep the
  // kind Other.
  token = TToken{};
  token.Begin = pos;
  const auto skipTo = [&](std::u16string_view terminator) {
    const size_t e = text.find(terminator, pos);
    if (e == std::u16string_view::npos) return false;
    token.End_ = e + terminator.size();
    return true;
  };
  // The longer openings are tested first, since a comment or CDATA section may hold a closing
  // angle bracket that would end the general case below too early.
  if (text.substr(pos, 4) == u"<!--") return skipTo(u"-->");
  if (text.substr(pos, 9) == u"<![CDATA[") return skipTo(u"]]>");
  if (text.substr(pos, 2) == u"<?" || text.substr(pos, 2) == u"<!") return skipTo(u">");
  size_t p = pos + 1;
  if (p < text.size() && text[p] == u'/') {
    token.Kind = TToken::End;
    ++p;
  } else {
    token.Kind = TToken::Start;
  }
  const size_t nameStart = p;
  while (p < text.size() && !IsNameEnd(text[p])) ++p;
  std::u16string_view name = text.substr(nameStart, p - nameStart);
  const size_t colon = name.find(u':');
  // The prefix is dropped, so mc:Fallback and Fallback count as the same name.
  token.LocalName = colon == std::u16string_view::npos ? name : name.substr(colon + 1);
  // Inside quotes a closing angle bracket is plain attribute text. The scan begins right at the
  // end of the name, so a slash that directly follows the name is seen as well.
  char16_t quote = 0, prev = 0;
  for (; p < text.size(); ++p) {
    const char16_t c = text[p];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      token.SelfClosing = token.Kind == TToken::Start && prev == u'/';
      token.End_ = p + 1;
      return true;
    }
    prev = c;
  }
  return false;
}

// The end of the element whose start token is given (just past its end tag), counting depth.
size_t ElementEnd(std::u16string_view text, const TToken& start, size_t& innerBegin, size_t& innerEnd) {
  innerBegin = innerEnd = start.End_;
  if (start.SelfClosing) return start.End_;
  // Depth counts start and end tags without comparing names. An element holding one child goes 1,
  // 2, 1, 0 and ends at the 0; self-closing tags leave it unchanged.
  int64_t depth = 1;
  size_t pos = start.End_;
  TToken t;
  while ((pos = text.find(u'<', pos)) != std::u16string_view::npos) {
    if (!NextToken(text, pos, t)) break;
    if (t.Kind == TToken::Start && !t.SelfClosing) ++depth;
    if (t.Kind == TToken::End && --depth == 0) {
      innerEnd = t.Begin;
      return t.End_;
    }
    pos = t.End_;
  }
  // Without a matching end tag the element takes in the rest of the text.
  innerEnd = text.size();
  return text.size();
}

} // namespace

std::u16string TFutureStorageRecord::RemoveIncompatible(std::u16string_view xml) {
  std::u16string result;
  if (xml.empty()) return result;
  result.reserve(xml.size());
  // Everything before copied is already in the result or was dropped; pos is where the scan goes
  // on. Text A, a block with Choice X and Fallback Y, then B gives AYB.
  size_t copied = 0, pos = 0;
  TToken t;
  while ((pos = xml.find(u'<', pos)) != std::u16string_view::npos) {
    // An unterminated token ends the filtering, and the remainder is appended as it stands.
    if (!NextToken(xml, pos, t)) break;
    if (t.Kind != TToken::Start || t.LocalName != u"AlternateContent") {
      pos = t.End_;
      continue;
    }
    result.append(xml.substr(copied, pos - copied));
    size_t innerBegin, innerEnd;
    const size_t blockEnd = ElementEnd(xml, t, innerBegin, innerEnd);
    // Only a Fallback survives: its content takes the place of the whole block.
    size_t child = innerBegin;
    TToken c;
    while ((child = xml.find(u'<', child)) != std::u16string_view::npos && child < innerEnd) {
      if (!NextToken(xml, child, c)) break;
      if (c.Kind != TToken::Start) {
        child = c.End_;
        continue;
      }
      size_t fb, fe;
      const size_t childEnd = ElementEnd(xml, c, fb, fe);
      // A fallback may hold further blocks, hence the recursion. The scan jumps from child to
      // child, so a Fallback nested inside a Choice is not picked up.
      if (c.LocalName == u"Fallback") result += RemoveIncompatible(xml.substr(fb, fe - fb));
      child = childEnd;
    }
    pos = copied = blockEnd;
  }
  result.append(xml.substr(copied));
  return result;
}

void TFutureStorage::Add(std::unique_ptr<TFutureStorage>& storage, std::unique_ptr<TFutureStorageRecord> record) {
  // Tested first, so that a null record does not create an empty storage.
  if (!record) return;
  if (!storage) storage = std::make_unique<TFutureStorage>();
  storage->FItems.push_back(std::move(record));
}

std::unique_ptr<TFutureStorage> TFutureStorage::Clone(const TFutureStorage* storage) {
  if (!storage) return nullptr;
  auto copy = std::make_unique<TFutureStorage>();
  for (const auto& item : storage->FItems) {
    std::unique_ptr<TBaseRecord> clone = item->MemberwiseClone();
    // The virtual clone keeps the derived type with its parent tag and URI. The items are all
    // TFutureStorageRecord objects, which makes the cast valid.
    copy->FItems.emplace_back(static_cast<TFutureStorageRecord*>(clone.release()));
  }
  return copy;
}

bool TFutureStorage::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TFutureStorage*>(other);
  if (!o || o->FItems.size() != FItems.size()) return false;
  // Each record has a single owner, so a clone of a storage with items counts as different, while
  // two empty storages are equal.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() != o->FItems[i].get()) return false;
  return true;
}

} // namespace sarvex
