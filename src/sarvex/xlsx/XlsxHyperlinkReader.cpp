#include "sarvex/xlsx/XlsxHyperlinkReader.h"

#include <memory>

#include "runtime/StrUtils.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

namespace {
constexpr int32_t XlsxRowCount = 1048576;
constexpr int32_t XlsxColCount = 16384;

// A target that names its scheme ("http://...", "mailto:...") rather than a path.
bool IsAbsoluteTarget(std::u16string_view target) {
  return (target.size() > 1 && target.find(u"://", 1) != std::u16string_view::npos) ||
         target.starts_with(u"mailto:");
}

THyperLinkType LinkTypeOf(std::u16string& target) {
  if (target.empty()) return THyperLinkType::CurrentWorkbook;
  if (morvaine::runtime::StartsText(u"file:///", target)) {
    target.erase(0, 8);
    return THyperLinkType::UNC;
  }
  return IsAbsoluteTarget(target) ? THyperLinkType::URL : THyperLinkType::LocalFile;
}

void ReadHyperlink(TOpenXmlReader& r, TSheet& sheet) {
  if (r.GetAttribute(u"ref").empty()) return;
  const TXlsCellRange ref = r.GetAttributeAsRange(u"ref", false);
  if (ref.Top < 0 || ref.Left < 0 || ref.Bottom < ref.Top || ref.Right < ref.Left || ref.Bottom >= XlsxRowCount ||
      ref.Right >= XlsxColCount)
    r.FileInvalid(u"the hyperlink's cells " + TOpenXmlReader::Quoted(r.GetAttribute(u"ref")) +
                  u" lie outside the sheet");
  THyperLink link;
  const std::u16string relId = r.GetRelationship(u"id");
  // A relationship that is not there is reported by the package reader; the link stays, with no
  // target.
  if (!relId.empty()) link.Text = r.GetExternalLink(relId);
  link.TextMark = r.GetAttribute(u"location");
  link.Hint = r.GetAttribute(u"tooltip");
  link.Description = r.GetAttribute(u"display");
  link.LinkType = LinkTypeOf(link.Text);
  sheet.Hyperlinks->Add(THLinkRecord::CreateNew(ref, link));
}
} // namespace

void ReadXlsxHyperlinks(TOpenXmlReader& r, TSheet& sheet) {
  const std::u16string raw = r.RecordRawName();
  if (r.IsSimpleTag()) {
    r.NextTag();
    return;
  }
  r.NextTag();
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() == u"hyperlink") ReadHyperlink(r, sheet);
    r.FinishTagAndIgnoreChildren();
  }
}

} // namespace sarvex
