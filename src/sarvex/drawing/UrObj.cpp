/*
 * Builds, loads, copies, edits and saves the OBJ client data of a drawing object. An object comes
 * either from the stream, where LoadFromStream takes the OBJ record and then the IMDATA record or
 * chart substream that belongs to it, or from a byte template that FromTemplate parses, adjusts to
 * the caller's properties and numbers. Saving and sizing go through the same parts, and reference
 * edits are handed to both the record and the chart. Where an OBJ record exists the queries at the
 * end mostly read it; the plain flags and the stored type describe objects that have none.
 */
#include "sarvex/drawing/UrObj.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Id of the IMDATA record. LoadFromStream compares it with the header of the record waiting after
// the OBJ record.
constexpr int32_t ImDataId = 0x007F;

// ftCmo of a template: type, id 1, flags, 12 reserved bytes.
#define SARVEX_CMO(type, flags) 0x15, 0x00, 0x12, 0x00, (type), 0x00, 0x01, 0x00, (flags) & 0xFF, (flags) >> 8, \
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
// A subrecord of type 0 and length 0, which ends the list of subrecords.
#define SARVEX_END 0x00, 0x00, 0x00, 0x00
// ftSbs: value, min, max, inc, page, horizontal, width, flags.
#define SARVEX_SBS(max, page) 0x0C, 0x00, 0x14, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, (max), 0, 1, 0, (page), 0, 0, 0, 16, 0, 1, 0

// Type 8 is a picture. Flags 0x6011 are locked (0x0001), printed (0x0010), automatic fill (0x2000)
// and automatic line (0x4000). Bit 0x0001 in the 0x08 subrecord is the automatic picture option.
// The array must stay 38 bytes long (22 + 6 + 6 + 4), because OleTemplate is declared as a
// reference to an array of that size.
constexpr uint8_t ImgTemplate[] = {SARVEX_CMO(8, 0x6011), 0x07, 0, 2, 0, 0xFF, 0xFF, 0x08, 0, 2, 0, 1, 0, SARVEX_END};
constexpr uint8_t ShapeTemplate[] = {SARVEX_CMO(30, 0x6011), SARVEX_END};
// 0x4011 is the shape's 0x6011 without the automatic fill bit 0x2000.
constexpr uint8_t ChartTemplate[] = {SARVEX_CMO(5, 0x4011), SARVEX_END};
constexpr uint8_t GroupTemplate[] = {SARVEX_CMO(0, 0x6011), 0x06, 0, 2, 0, 0, 0, SARVEX_END};
// The 0x0D subrecord states 22 bytes of data: the 16 bytes on the next two lines and the 6 that
// start the last one. Keep the count in step with any change.
constexpr uint8_t NoteTemplate[] = {SARVEX_CMO(25, 0x4011), 0x0D, 0, 22, 0,
                                    0x00, 0x12, 0x23, 0x8C, 0x6C, 0x50, 0x8B, 0x4D,
                                    0xA8, 0xC5, 0x7B, 0x64, 0xFF, 0xA8, 0xC5, 0xA3,
                                    0, 0, 16, 0, 0, 0, SARVEX_END};
// The last subrecord states a length of 0x1FEE although only 20 bytes follow it, and no end
// subrecord closes the template. That word therefore can't be used to step over the data.
constexpr uint8_t AutoFilterTemplate[] = {SARVEX_CMO(20, 0x2101), SARVEX_SBS(100, 10),
                                          0x13, 0, 0xEE, 0x1F, 0, 0, 0, 0, 4, 0, 0x01, 0x03, 0, 0, 2, 0, 8, 0,
                                          0x6C, 0, 0, 0, 0, 0};
constexpr uint8_t CheckboxTemplate[] = {SARVEX_CMO(11, 0x0011), 0x0A, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0x12, 0, 8, 0, 0, 0, 0, 0, 0, 0, 3, 0, SARVEX_END};
// Has the check box's subrecords 0x0A and 0x12, plus 0x0B and 0x11, which the OBJ format uses for
// option buttons.
constexpr uint8_t RadioTemplate[] = {SARVEX_CMO(12, 0x0011), 0x0A, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0x0B, 0, 6, 0, 0, 0, 0, 0, 0, 0,
                                     0x12, 0, 8, 0, 0, 0, 0, 0, 0, 0, 3, 0,
                                     0x11, 0, 4, 0, 0, 0, 0, 0, SARVEX_END};
constexpr uint8_t GroupBoxTemplate[] = {SARVEX_CMO(19, 0x0011), 0x0F, 0, 6, 0, 0, 0, 0, 0, 0, 0, SARVEX_END};
// The print bit 0x0010 is clear in 0x4001, so a button made without properties is not printed;
// with properties, Print decides.
constexpr uint8_t ButtonTemplate[] = {SARVEX_CMO(7, 0x4001), SARVEX_END};
constexpr uint8_t ComboTemplate[] = {SARVEX_CMO(20, 0x0011), SARVEX_SBS(0, 1),
                                     0x13, 0, 0xEE, 0x1F, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 8, 0,
                                     0, 0, 0, 0, 0, 0};
// The list data here is 10 bytes, against 20 in the combo box template, which goes on with the
// data of its drop-down part.
constexpr uint8_t ListTemplate[] = {SARVEX_CMO(18, 0x0011), SARVEX_SBS(0, 1),
                                    0x13, 0, 0xEE, 0x1F, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0};
constexpr uint8_t LabelTemplate[] = {SARVEX_CMO(14, 0x0011), SARVEX_END};
// ftEdoData: plain text, one line, no scroll bar, no list box.
constexpr uint8_t EditTemplate[] = {SARVEX_CMO(13, 0x6011), 0x10, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, SARVEX_END};
constexpr uint8_t DialogTemplate[] = {SARVEX_CMO(15, 0x6011), SARVEX_END};
// Starts at value 0 in a range of 0 to 100, with a step and a page of 1.
constexpr uint8_t SpinnerTemplate[] = {SARVEX_CMO(16, 0x0011), SARVEX_SBS(100, 1), SARVEX_END};
constexpr uint8_t ScrollTemplate[] = {SARVEX_CMO(17, 0x0011), SARVEX_SBS(100, 1), SARVEX_END};
constexpr uint8_t ActiveXTemplate[] = {SARVEX_CMO(8, 0x2015), 0x07, 0, 2, 0, 0x02, 0x00, 0x08, 0, 2, 0, 0x31, 0x00,
                                       SARVEX_END};
// An OLE object starts as a picture.
constexpr const uint8_t (&OleTemplate)[38] = ImgTemplate;
// Differs from the picture template in the last option word, 0 instead of 1: the automatic picture
// bit is off until the properties turn it on.
constexpr uint8_t CameraTemplate[] = {SARVEX_CMO(8, 0x6011), 0x07, 0, 2, 0, 0xFF, 0xFF, 0x08, 0, 2, 0, 0, 0, SARVEX_END};

#undef SARVEX_CMO
#undef SARVEX_END
#undef SARVEX_SBS

} // namespace

// The stored type answers Get_ObjType only while there is no OBJ record; once FObj is set, the
// record's own type wins.
RUrObj::RUrObj(int32_t objType) : FObjType(objType) {}
RUrObj::RUrObj() : FObjType(-1) {}
// Defined here because the header only forward-declares TSheet, and destroying the unique_ptr that
// holds the chart needs the complete type.
RUrObj::~RUrObj() = default;

// Advances the drawing's counter and gives the object the new value: with maxId 7, both become 8.
// The check comes first because incrementing INT32_MAX would overflow a signed integer. The
// counter moves on even for an object without an OBJ record, where SetId does nothing.
void RUrObj::ArrangeId(int32_t& maxId) {
  if (maxId == INT32_MAX) XlsMessages::ThrowException(XlsErr::ErrInternal);
  ++maxId;
  SetId(maxId);
}

// Makes a deep copy of the record, the IMDATA and the chart, while the extension data is shared.
// The public flags are copied one by one, so a new field has to be added here to survive a copy.
// sheetInfo may be null only for an object without a chart, as far as this method itself is
// concerned.
std::unique_ptr<TBaseClientData> RUrObj::DoCopyTo(TSheetInfo* sheetInfo) const {
  // An embedded object's data lives outside the sheet.
  if (FObj && FObj->HasPictFormula()) XlsMessages::ThrowException(XlsErr{27});
  // Passing the type on lets a copy without an OBJ record still report what it is.
  auto copy = std::make_unique<RUrObj>(FObjType);
  // The copy comes back as a base pointer. Release hands its ownership straight to the typed
  // pointer, so the cast relies on the record's copy being of the record's own type.
  if (FObj) copy->FObj.reset(static_cast<TObjRecord*>(FObj->DoCopyTo(sheetInfo).release()));
  if (FImData) copy->FImData.reset(static_cast<TxBaseRecord*>(FImData->DoCopyTo(sheetInfo).release()));
  if (FChart) {
    // The chart's records are copies of a generation of their own.
    if (!sheetInfo) XlsMessages::ThrowException(XlsErr::ErrInternal);
    // Each push needs its pop with the saved value, on the normal path and on the exception path;
    // otherwise the rest of the sheet copy would go on in the chart's generation.
    const TCopiedGen saved = sheetInfo->PushCopiedGen();
    try {
      copy->FChart = TSheet::Clone(FChart.get(), sheetInfo);
    } catch (...) {
      sheetInfo->PopCopiedGen(saved);
      throw;
    }
    sheetInfo->PopCopiedGen(saved);
  }
  copy->XlsxChart = XlsxChart;
  copy->SpecialDropdown = SpecialDropdown;
  copy->ActiveXOrFormControlOrCameraOrOle = ActiveXOrFormControlOrCameraOrOle;
  copy->ActiveXWithData = ActiveXWithData;
  copy->OleObject = OleObject;
  copy->WebExtension = WebExtension;
  copy->Extension = Extension;
  copy->Locked = Locked;
  copy->Printable = Printable;
  return copy;
}

// Replaces whatever the object held with the record and the data that belongs to it. On entry
// loader.RecordHeader must describe the record after this OBJ, since both the chart and the IMDATA
// are recognised from it.
void RUrObj::LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals,
                            std::unique_ptr<TxBaseRecord> record) {
  FImData.reset();
  // The CONTINUE records after the OBJ record carry the drawing on.
  RemainingData = std::move(record->Continue);
  FObj = std::make_unique<TObjRecord>(record->Data, globals, nullptr);
  FChart.reset();
  if (FObj->Get_ObjType() == TObjType::Chart) LoadChart(loader, globals);
  // An IMDATA record is taken only when it follows directly. If the OBJ record had CONTINUE
  // records of its own, those already carry the drawing on, and nothing more is read here.
  if (FObj->Get_ObjType() == TObjType::Picture && !RemainingData && loader.RecordHeader.Id == ImDataId)
    FImData = loader.LoadxBaseRecord();
}

// Reads the chart into a local sheet and stores it in FChart only at the end, so a failed load
// leaves FChart null as LoadFromStream set it.
void RUrObj::LoadChart(TBaseRecordLoader& loader, TWorkbookGlobals* globals) {
  // A chart substream can hold drawings with further chart objects, so loading can recurse. The
  // depth is counted on the shared loader: depths 0 to 3 are accepted and a fifth nested chart is
  // refused, which bounds the stack that a file can use up.
  constexpr int32_t MaxChartDepth = 4;
  const IChartFactory* factory = globals ? globals->ChartFactory : nullptr;
  if (!factory) ThrowUnsupportedMember(u"charts");
  // The chart substream follows its object at once.
  if (loader.RecordHeader.Id != TBOFRecord::Id_BOF || loader.ChartDepth >= MaxChartDepth)
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
  if (!bof || bof->Get_BOFType() != TBOFRecord::Chart) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::unique_ptr<TSheet> chart = factory->CreateChartSheet(globals, true, false, false, NewGuid());
  // Raised just for the nested load and lowered again on both ways out, so charts that follow one
  // another don't add up to a false depth.
  ++loader.ChartDepth;
  try {
    chart->LoadFromStream(loader, std::move(bof));
  } catch (...) {
    --loader.ChartDepth;
    throw;
  }
  --loader.ChartDepth;
  // The drawing goes on in the CONTINUE records after the chart's EOF when the OBJ had none.
  if (auto* chartSheet = dynamic_cast<IChartSheet*>(chart.get()); chartSheet && !RemainingData)
    RemainingData = chartSheet->TakeEofContinuation();
  FChart = std::move(chart);
}

// FChart is the sheet and FChart->Chart the chart inside it. The inner pointer is tested
// separately here and in the reference edits below, so a sheet without a chart is passed over.
bool RUrObj::HasExternRefs() const {
  return (FObj && FObj->ObjsHaveExternRefs()) || (FChart && FChart->Chart && FChart->Chart->HasExternRefs());
}

// The order is the one LoadFromStream expects: OBJ, then IMDATA, then the chart substream. An
// object described only by its flags and type has no record to write, and throws.
void RUrObj::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  if (!FObj) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FObj->SaveToStream(dataStream, saveData, 0);
  if (FImData) FImData->SaveToStream(dataStream, saveData, 0);
  if (FChart) FChart->SaveToStream(dataStream, saveData);
}

// Must count the same parts that SaveToStream writes. The first term is widened to 64 bits so that
// the whole sum is done in 64 bits.
int64_t RUrObj::TotalSize(TExcelFile*) const {
  if (!FObj) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return static_cast<int64_t>(FObj->TotalSize()) + (FImData ? FImData->TotalSize() : 0) +
         (FChart ? FChart->TotalSize(nullptr, false) : 0);
}

// Without sheetInfo the references stay as they are; neither the record nor the chart is touched.
void RUrObj::ArrangeCopyRange(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo) {
  if (FObj && sheetInfo) FObj->ArrangeCopyRange(rowOfs, colOfs, *sheetInfo);
  if (FChart && FChart->Chart && sheetInfo) FChart->Chart->ArrangeCopyRange(rowOfs, colOfs, *sheetInfo);
}

// References can sit in the object's own formulas and in its chart, so both get the edit. The
// move, deleted-range and copy-sheet methods below follow the same pattern.
void RUrObj::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                TSheetInfo& sheetInfo) {
  if (FObj) FObj->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  if (FChart && FChart->Chart) FChart->Chart->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void RUrObj::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  if (FObj) FObj->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  if (FChart && FChart->Chart) FChart->Chart->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void RUrObj::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (FObj) FObj->UpdateDeletedRanges(deletedRanges);
  if (FChart && FChart->Chart) FChart->Chart->UpdateDeletedRanges(deletedRanges);
}

void RUrObj::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  if (FObj) FObj->ArrangeCopySheet(sheetInfo);
  if (FChart && FChart->Chart) FChart->Chart->ArrangeCopySheet(sheetInfo);
}

// Returns the first OBJ data among the direct children, in their order. A shape's text box is
// client data too, so the inner cast is what skips it. A null argument or a record that isn't a
// container fails the first cast and ends the loop at once. The result still belongs to the shape.
RUrObj* RUrObj::OfShape(const TEscherRecord* container) {
  const auto* shape = dynamic_cast<const TEscherContainerRecord*>(container);
  for (int32_t i = 0; shape && i < shape->ContainedRecords->Get_Count(); ++i) {
    const auto* client = dynamic_cast<const TEscherClientDataRecord*>(shape->ContainedRecords->Get_Item(i));
    if (auto* obj = client ? dynamic_cast<RUrObj*>(client->ClientData.get()) : nullptr) return obj;
  }
  return nullptr;
}

std::unique_ptr<RUrObj> RUrObj::CreateEmpty(int32_t& maxId, std::span<const uint8_t> objTemplate,
                                            const TBaseImageProperties* props, bool fillAndLine) {
  return FromTemplate(maxId, std::make_unique<TObjRecord>(objTemplate, nullptr, nullptr), props, fillAndLine);
}

// Shared last step of the template factories. Without props the template's flags stand unchanged;
// the id is replaced in either case.
std::unique_ptr<RUrObj> RUrObj::FromTemplate(int32_t& maxId, std::unique_ptr<TObjRecord> obj,
                                             const TBaseImageProperties* props, bool fillAndLine) {
  auto result = std::make_unique<RUrObj>();
  TxObjSubrecord* cmo = obj->Get_cmo();
  // The flags word takes up bytes 8 and 9 of the subrecord, after 4 header bytes, the type and the
  // id, so 10 bytes is the least that can be read and written.
  if (props && cmo && cmo->Data.size() >= 10) {
    int32_t flags = cmo->GetWord(8);
    // Sets or clears one bit and leaves the rest. From 0x6011, with Print as the only true
    // property and fillAndLine false, Lock clears 0x0001 and the result is 0x6010.
    const auto put = [&flags](int32_t mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); };
    put(0x0001, props->Lock);
    put(0x0004, props->DefaultSize);
    put(0x0008, props->Published);
    put(0x0010, props->Print);
    put(0x0080, props->Disabled);
    // Otherwise the template's own choice of automatic fill and line is kept, whatever the
    // properties say.
    if (fillAndLine) {
      put(0x2000, props->AutoFill);
      put(0x4000, props->AutoLine);
    }
    cmo->SetWord(8, flags);
  }
  result->FObj = std::move(obj);
  if (props) result->FObj->SetPioGrBit(0x0001, props->AutoPic);
  // Taken from the record, so the stored type and the record agree.
  result->FObjType = result->FObj->Get_ObjType();
  // Comes after FObj is set, because SetId needs the record. Being last, it also means that an
  // exception in the steps above uses up no id.
  result->ArrangeId(maxId);
  return result;
}

std::unique_ptr<RUrObj> RUrObj::CreateEmptyImg(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, ImgTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyShape(int32_t& maxId, const TBaseImageProperties* props, bool fillAndLine) {
  return CreateEmpty(maxId, ShapeTemplate, props, fillAndLine);
}
// Takes ownership of the chart sheet. It is attached after the OBJ is built, since the template
// describes only the object and not the chart's content.
std::unique_ptr<RUrObj> RUrObj::CreateEmptyChart(int32_t& maxId, std::unique_ptr<TSheet> chart,
                                                const TBaseImageProperties* props, bool fillAndLine) {
  std::unique_ptr<RUrObj> result = CreateEmpty(maxId, ChartTemplate, props, fillAndLine);
  result->SetChart(std::move(chart));
  // The chart part lives in the chart's definition; the XLS writer has no records for it.
  result->XlsxChart = true;
  return result;
}
void RUrObj::SetChart(std::unique_ptr<TSheet> chart) { FChart = std::move(chart); }
std::unique_ptr<RUrObj> RUrObj::CreateEmptyGroup(int32_t& maxId, const TBaseImageProperties* props, bool fillAndLine) {
  return CreateEmpty(maxId, GroupTemplate, props, fillAndLine);
}
// The shared record is built on the first call and never changed; the flags and the id are set on
// the copy alone.
std::unique_ptr<RUrObj> RUrObj::CreateEmptyNote(int32_t& maxId, const TBaseImageProperties* props, bool fillAndLine) {
  // A file can hold thousands of notes: the template is read once and each note takes a copy.
  static const std::unique_ptr<const TObjRecord> prepared =
      std::make_unique<const TObjRecord>(std::span<const uint8_t>(NoteTemplate), nullptr, nullptr);
  std::unique_ptr<TBaseRecord> copy = prepared->DoCopyTo(nullptr);
  return FromTemplate(maxId, std::unique_ptr<TObjRecord>(static_cast<TObjRecord*>(copy.release())), props,
                      fillAndLine);
}
// Takes no properties, so flags 0x2101 stay as they are: locked (0x0001), but without the print
// bit 0x0010.
std::unique_ptr<RUrObj> RUrObj::CreateEmptyAutoFilter(int32_t& maxId) {
  return CreateEmpty(maxId, AutoFilterTemplate);
}
// This and the control factories below don't ask for fillAndLine, so properties can't alter those
// two bits. A check box from 0x0011 keeps both clear, an edit box from 0x6011 keeps both set.
std::unique_ptr<RUrObj> RUrObj::CreateEmptyCheckbox(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, CheckboxTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyRadioButton(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, RadioTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyGroupBox(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, GroupBoxTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyButton(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, ButtonTemplate, props);
}
// Shares object type 20 with the auto-filter arrow. The templates differ in their flags (0x0011
// against 0x2101), scroll data and list data.
std::unique_ptr<RUrObj> RUrObj::CreateEmptyComboBox(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, ComboTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyListBox(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, ListTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyLabel(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, LabelTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyEditBox(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, EditTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyDialog(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, DialogTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptySpinner(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, SpinnerTemplate, props);
}
std::unique_ptr<RUrObj> RUrObj::CreateEmptyScrollBar(int32_t& maxId, const TBaseImageProperties* props) {
  return CreateEmpty(maxId, ScrollTemplate, props);
}

// Takes ownership of the parts and both token lists; they end up in the picture formula that is
// added to the new record.
std::unique_ptr<RUrObj> RUrObj::CreateEmptyActiveX(int32_t& maxId, const TBaseImageProperties* props,
                                                  const std::u16string& className,
                                                  std::unique_ptr<TPartsAndRelationships> relatedParts,
                                                  std::unique_ptr<TParsedTokenList> linkFormula,
                                                  std::unique_ptr<TParsedTokenList> rangeFormula) {
  // The picture formula is built before the object takes an id, so a class name too long for
  // it leaves the drawing's ids as they were.
  auto formula = TPicFmlaObjSubrecord::CreateBlank(className, std::move(relatedParts), std::move(linkFormula),
                                                   std::move(rangeFormula));
  std::unique_ptr<RUrObj> result = CreateEmpty(maxId, ActiveXTemplate, props);
  result->FObj->Add(std::move(formula));
  return result;
}

std::unique_ptr<RUrObj> RUrObj::CreateEmptyOleObject(int32_t& maxId, const TObjectProperties& props,
                                                    std::unique_ptr<TPartsAndRelationships> relatedParts,
                                                    std::unique_ptr<TParsedTokenList> linkFormula,
                                                    std::unique_ptr<TParsedTokenList> rangeFormula) {
  // Built before CreateEmpty for the same reason as for an ActiveX control: a failure here uses up
  // no id.
  auto formula = TPicFmlaObjSubrecord::CreateBlank(props.OleTexts[0], std::move(relatedParts), std::move(linkFormula),
                                                   std::move(rangeFormula));
  std::unique_ptr<RUrObj> result = CreateEmpty(maxId, OleTemplate, &props);
  result->FObj->Set_IsOleIcon(props.OleIcon);
  result->FObj->Set_IsOleDDE(props.OleDde);
  result->FObj->Set_IsOleAutoLoad(props.OleAutoLoad);
  result->FObj->Add(std::move(formula));
  // Kept beside the OBJ record, not in it; only the first text also goes into the picture formula,
  // as the class.
  result->FOleTexts = props.OleTexts;
  return result;
}

std::unique_ptr<RUrObj> RUrObj::CreateEmptyCamera(int32_t& maxId, const TBaseImageProperties* props,
                                                 std::unique_ptr<TParsedTokenList> sourceFormula) {
  auto formula = TPicFmlaObjSubrecord::CreateCamera(std::move(sourceFormula));
  std::unique_ptr<RUrObj> result = CreateEmpty(maxId, CameraTemplate, props);
  result->FObj->Add(std::move(formula));
  return result;
}

// Either source is enough: the plain flag, or extension data of that kind, even with empty XML.
// IsExtension is stricter and asks for kept XML, so an object can be a web extension here and not
// count there.
bool RUrObj::Get_IsWebExtension() const {
  return WebExtension || (Extension && Extension->Kind == TExtensionType::WebExtension);
}

bool RUrObj::IsExtension() const {
  return Extension && !Extension->Xml.empty() && Extension->Kind != TExtensionType::None;
}

// The flag alone settles it. Otherwise the record must be marked as OLE and also have either
// package parts or the DDE bit; an OLE object with neither gives false.
bool RUrObj::Get_IsOleObject() const {
  if (OleObject) return true;
  return FObj && FObj->Get_IsOleObject() && (FObj->GetRelatedParts() || FObj->Get_IsOleDDE());
}

// Edit boxes and dialog frames fall to the default and don't count. Type 20 counts only when it
// isn't an auto-filter or data-validation arrow.
bool RUrObj::Get_IsFormControl() const {
  switch (Get_ObjType()) {
  case TObjType::Button:
  case TObjType::CheckBox:
  case TObjType::OptionButton:
  case TObjType::Label:
  case TObjType::Spinner:
  case TObjType::ScrollBar:
  case TObjType::ListBox:
  case TObjType::GroupBox: return true;
  case TObjType::ComboBox: return !Get_IsSpecialDropdown();
  default: return false;
  }
}

// The combined flag is used only without an OBJ record; with one, the answer is worked out from
// the individual queries and the flag is ignored.
bool RUrObj::Get_IsActiveXOrFormControlOrCameraOrOle() const {
  if (!FObj) return ActiveXOrFormControlOrCameraOrOle;
  return Get_IsActiveXWithData() || Get_IsFormControl() || FObj->Get_IsCamera() || Get_IsOleObject();
}

// The default covers check boxes and option buttons, but also types without a link, including -1.
// A result therefore doesn't mean that the subrecord exists, and callers must still look it up.
int32_t RUrObj::GetFmlaLinkId() const {
  switch (Get_ObjType()) {
  case TObjType::Picture: return TObjFt::PictFmla;
  case TObjType::Spinner:
  case TObjType::ScrollBar:
  case TObjType::ListBox:
  case TObjType::ComboBox: return TObjFt::SbsFmla;
  default: return TObjFt::CblsFmla;
  }
}

// For a picture with a picture formula, the link is the address formula inside it; other objects
// keep it in the subrecord that GetFmlaLinkId names. The tokens stay owned by the record, so the
// pointer must not be freed or kept after the link is replaced.
TParsedTokenList* RUrObj::GetLinkTokens() const {
  if (!FObj) return nullptr;
  if (const TPicFmlaObjSubrecord* pict = FObj->recpf(); pict && GetFmlaLinkId() == TObjFt::PictFmla)
    return pict->AddressFormula ? pict->AddressFormula->Tokens.get() : nullptr;
  const TFmlaObjSubrecord* link = FObj->recf(GetFmlaLinkId());
  return link ? link->Get_Tokens() : nullptr;
}

// The input range is stored with the list data. A range in a control's picture formula is not
// looked at here.
TParsedTokenList* RUrObj::GetInputRangeTokens() const {
  const TFmlaObjSubrecord* list = FObj ? FObj->recf(TObjFt::LbsData) : nullptr;
  return list ? list->Get_Tokens() : nullptr;
}

TParsedTokenList* RUrObj::GetMacroTokens() const {
  const TFmlaObjSubrecord* macro = FObj ? FObj->recf(TObjFt::Macro) : nullptr;
  return macro ? macro->Get_Tokens() : nullptr;
}

} // namespace sarvex
