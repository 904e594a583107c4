#pragma once
// The two forms of a hyperlink: that of a cell range as the workbook API hands it out, and the
// DrawingML link of a shape or text run, with the conversions between them.
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

enum class THyperLinkType : int32_t { URL = 0, LocalFile = 1, UNC = 2, CurrentWorkbook = 3 };

struct TDrawingHyperlink;

struct THyperLink {
  THyperLinkType LinkType = THyperLinkType::URL;
  std::u16string Description;
  std::u16string TargetFrame;
  // The place inside the target, written after "#" in a URL.
  std::u16string TextMark;
  // URL, file or network path; empty for a place in this workbook.
  std::u16string Text;
  std::u16string Hint;

  static THyperLink Create() { return {}; }
  static THyperLink Null() { return {}; }
  static THyperLink Create(THyperLinkType linkType, std::u16string text, std::u16string description,
                           std::u16string targetFrame, std::u16string textMark, std::u16string hint = u"") {
    return {linkType, std::move(description), std::move(targetFrame), std::move(textMark), std::move(text),
            std::move(hint)};
  }
  // A URL link without text, description, frame or mark; the hint does not count.
  bool IsNull() const;

  // The link's URL with its mark; a null link gives the null drawing link.
  operator TDrawingHyperlink() const;
  friend bool operator==(const THyperLink&, const THyperLink&) = default;
};

struct TDrawingHyperlink {
  std::u16string Url;
  std::u16string TargetFrame;
  bool History = false;
  bool HighlightClick = false;
  bool EndSound = false;
  std::u16string Tooltip;
  std::u16string Action;

  static TDrawingHyperlink Create() { return {}; }
  static TDrawingHyperlink Null() { return {}; }
  static TDrawingHyperlink Create(std::u16string url, std::u16string targetFrame, std::u16string tooltip,
                                  std::u16string action, bool highlightClick, bool history, bool endSound) {
    return {std::move(url), std::move(targetFrame), history, highlightClick, endSound, std::move(tooltip),
            std::move(action)};
  }
  bool IsNull() const { return Url.empty(); }
  bool HasValue() const { return !Url.empty(); }
  TDrawingHyperlink Clone() const {
    return Create(Url, TargetFrame, Tooltip, Action, HighlightClick, History, EndSound);
  }
  static TDrawingHyperlink CloneLink(const TDrawingHyperlink& link) { return link.IsNull() ? Null() : link.Clone(); }

  // Url, frame, tooltip and action ordinally, then the three flags (false first).
  int32_t CompareTo(const TDrawingHyperlink& other) const;
  bool Equals(const TDrawingHyperlink& other) const { return CompareTo(other) == 0; }
  friend bool operator==(const TDrawingHyperlink& a, const TDrawingHyperlink& b) { return a.Equals(b); }

  static std::u16string JoinTextAndMark(std::u16string_view text, std::u16string_view mark);
  // Splits at the first "#".
  static void ParseUrl(std::u16string_view url, std::u16string& text, std::u16string& mark);
  // Guessed from the prefix (case-sensitive): "#" or empty a place in this workbook,
  // "file:///\" a network path, "file:///" a file, anything else a URL.
  static THyperLinkType GetLinkType(std::u16string_view url);

  // The link kind from the URL, text and mark split at "#"; the description stays empty.
  operator THyperLink() const;
};

} // namespace sarvex
