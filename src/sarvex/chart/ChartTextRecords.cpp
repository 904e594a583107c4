/*
 * Turns the bytes of chart text and legend records into the chart API's option objects. Nothing
 * decoded is kept: a call reads Data at fixed offsets and looks through Children again.
 * GetDataLabel takes the longest path: base options, then label flags, then the children in list
 * order, where a later child can overwrite what the flags or an earlier child gave, and last the
 * formatting runs, which need the values and the text mode settled. Legend entries reuse the text
 * path through GetTextOptions.
 */
#include "sarvex/chart/ChartTextRecords.h"

#include <algorithm>

#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Text places and sizes are in 1/4000 of the chart area.
int64_t ClampToChart(int64_t value) { return std::clamp<int64_t>(value, 0, 4000); }

// Raises past the end instead of reading outside the body; Get_LegendType relies on this, having
// no length check of its own.
uint8_t ByteAt(const std::vector<uint8_t>& data, size_t pos) {
  if (pos >= data.size()) throw ERangeError(u"Range check error");
  return data[pos];
}

// The fields of a TEXT body reach to its rotation byte at offset 30: a body cut shorter is not a
// valid file's.
void CheckTextBody(const std::vector<uint8_t>& data) {
  if (data.size() < 31) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

// Label flags of TEXT.
constexpr uint16_t FlagAutoColor = 1 << 0;
constexpr uint16_t FlagShowKey = 1 << 1;
constexpr uint16_t FlagShowValue = 1 << 2;
constexpr uint16_t FlagAutoText = 1 << 4;
constexpr uint16_t FlagDeleted = 1 << 6;
constexpr uint16_t FlagShowLabelAndPercent = 1 << 11;
constexpr uint16_t FlagShowPercent = 1 << 12;
constexpr uint16_t FlagShowBubbleSizes = 1 << 13;
constexpr uint16_t FlagShowLabel = 1 << 14;

} // namespace

// ---- TEXT

std::unique_ptr<TChartTextOptions> TChartTextRecord::GetTextBaseOptions() const {
  CheckTextBody(Data);
  auto result = std::make_unique<TChartTextOptions>();
  // Codes 2, 3 and 4 are named; 1 and any unknown code fall back to Left, and in the vertical
  // switch to Top.
  switch (ByteAt(Data, 0)) {
  case 2: result->HAlign = THVevAlignment::Center; break;
  case 3: result->HAlign = THVevAlignment::Right; break;
  case 4: result->HAlign = THVevAlignment::Justify; break;
  default: result->HAlign = THVevAlignment::Left; break;
  }
  switch (ByteAt(Data, 1)) {
  case 2: result->VAlign = TVVevAlignment::Center; break;
  case 3: result->VAlign = TVVevAlignment::Bottom; break;
  case 4: result->VAlign = TVVevAlignment::Justify; break;
  default: result->VAlign = TVVevAlignment::Top; break;
  }
  result->BackgroundMode = static_cast<TBackgroundMode>(ByteAt(Data, 2));
  result->TextFill = std::make_unique<TChartFillOptions>(ColorFromLong(GetCardinal(4)), TUIColor::Empty(),
                                                         static_cast<TChartPatternStyle>(1));
  if (const TChartPosRecord* pos = FindRec<TChartPosRecord>())
    result->Position = std::make_unique<TChartLabelPosition>(
        static_cast<TChartLabelPositionMode>(pos->Get_TopLeftMode()),
        static_cast<TChartLabelPositionMode>(pos->Get_BottomRightMode()), pos->Get_X1(), pos->Get_Y1(), pos->Get_X2(),
        pos->Get_Y2());
  // Cast to signed before clamping: 0xFFFFFFFF becomes -1 and is clamped to 0, where an unsigned
  // reading would end at 4000.
  result->X = ClampToChart(static_cast<int32_t>(GetCardinal(8)));
  result->Y = ClampToChart(static_cast<int32_t>(GetCardinal(12)));
  result->Width = ClampToChart(GetWord(16));
  result->Height = ClampToChart(GetWord(20));
  result->Rotation = ByteAt(Data, 30);
  return result;
}

std::unique_ptr<TChartTextOptions> TChartTextRecord::GetTextOptions(TExcelFile* workbook, double fontScale) const {
  std::unique_ptr<TChartTextOptions> result = GetTextBaseOptions();
  if (!Children) return result;
  for (int32_t i = 0; i < Children->Get_Count(); ++i)
    if (const auto* font = dynamic_cast<const TChartFontXRecord*>(Children->Get_Item(i)))
      result->Font = font->GetFont(workbook, fontScale);
  return result;
}

// Replaces the label's options as a whole, so it has to run before anything that refines them, as
// it does in GetDataLabel.
void TChartTextRecord::AddLabelOptions(TDataLabel& label) const {
  CheckTextBody(Data);
  const uint16_t flags = GetWord(24);
  auto options = std::make_unique<TDataLabelOptions>();
  options->AutoColor = (flags & FlagAutoColor) != 0;
  options->ShowLegendKey = (flags & FlagShowKey) != 0;
  options->ShowValues = (flags & FlagShowValue) != 0;
  // A clear bit means custom text, the only mode in which GetDataLabel reads linked values and
  // applies runs.
  options->TextMode = (flags & FlagAutoText) != 0 ? TLabelDataValue::AutoText : TLabelDataValue::CustomText;
  // Bit 14 and bit 11 both show the category name: 0x4000 and 0x0800 each set it.
  options->ShowCategoryName = (flags & (FlagShowLabel | FlagShowLabelAndPercent)) != 0;
  options->ShowPercent = (flags & FlagShowPercent) != 0;
  options->ShowBubbleSizes = (flags & FlagShowBubbleSizes) != 0;
  options->Deleted = (flags & FlagDeleted) != 0;
  // Only the low four bits hold the position: 0x0025 & 0xF gives 5.
  options->Position = static_cast<TDataLabelPosition>(GetWord(28) & 0xF);
  label.Set_LabelOptions(std::move(options));
}

int32_t TChartTextRecord::SeriesIndex() const {
  const TChartObjectLinkRecord* link = FindRec<TChartObjectLinkRecord>();
  return link ? link->Get_SeriesIndex() : -1;
}

// Builds the label in two passes. The body and its flags give the starting options, which the
// children then refine or replace; the runs are applied at the end, when both the text and its
// mode are known.
IDataLabelPtr TChartTextRecord::GetDataLabel(TExcelFile* workbook, const ICellList* cellList, int32_t sheet,
                                             bool wantDefinitions, bool wantValues, double fontScale,
                                             const TChartValueSource& source) const {
  IDataLabelPtr label = TDataLabel_Create();
  label->Set_TextOptions(GetTextBaseOptions());
  AddLabelOptions(*label);
  // Refers to the options AddLabelOptions just installed; replacing them later in this method
  // would leave the reference dangling.
  TDataLabelOptions& options = *label->Get_LabelOptions();
  std::vector<TRTFRun> runs;
  const int32_t count = Children ? Children->Get_Count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    TBaseRecord* child = Children->Get_Item(i);
    if (const auto* font = dynamic_cast<const TChartFontXRecord*>(child)) {
      label->Get_TextOptions()->Font = font->GetFont(workbook, fontScale);
    } else if (const auto* frame = dynamic_cast<const TChartFrameRecord*>(child)) {
      label->Set_Frame(frame->GetFrameOptions(workbook));
    } else if (const auto* link = dynamic_cast<const TChartObjectLinkRecord*>(child)) {
      label->Set_LinkedTo(static_cast<TLinkOption>(link->Get_LinkType()));
      label->Set_SeriesIndex(link->Get_SeriesIndex());
      label->Set_DataPointIndex(link->Get_DataPointIndex());
    } else if (const auto* contents = dynamic_cast<const TChartDataLabExtContentsRecord*>(child)) {
      // The extension replaces what the flags gave. Its getters answer false on a short body, so
      // such a child turns these parts off.
      options.ShowValues = contents->Get_ShowValues();
      options.ShowSeriesName = contents->Get_ShowSeriesName();
      options.ShowCategoryName = contents->Get_ShowCategories();
      options.ShowPercent = contents->Get_ShowPercents();
      options.ShowBubbleSizes = contents->Get_ShowBubbles();
      options.Separator = contents->Get_Separator();
    } else if (const auto* ai = dynamic_cast<const TChartAIRecord*>(child)) {
      if (ai->LinkType == TChartAIRecord::LinkName) {
        if (wantDefinitions) label->Set_LabelDefinition(ai->GetDefinition(cellList, Children.get()));
        if (wantValues && options.TextMode == TLabelDataValue::CustomText)
          label->Set_LabelValues(ai->GetValues(ai->ReferenceType, workbook, sheet, Children.get(), false, source).Values);
      }
      // Bit 0 of the flags decides whether the format index is used. The test stands outside the
      // LinkName branch, so an AI child of another link type can set the number format too.
      if ((ai->Flags & 1) != 0 && cellList && cellList->Get_Globals() && cellList->Get_Globals()->Formats)
        label->Set_NumberFormat(cellList->Get_Globals()->Formats->Format(ai->FormatIndex));
    } else if (const auto* alruns = dynamic_cast<const TChartALRunsRecord*>(child)) {
      // Held until the loop ends, because the values they format may come from a later child.
      if (workbook) runs = alruns->Runs(*workbook);
    }
  }
  if (!runs.empty() && options.TextMode == TLabelDataValue::CustomText && !label->Get_LabelValues().empty()) {
    std::vector<TCellValue> values = label->Get_LabelValues();
    for (TCellValue& value : values) {
      // Runs count characters of text, so a number is first turned into its invariant string. The
      // value becomes rich text even when no run is left for it.
      std::u16string text = value.ToStringInvariant().Value();
      // Runs past the end of the text format nothing and are left out.
      std::vector<TRTFRun> inside;
      // A text of 5 characters keeps a run starting at 4 and drops one at 5. The length is read
      // before the text is moved away below.
      for (const TRTFRun& run : runs)
        if (run.FirstChar >= 0 && run.FirstChar < static_cast<int32_t>(text.size())) inside.push_back(run);
      value = TCellValue(TRichString(std::move(text), inside));
    }
    label->Set_LabelValues(std::move(values));
  }
  return label;
}

// ---- LEGEND

TChartPosRecord* TChartLegendRecord::EnsurePos() const { return FindRec<TChartPosRecord>(); }

TCrtLayout12Record* TChartLegendRecord::EnsureLayout12() const { return FindRec<TCrtLayout12Record>(); }

// The stored numbers as they are, without the 0 to 4000 clamp the text records apply.
int64_t TChartLegendRecord::Get_xPos() const { return GetCardinal(0); }
int64_t TChartLegendRecord::Get_yPos() const { return GetCardinal(4); }
int64_t TChartLegendRecord::Get_xSize() const { return GetCardinal(8); }
int64_t TChartLegendRecord::Get_ySize() const { return GetCardinal(12); }

double TChartLegendRecord::Get_xSizeInPoints() const {
  const TChartPosRecord* pos = EnsurePos();
  return pos ? pos->Get_X2() : 0.0;
}

double TChartLegendRecord::Get_ySizeInPoints() const {
  const TChartPosRecord* pos = EnsurePos();
  return pos ? pos->Get_Y2() : 0.0;
}

int32_t TChartLegendRecord::Get_LegendType() const {
  // The layout record wins even when its checksum does not match.
  if (const TCrtLayout12Record* layout = EnsureLayout12(); layout && layout->CheckCRC()) return layout->LegendType();
  // The docking byte of the body; a body of 16 bytes or less raises a range error.
  return ByteAt(Data, 16);
}

// The first child that matches the whole pattern decides, even against a docking of 7. Only
// without such a child does the docking value settle it.
bool TChartLegendRecord::Get_CanOverlap() const {
  if (Children) {
    for (int32_t i = 0; i < Children->Get_Count(); ++i) {
      const auto* ext = dynamic_cast<const TCrtMlFrtRecord*>(Children->Get_Item(i));
      // Only an overlay extension long enough to hold its answer counts.
      if (!ext || ext->Data.size() < 25) continue;
      // The answer lies at offset 24, hence the minimum of 25 bytes above; 1 is true and any other
      // value false.
      if (ext->GetWord(12) >= 10 && ext->GetWord(18) == 0x000F && ext->Data[20] == 2 && ext->GetWord(22) == 0x002F)
        return ext->Data[24] == 1;
    }
  }
  return Get_LegendType() == 7;
}

// ---- LEGENDEXCEPTION

int32_t TChartLegendXnRecord::Get_SeriesId() const { return GetInt16(0); }
bool TChartLegendXnRecord::Get_EntryDeleted() const { return (GetWord(2) & 1) != 0; }
bool TChartLegendXnRecord::Get_EntryFormatted() const { return (GetWord(2) & 2) != 0; }

// Deleted and formatted are separate bits, so a flag word of 3 gives a deleted entry that still
// carries text options. The text stays null when the formatted bit is clear or there is no TEXT
// child.
std::unique_ptr<TLegendEntryOptions> TChartLegendXnRecord::GetLegendOptions(TExcelFile* workbook,
                                                                           double fontScale) const {
  std::unique_ptr<TChartTextOptions> text;
  if (Get_EntryFormatted())
    if (const TChartTextRecord* record = FindRec<TChartTextRecord>()) text = record->GetTextOptions(workbook, fontScale);
  return std::make_unique<TLegendEntryOptions>(Get_EntryDeleted(), std::move(text));
}

// ---- DEFAULTTEXT

int32_t TChartDefaultTextRecord::Get_AppliesTo() const { return GetWord(0); }

// ---- DATALABEXTCONTENTS

namespace {
// A byte of 0x06 at offset 12 has bits 1 and 2 set: categories and values show, the other parts do
// not.
bool ContentsFlag(const std::vector<uint8_t>& data, int32_t bit) { return data.size() > 12 && (data[12] >> bit) & 1; }
} // namespace

bool TChartDataLabExtContentsRecord::Get_ShowSeriesName() const { return ContentsFlag(Data, 0); }
bool TChartDataLabExtContentsRecord::Get_ShowCategories() const { return ContentsFlag(Data, 1); }
bool TChartDataLabExtContentsRecord::Get_ShowValues() const { return ContentsFlag(Data, 2); }
bool TChartDataLabExtContentsRecord::Get_ShowPercents() const { return ContentsFlag(Data, 3); }
bool TChartDataLabExtContentsRecord::Get_ShowBubbles() const { return ContentsFlag(Data, 4); }

std::u16string TChartDataLabExtContentsRecord::Get_Separator() const {
  // The count takes bytes 14 and 15, so a body that ends there has no characters to read.
  if (Data.size() <= 16) return {};
  // The count and characters are checked against the body.
  int32_t pos = 14;
  return ReadBiff8Text(Data, pos, 2);
}

// ---- creation

std::unique_ptr<TChartBaseRecord> CreateChartTextRecord(int32_t id, std::vector<uint8_t> data,
                                                        std::unique_ptr<TContinueRecord>& continuation) {
  // An id not listed gives null and leaves continuation with the caller.
  switch (id) {
  case ChartIds::Text: return std::make_unique<TChartTextRecord>(id, std::move(data), continuation);
  case ChartIds::Legend: return std::make_unique<TChartLegendRecord>(id, std::move(data), continuation);
  case ChartIds::LegendException: return std::make_unique<TChartLegendXnRecord>(id, std::move(data), continuation);
  case ChartIds::DefaultText: return std::make_unique<TChartDefaultTextRecord>(id, std::move(data), continuation);
  case ChartIds::DataLabExtContents:
    return std::make_unique<TChartDataLabExtContentsRecord>(id, std::move(data), continuation);
  default: return nullptr;
  }
}

} // namespace sarvex
