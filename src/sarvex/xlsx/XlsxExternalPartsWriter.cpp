// External links, connections and the macro project. Connections are kept as BIFF8 records
// until their model comes, so they are not written yet.
#include <cstdio>
#include <map>

#include "runtime/Unicode.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/SupBook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

// Divides the stored link text: the application or service stands before it, the topic or file
// after it.
constexpr char16_t LinkSeparator = 0x0003;

// The target of the relationship to an external book: absolute paths as file URIs, the
// characters a URI cannot hold escaped, relative paths with forward slashes.
std::u16string ExternalBookTarget(std::u16string_view bookName) {
  // A path is absolute if it begins with two backslashes or has a colon as its second character.
  const bool absolute =
      (bookName.size() >= 2 && bookName[0] == u'\\' && bookName[1] == u'\\') || (bookName.size() >= 2 && bookName[1] == u':');
  std::u16string target = absolute ? u"file:///" : u"";
  for (const char16_t c : bookName) {
    switch (c) {
    case u' ': case u'%': case u'#': case u'{': case u'}': case u'^': case u'`': {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02x", static_cast<unsigned>(c));
      target.append(hex, hex + 3);
      break;
    }
    // Absolute paths keep their backslashes; "dir\a.xlsx" becomes "dir/a.xlsx".
    case u'\\': target.push_back(absolute ? c : u'/'); break;
    default: target.push_back(c);
    }
  }
  return target;
}

// The error texts of the BIFF8 codes a cached cell can hold.
std::u16string ErrorText(int32_t code) {
  switch (code) {
  case 0x00: return u"#NULL!";
  case 0x07: return u"#DIV/0!";
  case 0x0F: return u"#VALUE!";
  case 0x17: return u"#REF!";
  case 0x1D: return u"#NAME?";
  case 0x24: return u"#NUM!";
  // Covers #N/A itself as well as codes that have no text here, so a cached error is never written
  // empty.
  default: return u"#N/A";
  }
}

// The items of a DDE or OLE link: name, advise, preferPic and the one flag of the kind.
void WriteLinkItems(TOpenXmlWriter& xml, const TExternNameRecordList& names, std::u16string_view list,
                    std::u16string_view item, std::u16string_view flag, int32_t flagMask) {
  // The flag name and its mask belong together: the callers pass "ole" with 0x0008 for DDE and
  // "icon" with 0x8000 for OLE. advise and preferPic use the same bits in both kinds.
  xml.WriteStartElement(list);
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    const TExternNameRecord& name = *names.Get_Item(i);
    const int32_t options = name.Get_OptionFlags();
    xml.WriteStartElement(item, false);
    xml.WriteAtt(u"name", std::u16string_view(name.Get_Name()));
    xml.WriteAtt(u"advise", (options & 0x0002) != 0, false);
    xml.WriteAtt(u"preferPic", (options & 0x0004) != 0, false);
    xml.WriteAtt(flag, (options & flagMask) != 0, false);
    xml.WriteEndElement();
  }
  xml.WriteEndElement();
}

} // namespace

// Returns the positions of the books that get a part, in SupBook order. WriteExternalLinks numbers
// the parts by place in this list and WriteMacros uses its size, so the answer must stay the same
// while the package is being written.
std::vector<int32_t> TXlsxRecordWriter::ExternalLinkBooks() const {
  std::vector<int32_t> books;
  const TReferences& references = *Get_Globals().References;
  for (int32_t sb = 0; sb < references.Get_SupBookCount(); ++sb)
    if (references.GetSupBookRecord(sb).NeedsSavingXlsx()) books.push_back(sb);
  return books;
}

void TXlsxRecordWriter::WriteExternalLinks() {
  const std::vector<int32_t> books = ExternalLinkBooks();
  // The first argument is the position among all SupBooks, the second the position among those
  // written. They differ once a book has been left out.
  for (size_t k = 0; k < books.size(); ++k) WriteExternalLink(books[k], static_cast<int32_t>(k));
}

void TXlsxRecordWriter::WriteExternalLink(int32_t supBook, int32_t number) {
  const TSupBookRecord& book = Get_Globals().References->GetSupBookRecord(supBook);
  // Part names count from 1, so number 0 becomes externalLink1. The relationship number starts at
  // SheetCount() + 4: with three sheets, two links take 7 and 8.
  FDataStream.CreatePart(TOpenXmlWriter::GetFileUri(u"/xl/externalLinks/externalLink", number + 1),
                         u"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml");
  FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook, FDataStream.Namespaces().ExternalLinkRelType,
                                        SheetCount() + 4 + number);
  FDataStream.WriteStartDocument(u"externalLink", true);
  // A book with link text is an OLE or DDE link; the others are workbooks or add-ins. Either way
  // the preserved unknown elements follow the link, which is where ReadExternalLink picks them up.
  if (!book.Get_OleOrDdeLink().empty()) WriteOleOrDDELink(book);
  else WriteExternalBook(book);
  FDataStream.WriteFutureStorage(book.FutureStorage());
  FDataStream.WriteEndDocument();
}

void TXlsxRecordWriter::WriteExternalBook(const TSupBookRecord& book) {
  const std::u16string bookName = book.BookName();
  const std::u16string id = FDataStream.GetRId(1);
  // A book whose path is unknown still needs a relationship for its id attribute. It gets the type
  // for a missing path, and its name is written as it stands, because escaping would turn "#REF!"
  // into "%23REF!".
  if (bookName == u"#REF!")
    FDataStream.CreateRelationshipToUri(bookName, 1,
                                        std::u16string(OpenXmlNs::OfficeRelationships2006) +
                                            u"/xlExternalLinkPath/xlPathMissing",
                                        id);
  else
    FDataStream.CreateRelationshipToUri(ExternalBookTarget(bookName), 1,
                                        FDataStream.Namespaces().ExternalLinkPathRelType, id);
  FDataStream.WriteStartElement(u"externalBook", false);
  // Number 1 must be the one used for the relationship above, since this attribute is the only
  // thing tying the element to its target.
  FDataStream.WriteRelationship(u"id", 1);
  // Add-ins get no sheet list. For the others the names come first, because the defined names and
  // cached values refer to sheets by position.
  if (!book.Get_IsAddin()) WriteExternalSheetNames(book);
  WriteExternalDefinedNames(book);
  WriteExternalSheetDataSet(book);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteExternalSheetNames(const TSupBookRecord& book) {
  FDataStream.WriteStartElement(u"sheetNames");
  for (int32_t i = 0; i < book.SheetCount(); ++i) {
    FDataStream.WriteStartElement(u"sheetName", false);
    FDataStream.WriteAtt(u"val", std::u16string_view(book.SheetName(i, &Get_Globals())));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteExternalDefinedNames(const TSupBookRecord& book) {
  const TExternNameRecordList& names = book.ExternNames();
  FDataStream.WriteStartElement(u"definedNames");
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    const TExternNameRecord& name = *names.Get_Item(i);
    FDataStream.WriteStartElement(u"definedName", false);
    FDataStream.WriteAtt(u"name", std::u16string_view(name.Get_Name()));
    // The record counts sheets from 1 and the attribute from 0, so sheet 1 is written as 0. A name
    // of the whole workbook has index 0 and gets no attribute, which ReadExternalBook turns back
    // into 0.
    if (name.Get_SheetIndexInOtherFile() > 0) FDataStream.WriteAtt(u"sheetId", name.Get_SheetIndexInOtherFile() - 1);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// The cached values of the external sheets, as the XCT and CRN records hold them: one
// "sheetData" per sheet, rows and cells in order.
void TXlsxRecordWriter::WriteExternalSheetDataSet(const TSupBookRecord& book) {
  // Nested by sheet, row and column so that iteration gives them in ascending order. The map holds
  // pointers into values, which therefore has to stay alive and unchanged until the loops are
  // done. Of two values for the same cell the later one wins.
  std::map<int32_t, std::map<int32_t, std::map<int32_t, const TSupBookRecord::TCachedValue*>>> sheets;
  const std::vector<TSupBookRecord::TCachedValue> values = book.CachedValues();
  for (const TSupBookRecord::TCachedValue& value : values) sheets[value.Sheet][value.Row][value.Col] = &value;
  // Without cached values the sheetDataSet element is left out, and a sheet that has none gets no
  // sheetData.
  if (sheets.empty()) return;
  FDataStream.WriteStartElement(u"sheetDataSet", false);
  for (const auto& [sheet, rows] : sheets) {
    FDataStream.WriteStartElement(u"sheetData", false);
    FDataStream.WriteAtt(u"sheetId", sheet);
    for (const auto& [row, cells] : rows) {
      FDataStream.WriteStartElement(u"row", false);
      FDataStream.WriteAtt(u"r", row + 1);
      for (const auto& [col, value] : cells) {
        FDataStream.WriteStartElement(u"cell", false);
        FDataStream.WriteAttAsAddress(u"r", TCellAddress(row + 1, col + 1));
        // A number has no t attribute, as that is the default type. For the other kinds t must be
        // written before the v element, because an attribute cannot follow content. Kinds not
        // listed, such as a blank, leave a cell with only its address.
        switch (value->Kind) {
        case 0x01: FDataStream.WriteElement(u"v", value->Number); break;
        case 0x02:
          FDataStream.WriteAtt(u"t", u"str");
          FDataStream.WriteElement(u"v", std::u16string_view(value->Text));
          break;
        case 0x04:
          FDataStream.WriteAtt(u"t", u"b");
          // Any number other than 0 counts as true, and exactly 1 or 0 is written.
          FDataStream.WriteElement(u"v", value->Number != 0 ? int32_t{1} : int32_t{0});
          break;
        case 0x10:
          FDataStream.WriteAtt(u"t", u"e");
          FDataStream.WriteElement(u"v", std::u16string_view(ErrorText(static_cast<int32_t>(value->Number))));
          break;
        default: break;
        }
        FDataStream.WriteEndElement();
      }
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteOleOrDDELink(const TSupBookRecord& book) {
  const TExternNameRecordList& names = book.ExternNames();
  // The first item decides below between DDE and OLE, so with no items there is nothing to tell
  // the kind by and no element is written.
  if (names.Get_Count() == 0) return;
  const std::u16string link = book.Get_OleOrDdeLink();
  const size_t separator = link.find(LinkSeparator);
  // Text without a separator is taken as the topic alone, with an empty application.
  const std::u16string application = separator == std::u16string::npos ? std::u16string() : link.substr(0, separator);
  const std::u16string topic = separator == std::u16string::npos ? link : link.substr(separator + 1);
  if (names.Get_Item(0)->Get_IsDdeLink()) {
    FDataStream.WriteStartElement(u"ddeLink", false);
    FDataStream.WriteAtt(u"ddeTopic", std::u16string_view(topic), true);
    FDataStream.WriteAtt(u"ddeService", std::u16string_view(application), true);
    // A DDE link carries its service and topic as attributes, so this branch ends without creating
    // a relationship.
    WriteLinkItems(FDataStream, names, u"ddeItems", u"ddeItem", u"ole", 0x0008);
    FDataStream.WriteEndElement();
    return;
  }
  const std::u16string id = FDataStream.GetRId(1);
  // For OLE the topic is the target of the relationship, and only the application is written as an
  // attribute, progId. The relationship number must match the one given to WriteRelationship.
  FDataStream.CreateRelationshipToUri(topic, 1, FDataStream.Namespaces().OleObjectRelType, id);
  FDataStream.WriteStartElement(u"oleLink", false);
  FDataStream.WriteRelationship(u"id", 1);
  FDataStream.WriteAtt(u"progId", std::u16string_view(application));
  WriteLinkItems(FDataStream, names, u"oleItems", u"oleItem", u"icon", 0x8000);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteMacros(bool macros) {
  if (!macros || !FXls.HasMacros()) return;
  // The project of an XLSM source as read, or the macro storage of an XLS source. A damaged storage
  // is left out: the save check reports it.
  std::vector<uint8_t> data;
  // The data is fetched before the part is created, so that a storage that cannot be read, or an
  // empty one, leaves neither a part nor a relationship behind.
  try {
    data = FXls.GetMacroData();
  } catch (const ESarvexException&) {
    return;
  }
  if (data.empty()) return;
  // The part and its relationship from the workbook belong together. The relationship number lies
  // past those of the external links: with three sheets and two links, the links take 7 and 8 and
  // the project 10. If WriteExternalLink changes its numbering, this one has to follow.
  TStream& part = FDataStream.CreateBinPart(OpenXmlUri::VbaProject, u"application/vnd.ms-office.vbaProject");
  // The external links take the numbers before the macro project's.
  FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook,
                                        std::u16string(OpenXmlNs::OfficeRelationships2006) + u"/vbaProject",
                                        SheetCount() + static_cast<int32_t>(ExternalLinkBooks().size()) + 5);
  // The project is written byte for byte as a binary part, without passing through the XML writer.
  part.Write(data.data(), static_cast<int32_t>(data.size()));
}

} // namespace sarvex
