// Page header and footer texts turned into HTML: literal text encoded, "&" codes turned into
// span styles or into the values they stand for.
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/FileName.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/HtmlEntities.h"
#include "sarvex/core/HtmlFontEventArgs.h"
#include "sarvex/core/HtmlTagCreator.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/PageHeaderFooterState.h"

namespace sarvex {

namespace {

// Font names are short; a longer one from a file is cut so that a text repeating its span many
// times cannot make the HTML grow with the square of the text.
constexpr size_t MaxFontNameLength = 255;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string Trimmed(std::u16string_view s) {
  const size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = s.find_last_not_of(u' ');
  return std::u16string(s.substr(first, last - first + 1));
}

class THeaderFooterHtml {
public:
  THeaderFooterHtml(TExcelFile* workbook, THtmlVersion version, const TEncoding* encoding)
      : FWorkbook(workbook), FVersion(version), FEncoding(encoding) {
    State.Init();
  }

  TPageHeaderFooterState State;

  // A piece of literal text, after the span its state asks for.
  void AddText(std::u16string_view text) {
    if (text.empty()) return;
    AddAttributes();
    FHtml += THtmlEntities::EncodeAsHtml(text, FVersion, FEncoding);
  }

  // Markup added as it is (line breaks, the picture tag).
  void AddMarkup(std::u16string_view markup) { FHtml += markup; }

  // Closes the span that is open, when one is.
  std::u16string FinishText() {
    if (!FOpenStyle.empty()) FHtml += u"</span>";
    FOpenStyle.clear();
    return std::move(FHtml);
  }

private:
  // Opens the span that carries the state, closing the one open when the style differs.
  void AddAttributes() {
    std::u16string style;
    std::u16string decoration;
    if (State.Underline || State.DoubleUnderline) decoration = u"underline";
    if (State.StrikeOut) decoration += u" line-through";
    if (!decoration.empty()) style += u"text-decoration:" + decoration + u";";
    if (State.DoubleUnderline && !State.StrikeOut)
      style += u"text-decoration-line:underline;text-decoration-style:double;";
    if (State.Bold) style += u"font-weight:bold;";
    if (State.Italic) style += u"font-style: italic;";
    if (State.Subscript) style += u"vertical-align:sub;";
    if (State.Superscript) style += u"vertical-align:super;";
    if (State.FontSize != 10) style += u"font-size:" + Convert::ToString(static_cast<int64_t>(State.FontSize)) + u"pt;";
    if (!State.FontColor.Get_IsAutomatic()) {
      std::u16string color;
      THtmlColors::WriteHeaderColor(State.FontColor, FWorkbook, color);
      style += u"color:" + color + u";";
    }
    if (!State.FontName.empty()) style += u"font-family:" + State.FontName + u";";
    if (style == FOpenStyle) return;
    if (!FOpenStyle.empty()) FHtml += u"</span>";
    if (!style.empty())
      FHtml += u"<span style = '" + THtmlEntities::FitToEncoding(THtmlTagCreator::AttributeEncode(style), FEncoding) + u"'>";
    FOpenStyle = std::move(style);
  }

  TExcelFile* FWorkbook;
  THtmlVersion FVersion;
  const TEncoding* FEncoding;
  std::u16string FHtml;
  std::u16string FOpenStyle;
};

} // namespace

std::u16string TPageHeaderFooterRecord::AsHtml(
    TExcelFile* workbook, std::u16string_view sourceText, std::u16string_view imageTag, int32_t currentPage,
    int32_t pageCount, THtmlVersion version, const TEncoding* encoding,
    const std::function<void(TSarvexObject*, THtmlFontEventArgs&)>& fontEvent, double now,
    const TSarvexFormatSettings& settings) {
  // The "&" appended ends the last piece of literal text like every other piece.
  std::u16string text(sourceText);
  text += u'&';
  const size_t size = text.size();
  THeaderFooterHtml html(workbook, version, encoding);
  TPageHeaderFooterState& state = html.State;
  size_t pos = 0;
  size_t skip = 0;
  while (pos < size) {
    size_t found = text.find_first_of(u"&\n", pos + skip);
    skip = 0;
    if (found == std::u16string::npos) found = size;
    html.AddText(std::u16string_view(text).substr(pos, found - pos));
    if (found >= size) break;
    pos = found + 1;
    if (text[found] == u'\n') {
      html.AddMarkup(u"<br");
      html.AddMarkup(THtmlEntities::EndOfTag(version));
      continue;
    }
    if (pos >= size) break; // the "&" at the very end
    const char16_t code = text[pos];
    switch (code) {
    case u'U':
      state.Underline = !state.Underline;
      state.DoubleUnderline = false;
      break;
    case u'E':
      state.DoubleUnderline = !state.DoubleUnderline;
      state.Underline = false;
      break;
    case u'S': state.StrikeOut = !state.StrikeOut; break;
    case u'B':
    case u'b': state.Bold = !state.Bold; break;
    case u'I':
    case u'i': state.Italic = !state.Italic; break;
    case u'Y':
      state.Subscript = !state.Subscript;
      state.Superscript = false;
      break;
    case u'X':
      state.Superscript = !state.Superscript;
      state.Subscript = false;
      break;
    case u'G': html.AddMarkup(imageTag); break;
    case u'&':
      // Not consumed: the next search starts after it, so it stays literal text.
      skip = 1;
      continue;
    case u'"': {
      const size_t close = text.find(u'"', pos + 1);
      // Without a closing quote the quote and what follows stay literal text.
      if (close == std::u16string::npos) continue;
      const std::u16string_view inside = std::u16string_view(text).substr(pos + 1, close - pos - 1);
      const size_t comma = inside.find(u',');
      const std::u16string_view name = comma == std::u16string_view::npos ? inside : inside.substr(0, comma);
      const std::u16string_view style =
          comma == std::u16string_view::npos ? std::u16string_view() : inside.substr(comma + 1);
      if (Trimmed(name) != u"-") {
        THtmlFontEventArgs args(workbook, TVevFont::Create(),
                                THtmlTagCreator::CssFontFamily(name.substr(0, std::min(name.size(), MaxFontNameLength))));
        if (fontEvent) fontEvent(workbook, args);
        state.FontName = std::move(args.FontFamily);
      }
      state.Bold = style.find(u"Bold") != std::u16string_view::npos;
      state.Italic = style.find(u"Italic") != std::u16string_view::npos;
      pos = close + 1;
      continue;
    }
    case u'K': {
      // A malformed colour code is taken as the automatic colour; its six characters are passed.
      const size_t after = std::min(size, pos + 7);
      int32_t colorPos = static_cast<int32_t>(pos);
      bool read = false;
      try {
        THtmlColors::ReadHeaderColor(text, colorPos, state.FontColor);
        read = true;
      } catch (const EConvertError&) {
      } catch (const ESarvexException&) {
      }
      if (!read) {
        state.FontColor = TExcelColor::Automatic();
        colorPos = static_cast<int32_t>(after);
      }
      pos = static_cast<size_t>(
          std::clamp<int64_t>(colorPos, static_cast<int64_t>(pos + 1), static_cast<int64_t>(size)));
      continue;
    }
    case u'A':
      if (workbook) html.AddText(workbook->GetSheetName(workbook->Get_ActiveSheet()));
      break;
    case u'D': html.AddText(Convert::ToShortDateString(settings, now)); break;
    case u'T': html.AddText(Convert::ToShortTimeString(settings, now)); break;
    case u'P': html.AddText(Convert::ToString(static_cast<int64_t>(currentPage))); break;
    case u'N': html.AddText(Convert::ToString(static_cast<int64_t>(pageCount))); break;
    case u'F':
      if (workbook) html.AddText(morvaine::runtime::ExtractFileName(workbook->Get_ActiveFileName()));
      break;
    case u'Z':
      if (workbook) html.AddText(workbook->Get_ActiveFileName());
      break;
    default:
      if (code >= u'0' && code <= u'9') {
        // The size is every digit that follows; a huge number stays at the largest size.
        int64_t value = 0;
        while (pos < size && text[pos] >= u'0' && text[pos] <= u'9') {
          value = std::min<int64_t>(value * 10 + (text[pos] - u'0'), std::numeric_limits<int32_t>::max());
          ++pos;
        }
        state.FontSize = static_cast<int32_t>(value);
        continue;
      }
      // Section codes and unknown codes are dropped, a character outside the basic plane whole.
      if (IsHighSurrogate(code) && pos + 1 < size && IsLowSurrogate(text[pos + 1])) ++pos;
      break;
    }
    ++pos;
  }
  return html.FinishText();
}

} // namespace sarvex
