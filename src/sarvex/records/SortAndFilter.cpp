/*
 * Keeps a sheet's auto-filter and sort state and converts filter criteria between AUTOFILTER
 * record bodies and filterColumn XML. Criteria live in two places: binary records in Records and
 * XML elements in FutureStorage. TAutoFilterCriteria is the form in the middle, filled by
 * FromRecord or FromXml and written by ToBody or ToXml; a false result means the criteria do not
 * fit it. Saving to XLS writes the records and then the converted XML, while FilterColumnsXml
 * converts the records and merges in the stored XML. The size methods must add up exactly what the
 * save methods write.
 */
#include "sarvex/records/SortAndFilter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/Stream.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/records/RecordBody.h"
#include "sarvex/records/SheetSettingsRecords.h"

namespace sarvex {

std::unique_ptr<TAutoFilter> TAutoFilter::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TAutoFilter>();
  copy->FilterCount = FilterCount;
  copy->Records.CopyFrom(Records, sheetInfo);
  copy->SortDataList.CopyFrom(SortDataList, sheetInfo);
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  return copy;
}

// Criteria read from XLSX that an AUTOFILTER record holds; the others refuse an XLS save first.
std::vector<std::vector<uint8_t>> TAutoFilter::XmlCriteriaBodies() const {
  std::vector<std::vector<uint8_t>> bodies;
  TAutoFilterCriteria c;
  // The criteria object can be reused between elements because FromXml resets it first. Elements
  // that do not convert are passed over here and reported by XmlCriteriaNotInXls.
  for (int32_t i = 0; FutureStorage && i < FutureStorage->Count(); ++i)
    if (TAutoFilterCriteria::FromXml(FutureStorage->Item(i).Xml(), c)) bodies.push_back(c.ToBody());
  return bodies;
}

// The order is the count, the loaded records, the criteria converted from XML and last the sort
// data. A piece added here must be added to TotalSize as well.
void TAutoFilter::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  if (FilterCount > 0) TAutoFilterInfoRecord::SaveRecord(dataStream, FilterCount);
  Records.SaveToStream(dataStream, saveData);
  for (const std::vector<uint8_t>& body : XmlCriteriaBodies()) {
    dataStream.WriteHeader(TAutoFilterCriteria::RecordId, static_cast<uint16_t>(body.size()));
    dataStream.Write(body, static_cast<int32_t>(body.size()));
  }
  SortDataList.SaveToStream(dataStream, saveData);
}

int64_t TAutoFilter::TotalSize() const {
  // The 6 bytes are the count record: a 4-byte header and a 2-byte body. It is left out, as in
  // SaveToStream, when the count is 0.
  int64_t size = (FilterCount > 0 ? 6 : 0) + Records.Get_TotalSize() + SortDataList.Get_TotalSize();
  for (const std::vector<uint8_t>& body : XmlCriteriaBodies()) size += 4 + static_cast<int64_t>(body.size());
  return size;
}

std::unique_ptr<TSortAndFilter> TSortAndFilter::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TSortAndFilter>();
  copy->Sort = TBaseRecord::Clone(Sort.get(), sheetInfo);
  copy->SortData = TBaseRecord::Clone(SortData.get(), sheetInfo);
  copy->FilterMode = FilterMode;
  copy->DropDownObjIds = TBaseRecord::Clone(DropDownObjIds.get(), sheetInfo);
  // AutoFilter is used without a null check here and in the save and size methods, so it must be
  // set, while the other records may be absent.
  copy->AutoFilter = AutoFilter->Clone(sheetInfo);
  return copy;
}

void TSortAndFilter::SaveToStream(IDataStream& dataStream, TSaveData& saveData, bool isMacroSheet) const {
  if (Sort) Sort->SaveToStream(dataStream, saveData, 0);
  if (SortData) SortData->SaveToStream(dataStream, saveData, 0);
  if (FilterMode && !isMacroSheet) TFilterModeRecord::SaveRecord(dataStream);
  if (DropDownObjIds) DropDownObjIds->SaveToStream(dataStream, saveData, 0);
  AutoFilter->SaveToStream(dataStream, saveData);
}

// Mirrors SaveToStream branch by branch and must be given the same isMacroSheet, since a macro
// sheet leaves out the 4 bytes of FILTERMODE.
int64_t TSortAndFilter::TotalSize(bool isMacroSheet) const {
  int64_t total = 0;
  if (Sort) total += Sort->TotalSize();
  if (SortData) total += SortData->TotalSize();
  if (FilterMode && !isMacroSheet) total += TFilterModeRecord::StandardSize;
  if (DropDownObjIds) total += DropDownObjIds->TotalSize();
  return total + AutoFilter->TotalSize();
}

std::unique_ptr<TXlsxAutoFilter> TXlsxAutoFilter::Clone(int32_t rowOffset, int32_t colOffset) const {
  auto copy = std::make_unique<TXlsxAutoFilter>();
  // Offset is given the new top-left corner and not a distance, so the shift is added to the
  // present corner first. A null range has no corner to shift and the copy keeps its default.
  if (!Range.IsNull()) copy->Range = Range.Offset(Range.Top + rowOffset, Range.Left + colOffset);
  copy->FilterColumns = FilterColumns;
  if (SortState) copy->SortState = std::make_unique<TXlsxSortState>(*SortState);
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  return copy;
}

// ---- criteria in both file forms

namespace {

using morvaine::runtime::TReadOnlyMemoryStream;
constexpr int32_t AutoFilter12Id = 0x087E;
// The index is the operator number stored in a condition of the record, so the order must not
// change. Entry 0 is empty because 0 stands for no operator.
constexpr std::u16string_view OperatorNames[] = {u"",        u"lessThan", u"equal", u"lessThanOrEqual",
                                                 u"greaterThan", u"notEqual", u"greaterThanOrEqual"};

uint16_t Word(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

using RecordBody::PutWord;

// The bytes are gathered from the highest down, so the result does not depend on the byte order of
// the machine. The caller must make sure that 8 bytes are there.
double DoubleAt(std::span<const uint8_t> b, size_t at) {
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | b[at + static_cast<size_t>(k)];
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Bit 1 marks a signed integer in the upper 30 bits; otherwise those bits are the top of a double
// whose remaining bits are zero. Bit 0 divides the result by 100. So 0x3FF00000 is 1, and 49383,
// which is 12345 × 4 + 3, is 123.45.
double RkValue(uint32_t rk) {
  double v = 0;
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string NumberText(double v) {
  char buf[32];
  // Gives the shortest text that reads back as the same double, whatever the locale. Large round
  // numbers may take the exponent form, as 100000 does with 1e+05, and ParseNumber reads that too.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? Ascii(std::string_view(buf, static_cast<size_t>(end - buf))) : u"0";
}

// The whole text as a finite number in the invariant form.
bool ParseNumber(std::u16string_view text, double& value) {
  if (text.empty() || text.size() > 64) return false;
  std::string s;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    s += static_cast<char>(c);
  }
  const char* first = s.data();
  // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  // The end check refuses text with a tail, such as 5abc, and the last test refuses inf and nan,
  // which from_chars accepts. The value may already be changed when the result is false, so
  // callers must not use it then.
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

bool ParseColumn(std::u16string_view text, int32_t& column) {
  double v = 0;
  // Columns are whole and counted from 0, so 16383 is the last of the 16384 columns of an XLSX
  // sheet. A text of 2.5 or -1 is refused.
  if (!ParseNumber(text, v) || v < 0 || v > 16383 || v != std::floor(v)) return false;
  column = static_cast<int32_t>(v);
  return true;
}

bool XmlBool(std::u16string_view text, bool defaultValue) {
  if (text == u"1" || text == u"true") return true;
  if (text == u"0" || text == u"false") return false;
  return defaultValue;
}

void AppendEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    switch (c) {
    case u'&': out += u"&amp;"; break;
    case u'<': out += u"&lt;"; break;
    case u'>': out += u"&gt;"; break;
    case u'"': out += u"&quot;"; break;
    default:
      if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
        // Characters XML 1.0 cannot carry go in the _xHHHH_ notation the readers decode.
        char buf[16];
        // The character 0x01, for example, becomes _x0001_. Tab, line feed and carriage return are
        // legal in XML and pass through unchanged.
        std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
        out += Ascii(buf);
      } else {
        out += c;
      }
    }
  }
}

// Custom criteria match * and ? as wildcards, so a text that holds one is not a plain value: it is
// kept out of value lists and gets no simple-equality flag in ToBody.
bool HasWildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

// A value of a customFilter element: a number when the whole text is one.
bool SetConditionValue(TAutoFilterCondition& c, std::u16string_view op, std::u16string_view val) {
  // A missing operator means equal, which is number 2. AppendCondition relies on the same default
  // and leaves the attribute out for 2.
  c.Operator = 2;
  if (!op.empty()) {
    c.Operator = 0;
    for (int32_t k = 1; k <= 6; ++k)
      if (op == OperatorNames[k]) c.Operator = k;
    // Still 0 after the search means that the name is none of the six known ones, and the whole
    // filter is refused rather than read with a wrong comparison.
    if (c.Operator == 0) return false;
  }
  // Not equal to a single space is how the XML says non-blank. It must be caught before the
  // fallback below turns the space into a text condition. AppendCondition writes the same pair
  // back.
  if (c.Operator == 5 && val == u" ") {
    c.Type = TAutoFilterCondition::NonBlanks;
    return true;
  }
  if (ParseNumber(val, c.Value)) {
    c.Type = TAutoFilterCondition::Number;
    return true;
  }
  // The record stores the text length in one byte, so a longer text is refused here instead of
  // being cut when the body is built.
  if (val.size() > TAutoFilterCriteria::MaxTextLength) return false;
  c.Type = TAutoFilterCondition::String;
  c.Text = std::u16string(val);
  return true;
}

// The reader stands on a child of filterColumn; each returns with the reader on the child's last
// tag.
bool ReadCustomFilters(TXmlReader& r, TAutoFilterCriteria& c) {
  // Without the attribute the conditions are joined by or, so the default passed for it is false.
  c.Or = !XmlBool(r.GetAttribute(u"and"), false);
  if (r.IsEmptyElement()) return false;
  int32_t n = 0;
  while (r.Read()) {
    if (r.IsEndElement()) return n > 0 && r.LocalName() == u"customFilters";
    // A record has two condition slots, so a third customFilter refuses the element before the
    // index can run past the array.
    if (r.LocalName() != u"customFilter" || !r.IsEmptyElement() || n == 2) return false;
    if (!SetConditionValue(c.Conditions[n++], r.GetAttribute(u"operator"), r.GetAttribute(u"val"))) return false;
  }
  return false;
}

// The count must be a whole number from 1 to MaxTopCount, since the record keeps it in a nine-bit
// field. Missing attributes mean top rather than bottom, and items rather than percent.
bool ReadTop10(TXmlReader& r, TAutoFilterCriteria& c) {
  double v = 0;
  if (!r.IsEmptyElement() || !ParseNumber(r.GetAttribute(u"val"), v) || v < 1 ||
      v > TAutoFilterCriteria::MaxTopCount || v != std::floor(v))
    return false;
  c.TopN = true;
  c.Top = XmlBool(r.GetAttribute(u"top"), true);
  c.Percent = XmlBool(r.GetAttribute(u"percent"), false);
  c.TopCount = static_cast<int32_t>(v);
  return true;
}

bool ReadFilters(TXmlReader& r, TAutoFilterCriteria& c) {
  const bool blank = XmlBool(r.GetAttribute(u"blank"), false);
  const std::u16string calendar = r.GetAttribute(u"calendarType");
  if (!calendar.empty() && calendar != u"none") return false;
  std::vector<std::u16string> values;
  if (!r.IsEmptyElement()) {
    for (;;) {
      if (!r.Read()) return false;
      if (r.IsEndElement()) break;
      // A child other than a plain filter, such as a dateGroupItem, has no counterpart in the two
      // conditions, so the element is refused.
      if (r.LocalName() != u"filter" || !r.IsEmptyElement()) return false;
      values.push_back(r.GetAttribute(u"val"));
      // Leaves a long value list as soon as the third value shows that it cannot fit.
      if (values.size() > 2) return false;
    }
  }
  // Two conditions joined by or: blanks and the values, at most two in all.
  if (values.size() + (blank ? 1 : 0) > 2 || (values.empty() && !blank)) return false;
  // Blanks take the first slot. With blank set and one value A, the conditions are blanks and A
  // with Or true; blank with two values makes three and was refused above.
  int32_t n = 0;
  if (blank) c.Conditions[n++] = TAutoFilterCondition{TAutoFilterCondition::Blanks, 2, 0, u""};
  for (const std::u16string& value : values) {
    if (value.size() > TAutoFilterCriteria::MaxTextLength) return false;
    // The value stays text even when it looks like a number, unlike in a customFilter, where
    // SetConditionValue turns 5 into a number.
    c.Conditions[n++] = TAutoFilterCondition{TAutoFilterCondition::String, 2, 0, value};
  }
  c.Or = n == 2;
  return true;
}

// Non-blanks ignore the stored operator and go out as the fixed pair that SetConditionValue
// recognises. Blanks get an empty val, and the operator is named only when it is not equal.
void AppendCondition(std::u16string& s, const TAutoFilterCondition& c) {
  s += u"<customFilter";
  if (c.Type == TAutoFilterCondition::NonBlanks) {
    s += u" operator=\"notEqual\" val=\" \"/>";
    return;
  }
  if (c.Operator != 2 && c.Operator >= 1 && c.Operator <= 6) {
    s += u" operator=\"";
    s += OperatorNames[c.Operator];
    s += u'"';
  }
  s += u" val=\"";
  if (c.Type == TAutoFilterCondition::String) AppendEscaped(s, c.Text);
  else if (c.Type != TAutoFilterCondition::Blanks) s += NumberText(c.Value);
  s += u"\"/>";
}

// Whether a condition picks cells equal to a plain value or blank cells, as a value list does.
bool IsListedValue(const TAutoFilterCondition& c) {
  return c.Type == TAutoFilterCondition::Blanks ||
         (c.Type == TAutoFilterCondition::String && c.Operator == 2 && !HasWildcard(c.Text));
}

} // namespace

// The body holds the column at 0, the flags at 2, two 10-byte conditions at 4 and 14, and the
// condition texts from 24 on. On false the criteria may be partly filled and must not be used.
bool TAutoFilterCriteria::FromRecord(std::span<const uint8_t> body, TAutoFilterCriteria& c) {
  c = TAutoFilterCriteria();
  if (body.size() < 24) return false;
  c.Column = Word(body, 0);
  const uint16_t flags = Word(body, 2);
  c.Or = (flags & 3) == 1;
  c.TopN = (flags & 0x10) != 0;
  c.Top = (flags & 0x20) != 0;
  c.Percent = (flags & 0x40) != 0;
  // The count fills the upper nine bits of the flags. A filter for the top 10 items has 0x10 +
  // 0x20 + (10 << 7) = 0x530.
  c.TopCount = (flags >> 7) & 0x1FF;
  // The top/bottom fields mean nothing without the top-n flag (Excel leaves them set).
  if (!c.TopN) {
    c.Top = true;
    c.Percent = false;
    c.TopCount = 0;
  }
  size_t pos = 24;
  int32_t lengths[2] = {0, 0};
  for (int32_t i = 0; i < 2; ++i) {
    const size_t d = 4 + 10 * static_cast<size_t>(i);
    TAutoFilterCondition& cond = c.Conditions[i];
    cond.Type = body[d];
    cond.Operator = body[d + 1];
    switch (cond.Type) {
    case TAutoFilterCondition::Empty: cond.Operator = 0; break;
    case TAutoFilterCondition::Rk:
      cond.Type = TAutoFilterCondition::Number;
      cond.Value = RkValue(static_cast<uint32_t>(Word(body, d + 2) | (Word(body, d + 4) << 16)));
      break;
    case TAutoFilterCondition::Number: cond.Value = DoubleAt(body, d + 2); break;
    // The condition holds just the length in characters. The texts follow both conditions, so they
    // can be read only after both lengths are known.
    case TAutoFilterCondition::String: lengths[i] = body[d + 6]; break;
    case TAutoFilterCondition::Blanks:
    case TAutoFilterCondition::NonBlanks: break;
    default: return false;
    }
    // Besides refusing damaged records, this keeps the operator within the range that indexes
    // OperatorNames.
    if (cond.Type != TAutoFilterCondition::Empty && (cond.Operator < 1 || cond.Operator > 6)) return false;
  }
  if (c.TopN && (c.TopCount < 1 || c.TopCount > MaxTopCount)) return false;
  // A record without conditions stands beside a newer record that holds the criteria.
  if (!c.TopN && c.Conditions[0].Type == TAutoFilterCondition::Empty &&
      c.Conditions[1].Type == TAutoFilterCondition::Empty)
    return false;
  for (int32_t i = 0; i < 2; ++i) {
    if (c.Conditions[i].Type != TAutoFilterCondition::String) continue;
    if (pos >= body.size()) return false;
    const bool wide = (body[pos++] & 1) != 0;
    // One flag byte precedes each text and bit 0 tells whether its characters take two bytes. The
    // length counts characters, so ab takes 2 bytes narrow and 4 wide, and the check below covers
    // the whole text before it is read.
    const size_t bytes = static_cast<size_t>(lengths[i]) * (wide ? 2 : 1);
    if (pos + bytes > body.size()) return false;
    std::u16string& text = c.Conditions[i].Text;
    for (int32_t k = 0; k < lengths[i]; ++k)
      text += wide ? static_cast<char16_t>(Word(body, pos + 2 * static_cast<size_t>(k)))
                   : static_cast<char16_t>(body[pos + static_cast<size_t>(k)]);
    pos += bytes;
  }
  return true;
}

// Builds the layout that FromRecord reads: 24 fixed bytes, then a flag byte and characters for
// each text. A single narrow text condition equal to ab gives 24 + 1 + 2 = 27 bytes.
std::vector<uint8_t> TAutoFilterCriteria::ToBody() const {
  std::vector<uint8_t> body(24, 0);
  PutWord(body, 0, static_cast<uint32_t>(Column));
  uint32_t flags = Or ? 1 : 0;
  for (int32_t i = 0; i < 2; ++i)
    if (Conditions[i].Type == TAutoFilterCondition::String && Conditions[i].Operator == 2 &&
        !HasWildcard(Conditions[i].Text))
      flags |= 4u << i;
  if (TopN) flags |= 0x10 | (Top ? 0x20 : 0) | (Percent ? 0x40 : 0) | ((static_cast<uint32_t>(TopCount) & 0x1FF) << 7);
  PutWord(body, 2, flags);
  for (int32_t i = 0; i < 2; ++i) {
    const TAutoFilterCondition& cond = Conditions[i];
    const size_t d = 4 + 10 * static_cast<size_t>(i);
    // RK values are written as full doubles, because Value already holds the decoded number and a
    // double loses nothing.
    body[d] = static_cast<uint8_t>(cond.Type == TAutoFilterCondition::Rk ? TAutoFilterCondition::Number : cond.Type);
    body[d + 1] = static_cast<uint8_t>(cond.Operator);
    if (cond.Type == TAutoFilterCondition::Number || cond.Type == TAutoFilterCondition::Rk) {
      uint64_t bits = 0;
      std::memcpy(&bits, &cond.Value, sizeof bits);
      for (size_t k = 0; k < 8; ++k) body[d + 2 + k] = static_cast<uint8_t>((bits >> (8 * k)) & 0xFF);
    } else if (cond.Type == TAutoFilterCondition::String) {
      // The length and the characters appended below must be cut at the same limit, or a reader
      // would take the next text from the wrong place.
      body[d + 6] = static_cast<uint8_t>(std::min(cond.Text.size(), MaxTextLength));
      body[d + 7] = 1; // as Excel writes it
    }
  }
  for (const TAutoFilterCondition& cond : Conditions) {
    if (cond.Type != TAutoFilterCondition::String) continue;
    const std::u16string_view text = std::u16string_view(cond.Text).substr(0, MaxTextLength);
    // One character above 0xFF makes the whole text two bytes wide, since the flag byte applies to
    // the text as a whole.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t ch) { return ch > 0xFF; });
    body.push_back(wide ? 1 : 0);
    for (char16_t ch : text) {
      body.push_back(static_cast<uint8_t>(ch & 0xFF));
      if (wide) body.push_back(static_cast<uint8_t>(ch >> 8));
    }
  }
  return body;
}

// True means that the element fits an AUTOFILTER record completely. XmlCriteriaBodies writes on
// that answer and XmlCriteriaNotInXls reports on it, so an element that would lose something must
// give false.
bool TAutoFilterCriteria::FromXml(std::u16string_view xml, TAutoFilterCriteria& c) {
  c = TAutoFilterCriteria();
  // The stream reads from this vector, so the vector has to outlive both the stream and the
  // reader.
  const std::vector<uint8_t> bytes = TEncoding::UTF8().GetBytes(xml);
  TReadOnlyMemoryStream input(bytes);
  try {
    TXmlReader r(input);
    if (!r.Read() || r.IsEndElement() || r.LocalName() != u"filterColumn") return false;
    if (!ParseColumn(r.GetAttribute(u"colId"), c.Column)) return false;
    // A hidden or extra button has no place in an AUTOFILTER record.
    if (XmlBool(r.GetAttribute(u"hiddenButton"), false) || !XmlBool(r.GetAttribute(u"showButton"), true)) return false;
    if (r.IsEmptyElement() || !r.Read() || r.IsEndElement()) return false;
    const std::u16string kind = r.LocalName();
    bool read = false;
    if (kind == u"customFilters") read = ReadCustomFilters(r, c);
    else if (kind == u"top10") read = ReadTop10(r, c);
    else if (kind == u"filters") read = ReadFilters(r, c);
    // The read functions stop on the last tag of their child, so the next tag must close
    // filterColumn. A second child fails this test and the element is refused.
    return read && r.Read() && r.IsEndElement() && r.LocalName() == u"filterColumn";
  } catch (const std::exception&) {
    return false;
  }
}

std::u16string TAutoFilterCriteria::ToXml() const {
  std::u16string s = u"<filterColumn colId=\"" + NumberText(Column) + u"\">";
  const TAutoFilterCondition& first = Conditions[0];
  // The second slot alone decides this. An unused first slot with a used second one is no listed
  // value and goes to the customFilters branch.
  const bool single = Conditions[1].Type == TAutoFilterCondition::Empty;
  if (TopN) {
    s += u"<top10";
    if (!Top) s += u" top=\"0\"";
    if (Percent) s += u" percent=\"1\"";
    s += u" val=\"" + NumberText(TopCount) + u"\"/>";
  } else if (IsListedValue(first) && (single || (Or && IsListedValue(Conditions[1])))) {
    // Values joined by or, and blanks, are the value list the application writes.
    bool blank = false;
    std::u16string values;
    for (const TAutoFilterCondition& cond : Conditions) {
      if (cond.Type == TAutoFilterCondition::Blanks) blank = true;
      if (cond.Type != TAutoFilterCondition::String) continue;
      values += u"<filter val=\"";
      AppendEscaped(values, cond.Text);
      values += u"\"/>";
    }
    s += blank ? u"<filters blank=\"1\"" : u"<filters";
    // Blanks alone leave no values, so the element closes itself; blanks with A give a filters
    // element with blank set and one filter child.
    s += values.empty() ? u"/>" : u">" + values + u"</filters>";
  } else {
    // The and attribute is written whenever Or is false, even for a single condition, so that
    // ReadCustomFilters restores the same flag.
    s += Or ? u"<customFilters>" : u"<customFilters and=\"1\">";
    for (const TAutoFilterCondition& cond : Conditions)
      if (cond.Type != TAutoFilterCondition::Empty) AppendCondition(s, cond);
    s += u"</customFilters>";
  }
  return s + u"</filterColumn>";
}

// Looks at the opening tag only, so it finds the column of criteria that FromXml refuses, such as
// colour or icon filters. The result is -1 when the tag or its column cannot be read.
int32_t TAutoFilterCriteria::ColumnOfXml(std::u16string_view xml) {
  const std::vector<uint8_t> bytes = TEncoding::UTF8().GetBytes(xml);
  TReadOnlyMemoryStream input(bytes);
  try {
    TXmlReader r(input);
    int32_t column = -1;
    if (r.Read() && !r.IsEndElement() && r.LocalName() == u"filterColumn" &&
        ParseColumn(r.GetAttribute(u"colId"), column))
      return column;
  } catch (const std::exception&) {
  }
  return -1;
}

// Edits the text instead of parsing and rewriting it, so that content this code does not
// understand survives. An element without a readable colId in its first tag comes back unchanged.
std::u16string TAutoFilterCriteria::WithColumn(std::u16string_view xml, int32_t column) {
  const size_t tagEnd = xml.find(u'>');
  size_t at = xml.find(u"colId=");
  if (at == std::u16string_view::npos || at > tagEnd || at + 7 > xml.size()) return std::u16string(xml);
  // Skips the six characters of the attribute name and equals sign to reach the opening quote. The
  // same quote character is then searched for as the end, so single and double quotes both work.
  at += 6;
  const char16_t quote = xml[at];
  const size_t close = xml.find(quote, at + 1);
  if (close == std::u16string_view::npos) return std::u16string(xml);
  return std::u16string(xml.substr(0, at + 1)) + NumberText(column) + std::u16string(xml.substr(close));
}

std::vector<int32_t> TAutoFilter::XmlCriteriaNotInXls() const {
  std::vector<int32_t> columns;
  TAutoFilterCriteria c;
  for (int32_t i = 0; FutureStorage && i < FutureStorage->Count(); ++i) {
    const std::u16string& xml = FutureStorage->Item(i).Xml();
    // An entry may be -1, when the element does not even give a column, so callers must not take
    // each entry as a valid index.
    if (!TAutoFilterCriteria::FromXml(xml, c)) columns.push_back(TAutoFilterCriteria::ColumnOfXml(xml));
  }
  return columns;
}

namespace {

// The dynamic filter types in the order of their numbers in an AUTOFILTER12 record (1 .. 34).
constexpr std::u16string_view DynamicFilterTypes[] = {
    u"aboveAverage", u"belowAverage", u"tomorrow",    u"today",     u"yesterday",   u"nextWeek",
    u"thisWeek",     u"lastWeek",     u"nextMonth",   u"thisMonth", u"lastMonth",   u"nextQuarter",
    u"thisQuarter",  u"lastQuarter",  u"nextYear",    u"thisYear",  u"lastYear",    u"yearToDate",
    u"Q1",           u"Q2",           u"Q3",          u"Q4",        u"M1",          u"M2",
    u"M3",           u"M4",           u"M5",          u"M6",        u"M7",          u"M8",
    u"M9",           u"M10",          u"M11",         u"M12"};

// A dynamic filter of an AUTOFILTER12 record as a filterColumn element with a dynamicFilter, its
// column set; empty for a record of any other kind (values, colours, icons, date groups, or a
// hidden button). An average filter takes its average from the record's first condition, which
// a CONTINUEFRT12 record carries after its 12-byte header.
std::u16string DynamicFilterXml(const TxBaseRecord& r, int32_t& column) {
  const std::span<const uint8_t> b = r.Data;
  if (r.Id != AutoFilter12Id || b.size() < 60) return {};
  const auto dword = [&b](size_t at) { return static_cast<uint32_t>(Word(b, at) | (Word(b, at + 2) << 16)); };
  const uint32_t hideArrow = dword(14), kind = dword(18), type = dword(22), dateGroups = dword(30);
  // The record number of a filter type starts at 1 and the table at 0: type 1 is aboveAverage and
  // type 34 is M12. The range test therefore has to come before the lookup below.
  if (hideArrow != 0 || kind != 0 || dateGroups != 0 || type < 1 || type > std::size(DynamicFilterTypes)) return {};
  column = Word(b, 12);
  std::u16string s = u"<filterColumn colId=\"" + NumberText(column) + u"\"><dynamicFilter type=\"";
  s += DynamicFilterTypes[type - 1];
  s += u'"';
  // Types 1 and 2 are the average filters. The 22 bytes are the 12-byte header and one 10-byte
  // condition, laid out as in an AUTOFILTER record with its value at offset 2. Without them the
  // element is written with no val.
  if (type <= 2 && r.Continue && r.Continue->Data.size() >= 22) {
    const std::span<const uint8_t> doper = std::span<const uint8_t>(r.Continue->Data).subspan(12, 10);
    if (doper[0] == TAutoFilterCondition::Number) s += u" val=\"" + NumberText(DoubleAt(doper, 2)) + u"\"";
    else if (doper[0] == TAutoFilterCondition::Rk)
      s += u" val=\"" + NumberText(RkValue(static_cast<uint32_t>(Word(doper, 2) | (Word(doper, 4) << 16)))) + u"\"";
  }
  return s + u"/></filterColumn>";
}

} // namespace

// Works in two passes. The first collects the dynamic filters, so that the second can skip an
// AUTOFILTER record of the same column wherever it stands in the list. The columns come back
// unsorted.
std::vector<std::pair<int32_t, std::u16string>> TAutoFilter::RecordColumnsXml(int32_t& notInXlsx) const {
  std::vector<std::pair<int32_t, std::u16string>> columns;
  std::vector<int32_t> dynamic;
  for (int32_t i = 0; i < Records.Get_Count(); ++i)
    if (const auto* r = dynamic_cast<const TxBaseRecord*>(Records.Get_Item(i))) {
      int32_t column = -1;
      std::u16string xml = DynamicFilterXml(*r, column);
      if (xml.empty()) continue;
      dynamic.push_back(column);
      columns.emplace_back(column, std::move(xml));
    }
  // The AUTOFILTER record of a column that a dynamic filter describes stands in for it in older
  // readers.
  notInXlsx = 0;
  TAutoFilterCriteria c;
  int32_t unused = 0;
  for (int32_t i = 0; i < Records.Get_Count(); ++i) {
    const auto* r = dynamic_cast<const TxBaseRecord*>(Records.Get_Item(i));
    const bool legacy = r && r->Id == TAutoFilterCriteria::RecordId;
    // A body too short for a column gives -1, which matches no dynamic filter because their
    // columns are read as unsigned words.
    const int32_t column = legacy && r->Data.size() >= 2 ? Word(r->Data, 0) : -1;
    if (legacy && std::find(dynamic.begin(), dynamic.end(), column) != dynamic.end()) continue;
    // A record whose two conditions are unused and which is no top-n filter filters nothing: the
    // column has no criteria to write (Gnumeric writes one for an above-average filter).
    if (legacy && r->Data.size() >= 24 && (Word(r->Data, 2) & 0x10) == 0 && r->Data[4] == TAutoFilterCondition::Empty &&
        r->Data[14] == TAutoFilterCondition::Empty)
      continue;
    if (legacy && TAutoFilterCriteria::FromRecord(r->Data, c)) columns.emplace_back(c.Column, c.ToXml());
    else if (!r || DynamicFilterXml(*r, unused).empty()) ++notInXlsx;
  }
  return columns;
}

int32_t TAutoFilter::RecordCriteriaNotInXlsx() const {
  int32_t n = 0;
  // Runs the whole conversion for its count, so the number agrees with what FilterColumnsXml
  // leaves out.
  RecordColumnsXml(n);
  return n;
}

std::vector<std::pair<int32_t, std::u16string>> TAutoFilter::FilterColumnsXml() const {
  int32_t notInXlsx = 0;
  std::vector<std::pair<int32_t, std::u16string>> columns = RecordColumnsXml(notInXlsx);
  for (int32_t i = 0; FutureStorage && i < FutureStorage->Count(); ++i) {
    const std::u16string& xml = FutureStorage->Item(i).Xml();
    const int32_t column = TAutoFilterCriteria::ColumnOfXml(xml);
    // Stored elements without a readable column are left out, since they have no place in the
    // order below.
    if (column >= 0) columns.emplace_back(column, xml);
  }
  // The stable sort keeps a column's converted record ahead of a stored element for the same
  // column.
  std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return columns;
}

// The callback maps an old column to its new one, and a negative answer removes the criteria. A
// column can have several records, and each asks separately, so the callback must answer the same
// every time.
void TAutoFilter::ArrangeColumns(const std::function<int32_t(int32_t)>& column) {
  // Runs backwards so that a deletion does not shift the records still to be visited.
  for (int32_t i = Records.Get_Count() - 1; i >= 0; --i) {
    auto* r = dynamic_cast<TxBaseRecord*>(Records.Get_Item(i));
    if (!r) continue;
    // The column word stands at offset 0 in AUTOFILTER and at 12, after the header, in
    // AUTOFILTER12. Other records, and bodies too short to hold the word, stay as they are.
    const int32_t at = r->Id == TAutoFilterCriteria::RecordId ? 0 : r->Id == AutoFilter12Id ? 12 : -1;
    if (at < 0 || r->Get_DataSize() < at + 2) continue;
    const int32_t moved = column(r->GetWord(at));
    if (moved < 0) Records.Delete(i);
    else r->SetWord(at, moved);
  }
  if (!FutureStorage) return;
  std::unique_ptr<TFutureStorage> kept;
  for (int32_t i = 0; i < FutureStorage->Count(); ++i) {
    const std::u16string& xml = FutureStorage->Item(i).Xml();
    const int32_t old = TAutoFilterCriteria::ColumnOfXml(xml);
    if (old < 0) {
      // An element whose column cannot be read has nothing to map and is kept as it stands.
      TFutureStorage::Add(kept, std::make_unique<TFutureStorageRecord>(xml));
      continue;
    }
    const int32_t moved = column(old);
    if (moved >= 0)
      TFutureStorage::Add(kept, std::make_unique<TFutureStorageRecord>(TAutoFilterCriteria::WithColumn(xml, moved)));
  }
  // The storage is rebuilt instead of edited, and it ends up null when no element was kept.
  FutureStorage = std::move(kept);
}

// Removes the criteria in both forms but leaves other records, the filter count and the sort data
// in place. The loop runs backwards because Delete closes the gap.
void TAutoFilter::ClearCriteria() {
  for (int32_t i = Records.Get_Count() - 1; i >= 0; --i) {
    const TBaseRecord* r = Records.Get_Item(i);
    if (r && (r->Get_GetId() == TAutoFilterCriteria::RecordId || r->Get_GetId() == AutoFilter12Id)) Records.Delete(i);
  }
  FutureStorage.reset();
}

} // namespace sarvex
