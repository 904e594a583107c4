/*
 * Builds, reads and edits the body of a SUPBOOK record: a 16-bit sheet count, then either a
 * two-byte marker (local book or add-ins) or a path string followed by the sheet names. The
 * readers parse Data afresh on each call, and the editors replace or patch Data, so no parsed copy
 * can go stale. File names pass through EncodeFileName on the way in and DecodeFileName on the way
 * out. External names and cached cells live in separate lists that are copied, saved and measured
 * along with the record.
 */
#include "sarvex/workbook/SupBook.h"

#include <algorithm>
#include <cstring>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrTooManySheets{51};
constexpr XlsErr ErrStringTooLong{60};
constexpr XlsErr ErrNullString{61};
constexpr uint16_t LocalMarker = 0x0401;
constexpr uint16_t AddinMarker = 0x3A01;
constexpr char16_t LinkSeparator = 0x0003;
const std::u16string RefError = u"#REF!";

// An empty text counts as blank too, which EncodeFileName relies on for names without a folder.
bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

// The count itself may reach 65530; the message shows both numbers one higher.
void CheckSheetCount(int64_t count) {
  if (count < 0 || count > TSupBookRecord::MaxSheetCount)
    XlsMessages::ThrowException(ErrTooManySheets, {count + 1, TSupBookRecord::MaxSheetCount + 1});
}

// Every occurrence of from replaced by to.
std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  // The search resumes after the inserted text, so a replacement is not scanned again. The text to
  // find must not be empty, or the loop would not end.
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::u16string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

} // namespace

TSupBookRecord::TSupBookRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
    : TxBaseRecord(id, std::move(data), continuation), FExternNames(std::make_unique<TExternNameRecordList>()),
      FCachedCells(std::make_unique<TMiscRecordList>()) {}

TSupBookRecord::TSupBookRecord(int32_t id, std::vector<uint8_t> data)
    : TxBaseRecord(id, std::move(data)), FExternNames(std::make_unique<TExternNameRecordList>()),
      FCachedCells(std::make_unique<TMiscRecordList>()) {}

// Writes the count low byte first, then the local marker 0x0401: three sheets give 03 00 01 04.
// Only the low 16 bits of the count are kept.
TSupBookRecord::TSupBookRecord(int32_t sheetCount)
    : TSupBookRecord(RecordId, std::vector<uint8_t>{static_cast<uint8_t>(sheetCount),
                                                    static_cast<uint8_t>(sheetCount >> 8), 0x01, 0x04}) {}

TSupBookRecord::~TSupBookRecord() = default;

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateAddin() {
  // A count of 1 followed by the add-in marker 0x3A01, low byte first.
  return std::make_unique<TSupBookRecord>(RecordId, std::vector<uint8_t>{0x01, 0x00, 0x01, 0x3A});
}

// Each string gets a two-byte length prefix, the same width ReadStrings expects. The size check
// throws before a body too large for one record can be used.
std::vector<uint8_t> TSupBookRecord::BuildBody(int32_t sheetCount, std::u16string_view path,
                                               const std::vector<std::u16string>& names) {
  std::vector<uint8_t> body{static_cast<uint8_t>(sheetCount), static_cast<uint8_t>(sheetCount >> 8)};
  AppendBiff8Text(body, path, 2);
  for (const auto& name : names) AppendBiff8Text(body, name, 2);
  CheckRecordBodySize(body.size());
  return body;
}

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateExternalRef(std::u16string_view fileName,
                                                                  std::u16string_view sheetName) {
  std::vector<std::u16string> names;
  // Without a sheet name the book starts with a count of 0; EnsureExternalSheet can add sheets
  // later.
  if (!sheetName.empty()) names.push_back(TSheetNameList::MakeValidSheetName(sheetName));
  return std::make_unique<TSupBookRecord>(
      RecordId, BuildBody(static_cast<int32_t>(names.size()), EncodeFileName(fileName), names));
}

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateOleOrDdeLink(std::u16string_view application,
                                                                   std::u16string_view topic) {
  std::u16string path(application);
  path += LinkSeparator;
  path += EncodeFileName(topic);
  // The sheet count of 0 is what lets Get_OleOrDdeLink recognise the body as a link.
  return std::make_unique<TSupBookRecord>(RecordId, BuildBody(0, path, {}));
}

// ---- virtual paths

std::u16string TSupBookRecord::EncodeFileName(std::u16string_view fileName) {
  if (fileName == RefError) return std::u16string(fileName);
  // A single null character stands for no file name, and BookName reads it back as empty.
  if (IsBlank(fileName)) return std::u16string(1, u'\0');
  const size_t slash = fileName.find_last_of(u"/\\");
  const std::u16string_view dir = slash == std::u16string_view::npos ? std::u16string_view{} : fileName.substr(0, slash);
  const std::u16string_view file = slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  // The leading 0x01 marks an encoded path. BookName strips it before decoding, so DecodeFileName
  // must not be given it.
  std::u16string result(1, u'\x01');
  if (IsBlank(dir)) return result + std::u16string(file);

  // Slashes are unified first, so the prefix tests below need to look only for backslashes. As an
  // example, C:/a/b.xls becomes 0x01, 0x01, C, a, 0x03, b.xls.
  std::u16string joined(dir);
  std::replace(joined.begin(), joined.end(), u'/', u'\\');
  joined += u'\\';
  joined += file;
  std::u16string_view rest = joined;
  // The double backslash test has to come before the single one, which would also match a network
  // path.
  if (rest.starts_with(u"\\\\")) {
    result += u"\x01@";
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest[1] == u':') {
    result += u'\x01';
    result += rest[0];
    rest.remove_prefix(2);
    if (rest.starts_with(u'\\')) rest.remove_prefix(1);
  } else if (rest.starts_with(u'\\')) {
    result += u'\x02';
    rest.remove_prefix(1);
  }
  // Parent steps are replaced while their backslashes are still there; turning backslashes into
  // 0x03 first would leave nothing to match. The path ..\b.xls ends up as 0x01, 0x04, b.xls.
  std::u16string body = ReplaceAll(std::u16string(rest), u"..\\", u"\x04");
  std::replace(body.begin(), body.end(), u'\\', u'\x03');
  return result + body;
}

std::u16string TSupBookRecord::DecodeFileName(std::u16string_view path) {
  std::u16string result;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    switch (c) {
    case 0x01:
      // Here 0x01 introduces a volume: the next character is a drive letter, or @ for a network
      // path. A 0x01 at the very end adds nothing.
      if (i + 1 < path.size()) {
        ++i;
        if (path[i] == u'@') {
          result += u"\\\\";
        } else {
          result += path[i];
          result += u":\\";
        }
      }
      break;
    case 0x02: case 0x03: result += u'\\'; break;
    case 0x04: result += u"..\\"; break;
    default:
      if (c >= 0x20) result += c; // other control characters are dropped
      break;
    }
  }
  return result;
}

// ---- kinds and names

bool TSupBookRecord::Get_IsLocal() const { return Data.size() == 4 && SafeWord(Data, 2) == LocalMarker; }

// The size test matters because in a longer body the same two bytes hold the length of the path.
bool TSupBookRecord::Get_IsAddin() const { return Data.size() == 4 && SafeWord(Data, 2) == AddinMarker; }

bool TSupBookRecord::ReadStrings(std::u16string& path, std::vector<std::u16string>* names,
                                 int32_t nameCount) const {
  // Reading past the end raises ERangeError, which becomes a false result. The path and some names
  // may already be filled by then, so callers must not use them after false.
  try {
    int32_t pos = 2;
    path = ReadBiff8Text(Data, pos, 2);
    if (names) {
      // A limited nameCount stops the parse early, so damage in later names does not spoil an
      // earlier one.
      const int32_t count = nameCount < 0 ? SheetCount() : std::min(nameCount, SheetCount());
      names->clear();
      for (int32_t i = 0; i < count; ++i) names->push_back(ReadBiff8Text(Data, pos, 2));
    }
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

std::u16string TSupBookRecord::BookName() const {
  // Marker bodies carry no path string, so they must be ruled out before ReadStrings takes the
  // marker for a length.
  if (Get_IsLocal() || Get_IsAddin()) return {};
  std::u16string path;
  if (!ReadStrings(path, nullptr) || path.empty()) return {};
  if (path[0] == 0x00 || path[0] == 0x02) return {};
  if (path[0] == 0x01) return DecodeFileName(std::u16string_view(path).substr(1));
  // A path without a leading control code of 0x00 to 0x02 is returned as stored, #REF! among them.
  return path;
}

std::u16string TSupBookRecord::SheetName(int32_t sheet, const TWorkbookGlobals* globals) const {
  if (sheet < 0) return RefError;
  // The local book stores only a count, so its names come from the workbook globals.
  if (SafeWord(Data, 2) == LocalMarker) {
    if (!globals || sheet >= globals->Get_SheetCount()) return RefError;
    return globals->GetSheetName(sheet);
  }
  if (sheet >= SheetCount()) return RefError;
  std::u16string path;
  std::vector<std::u16string> names;
  // Parses no further than the wanted name: for sheet 2 it asks for three names.
  if (ReadStrings(path, &names, sheet + 1) && static_cast<size_t>(sheet) < names.size())
    return names[static_cast<size_t>(sheet)];
  // The trace entry, with its file name lookup, is built only when somebody listens.
  if (TSarvexTrace::Get_HasListeners()) {
    std::u16string fileName;
    if (globals && globals->Workbook) {
      try {
        fileName = globals->Workbook->Get_ActiveFileName();
      } catch (const ESarvexException&) {
        // A workbook object without a file name reports none.
      }
    }
    TSarvexTrace::Write(std::make_unique<TRecoveryInvalidNameError>(u"The file has an invalid name.", fileName,
                                                                     sheet + 1, u"Range check error"));
  }
  return u"INVALID";
}

void TSupBookRecord::SetBookName(std::u16string_view fileName) {
  // The name is checked before the kind of book, so an empty or overlong name raises an error even
  // for a book that would be left alone.
  if (fileName.empty()) XlsMessages::ThrowException(ErrNullString, {u"SetLink"});
  const std::u16string encoded = EncodeFileName(fileName);
  // The limit applies to the encoded form, control characters included.
  if (encoded.size() > 255) XlsMessages::ThrowException(ErrStringTooLong, {encoded, 255});
  // Local and add-in books have no path to replace and are left unchanged without an error, as are
  // bodies whose path length is outside 1 to 255 or whose strings cannot be read.
  if (Get_IsLocal() || Get_IsAddin() || Data.size() <= 4) return;
  const int32_t oldLength = static_cast<int32_t>(SafeWord(Data, 2));
  if (oldLength < 1 || oldLength > 255) return;
  std::u16string path;
  std::vector<std::u16string> names;
  if (!ReadStrings(path, &names)) return;
  // The path changes length, so the whole body is rebuilt with the old sheet names in their old
  // order. Sheet indexes held elsewhere stay valid.
  Data = BuildBody(SheetCount(), encoded, names);
}

void TSupBookRecord::AddExternalSheets(const std::vector<std::u16string>& sheetNames) {
  if (sheetNames.empty()) return;
  const int64_t newCount = static_cast<int64_t>(SheetCount()) + static_cast<int64_t>(sheetNames.size());
  CheckSheetCount(newCount);
  // New names go at the end of Data. With a continuation record they would land in the middle of
  // the existing text.
  if (Continue) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
  // The work is done on a copy, so an error from a name or the size check leaves the record as it
  // was.
  std::vector<uint8_t> body = Data;
  for (const auto& name : sheetNames) AppendBiff8Text(body, TSheetNameList::MakeValidSheetName(name), 2);
  CheckRecordBodySize(body.size());
  // The count is patched last, low byte first, to match the names just appended.
  body[0] = static_cast<uint8_t>(newCount);
  body[1] = static_cast<uint8_t>(newCount >> 8);
  Data = std::move(body);
}

// Returns the index of the sheet and adds the name when it is not there yet. An empty name means
// the book itself and gives 0xFFFE without touching the record.
int32_t TSupBookRecord::EnsureExternalSheet(std::u16string_view sheetName) {
  if (sheetName.empty()) return BookItself;
  // The name is made valid before comparing, because that is the form AddExternalSheets stores.
  // Comparing the raw text could miss a match and add a duplicate.
  const std::u16string valid = TSheetNameList::MakeValidSheetName(sheetName);
  if (Data.size() < 4 || SafeWord(Data, 2) == LocalMarker) XlsMessages::ThrowException(XlsErr::ErrInternal);
  std::u16string path;
  std::vector<std::u16string> names;
  if (!ReadStrings(path, &names)) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const auto& comparer = *TVevIStringComparer::Ordinal();
  for (size_t i = 0; i < names.size(); ++i)
    if (comparer.EqualsText(names[i], valid)) return static_cast<int32_t>(i);
  // Names are appended, so the old count is the index of the new one: with two names already
  // stored, the result is 2.
  const int32_t oldCount = SheetCount();
  AddExternalSheets({valid});
  return oldCount;
}

void TSupBookRecord::AddFutureStorage(std::unique_ptr<TFutureStorageRecord> fragment) {
  TFutureStorage::Add(FFutureStorage, std::move(fragment));
}

void TSupBookRecord::InsertSheets(int32_t sheetDelta) {
  // Only the local book may change by a bare count; elsewhere the count has to match the names
  // stored after it. A negative delta removes sheets.
  if (!Get_IsLocal()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const int64_t newCount = static_cast<int64_t>(SheetCount()) + sheetDelta;
  CheckSheetCount(newCount);
  SetWord(0, static_cast<int32_t>(newCount));
}

TExternalSheetData* TSupBookRecord::GetSheet(int32_t sheet) {
  // The sheet data is created on first use, so books that are never asked for it carry a null
  // pointer.
  if (!FSheetData) FSheetData = std::make_unique<TSheetDataSet>();
  return FSheetData->GetSheet(sheet);
}

bool TSupBookRecord::NeedsSavingXlsx() const {
  if (Get_IsLocal()) return false;
  // Add-in books give false: their marker, read as a length, exceeds 255, so there is no link, and
  // BookName is empty for them.
  return !(Get_OleOrDdeLink().empty() && BookName().empty());
}

std::u16string TSupBookRecord::Get_OleOrDdeLink() const {
  const int32_t length = static_cast<int32_t>(SafeWord(Data, 2));
  // A link has no sheets and a path length of 1 to 255. The length test also rejects both markers.
  if (length < 1 || length > 255 || SheetCount() != 0) return {};
  std::u16string path;
  // A first character below 0x03 marks a file path, not an application name.
  if (!ReadStrings(path, nullptr) || path.empty() || path[0] < 0x03) return {};
  // The first separator ends the application name. Any later 0x03 belongs to the encoded topic,
  // where it stands for a backslash.
  const size_t separator = path.find(LinkSeparator);
  if (separator == std::u16string::npos) return path;
  const std::u16string application = path.substr(0, separator);
  std::u16string topic = path.substr(separator + 1);
  if (topic.size() >= 2 && (topic[0] == 0x00 || topic[0] == 0x02)) topic.clear();
  else if (!topic.empty() && topic[0] == 0x01) topic = DecodeFileName(std::u16string_view(topic).substr(1));
  if (!topic.empty() && topic.find(u'\\') != std::u16string::npos) topic = u"file:///" + topic;
  return application + LinkSeparator + topic;
}

// ---- copying and saving

std::unique_ptr<TBaseRecord> TSupBookRecord::MemberwiseClone() const {
  // Copies only the id and the body. The new record starts with empty lists, which DoCopyTo then
  // fills.
  return std::make_unique<TSupBookRecord>(Id, Data);
}

std::unique_ptr<TBaseRecord> TSupBookRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TBaseRecord> copy = TxBaseRecord::DoCopyTo(sheetInfo);
  // The cast relies on the base copy being a TSupBookRecord, the type MemberwiseClone returns.
  auto& book = static_cast<TSupBookRecord&>(*copy);
  book.FExternNames->CopyFrom(*FExternNames);
  book.FCachedCells->CopyFrom(*FCachedCells, sheetInfo);
  // The copy gets its own XML fragments; cached XLSX values stay with the source.
  book.FFutureStorage = TFutureStorage::Clone(FFutureStorage.get());
  return copy;
}

void TSupBookRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  // The order is fixed: external names and cached cells belong to the book record they follow.
  TxBaseRecord::SaveToStream(dataStream, saveData, row);
  FExternNames->SaveToStream(dataStream, saveData);
  FCachedCells->SaveToStream(dataStream, saveData);
}

// Must cover the same three parts that SaveToStream writes, so change the two together. A total
// above INT32_MAX raises EIntOverflow.
int32_t TSupBookRecord::TotalSize() const {
  const int64_t total = TxBaseRecord::TotalSize() + FExternNames->TotalSize() + FCachedCells->Get_TotalSize();
  if (total > INT32_MAX) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(total);
}

int32_t TSupBookRecord::TotalSizeNoHeaders() const {
  int64_t cached = 0;
  for (int32_t i = 0; i < FCachedCells->Get_Count(); ++i)
    if (const TBaseRecord* r = FCachedCells->Get_Item(i)) cached += r->TotalSizeNoHeaders();
  const int64_t total = TxBaseRecord::TotalSizeNoHeaders() + FExternNames->TotalSizeNoHeaders() + cached;
  if (total > INT32_MAX) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(total);
}

// ---- list

void TSupBookRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // Empty slots are skipped here and in TotalSize alike, which keeps the computed size equal to
  // what is written.
  for (const auto& record : FList)
    if (record) record->SaveToStream(dataStream, saveData, 0);
}

int64_t TSupBookRecordList::TotalSize() const {
  int64_t total = 0;
  for (const auto& record : FList)
    if (record) total += record->TotalSize();
  return total;
}

// ---- cached values of external cells

void TSupBookRecord::ReadCrn(std::span<const uint8_t> body, int32_t sheet, std::vector<TCachedValue>* out) {
  // Raised inside the record's load, which adds the record and its place.
  const auto invalid = [](std::u16string what) {
    XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, std::move(what));
  };
  // The parsing code relies on this call not returning, since the reads after each check have no
  // guard of their own.
  const auto cutShort = [&] { invalid(u"its cached values run past the record"); };
  if (body.size() < 4) cutShort();
  // The header puts the last column before the first, then the row, low byte first. The bytes 03
  // 01 05 00 announce three values, for columns 1 to 3 of row 5.
  const int32_t lastCol = body[0];
  const int32_t firstCol = body[1];
  const int32_t row = body[2] | (body[3] << 8);
  if (lastCol < firstCol)
    invalid(u"its last column " + Convert::ToString(int64_t{lastCol}) + u" comes before its first column " +
            Convert::ToString(int64_t{firstCol}));
  size_t pos = 4;
  for (int32_t col = firstCol; col <= lastCol; ++col) {
    if (pos >= body.size()) cutShort();
    TCachedValue value;
    value.Sheet = sheet;
    value.Row = row;
    value.Col = col;
    value.Kind = body[pos++];
    switch (value.Kind) {
    case 0x00: case 0x04: case 0x10: {
      if (pos + 8 > body.size()) cutShort();
      // These kinds take eight bytes, of which only the first carries the value.
      value.Number = body[pos];
      pos += 8;
      break;
    }
    case 0x01: {
      if (pos + 8 > body.size()) cutShort();
      uint64_t bits = 0;
      // Assembles the double from its highest byte down, since the file stores the low byte first.
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | body[pos + static_cast<size_t>(i)];
      std::memcpy(&value.Number, &bits, sizeof(value.Number));
      pos += 8;
      break;
    }
    case 0x02: {
      if (pos + 3 > body.size()) cutShort();
      const size_t count = body[pos] | (body[pos + 1] << 8);
      // The low bit of the flag byte selects two bytes per character. Three wide characters then
      // need 6 bytes, and the check below covers them before the text is sized.
      const bool wide = (body[pos + 2] & 1) != 0;
      pos += 3;
      if (pos + count * (wide ? 2 : 1) > body.size()) cutShort();
      value.Text.resize(count);
      for (size_t i = 0; i < count; ++i) {
        value.Text[i] = wide ? static_cast<char16_t>(body[pos] | (body[pos + 1] << 8)) : static_cast<char16_t>(body[pos]);
        pos += wide ? 2 : 1;
      }
      break;
    }
    default: invalid(u"a cached value has the unknown kind " + Convert::ToString(int64_t{value.Kind}));
    }
    // With a null out the body is only checked. When an error comes later, the values already
    // appended stay in out.
    if (out) out->push_back(std::move(value));
  }
}

std::vector<TSupBookRecord::TCachedValue> TSupBookRecord::CachedValues() const {
  std::vector<TCachedValue> values;
  int32_t sheet = 0;
  for (int32_t i = 0; i < FCachedCells->Get_Count(); ++i) {
    const auto* record = dynamic_cast<const TxBaseRecord*>(FCachedCells->Get_Item(i));
    if (!record) continue;
    // An XCT record sets the sheet for the CRN records after it, so the list order matters. A CRN
    // before the first XCT counts for sheet 0.
    if (record->Get_GetId() == 0x0059) {
      if (record->Data.size() < 4) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      sheet = static_cast<int32_t>(SafeWord(record->Data, 2));
    } else if (record->Get_GetId() == 0x005A) {
      ReadCrn(record->Data, sheet, &values);
    }
  }
  return values;
}

} // namespace sarvex
