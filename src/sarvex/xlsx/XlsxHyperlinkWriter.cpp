// The hyperlinks element of a sheet part: one hyperlink per link, its target an external
// relationship of the sheet part.
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {
// Network paths go out as file URLs; the reader takes the prefix off again.
constexpr std::u16string_view FileUrlPrefix = u"file:///";
// The relationship's target is outside the package.
constexpr int32_t TargetModeExternal = 1;

std::u16string RangeRef(const TXlsCellRange& r) {
  std::u16string s;
  TXlsxCellWriter::AppendRangeRef(s, r);
  return s;
}
} // namespace

int32_t TXlsxRecordWriter::HyperlinkRelationshipCount(const TSheet& sheet) {
  return sheet.Hyperlinks ? sheet.Hyperlinks->Get_Count() : 0;
}

void TXlsxRecordWriter::WriteHyperlinks(TSheet& sheet, int32_t& relCounter) {
  if (!sheet.Hyperlinks || sheet.Hyperlinks->Get_Count() == 0) return;
  THLinkList& links = *sheet.Hyperlinks;
  FDataStream.WriteStartElement(u"hyperlinks");
  for (int32_t i = 0; i < links.Get_Count(); ++i) {
    const THLinkRecord& link = *links.Get_Item(i);
    const THyperLink value = link.GetProperties();
    ++relCounter;
    FDataStream.WriteStartElement(u"hyperlink");
    FDataStream.WriteAtt(u"ref", std::u16string_view(RangeRef(link.GetCellRange())));
    if (!value.Text.empty()) {
      const std::u16string target =
          value.LinkType == THyperLinkType::UNC ? std::u16string(FileUrlPrefix) + value.Text : value.Text;
      FDataStream.CreateRelationshipToUri(FSheetUri, target, TargetModeExternal,
                                          FDataStream.Namespaces().HyperlinkRelType, FDataStream.GetRId(relCounter));
      FDataStream.WriteRelationship(u"id", relCounter);
    }
    if (!value.TextMark.empty()) FDataStream.WriteAtt(u"location", std::u16string_view(value.TextMark));
    if (!value.Hint.empty()) FDataStream.WriteAtt(u"tooltip", std::u16string_view(value.Hint));
    if (!value.Description.empty()) FDataStream.WriteAtt(u"display", std::u16string_view(value.Description));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

} // namespace sarvex
