#include "sarvex/xlsx/XlsxRichStringWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"

namespace sarvex {

void TXlsxRichStringWriter::WriteRichOrPlainText(TOpenXmlWriter& writer, TExcelFile& xls, const TExcelString& text) {
  if (text.Get_HasRichText()) WriteRichText(writer, xls, text);
  else WriteT(writer, text.Text);
}

void TXlsxRichStringWriter::WriteRichOrPlainText(TOpenXmlWriter& writer, TExcelFile& xls, std::u16string_view text,
                                                 bool hasRuns, std::span<const uint8_t> runs) {
  if (!hasRuns) return WriteT(writer, text);
  std::vector<TRTFRun> fonts;
  fonts.reserve(runs.size() / 4);
  for (size_t at = 0; at + 4 <= runs.size(); at += 4) {
    const auto firstChar = static_cast<int32_t>(runs[at] | (runs[at + 1] << 8));
    const auto fontIndex = static_cast<int32_t>(runs[at + 2] | (runs[at + 3] << 8));
    fonts.push_back(TRTFRun::Create(firstChar, xls.GetFont(fontIndex)));
  }
  WriteRichText(writer, xls, fonts, text);
}

void TXlsxRichStringWriter::WriteRichOrPlainText(TOpenXmlWriter& writer, TExcelFile& xls, const TRichString& text) {
  WriteRichText(writer, xls, text.GetRuns(), text.Value());
}

void TXlsxRichStringWriter::WriteRichText(TOpenXmlWriter& writer, TExcelFile& xls, const TExcelString& text) {
  // Only whole 4-byte entries that are really stored count.
  const size_t bytes = std::min<size_t>(text.RichText.size(), text.RichTextSize > 0 ? size_t(text.RichTextSize) : 0);
  WriteRichOrPlainText(writer, xls, text.Text, true, std::span<const uint8_t>(text.RichText.data(), bytes));
}

void TXlsxRichStringWriter::WriteRichText(TOpenXmlWriter& writer, TExcelFile&, std::span<const TRTFRun> runs,
                                          std::u16string_view text) {
  if (runs.empty()) {
    WriteT(writer, text);
    return;
  }
  const auto length = static_cast<int32_t>(text.size());
  // Positions past the text are clamped, so a stale run cannot reach outside it.
  const auto clamp = [length](int32_t p) { return p < 0 ? 0 : (p > length ? length : p); };
  const int32_t first = clamp(runs.front().FirstChar);
  if (first > 0) {
    writer.WriteStartElement(u"r", false);
    WriteT(writer, text.substr(0, static_cast<size_t>(first)));
    writer.WriteEndElement();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const int32_t start = clamp(runs[i].FirstChar);
    const int32_t end = i + 1 < runs.size() ? clamp(runs[i + 1].FirstChar) : length;
    if (end <= start) continue;
    writer.WriteStartElement(u"r", false);
    WriteRPr(writer, runs[i].Font);
    WriteT(writer, text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    writer.WriteEndElement();
  }
}

void TXlsxRichStringWriter::WriteT(TOpenXmlWriter& writer, std::u16string_view text) {
  writer.WriteElement(u"t", text, true);
}

bool TXlsxRichStringWriter::ComposePlainItem(std::string& item, std::u16string_view text) {
  item.clear();
  return AppendPlainItem(item, text);
}

namespace {
// No '&', '<', '>' or '"' to escape, no '_' that could start an escape sequence, no space at an
// end or beside another (which would ask for xml:space), and nothing outside printable ASCII.
// Checked before anything is added; the item is then the characters between its tags.
template <class TUnit>
bool AppendPlainUnits(std::string& items, std::span<const TUnit> text) {
  static constexpr std::string_view Open = "<si><t>", Close = "</t></si>";
  // What each character is: taken as it is, a space, or refused (bit 0).
  constexpr uint8_t Char = 0, Refused = 1, Space = 2;
  static constexpr auto Kinds = [=] {
    std::array<uint8_t, 256> kinds{};
    kinds.fill(Refused);
    for (char16_t c = 0x21; c <= 0x7E; ++c)
      kinds[c] = c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'_' ? Char : Refused;
    kinds[u' '] = Space;
    return kinds;
  }();
  if (text.empty() || text.front() == u' ' || text.back() == u' ') return false;
  // Without a branch per character: a refused one sets bit 0 of bad, a space after a space bit 1.
  uint32_t bad = 0, previous = Char;
  for (const TUnit c : text) {
    const uint32_t kind = c < Kinds.size() ? Kinds[c] : Refused;
    bad |= kind & (previous | Refused);
    previous = kind;
  }
  if (bad != 0) return false;
  const size_t start = items.size();
  items.resize(start + Open.size() + text.size() + Close.size());
  char* out = std::copy(Open.begin(), Open.end(), items.data() + start);
  if constexpr (sizeof(TUnit) == 1) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  } else {
    out = std::transform(text.begin(), text.end(), out, [](TUnit c) { return static_cast<char>(c); });
  }
  std::copy(Close.begin(), Close.end(), out);
  return true;
}
} // namespace

bool TXlsxRichStringWriter::AppendPlainItem(std::string& items, std::u16string_view text) {
  return AppendPlainUnits(items, std::span<const char16_t>(text.data(), text.size()));
}

bool TXlsxRichStringWriter::AppendPlainItem(std::string& items, std::span<const uint8_t> text) {
  return AppendPlainUnits(items, text);
}

void TXlsxRichStringWriter::WriteRPr(TOpenXmlWriter& writer, const TVevFont& font) {
  writer.WriteStartElement(u"rPr", false);
  TXlsxFontReaderWriter::WriteFont(writer, font, false, TVevApplyFont::Null());
  writer.WriteEndElement();
}

} // namespace sarvex
