// A sheet's protected ranges in XLSX: the protectedRanges element read into the sheet's list and
// written from it. Passwords stay hashes, as the file gives them.
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

// Highest 0-based row and column of an XLSX sheet: 1,048,576 rows and 16,384 columns, the last
// being XFD.
constexpr int32_t XlsxMaxRow = 1048575;
constexpr int32_t XlsxMaxCol = 16383;

// Accepts one to eight hexadecimal digits in either case. "83AF" passes, "0x83AF" fails on the x,
// and empty text fails too.
bool IsHexHash(std::u16string_view text) {
  if (text.empty() || text.size() > 8) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

} // namespace

void TXlsxRecordLoader::ReadProtectedRanges(TSheet& sheet) {
  TOpenXmlReader& r = DataStream();
  std::u16string raw;
  // An empty element returns here, before a protection object is created for the sheet.
  if (!EnterChildren(r, raw)) return;
  // Protection that the sheet already has is kept and only added to.
  if (!sheet.Protection) sheet.Protection = std::make_unique<TSheetProtection>();
  TProtectedRangeList& list = *sheet.Protection->ProtectedRanges;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() != u"protectedRange") {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    TProtectedRange range;
    range.Name = r.GetAttribute(u"name");
    std::vector<TXlsCellRange> areas;
    // The parser's own exception becomes an invalid-file report that names the range and quotes
    // its cell text.
    try {
      areas = TOpenXmlReader::ParseStringIntoSeriesOfRanges(false, r.GetAttribute(u"sqref"));
    } catch (const ESarvexException&) {
      r.FileInvalid(u"the cells " + TOpenXmlReader::Quoted(r.GetAttribute(u"sqref")) + u" of protected range " +
                    TOpenXmlReader::Quoted(range.Name) + u" are no list of ranges");
    }
    // Bounds are 0-based and inclusive, so a Bottom of 1048575 passes and 1048576 does not. Areas
    // with their corners reversed are refused as well.
    for (const TXlsCellRange& a : areas)
      if (a.Top < 0 || a.Left < 0 || a.Bottom < a.Top || a.Right < a.Left || a.Bottom > XlsxMaxRow ||
          a.Right > XlsxMaxCol)
        r.FileInvalid(u"the cells " + TOpenXmlReader::Quoted(r.GetAttribute(u"sqref")) + u" of protected range " +
                      TOpenXmlReader::Quoted(range.Name) + u" lie outside the sheet");
    if (!areas.empty()) range.Set_Ranges(areas);
    const std::u16string password = r.GetAttribute(u"password");
    // The attribute is optional. Without it the range keeps the hash it was constructed with.
    if (!password.empty()) {
      if (!IsHexHash(password))
        r.FileInvalid(u"the password hash " + TOpenXmlReader::Quoted(password) + u" of protected range " +
                      TOpenXmlReader::Quoted(range.Name) + u" is not one to eight hexadecimal digits");
      range.Set_PasswordHash(password);
    }
    range.SecurityDescriptor = r.GetAttribute(u"securityDescriptor");
    // ReadPasswordHash takes its attributes from the tag under the cursor, so it must run before
    // the next call moves on. Range and hash are added together, which lets the writer fetch both
    // by one index.
    list.Add(range, ReadPasswordHash(u""));
    r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordWriter::WriteProtectedRanges(TSheet& sheet) {
  // A sheet with no ranges gets no protectedRanges element.
  if (!sheet.Protection || sheet.Protection->ProtectedRanges->Get_Count() == 0) return;
  const TProtectedRangeList& list = *sheet.Protection->ProtectedRanges;
  FDataStream.WriteStartElement(u"protectedRanges");
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const TProtectedRange range = list.Get_Item(i);
    FDataStream.WriteStartElement(u"protectedRange", false);
    FDataStream.WriteAtt(u"password", std::u16string_view(range.Get_PasswordHash()), true);
    FDataStream.WriteAtt(u"sqref", std::u16string_view(TXlsxCellWriter::SqrefText(range.Get_Ranges())));
    FDataStream.WriteAtt(u"name", std::u16string_view(range.Name));
    FDataStream.WriteAtt(u"securityDescriptor", std::u16string_view(range.SecurityDescriptor), true);
    // A range can carry two hashes: the short one in the password attribute and the one made of
    // algorithm, salt and spin count, written here from the list's entry for the same index.
    WritePasswordHash(u"", list.Get_Hash(i));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

} // namespace sarvex
