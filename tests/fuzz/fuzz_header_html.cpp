// libFuzzer harness of page header and footer texts as HTML: the first byte chooses the HTML
// version and the page's encoding, the rest is the text in UTF-16 little-endian. The conversion
// must not raise, and its output holds no markup but balanced style spans and line breaks, with
// no quote or angle bracket inside a style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/records/PageSetupRecords.h"

using namespace sarvex;

namespace {

TXlsFile& Workbook() {
  static TXlsFile* xls = [] {
    static TXlsFile file;
    file.NewFile(1);
    file.Set_ActiveFileName(u"/tmp/fuzz/book.xls");
    return &file;
  }();
  return *xls;
}

void CheckMarkup(const std::u16string& html, std::u16string_view endOfTag) {
  bool open = false;
  for (size_t i = 0; i < html.size(); ++i) {
    const char16_t c = html[i];
    if (c == u'\'' || c == u'>') std::abort();
    if (c != u'<') continue;
    const std::u16string_view rest = std::u16string_view(html).substr(i);
    if (rest.starts_with(u"<span style = '")) {
      if (open) std::abort();
      const size_t close = html.find(u"'>", i + 15);
      if (close == std::u16string::npos) std::abort();
      const std::u16string_view style = std::u16string_view(html).substr(i + 15, close - i - 15);
      if (style.find_first_of(u"'<>") != std::u16string_view::npos) std::abort();
      open = true;
      i = close + 1;
    } else if (rest.starts_with(u"</span>")) {
      if (!open) std::abort();
      open = false;
      i += 6;
    } else if (rest.starts_with(u"<br") && rest.substr(3).starts_with(endOfTag)) {
      i += 2 + endOfTag.size();
    } else {
      std::abort();
    }
  }
  if (open) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const THtmlVersion version = (data[0] & 1) ? THtmlVersion::XHTML_10 : THtmlVersion::Html_5;
  static const TEncoding latin(1252);
  const TEncoding* encoding = (data[0] & 2) ? &latin : nullptr;
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::u16string html = TPageHeaderFooterRecord::AsHtml(&Workbook(), text, u"", 3, 7, version, encoding,
                                                              nullptr, 46000.5, TSarvexFormatSettings::Invariant());
  CheckMarkup(html, version == THtmlVersion::XHTML_10 ? u" />" : u">");
  return 0;
}
