// External-link parts: other workbooks, OLE and DDE links, each as the next external SUPBOOK.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/Uri.h"
#include "sarvex/core/VevConvert.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/ExternName.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/SupBook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// BIFF record numbers. An XCT record names a sheet and the number of CRN records that follow it; a
// CRN record holds values of adjacent columns in one row.
constexpr int32_t XctId = 0x0059;
constexpr int32_t CrnId = 0x005A;
// Columns a CRN record can hold: its first and last column are one byte each.
constexpr int32_t MaxCrnColumn = 255;

// Used on references, numbers, booleans and dates. Text values are stored without it, since their
// blanks belong to the value. Text of blanks only gives an empty string.
std::u16string Trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r' || s[a] == u'\n')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r' || s[b - 1] == u'\n')) --b;
  return std::u16string(s.substr(a, b - a));
}

// One cached value in the form of a CRN record's value: the kind byte and eight bytes, or a
// string.
struct TCrnValue {
  // 0x00 is blank, 0x01 a number, 0x02 a string, 0x04 a boolean and 0x10 an error. Number also
  // carries the boolean as 0 or 1 and the error as its code; Text is used for strings alone.
  uint8_t Kind = 0;
  double Number = 0;
  std::u16string Text;
};

// A string takes the kind, a two-byte length, a flag byte of 1 for 16-bit characters, and then the
// characters, low byte first: "Hi" becomes 02 02 00 01 48 00 69 00. The other kinds take nine
// bytes, with a boolean or error code in the first byte after the kind and zeros behind it.
void PutValue(std::vector<uint8_t>& body, const TCrnValue& v) {
  body.push_back(v.Kind);
  if (v.Kind == 0x02) {
    // Longer strings are cut to 255 UTF-16 units, and the length written is that of the cut text.
    const size_t n = std::min<size_t>(v.Text.size(), 255);
    body.push_back(static_cast<uint8_t>(n));
    body.push_back(static_cast<uint8_t>(n >> 8));
    body.push_back(1);
    for (size_t i = 0; i < n; ++i) {
      body.push_back(static_cast<uint8_t>(v.Text[i]));
      body.push_back(static_cast<uint8_t>(v.Text[i] >> 8));
    }
    return;
  }
  uint8_t bytes[8] = {};
  if (v.Kind == 0x01) std::memcpy(bytes, &v.Number, 8);
  else bytes[0] = static_cast<uint8_t>(v.Number);
  body.insert(body.end(), bytes, bytes + 8);
}

constexpr VevErr ErrInvalidCell{26};

// "yyyy-mm-dd", optionally followed by "Thh:mm:ss" with fractions and a zone letter, as a serial
// date of the workbook's date system; false for any other text, which makes the file invalid.
bool IsoDateToSerial(std::u16string_view text, bool dates1904, double& serial) {
  bool valid = true;
  // Reads n digits at a position. Text that is too short or holds another character clears valid
  // and yields 0, so several fields can be read in a row and checked once.
  const auto digits = [&](size_t at, size_t n) {
    int32_t v = 0;
    if (at + n > text.size()) return valid = false, 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return valid = false, 0;
      v = v * 10 + (text[i] - u'0');
    }
    return v;
  };
  const int32_t y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  // valid is tested first: it proves at least ten characters, which makes reading text[4] and
  // text[7] possible.
  if (!valid || text[4] != u'-' || text[7] != u'-' || m < 1 || m > 12 || d < 1 || d > 31) return false;
  double seconds = 0;
  if (text.size() > 10) {
    if (text[10] != u'T' || text.size() < 19 || text[13] != u':' || text[16] != u':') return false;
    seconds = digits(11, 2) * 3600.0 + digits(14, 2) * 60.0 + digits(17, 2);
    if (!valid) return false;
    size_t i = 19;
    if (i < text.size() && text[i] == u'.') {
      double scale = 0.1;
      // Each further digit counts a tenth of the one before, so ".25" adds 0.2 and 0.05 seconds.
      for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, scale /= 10) seconds += (text[i] - u'0') * scale;
    }
    // A final Z is accepted without changing the time. Anything left after it, such as a numeric
    // offset, makes the text fail.
    if (i < text.size() && text[i] == u'Z') ++i;
    if (i != text.size()) return false;
  }
  // Days from 1899-12-30 by the civil calendar; the serial of the 1900 system counts the day
  // that never was (1900-02-29), which dates from March 1900 on make up for by starting there.
  const int32_t yy = m <= 2 ? y - 1 : y;
  const int32_t era = (yy >= 0 ? yy : yy - 399) / 400;
  const int32_t yoe = yy - era * 400;
  // Counts from 1 March, so February's varying length falls at the end of the year. For
  // 2024-03-01, yoe is 24, doy 0 and doe 8766, giving 19783 days since 1970 and serial 45352.
  const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468; // since 1970-01-01
  serial = static_cast<double>(days + 25569) + seconds / 86400.0;
  // 1900-03-01 is serial 61 and stays; 1900-02-28 comes out as 60 and becomes 59, leaving 60 to
  // the day that never was.
  if (!dates1904 && serial < 61) serial -= 1;
  // 1904-01-01 is 1462 days after 1899-12-30, so it becomes 0 in the 1904 system.
  if (dates1904) serial -= 1462;
  return true;
}

} // namespace

// Holds the latest book back until the next one arrives or the part ends, so that unknown elements
// after it can still be attached to it. The order of the AddSupBook calls decides the position by
// which formulas find the book, so each call of this method must add at least one.
void TXlsxRecordLoader::ReadExternalLink(TWorkbookGlobals& globals, const std::u16string& relationshipId) {
  TOpenXmlReader& r = FDataStream;
  r.SelectPart(relationshipId, Namespaces().MainNamespace);
  std::unique_ptr<TSupBookRecord> book;
  if (r.NextTag()) {
    while (!r.Eof()) {
      if (r.RecordName() != u"externalLink") {
        r.FinishTagAndIgnoreChildren();
        continue;
      }
      std::u16string raw;
      if (!EnterChildren(r, raw)) continue;
      while (!r.AtEndElement(raw)) {
        const std::u16string name = r.RecordName();
        std::unique_ptr<TSupBookRecord> next;
        if (name == u"externalBook") next = ReadExternalBook(globals.Dates1904);
        else if (name == u"oleLink") next = ReadOleLink();
        else if (name == u"ddeLink") next = ReadDdeLink();
        if (next) {
          if (book) globals.References->AddSupBook(std::move(book));
          book = std::move(next);
          // The Read method has already moved the reader past the link element, so nothing more
          // may be consumed here.
          continue;
        }
        std::u16string xml;
        // Takes the unknown element as raw text and moves past it. This has to happen even without
        // a book to keep it, or the loop would not advance.
        r.GetXml(xml);
        if (book) book->AddFutureStorage(std::make_unique<TFutureStorageRecord>(xml));
      }
    }
  }
  // A part that is missing or holds no link still takes its place among the external books, so
  // that formulas and names numbering the books after it keep pointing at the right one.
  if (!book) book = TSupBookRecord::CreateExternalRef(u"#REF!", u"");
  globals.References->AddSupBook(std::move(book));
}

std::u16string TXlsxRecordLoader::GetExternalFilename(std::u16string_view relationshipId) {
  std::u16string target = FDataStream.GetExternalLink(relationshipId);
  constexpr std::u16string_view FilePrefix = u"file:///";
  if (target.compare(0, FilePrefix.size(), FilePrefix) == 0) target.erase(0, FilePrefix.size());
  return TUri::UnescapeDataString(target);
}

std::unique_ptr<TSupBookRecord> TXlsxRecordLoader::ReadExternalBook(bool dates1904) {
  TOpenXmlReader& r = FDataStream;
  // The relationship id is an attribute of externalBook, so it is read before EnterChildren moves
  // the reader on. Without an id the book is named "#REF!", the name WriteExternalBook treats as a
  // missing path.
  const std::u16string id = r.GetRelationship(u"id");
  auto book = TSupBookRecord::CreateExternalRef(id.empty() ? std::u16string(u"#REF!") : GetExternalFilename(id), u"");
  std::u16string raw;
  if (!EnterChildren(r, raw)) return book;
  std::vector<std::u16string> sheetNames;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"sheetNames") {
      ForEachChild(u"sheetName", [&] {
        sheetNames.push_back(r.GetAttribute(u"val"));
        r.FinishTagAndIgnoreChildren();
      });
      // Names and cached values refer to the sheets by position, so they are known first.
      book->AddExternalSheets(sheetNames);
      // Emptied so that a further sheetNames element would not add the same sheets again.
      sheetNames.clear();
    } else if (name == u"definedNames") {
      ForEachChild(u"definedName", [&] {
        // sheetId counts from 0 while the record counts sheets from 1 and uses 0 for a name of the
        // whole workbook. A missing attribute reads as -1 and so becomes 0.
        // WriteExternalDefinedNames reverses this.
        book->AddExternName(
            TExternNameRecord::CreateExternName(r.GetAttributeAsInt(u"sheetId", -1) + 1, r.GetAttribute(u"name")));
        r.FinishTagAndIgnoreChildren();
      });
    } else if (name == u"sheetDataSet") {
      ReadExternalSheetDataSet(*book, dates1904);
    } else {
      r.FinishTagAndIgnoreChildren();
    }
  }
  return book;
}

void TXlsxRecordLoader::ReadExternalSheetDataSet(TSupBookRecord& book, bool dates1904) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"sheetData", [&] {
    const int32_t sheet = r.GetAttributeAsInt(u"sheetId", -1);
    // The sheet list must be filled by now: a sheetId outside it is skipped with its cells, and so
    // is data that comes before the names.
    if (sheet < 0 || sheet >= book.SheetCount()) {
      r.FinishTagAndIgnoreChildren();
      return;
    }
    // Row, then column: the values of one row go to CRN records of consecutive columns.
    std::map<int32_t, std::map<int32_t, TCrnValue>> rows;
    ForEachChild(u"row", [&] {
      const int32_t row = r.GetAttributeAsInt(u"r", 0) - 1;
      // Starts before the first column of each row, so that a first cell without a reference lands
      // in column 0 and later ones follow the cell before them.
      int32_t col = -1;
      ForEachChild(u"cell", [&] {
        const std::u16string ref = Trim(r.GetAttribute(u"r"));
        if (!ref.empty()) {
          int32_t c = 0;
          // Only the column letters are used, as the row comes from the row element: "B7" sets col
          // to 1. A reference that does not begin with a column stops the load with an error.
          if (TCellAddress::ReadSimpleCol(ref, 0, true, c) <= 0 || c < 1)
            TVevMessages::ThrowException(ErrInvalidCell, {ref});
          col = c - 1;
        } else {
          ++col;
        }
        const std::u16string type = r.GetAttribute(u"t");
        std::u16string text;
        bool hasValue = false;
        std::u16string cellRaw;
        if (EnterChildren(r, cellRaw)) {
          while (!r.AtEndElement(cellRaw)) {
            if (r.RecordName() == u"v") {
              text = r.ReadValueAsString();
              hasValue = true;
            } else {
              r.FinishTagAndIgnoreChildren();
            }
          }
        }
        // Checked after the cell's children are consumed, so returning leaves the reader at the
        // next cell. A row without a number is -1 here; rows above 0xFFFF and columns above 255 do
        // not fit the record's fields. col has already moved, so a skipped cell still counts for
        // the position of the next.
        if (!hasValue || row < 0 || row > 0xFFFF || col > MaxCrnColumn) return;
        TCrnValue value;
        // An empty v element is a blank value whatever the type, apart from inlineStr, which is
        // left out.
        if (text.empty()) {
          if (type == u"inlineStr") return;
          value.Kind = 0x00;
        } else if (type.empty() || type == u"n") {
          value.Kind = 0x01;
          bool beyond = false;
          if (!Convert::TryXmlToDouble(Trim(text), value.Number, beyond)) {
            try {
              // Tried only when the XML number format does not match. If this fails as well, the
              // reader is told which cell could not be read.
              value.Number = Convert::ToDouble(Trim(text), 0);
            } catch (const EConvertError&) {
              r.ValueUnread((ref.empty() ? u"the value of a cached cell" : u"the value of the cached cell " + ref), u"v");
            }
          }
          if (beyond)
            TOpenXmlReader::ReportValueBeyondRange(u"the cached cell " + ref + u" of an external link", Trim(text));
        } else if (type == u"b") {
          value.Kind = 0x04;
          try {
            value.Number = VevConvert::ToXlsxBoolean(Trim(text)) ? 1 : 0;
          } catch (const ESarvexCoreException&) {
            r.ValueUnread((ref.empty() ? u"the value of a cached cell" : u"the value of the cached cell " + ref), u"v");
          }
        } else if (type == u"e") {
          value.Kind = 0x10;
          // The error text is turned into its code, which PutValue later writes as a single byte.
          value.Number = static_cast<double>(TFormulaMessages::StringToErrCode(text, true));
        } else if (type == u"d") {
          value.Kind = 0x01;
          if (!IsoDateToSerial(Trim(text), dates1904, value.Number))
            r.FileInvalid((ref.empty() ? u"a cached cell" : u"the cached cell " + ref) +
                          u" of an external link holds the date " + TOpenXmlReader::Quoted(Trim(text)) +
                          u", which is no ISO date");
        } else if (type == u"str") {
          value.Kind = 0x02;
          value.Text = text;
        } else {
          return;
        }
        // Keyed by row and column, so cells may arrive in any order, and a second value for the
        // same cell replaces the first.
        rows[row][col] = std::move(value);
      });
    });
    if (rows.empty()) return;
    // One XCT per sheet, then one CRN per run of consecutive columns of a row.
    std::vector<std::unique_ptr<TxBaseRecord>> crns;
    for (const auto& [row, cells] : rows) {
      auto it = cells.begin();
      while (it != cells.end()) {
        const int32_t first = it->first;
        int32_t last = first;
        // The first byte is the last column, unknown until the run ends, and is filled in below.
        // The first column and the two bytes of the row follow.
        std::vector<uint8_t> body{0, static_cast<uint8_t>(first), static_cast<uint8_t>(row),
                                  static_cast<uint8_t>(row >> 8)};
        // last runs one past the column just written, so a gap ends the run. Columns 0, 1, 2 and 5
        // give two records, one from 0 to 2 and one from 5 to 5.
        for (; it != cells.end() && it->first == last; ++it, ++last) PutValue(body, it->second);
        body[0] = static_cast<uint8_t>(last - 1);
        crns.push_back(std::make_unique<TxBaseRecord>(CrnId, std::move(body)));
      }
    }
    // The count field has two bytes. The loop below stops at the same limit, so the XCT record
    // always states the number of CRN records that follow it.
    const size_t count = std::min<size_t>(crns.size(), 0xFFFF);
    book.AddCachedCells(std::make_unique<TxBaseRecord>(
        XctId, std::vector<uint8_t>{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                    static_cast<uint8_t>(sheet), static_cast<uint8_t>(sheet >> 8)}));
    for (size_t i = 0; i < count; ++i) book.AddCachedCells(std::move(crns[i]));
  });
}

std::unique_ptr<TSupBookRecord> TXlsxRecordLoader::ReadOleLink() {
  TOpenXmlReader& r = FDataStream;
  const std::u16string id = r.GetRelationship(u"id");
  // progId and the relationship id sit on the oleLink element and are read before its children are
  // entered. Without an id the link gets an empty target.
  auto book = TSupBookRecord::CreateOleOrDdeLink(r.GetAttribute(u"progId"), id.empty() ? std::u16string() : GetExternalFilename(id));
  std::u16string raw;
  if (!EnterChildren(r, raw)) return book;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() != u"oleItems") {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    ForEachChild(u"oleItem", [&] {
      // A flag that is absent reads as false. The item's attributes are taken before
      // FinishTagAndIgnoreChildren moves past it.
      book->AddExternName(TExternNameRecord::CreateOleLink(r.GetAttribute(u"name"), r.GetAttributeAsBool(u"icon", false),
                                                           r.GetAttributeAsBool(u"advise", false),
                                                           r.GetAttributeAsBool(u"preferPic", false)));
      r.FinishTagAndIgnoreChildren();
    });
  }
  return book;
}

std::unique_ptr<TSupBookRecord> TXlsxRecordLoader::ReadDdeLink() {
  TOpenXmlReader& r = FDataStream;
  // Service and topic are both plain attributes, so unlike an OLE link this one needs no
  // relationship.
  auto book = TSupBookRecord::CreateOleOrDdeLink(r.GetAttribute(u"ddeService"), r.GetAttribute(u"ddeTopic"));
  std::u16string raw;
  if (!EnterChildren(r, raw)) return book;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() != u"ddeItems") {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    ForEachChild(u"ddeItem", [&] {
      book->AddExternName(TExternNameRecord::CreateDdeLink(r.GetAttribute(u"name"), r.GetAttributeAsBool(u"ole", false),
                                                           r.GetAttributeAsBool(u"advise", false),
                                                           r.GetAttributeAsBool(u"preferPic", false)));
      r.FinishTagAndIgnoreChildren();
    });
  }
  return book;
}

} // namespace sarvex
