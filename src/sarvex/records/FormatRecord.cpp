/*
 * Keeps number formats as records in a vector indexed by format id, with null slots for unused
 * ids, and answers lookups in both directions between id and text. SetBucket puts records in place
 * and keeps three things in step: the vector, the text-to-id map and the lowest used id. AddFormat
 * searches the stored texts, then the built-in ones, and stores a new record when both fail.
 * Saving walks the ids upward from the lowest, and the Pocket Excel numbering of custom formats
 * rests on that same order. A settings pointer, which may be null, decides the regional date
 * codes.
 */
#include "sarvex/records/FormatRecord.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevNumberFormat.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"

namespace sarvex {

namespace {
// Counted in UTF-16 code units, which is what size() of a u16string gives: 255 units pass, 256 do
// not.
constexpr int32_t MaxFormatLength = 255;
constexpr XlsErr FormatTooLong = static_cast<XlsErr>(79);
constexpr XlsErr TooManyFormats = static_cast<XlsErr>(80);

// Ids 14 and 22 hold the culture-neutral codes; the settings, when given, replace them.
constexpr std::array<std::u16string_view, 50> BuiltInFormats = {
    u"", u"0", u"0.00", u"#,##0", u"#,##0.00", u"", u"", u"", u"", u"0%",
    u"0.00%", u"0.00E+00", u"# ?/?", u"# ?\?/??", u"mm/dd/yyyy", u"d-mmm-yy", u"d-mmm", u"mmm-yy", u"h:mm AM/PM",
    u"h:mm:ss AM/PM", u"h:mm", u"h:mm:ss", u"mm/dd/yyyy h:mm", u"", u"", u"", u"", u"", u"", u"",
    u"", u"", u"", u"", u"", u"", u"", u"#,##0 _$;-#,##0 _$", u"#,##0 _$;[Red]-#,##0 _$",
    u"#,##0.00 _$;-#,##0.00 _$", u"#,##0.00 _$;[Red]-#,##0.00 _$", u"", u"", u"", u"", u"mm:ss", u"[h]:mm:ss",
    u"mm:ss.0", u"##0.0E+0", u"@"};
// Both ids double as positions in the table above, so a row added or removed before them would
// make the settings replace the wrong code.
constexpr int32_t RegionalDateId = 14;
constexpr int32_t RegionalDateTimeId = 22;

// Number formats of differential formats, by their own index; 19 and 27 are regional.
constexpr std::array<std::u16string_view, 32> DxfBuiltInFormats = {
    u"",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"#,##0_);\\(#,##0\\)",
    u"#,##0_);[Red]\\(#,##0\\)",
    u"#,##0.00_);\\(#,##0.00\\)",
    u"#,##0.00_);[Red]\\(#,##0.00\\)",
    u"$#,##0_);\\($#,##0\\)",
    u"$#,##0_);[Red]\\($#,##0\\)",
    u"$#,##0.00_);\\($#,##0.00\\)",
    u"$#,##0.00_);[Red]\\($#,##0.00\\)",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"##0.0E+0",
    u"# ?/?",
    u"# ?\?/??",
    u"mm/dd/yyyy",
    u"d-mmm-yy",
    u"d-mmm",
    u"mmm-yy",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",
    u"h:mm:ss",
    u"mm/dd/yyyy h:mm",
    u"mm:ss",
    u"mm:ss.0",
    u"@",
    u"[h]:mm:ss",
};
// Differential formats are numbered on their own: the date code that is 14 for cell formats is 19
// here, and the date with time is 27 instead of 22.
constexpr int32_t DxfRegionalDateIndex = 19;
constexpr int32_t DxfRegionalDateTimeIndex = 27;

// Pocket Excel numbers have gaps, so an entry carries its number and lookups compare that instead
// of using the array position.
struct TPxlFormat {
  int32_t Index;
  std::u16string_view Text;
};
// One past 157, the highest number in the two tables below. FormatFromPxl uses it as its upper
// bound, so it must grow with them.
constexpr int32_t PxlFormatCount = 158;
constexpr std::array<TPxlFormat, 60> PxlBuiltInFormats = {{
    {1, u"0.00"},
    {2, u"0.00_);(0.00)"},
    {3, u"#,##0.00"},
    {4, u"#,##0.00_);(#,##0.00)"},
    {5, u"#,##0"},
    {6, u"#,##0_);(#,##0)"},
    {7, u"0"},
    {8, u"0);(0)"},
    {9, u"$#,##0.00"},
    {10, u"$#,##0.00_);($#,##0.00)"},
    {11, u"$#,##0"},
    {12, u"$#,##0_);($#,##0)"},
    {13, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)"},
    {14, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
    {15, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {16, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {17, u"m/d"},
    {18, u"m/d/yy"},
    {19, u"mm/dd/yy"},
    {20, u"d-mmm"},
    {21, u"d-mmm-yy"},
    {22, u"dd-mmm-yy"},
    {23, u"mmm-yy"},
    {24, u"mmmm-yy"},
    {25, u"mmmm d\\, yyyy"},
    {26, u"m/d/yy h:mm AM/PM"},
    {27, u"m/d/yy h:mm"},
    {28, u"h:mm AM/PM"},
    {29, u"h:mm"},
    {30, u"h:mm:ss AM/PM"},
    {31, u"h:mm:ss"},
    {32, u"0.00%"},
    {33, u"0%"},
    {34, u"?/?"},
    {35, u"# ?\?/??"},
    {36, u"# ?\?\?/???"},
    {37, u"0.00E+00"},
    {38, u"0.E+00"},
    {39, u"@"},
    {40, u"mm:ss.0"},
    {41, u"[hh]:mm:ss"},
    {50, u"yyyy/m/d"},
    {51, u"yyyy/m/d h:mm AM/PM"},
    {52, u"yy-mm-dd"},
    {53, u"d\\.m"},
    {54, u"d\\.m\\.yy"},
    {58, u"d\\. mmm"},
    {59, u"d\\. mmm yy"},
    {60, u"mmmm yy"},
    {61, u"d\\. mmmm yyyy"},
    {62, u"d\\.m\\.yy h:mm AM/PM"},
    {63, u"d\\.m\\.yy h:mm"},
    {64, u"dd mm yy"},
    {65, u"d/m"},
    {66, u"d/m/yy"},
    {67, u"dd/mm/yy"},
    {68, u"d mmmm yyyy"},
    {69, u"d/m/yy h:mm AM/PM"},
    {70, u"d/m/yy h:mm"},
    {71, u"d \\d\\e mmmm \\d\\e yyyy"},
}};
constexpr std::array<TPxlFormat, 3> PxlBuiltInFormatsHigh = {{
    {155, u"mmmm"},
    {156, u"m/d/yyyy"},
    {157, u"m/d/yyyy h:mm AM/PM"},
}};

// A number in a gap between the entries, such as 45 or 100, gives an empty text.
std::u16string PxlTable(int32_t index) {
  for (const auto& f : PxlBuiltInFormats)
    if (f.Index == index) return std::u16string(f.Text);
  for (const auto& f : PxlBuiltInFormatsHigh)
    if (f.Index == index) return std::u16string(f.Text);
  return {};
}

} // namespace

// ---- TFormatRecord ----

TFormatRecord::TFormatRecord(std::span<const uint8_t> body) {
  if (body.size() < 2) throw ERangeError(u"Range check error");
  // Low byte first: the bytes A4 00 give id 164.
  FormatId = body[0] | (body[1] << 8);
  int32_t pos = 2;
  // The text follows the two id bytes. The last argument has to agree with the one given to
  // AppendBiff8Text and Biff8TextSize, or reading, writing and measuring would differ.
  Format = ReadBiff8Text(body, pos, 2);
}

TFormatRecord::TFormatRecord(std::u16string format, int32_t formatId, bool recovery, std::u16string_view location)
    : FormatId(formatId), Format(std::move(format)) {
  // The member is tested, not the parameter, which has already been moved from.
  if (Format.size() > static_cast<size_t>(MaxFormatLength)) {
    if (!recovery) XlsMessages::ThrowException(FormatTooLong, {Format});
    // Recovery keeps the long text so the file still loads, and reports it.
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TRecoveryInvalidFormat>(u"The file has an invalid format.",
                                                                   std::u16string(location), Format));
  }
  if (formatId < 0) XlsMessages::ThrowException(TooManyFormats);
}

std::unique_ptr<TBaseRecord> TFormatRecord::DoCopyTo(TSheetInfo*) const {
  // The copy goes through the checking constructor with recovery off, so the length and id limits
  // apply again; MemberwiseClone takes the fields over unchecked.
  return std::make_unique<TFormatRecord>(Format, FormatId, false, u"");
}

std::unique_ptr<TBaseRecord> TFormatRecord::MemberwiseClone() const {
  // The default constructor is private, so make_unique could not call it.
  auto copy = std::unique_ptr<TFormatRecord>(new TFormatRecord());
  copy->FormatId = FormatId;
  copy->Format = Format;
  return copy;
}

void TFormatRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  // The upper limit is enforced on saving, not on loading: a two-byte id can be as high as 65535
  // and is held in memory until then.
  if (FormatId < 0 || FormatId > TFormatRecordIds::MaxXlsId) XlsMessages::ThrowException(TooManyFormats);
  std::vector<uint8_t> body{static_cast<uint8_t>(FormatId), static_cast<uint8_t>(FormatId >> 8)};
  AppendBiff8Text(body, Format, 2);
  // Tested before the header is written, because the header takes the size cut to 16 bits.
  CheckRecordBodySize(body.size());
  dataStream.WriteHeader(TFormatRecordIds::Format, static_cast<uint16_t>(body.size()));
  dataStream.Write(body, static_cast<int32_t>(body.size()));
}

void TFormatRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  if (FormatId < 0 || FormatId > TFormatRecordIds::MaxXlsId) XlsMessages::ThrowException(TooManyFormats);
  // No id is written, so a reader can tell the formats apart just by their order.
  // TFormatRecordList::GetPxlIndex counts on this.
  pxlStream.WriteByte(0x1E);
  pxlStream.WriteString8(Format);
}

// Has to match the body built in SaveToStream: two id bytes, then the text.
int32_t TFormatRecord::TotalSizeNoHeaders() const { return 2 + Biff8TextSize(Format, 2); }

bool TFormatRecord::Equals(const TSarvexObject* other) const {
  const auto* f = dynamic_cast<const TFormatRecord*>(other);
  return f && f->FormatId == FormatId && f->Format == Format;
}

int32_t TFormatRecord::GetHashCode() const { return HashCoder::GetHashObj({FormatId, Format}); }

// ---- TFormatRecordList ----

TFormatRecordList::TFormatRecordList(const TSarvexFormatSettings* settings) : FSettings(settings) {
  // Reserving adds capacity but no slots, so Get_Count is still 0. The settings are kept as a
  // plain pointer and used by later lookups, so they must outlive the list.
  FRecords.reserve(300);
}

TFormatRecordList::~TFormatRecordList() = default;

std::u16string TFormatRecordList::RegionalDateString(const TSarvexFormatSettings* settings) {
  return settings ? TVevNumberFormat::Get_RegionalDateString(*settings) : std::u16string(BuiltInFormats[RegionalDateId]);
}

std::u16string TFormatRecordList::RegionalDateTimeString(const TSarvexFormatSettings* settings) {
  return settings ? TVevNumberFormat::Get_RegionalDateTimeString(*settings)
                  : std::u16string(BuiltInFormats[RegionalDateTimeId]);
}

std::u16string TFormatRecordList::XlsBuiltInFormats(int32_t formatId, const TSarvexFormatSettings* settings) {
  // The range test protects the array access below. Ids inside the range can give an empty text
  // too, such as 5 to 8.
  if (formatId < 0 || formatId >= static_cast<int32_t>(BuiltInFormats.size())) return {};
  if (formatId == RegionalDateId) return RegionalDateString(settings);
  if (formatId == RegionalDateTimeId) return RegionalDateTimeString(settings);
  return std::u16string(BuiltInFormats[formatId]);
}

std::u16string TFormatRecordList::XlsDxfBuiltInFormats(int32_t index, const TSarvexFormatSettings* settings) {
  if (index < 0 || index >= static_cast<int32_t>(DxfBuiltInFormats.size())) return {};
  if (index == DxfRegionalDateIndex) return RegionalDateString(settings);
  if (index == DxfRegionalDateTimeIndex) return RegionalDateTimeString(settings);
  return std::u16string(DxfBuiltInFormats[index]);
}

std::u16string TFormatRecordList::XlsBuiltInFormats(int32_t formatId) const {
  return XlsBuiltInFormats(formatId, FSettings);
}

std::u16string TFormatRecordList::XlsDxfBuiltInFormats(int32_t index) const {
  return XlsDxfBuiltInFormats(index, FSettings);
}

// Takes ownership and files the record under its own FormatId. The vector grows to reach the id,
// and the slots it skips stay null, so code that walks FRecords must test each slot.
void TFormatRecordList::SetBucket(std::unique_ptr<TFormatRecord> record) {
  const int32_t id = record->FormatId;
  if (id < 0) XlsMessages::ThrowException(TooManyFormats);
  if (id >= Get_Count()) FRecords.resize(static_cast<size_t>(id) + 1);
  if (FLowestId < 0 || id < FLowestId) FLowestId = id;
  if (auto& old = FRecords[id]) {
    // The old text leaves the map just when the map still names this id. If 164 and 165 hold the
    // same text, the map names 165, and replacing 164 must not remove that entry.
    auto found = FByText.find(old->Format);
    if (found != FByText.end() && found->second == id) FByText.erase(found);
  }
  FByText.insert_or_assign(record->Format, id);
  FRecords[id] = std::move(record);
}

int32_t TFormatRecordList::AddFormat(std::u16string_view format) {
  const std::u16string text(format);
  if (auto found = FByText.find(text); found != FByText.end()) return found->second;
  // Built once, on the first text not found among the stored ones, with the regional codes the
  // settings give at that moment.
  if (!FBuiltInByText) {
    FBuiltInByText = std::make_unique<std::unordered_map<std::u16string, int32_t>>();
    // Counting down lets the lowest id win where texts repeat: the empty text stands at 0 and at 5
    // to 8, among others, and ends up as 0.
    for (int32_t id = static_cast<int32_t>(BuiltInFormats.size()) - 1; id >= 0; --id)
      FBuiltInByText->insert_or_assign(XlsBuiltInFormats(id), id);
  }
  if (auto found = FBuiltInByText->find(text); found != FBuiltInByText->end()) return found->second;
  // Get_Count is the highest id plus one, so the new id is never in use. With 20 as the highest id
  // the count is 21 and the result 164; with 170 it is 171. Gaps are not refilled.
  const int32_t id = std::max(TFormatRecordIds::FirstCustomId, Get_Count());
  SetBucket(std::make_unique<TFormatRecord>(text, id, false, u""));
  return id;
}

std::u16string TFormatRecordList::Format(int32_t formatId) const {
  if (const TFormatRecord* record = Get_Item(formatId)) return record->Format;
  return GetInternalFormat(formatId);
}

// The list keeps ownership, and the pointer lasts until SetBucket replaces that record. Changing
// the text through it would leave the text-to-id map out of date.
TFormatRecord* TFormatRecordList::Get_Item(int32_t formatId) const {
  if (formatId < 0 || formatId >= Get_Count()) return nullptr;
  return FRecords[formatId].get();
}

int32_t TFormatRecordList::GetPxlIndex(std::u16string_view format) const {
  // Zero stands for the empty text and also for a text found nowhere.
  if (format.empty()) return 0;
  for (const auto& f : PxlBuiltInFormats)
    if (f.Text == format) return f.Index;
  for (const auto& f : PxlBuiltInFormatsHigh)
    if (f.Text == format) return f.Index;
  auto found = FByText.find(std::u16string(format));
  if (found == FByText.end() || FLowestId < 0) return 0;
  // A custom format is numbered by how many records SaveToPxl writes before it. With records at
  // 164, 166 and 170, the last has two before it and gets 233 + 2 = 235.
  int32_t before = 0;
  for (int32_t id = FLowestId; id < found->second; ++id)
    if (FRecords[id]) ++before;
  return TFormatRecordIds::FirstPxlCustomIndex + before;
}

std::u16string TFormatRecordList::FormatFromPxl(int32_t index) const {
  // A record stored under this very number wins over the Pocket Excel tables.
  if (const TFormatRecord* record = Get_Item(index)) return record->Format;
  if (index >= 0 && index < PxlFormatCount) return PxlTable(index);
  return {};
}

void TFormatRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // An empty list has -1 here, which must not be used as a starting index.
  if (FLowestId < 0) return;
  for (int32_t id = FLowestId; id < Get_Count(); ++id)
    if (FRecords[id]) FRecords[id]->SaveToStream(dataStream, saveData, 0);
}

void TFormatRecordList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  if (FLowestId < 0) return;
  // The ascending order and the skipping of null slots must stay as in GetPxlIndex, or cells would
  // refer to the wrong format.
  for (int32_t id = FLowestId; id < Get_Count(); ++id)
    if (FRecords[id]) FRecords[id]->SaveToPxl(pxlStream, 0, saveData);
}

int32_t TFormatRecordList::Get_TotalSize() const {
  int32_t total = 0;
  if (FLowestId < 0) return 0;
  // Visits the same records as SaveToStream, so that the total agrees with what is written;
  // TotalSize includes the 4 header bytes.
  for (int32_t id = FLowestId; id < Get_Count(); ++id)
    if (FRecords[id]) total += FRecords[id]->TotalSize();
  return total;
}

} // namespace sarvex
