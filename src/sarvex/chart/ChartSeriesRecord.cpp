/*
 * Translates between the record block of a chart series and the series description used by the
 * chart API. CreateFromData builds a new block and SetDefinition rewrites the links of an existing
 * one; both finish in SetDataTypes, which stores the data types and counts that follow from the
 * linked values. GetValuesAndDefinition goes the other way: it walks the block once, hands each
 * DATAFORMAT to GetSeriesOptions, then lets LoadRelated add the error bars found in the related
 * series. Related holds plain pointers filled through AddRelated, so those series must outlive any
 * call that reads them. The order of records in a block matters, because several steps refine what
 * an earlier record has set up.
 */
#include "sarvex/chart/ChartSeriesRecord.h"

#include <algorithm>
#include <cstring>

#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"
#include "sarvex/core/ChartValuesAxes.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/styles/ImageUtils.h"
#include "runtime/Stream.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

namespace {

// A record of the block by id (kept raw records included), for ids without a class of their own.
bool HasId(const TBaseRecord* record, int32_t id) { return record && record->Get_GetId() == id; }

std::unique_ptr<TChartLineOptions> LineOptionsOf(const TChartLineFormatRecord& format) {
  // The style is cast straight from the stored number, so the values of TChartLineStyle must stay
  // equal to those in the record.
  return std::make_unique<TChartLineOptions>(format.Get_LineColor(),
                                             static_cast<TChartLineStyle>(format.Get_LineStyle()),
                                             format.Get_Weight());
}

// The cached values of a series: its column in the chart's SIINDEX records.
TChartValueSource SourceOf(const TChartSeriesRecord& series, const TChartCachedData* cached) {
  // The series index comes from the DATAFORMAT of the whole series, not from one of a single
  // point. Without such a record the index is -1.
  const TChartDataFormatRecord* format = series.SeriesFormat();
  return TChartValueSource{cached, format ? format->Get_SeriesIndex() : -1};
}

const std::u16string& DefinitionOf(const TChartSeries& series, int32_t linkType) {
  switch (linkType) {
  case TChartAIRecord::LinkName: return series.Get_TitleDefinition();
  case TChartAIRecord::LinkValues: return series.Get_DataDefinition();
  // Callers in this file pass link types from LinkName to LinkCategories, so the default stands
  // for the categories. A further link type would need its own case or it would get the categories
  // formula.
  default: return series.Get_CategoriesDefinition();
  }
}

// LEGENDEXCEPTION: the series' legend entry under its series id.
void AddLegendEntry(TExcelFile* workbook, const TBaseRecord& record, double fontScale, TChartSeries& series) {
  if (const auto* entry = dynamic_cast<const TChartLegendXnRecord*>(&record))
    series.Get_LegendOptions().Add(entry->Get_SeriesId(), entry->GetLegendOptions(workbook, fontScale));
}

// A marker whose series has a fill effect holding a picture shows that picture. Only pictures held
// in the effect itself are taken: a chart read alone has no picture store to resolve others.
void ApplyMarkerPicture(TExcelFile* workbook, TChartSeriesOptions& options) {
  // Both the effect and the marker must be filled in already. GetSeriesOptions calls this on
  // reaching the marker record, so the GELFRAME has to come earlier in the block for its picture
  // to be used.
  if (!workbook || !options.ExtraOptions || !options.MarkerOptions) return;
  const TShapeOptionValue blip = options.ExtraOptions->Get_Item(TShapeOption::fillBlip);
  if (!blip.Get_IsByteArray() && !blip.Get_IsImageByteArray()) return;
  const IShapePropertiesPtr shape = TShapeProperties_Create();
  // The temporary shape gets a clone, so the series options keep their own ExtraOptions, which are
  // read again below for the fill type.
  shape->ShapeOptions = options.ExtraOptions->Clone();
  double width = 0, height = 0;
  std::unique_ptr<morvaine::runtime::TStream> picture = shape->GetTextureImageStream(*workbook, width, height);
  if (!picture) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(picture->Size()));
  if (!bytes.empty()) picture->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  TXlsImgType type = TImageUtils::GetImageType(bytes);
  // Indexed by the numeric value of TXlsImgType, so the order must match that enum. A type beyond
  // the table gives an empty content type instead of reading past its end.
  static constexpr std::u16string_view contentTypes[] = {u"image/x-emf", u"image/x-wmf", u"image/jpeg", u"image/png",
                                                         u"image/bmp",   u"image/pict",  u"image/tiff", u"image/gif"};
  const auto typeIndex = static_cast<size_t>(type);
  const std::u16string contentType(typeIndex < std::size(contentTypes) ? contentTypes[typeIndex] : u"");
  TChartSeriesMarkerOptions& marker = *options.MarkerOptions;
  marker.Fill = TBlipFill_Create(0, true, TBlip_Create(TBlipCompression::NoCompression, std::move(bytes), u"",
                                                       contentType, {}, -1),
                                 Nullable<TDrawingRelativeRect>(),
                                 TBlipFillStretch::Create(TDrawingRelativeRect::Create()));
  // The width and height were filled in by GetTextureImageStream above; they start at 0.
  marker.PictureSize = TUISize::Create(width, height);
  marker.AutomaticFill = false;
  // A missing fill type counts as 0, so the marker keeps its shape and merely gets the picture as
  // its fill. With 3 the marker type itself changes to Picture.
  if (options.ExtraOptions->AsInt32(TShapeOption::fillType, 0) == 3) marker.MarkerType = TChartMarkerType::Picture;
}

// GELFRAME and SHAPEPROPSSTREAM records of a data format's block (the record at index).
void ApplyShapeProperties(TExcelFile* workbook, const TChartRecordList& block, int32_t index,
                          TChartSeriesOptions& options) {
  const TBaseRecord* record = block.Get_Item(index);
  if (const auto* gel = dynamic_cast<const TChartGelFrameRecord*>(record)) {
    // The first GELFRAME wins and later ones are ignored. The search for its properties is given
    // the position after it, so the index passed in must be that of the record in this same block.
    if (!options.ExtraOptions) options.ExtraOptions = gel->ShapeProperties(block, index + 1, nullptr);
    return;
  }
  const auto* stream = dynamic_cast<const TChartShapePropsStreamRecord*>(record);
  if (!stream) return;
  // Context 1 is applied to the fill and line of the series, context 2 to its marker. Each part is
  // touched only if an earlier record of the block created it, so a stream placed before its
  // LINEFORMAT has no line to change.
  if (stream->ObjectContext() == 1) {
    if (options.FillOptions) options.FillOptions->AutomaticColors = stream->HasAutoFillColors();
    if (options.LineOptions) {
      options.LineOptions->AutomaticColor = stream->HasAutoLineColors();
      stream->FillLine(options.LineOptions.get(), workbook);
    }
  } else if (stream->ObjectContext() == 2 && options.MarkerOptions) {
    TChartSeriesMarkerOptions& marker = *options.MarkerOptions;
    marker.AutomaticBorder = stream->HasAutoLineColors();
    marker.AutomaticFill = stream->HasAutoFillColors();
    marker.AutomaticShape = stream->HasAutoMarkerShape();
    stream->FillMarker(&marker, workbook);
  }
  // Set for any stream, even one whose context is neither 1 nor 2 or whose target options do not
  // exist.
  options.HasShapePropsStream = true;
}

// Every SHAPEPROPSSTREAM of a data format's block over the line options, when there are any.
void ApplyLineProperties(TExcelFile* workbook, const TChartDataFormatRecord& format,
                         std::unique_ptr<TChartLineOptions>& line) {
  // The streams refine a line that a LINEFORMAT has produced; they do not create one.
  if (!line) return;
  for (const TChartShapePropsStreamRecord* stream : format.FindAllRec<TChartShapePropsStreamRecord>())
    stream->FillLine(line.get(), workbook);
}

} // namespace

int32_t TChartDataFormatRecord::Get_PointNumber() const {
  // The word is read as unsigned, so the marker for the whole series arrives as 0xFFFF and is
  // turned into -1. Point 0 stays 0, the first point.
  const int32_t point = GetWord(0);
  return point == 0xFFFF ? -1 : point;
}

int32_t TChartSerAuxErrBarRecord::Get_Direction() const {
  // The first byte holds direction and side together: 1 and 2 run along X, other values along Y.
  // Get_BarType splits the same byte by side, so 4 gives direction 0 here and side 3 there, the
  // minus side of a vertical bar.
  const int32_t kind = GetByte(0);
  return kind == 1 || kind == 2 ? 1 : 0;
}

int32_t TChartSerAuxErrBarRecord::Get_BarType() const {
  switch (GetByte(0)) {
  case 1: case 3: return 2;
  case 2: case 4: return 3;
  default: return 0;
  }
}

int32_t TChartSerAuxErrBarRecord::Get_ErrorType() const { return GetByte(1); }

bool TChartSerAuxErrBarRecord::Get_IsTShaped() const { return GetByte(2) != 0; }

double TChartSerAuxErrBarRecord::Get_NumValue() const {
  // The number takes bytes 4 to 11, hence the minimum of 12 bytes. A shorter record raises an
  // invalid-file error, which also ends a LoadRelated call in progress.
  if (Data.size() < 12) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  double value = 0;
  // Copied bytewise because the offset in the buffer need not be aligned for a double.
  std::memcpy(&value, Data.data() + 4, sizeof value);
  return value;
}

int32_t TChartSeriesRecord::ParentSeries() const {
  const TChartSerParentRecord* parent = FindRec<TChartSerParentRecord>();
  // The stored index counts from 1: a stored 3 gives 2. A stored 0 gives -1, the same as having no
  // SERPARENT.
  return parent ? parent->Get_ParentSeries() - 1 : -1;
}

TChartDataFormatRecord* TChartSeriesRecord::SeriesFormat() const {
  if (!Children) return nullptr;
  // Searching from the end makes the last matching record win, in line with
  // GetValuesAndDefinition, where a later DATAFORMAT of the whole series overwrites the index and
  // number of an earlier one.
  for (int32_t i = Children->Get_Count() - 1; i >= 0; --i)
    if (auto* format = dynamic_cast<TChartDataFormatRecord*>(Children->Get_Item(i));
        format && format->Get_PointNumber() == -1)
      return format;
  return nullptr;
}

std::unique_ptr<TBaseRecord> TChartSeriesRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TChartSeriesRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  // Only the pointers are copied, so the clone and the original refer to the same related series
  // and neither owns them.
  copy->Related = Related;
  return copy;
}

std::unique_ptr<TChartBaseRecord> TChartSeriesRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  std::unique_ptr<TChartBaseRecord> copy = TxChartBaseRecord::CopyTo(cache, sheetInfo);
  // The pointers lead to series of the source chart. Keeping them would tie the copy to records it
  // does not own, so related series must be added to the copy afresh through AddRelated.
  if (auto* series = dynamic_cast<TChartSeriesRecord*>(copy.get())) series->Related.clear();
  return copy;
}

// ---- building and redefining

std::unique_ptr<TChartSeriesRecord> TChartSeriesRecord::CreateFromData(TExcelFile* workbook,
                                                                       const TChartSeries& series, int32_t sheet,
                                                                       TChartCache* cache) {
  // Everything that can fail (parsing the definitions, reading their values) is done before a
  // record joins the chart's cache, which would keep a freed record otherwise.
  std::unique_ptr<TChartAIRecord> links[3];
  // The loop bounds double as indexes into links, so the three link types must remain 0, 1 and 2:
  // name, values, categories.
  for (int32_t linkType = TChartAIRecord::LinkName; linkType <= TChartAIRecord::LinkCategories; ++linkType) {
    const std::u16string& definition = DefinitionOf(series, linkType);
    links[linkType] = TChartAIRecord::CreateFromData(workbook, linkType, definition, true, 0, cache);
  }
  const TChartValueSource none;
  // Values are read while links still owns the records. The loop that fills the block moves them
  // out and leaves null pointers behind.
  const TChartLinkedValues categories =
      links[2]->GetValues(links[2]->ReferenceType, workbook, sheet, nullptr, false, none);
  const TChartLinkedValues values = links[1]->GetValues(links[1]->ReferenceType, workbook, sheet, nullptr, false, none);

  // Six words, all zero. SetDataTypes fills the first five at offsets 0 to 8, and the word at
  // offset 10 stays 0.
  auto record = std::make_unique<TChartSeriesRecord>(Id_SERIES, std::vector<uint8_t>(12, 0));
  record->CreateChildren(std::make_unique<TChartRecordList>(cache));
  TChartRecordList& block = *record->Children;
  block.Add(std::make_unique<TBeginRecord>());
  // The links go in as name, values, categories, the order in which a later read meets them.
  for (auto& link : links) block.Add(std::move(link));
  std::vector<uint8_t> format(8, 0);
  // 0xFFFF in the point word makes this the format of the whole series, which Get_PointNumber
  // reports as -1 and SeriesFormat looks for.
  BitOps::SetWord(format, 0, 0xFFFF);
  BitOps::SetWord(format, 2, series.Get_SeriesIndex());
  BitOps::SetWord(format, 4, series.Get_SeriesNumber());
  block.Add(std::make_unique<TChartDataFormatRecord>(TChartDataFormatRecord::Id_DATAFORMAT, std::move(format)));
  // This inner BEGIN and END pair belongs to the DATAFORMAT and must follow it directly; the END
  // added last closes the series block.
  block.Add(std::make_unique<TBeginRecord>());
  block.Add(std::make_unique<TEndRecord>());
  const int32_t group = series.Get_ChartOptionsIndex();
  // A series of group 0 gets no SERTOCRT, so reading it back leaves the group index of the new
  // description as it was created.
  if (group > 0 && group < 0xFFFF) {
    std::vector<uint8_t> body(2, 0);
    BitOps::SetWord(body, 0, group);
    block.Add(std::make_unique<TxChartBaseRecord>(Id_SERTOCRT, std::move(body)));
  }
  block.Add(std::make_unique<TEndRecord>());

  record->SetDataTypes(categories, values);
  return record;
}

void TChartSeriesRecord::SetDataTypes(const TChartLinkedValues& categories, const TChartLinkedValues& values) {
  // The test for empty is needed because all_of is true for an empty list, which would mark a
  // series without categories as numeric. Categories 1, 2 and "a" give type 3, while 1, 2 and 3
  // give type 1.
  const bool numeric = !categories.Values.empty() &&
                       std::all_of(categories.Values.begin(), categories.Values.end(),
                                   [](const TCellValue& v) { return v.IsNumber(); });
  const auto count = [](const TChartLinkedValues& linked) {
    // The counts are stored in 16-bit words. 70000 values are recorded as 65535; without the limit
    // the low word, 4464, would be stored.
    return static_cast<int32_t>(std::min<size_t>(linked.Values.size(), 0xFFFF));
  };
  Set_XDataType(numeric ? 1 : 3);
  Set_YDataType(1);
  Set_XDataCount(count(categories));
  Set_YDataCount(count(values));
  Set_BubbleSize(1);
}

void TChartSeriesRecord::SetDefinition(TExcelFile* workbook, const TChartSeries& series, int32_t sheet,
                                       TChartCache* cache) {
  // A bad formula is refused before any link changes.
  for (int32_t linkType = TChartAIRecord::LinkName; linkType <= TChartAIRecord::LinkCategories; ++linkType)
    TChartAIRecord::CheckDefinition(workbook, DefinitionOf(series, linkType));
  if (!Children) CreateChildren(std::make_unique<TChartRecordList>(cache));
  TChartRecordList& block = *Children;
  bool done[3] = {};
  // Going backwards keeps the indexes still to be visited valid when the text record after a link
  // is deleted.
  for (int32_t i = block.Get_Count() - 1; i >= 0; --i) {
    TBaseRecord* record = block.Get_Item(i);
    if (HasId(record, Id_SERTOCRT)) {
      // The group word is rewritten in place, and only when the record is long enough to hold it.
      if (auto* raw = dynamic_cast<TxBaseRecord*>(record); raw && raw->Get_DataSize() >= 2)
        raw->SetWord(0, series.Get_ChartOptionsIndex());
      continue;
    }
    auto* link = dynamic_cast<TChartAIRecord*>(record);
    // Links of other types, such as bubble sizes, keep their formula. The range test also protects
    // the indexing of done below.
    if (!link || link->LinkType < TChartAIRecord::LinkName || link->LinkType > TChartAIRecord::LinkCategories) continue;
    link->SetDefinition(workbook, DefinitionOf(series, link->LinkType), cache, 0, true);
    done[link->LinkType] = true;
    // A text read with the link follows it in the block: the new definition replaces it.
    if (i + 1 < block.Get_Count() && dynamic_cast<TChartSeriesTextRecord*>(block.Get_Item(i + 1))) block.Delete(i + 1);
  }
  for (int32_t linkType = TChartAIRecord::LinkName; linkType <= TChartAIRecord::LinkCategories; ++linkType) {
    if (done[linkType]) continue;
    auto link = TChartAIRecord::CreateFromData(workbook, linkType, DefinitionOf(series, linkType), true, 0, cache);
    const int32_t count = block.Get_Count();
    // New links must stay inside the block. With 6 records and END at index 5, the link is
    // inserted at 5 and END moves to 6; a block with no END at its tail gets the link appended.
    const bool endsBlock = count > 0 && dynamic_cast<TEndRecord*>(block.Get_Item(count - 1));
    block.Insert(endsBlock ? count - 1 : count, std::move(link));
  }
  // The counts readers size the series by follow the new ranges, as in a new series.
  const TChartValueSource none;
  // The values are read back from the links now in the block, so changed and added links are both
  // covered. If a type occurs twice, the last one determines the count.
  TChartLinkedValues linked[3];
  for (int32_t i = 0; i < block.Get_Count(); ++i)
    if (const auto* link = dynamic_cast<const TChartAIRecord*>(block.Get_Item(i));
        link && (link->LinkType == TChartAIRecord::LinkValues || link->LinkType == TChartAIRecord::LinkCategories))
      linked[link->LinkType] = link->GetValues(link->ReferenceType, workbook, sheet, nullptr, false, none);
  SetDataTypes(linked[TChartAIRecord::LinkCategories], linked[TChartAIRecord::LinkValues]);
}

// ---- reading back

std::shared_ptr<TChartSeries> TChartSeriesRecord::GetValuesAndDefinition(TExcelFile* workbook,
                                                                          const IFormulaCellList* cellList,
                                                                          int32_t sheet, bool getDefinitions,
                                                                          bool getValues, bool getOptions,
                                                                          double fontScale,
                                                                          const TChartCachedData* cached) const {
  std::shared_ptr<TChartSeries> result = TChartSeries_Create();
  // The result is not null even for a series without a block; it is then an empty description.
  if (!Children) return result;
  const TChartValueSource source = SourceOf(*this, cached);
  bool byRows = true;
  for (int32_t i = 0; i < Children->Get_Count(); ++i) {
    const TBaseRecord* record = Children->Get_Item(i);
    if (const auto* link = dynamic_cast<const TChartAIRecord*>(record)) {
      switch (link->LinkType) {
      case TChartAIRecord::LinkName:
        if (getDefinitions) result->Set_TitleDefinition(link->GetDefinition(cellList, Children.get()));
        if (getValues) {
          const TChartLinkedValues name =
              link->GetValues(link->ReferenceType, workbook, sheet, Children.get(), true, source);
          // A name that yields no values leaves the title value unset, so it can be told apart
          // from an empty title.
          if (!name.Values.empty()) {
            std::u16string text;
            // A name may span several cells. Each value is formatted with its own number format
            // and the pieces are joined by spaces, so cells "North" and "East" give "North East".
            // A value without a matching format gets an empty one.
            for (size_t k = 0; k < name.Values.size(); ++k) {
              if (k > 0) text += u' ';
              const std::u16string format = k < name.Formats.size() ? name.Formats[k] : std::u16string();
              text += TChartAIRecord::FormattedText(name.Values[k], format, workbook);
            }
            result->Set_TitleValue(TCellValue(std::move(text)));
          }
        }
        break;
      case TChartAIRecord::LinkValues:
        if (getDefinitions) result->Set_DataDefinition(link->GetDefinition(cellList, Children.get()));
        if (getValues) {
          TChartLinkedValues values =
              link->GetValues(link->ReferenceType, workbook, sheet, Children.get(), true, false, byRows, source);
          result->Set_DataValues(std::move(values.Values));
          result->Set_DataFormats(std::move(values.Formats));
          result->Set_DataValuesHidden(values.Empty);
        }
        break;
      case TChartAIRecord::LinkCategories:
        if (getDefinitions) result->Set_CategoriesDefinition(link->GetDefinition(cellList, Children.get()));
        if (getValues) {
          TChartLinkedValues categories =
              link->GetValues(link->ReferenceType, workbook, sheet, Children.get(), true, true, byRows, source);
          result->Set_CategoriesValues(std::move(categories.Values));
          result->Set_CategoriesFormats(std::move(categories.Formats));
        }
        break;
      default: break; // bubble sizes
      }
      continue;
    }
    if (HasId(record, Id_SERTOCRT)) {
      if (const auto* raw = dynamic_cast<const TxBaseRecord*>(record); raw && raw->Get_DataSize() >= 2)
        result->Set_ChartOptionsIndex(raw->GetWord(0));
      continue;
    }
    if (const auto* format = dynamic_cast<const TChartDataFormatRecord*>(record)) {
      // Formats of single points carry these words too, but only the format of the whole series
      // may set the index and number of the description.
      if (format->Get_PointNumber() == -1) {
        result->Set_SeriesIndex(format->Get_SeriesIndex());
        result->Set_SeriesNumber(format->Get_SeriesNumber());
      }
      if (getOptions) result->Get_Options().Add(GetSeriesOptions(workbook, format));
      continue;
    }
    if (getOptions) AddLegendEntry(workbook, *record, fontScale, *result);
  }
  // Done after the walk, so error bars are added to a description whose own data is already
  // complete.
  if (!Related.empty()) LoadRelated(workbook, cellList, sheet, *result, cached);
  return result;
}

std::unique_ptr<TChartSeriesOptions> TChartSeriesRecord::GetSeriesOptions(TExcelFile* workbook,
                                                                          const TChartDataFormatRecord* record) {
  if (!record) return nullptr;
  auto options = std::make_unique<TChartSeriesOptions>(record->Get_PointNumber(), nullptr, nullptr, nullptr, nullptr,
                                                       nullptr);
  if (!record->Children) return options;
  const TChartRecordList& children = *record->Children;
  // Records are applied in block order and later ones build on earlier ones: a shape stream needs
  // the line, fill or marker it changes, and a marker picture needs the effect from a GELFRAME.
  // Collecting the children by type instead would change the result.
  for (int32_t i = 0; i < children.Get_Count(); ++i) {
    const TBaseRecord* child = children.Get_Item(i);
    if (const auto* line = dynamic_cast<const TChartLineFormatRecord*>(child)) {
      options->LineOptions = std::make_unique<TChartSeriesLineOptions>(
          line->Get_LineColor(), static_cast<TChartLineStyle>(line->Get_LineStyle()), line->Get_Weight(),
          (line->Get_Flags() & 1) != 0);
    } else if (const auto* area = dynamic_cast<const TChartAreaFormatRecord*>(child)) {
      options->FillOptions = std::make_unique<TChartSeriesFillOptions>(
          area->Get_ForeColor(), area->Get_BackColor(), static_cast<TChartPatternStyle>(area->Get_Pattern()),
          (area->Get_Flags() & 1) != 0, (area->Get_Flags() & 2) != 0);
    } else if (const auto* pie = dynamic_cast<const TChartPieFormatRecord*>(child)) {
      options->PieOptions = std::make_unique<TChartSeriesPieOptions>(pie->Get_PercentSliceDistance());
    } else if (const auto* marker = dynamic_cast<const TChartMarkerFormatRecord*>(child)) {
      const int32_t flags = marker->Get_Flags();
      // The record supplies just colours for the marker, so its border is given a solid line of
      // weight 1.0 and its fill a solid background colour. ApplyMarkerPicture may then replace
      // that fill.
      options->MarkerOptions = std::make_unique<TChartSeriesMarkerOptions>(
          std::make_unique<TChartLineOptions>(marker->Get_ForeColor(), TChartLineStyle::Solid, 1.0),
          std::make_shared<TSolidFill>(TDrawingColor(marker->Get_BackColor())),
          static_cast<TChartMarkerType>(marker->Get_MarkerType()), (flags & 1) != 0, (flags & 1) != 0,
          (flags & 0x10) != 0, (flags & 0x20) != 0, marker->Get_MarkerSize(), TUISize{});
      ApplyMarkerPicture(workbook, *options);
          } else if (const auto* misc = dynamic_cast<const TChartSerFmtRecord*>(child)) {
      const int32_t flags = misc->Get_Flags();
      options->MiscOptions =
          std::make_unique<TChartSeriesMiscOptions>((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0);
    } else if (const auto* chain = dynamic_cast<const TCrtMlFrtRecord*>(child)) {
      // The chain computes the new type from the current one, so it has an effect only after a
      // marker record.
      if (options->MarkerOptions)
        options->MarkerOptions->MarkerType = static_cast<TChartMarkerType>(
            chain->CalcMarkerType(static_cast<int32_t>(options->MarkerOptions->MarkerType)));
    } else {
      ApplyShapeProperties(workbook, children, i, *options);
    }
  }
  return options;
}

std::unique_ptr<TChartPlotArea> TChartSeriesRecord::GetPlotArea(TExcelFile* workbook, const TChartBaseRecord* record) {
  if (!record || !record->Children) return nullptr;
  const TChartRecordList& children = *record->Children;
  // The FRAME must be the very next child. A FRAME further on is not taken, as it may belong to
  // another element.
  const int32_t at = children.FindRecPos<TChartPlotAreaRecord>();
  if (at < 0 || at + 1 >= children.Get_Count()) return nullptr;
  const auto* frame = dynamic_cast<const TChartFrameRecord*>(children.Get_Item(at + 1));
  if (!frame) return nullptr;
  return std::make_unique<TChartPlotArea>(frame->GetFrameOptions(workbook));
}

int32_t TChartSeriesRecord::CalcBarType(const TChartErrorBars* existing, const TChartSerAuxErrBarRecord& record) {
  const int32_t kind = existing ? static_cast<int32_t>(existing->BarType) : 0;
  const int32_t side = record.Get_BarType();
  // With nothing recorded so far the new side decides. Existing 2 (plus) with side 3 (minus) gives
  // 1, both sides. Existing 1 stays 1 whatever follows, and side 0 leaves an existing kind
  // unchanged.
  if (kind == 0) return side;
  if ((kind == 2 && side == 3) || (kind == 3 && side == 2)) return 1;
  return kind;
}

void TChartSeriesRecord::LoadRelated(TExcelFile* workbook, const IFormulaCellList* cellList, int32_t sheet,
                                     TChartSeries& series, const TChartCachedData* cached) const {
  // Each related block is read up to its SERAUXERRBAR, gathering formula, values and line on the
  // way. The links and the DATAFORMAT must therefore come before that record. A block without one,
  // such as a trend line, adds nothing.
  for (const TChartSeriesRecord* related : Related) {
    if (!related || !related->Children) continue;
    std::u16string definition;
    std::vector<TCellValue> values;
    std::unique_ptr<TChartLineOptions> line;
    const TChartRecordList& block = *related->Children;
    for (int32_t i = 0; i < block.Get_Count(); ++i) {
      const TBaseRecord* record = block.Get_Item(i);
      if (const auto* link = dynamic_cast<const TChartAIRecord*>(record)) {
        // Links that hold no formula are passed over. Of those with a non-empty definition the
        // last one wins, and an empty definition does not wipe out one found before.
        if (link->ReferenceType != TChartAIRecord::RefFormula) continue;
        std::u16string text = link->GetDefinition(cellList);
        if (text.empty()) continue;
        definition = std::move(text);
        values = link->GetValues(TChartAIRecord::RefFormula, workbook, sheet, &block, false,
                                 SourceOf(*related, cached))
                     .Values;
      } else if (const auto* format = dynamic_cast<const TChartDataFormatRecord*>(record)) {
        if (const auto* lineFormat = format->FindRec<TChartLineFormatRecord>()) line = LineOptionsOf(*lineFormat);
        ApplyLineProperties(workbook, *format, line);
      } else if (const auto* bar = dynamic_cast<const TChartSerAuxErrBarRecord*>(record)) {
        const bool horizontal = bar->Get_Direction() == 1;
        TChartErrorBars* existing = horizontal ? series.Get_HorizontalErrorBars() : series.Get_VerticalErrorBars();
        const int32_t barType = CalcBarType(existing, *bar);
        // When the other side has already been loaded, its line is kept and the one read from this
        // block is dropped. Ownership can be taken from the existing bars because they are
        // replaced below.
        if (existing && existing->LineOptions) line = existing->ReleaseLineOptions();
        // The setter puts a new object in place of the existing bars, so the formulas and values
        // of both sides are carried over first. Only the side named by this record is then
        // overwritten: plus from A followed by minus from B ends with both sides, A and B.
        std::u16string plusDefinition = existing ? existing->PlusDefinition : std::u16string();
        std::u16string minusDefinition = existing ? existing->MinusDefinition : std::u16string();
        std::vector<TCellValue> plusValues = existing ? existing->PlusValues : std::vector<TCellValue>();
        std::vector<TCellValue> minusValues = existing ? existing->MinusValues : std::vector<TCellValue>();
        if (bar->Get_BarType() == 2) {
          plusDefinition = definition;
          plusValues = values;
        } else if (bar->Get_BarType() == 3) {
          minusDefinition = definition;
          minusValues = values;
        }
        // Error type, T shape and number come from the current record, so with two sides the one
        // loaded last decides them.
        auto bars = std::make_unique<TChartErrorBars>(
            horizontal ? TChartErrorBarDirection::Horizontal : TChartErrorBarDirection::Vertical,
            static_cast<TChartErrorBarBarType>(barType), static_cast<TChartErrorBarErrorType>(bar->Get_ErrorType()),
            bar->Get_IsTShaped(), bar->Get_NumValue(), std::move(line), std::move(plusDefinition),
            std::move(plusValues), std::move(minusDefinition), std::move(minusValues));
        if (horizontal) series.Set_HorizontalErrorBars(std::move(bars));
        else series.Set_VerticalErrorBars(std::move(bars));
        // One SERAUXERRBAR is used per related series. The line has been moved from by now, so the
        // rest of the block must not be read with it.
        break;
      }
    }
  }
}

std::unique_ptr<TChartBaseRecord> CreateChartSeriesRecord(int32_t id, std::vector<uint8_t> data,
                                                          std::unique_ptr<TContinueRecord>& continuation) {
  // For an id not listed here the result is null and continuation is left untouched, so the caller
  // can still use it. The data vector was passed by value and is gone unless the caller kept a
  // copy.
  switch (id) {
  case TChartSeriesRecord::Id_SERIES: return std::make_unique<TChartSeriesRecord>(id, std::move(data), continuation);
  case TChartDataFormatRecord::Id_DATAFORMAT:
    return std::make_unique<TChartDataFormatRecord>(id, std::move(data), continuation);
  case TChartSerParentRecord::Id_SERPARENT:
    return std::make_unique<TChartSerParentRecord>(id, std::move(data), continuation);
  case TChartSerAuxErrBarRecord::Id_SERAUXERRBAR:
    return std::make_unique<TChartSerAuxErrBarRecord>(id, std::move(data), continuation);
  default: return nullptr;
  }
}

} // namespace sarvex
