// A shape's option table as an option bag, its hyperlinks and title, and option values copied
// into another workbook.
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecordCache.h"
#include "sarvex/drawing/EscherXlsxShapeRecord.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/records/HLinkRecord.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Its number is not handed out as stored: ShapeOptions asks Get_TransparentColor for the value.
constexpr int32_t PictureTransparent = 0x107;
// The option whose link is also kept in HLinkClick and whose tooltip lives in a neighbouring
// record.
constexpr int32_t ShapeHyperlink = 0x382;

// Looked for by record type first: the type alone tells the other records of a shape apart
// without a cast for each.
TEscherXlsxShapeRecord* XlsxShapeBeside(const TEscherRecord& record) {
  if (!record.Parent) return nullptr;
  const TEscherRecordList& list = *record.Parent->ContainedRecords;
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    TEscherRecord* item = list.Get_Item(i);
    if (item->Id != TEscherXlsxShapeRecord::RecordType) continue;
    // A matching id does not prove the class, so a failed cast moves on to the next record.
    if (auto* found = dynamic_cast<TEscherXlsxShapeRecord*>(item)) return found;
  }
  return nullptr;
}

// A palette entry as an option colour (red in the low byte); 0 outside the palette.
uint32_t PaletteValue(const TWorkbookGlobals* globals, int32_t k) {
  // Both callers' palettes give 0 for an index out of range, so CloneProp sees equal colours and
  // keeps the value as it is.
  if (!globals || k < 0 || k > 55) return 0;
  const TUIColor c = globals->GetRgbColorPalette(k);
  return static_cast<uint32_t>(c.R()) | static_cast<uint32_t>(c.G()) << 8 | static_cast<uint32_t>(c.B()) << 16;
}

} // namespace

std::shared_ptr<TShapeOptionList> TEscherOPTRecord::ShapeOptions() const {
  // Comes before the loop, which reads ImagePosition for picture options.
  if (DwgCache && DwgCache->Blip) DwgCache->Blip->FixOPTPositions();
  IShapeOptionListPtr bag = TShapeOptionList_Create();
  for (const auto& [id, value] : Options) {
    const auto option = static_cast<TShapeOption>(id);
    switch (value.ValueType) {
    case TEscherSubRecordValueType::BSE: bag->Add(option, TShapeOptionValue::Create(true, ImagePosition)); break;
    case TEscherSubRecordValueType::EmptyBlip: bag->Add(option, TShapeOptionValue::Create(int64_t{0})); break;
    case TEscherSubRecordValueType::Number:
      bag->Add(option, TShapeOptionValue::Create(id == PictureTransparent ? Get_TransparentColor()
                                                                          : static_cast<int64_t>(value.Number)));
      break;
    case TEscherSubRecordValueType::ComplexData:
      // The bytes are copied into a vector of their own, so the bag does not depend on this table
      // staying unchanged.
      bag->Add(option, TShapeOptionValue::Create(std::make_shared<const std::vector<uint8_t>>(value.ComplexData)));
      if (id == ShapeHyperlink) bag->SetDrawingHyperLink(TDrawingHyperlink::CloneLink(HLinkClick));
      break;
    default: break;
    }
  }
  return bag;
}

TEscherSubRecordValue TEscherOPTRecord::CloneProp(const TSheetInfo* sheetInfo, int32_t id,
                                                  const TEscherSubRecordValue& value) {
  // Palette indexes need translating only when the value goes to another workbook whose globals
  // are known; otherwise a plain copy will do.
  if (!sheetInfo || !sheetInfo->DestGlobals || !sheetInfo->DiffWorkbook()) return value.Clone();
  switch (id) {
  case 0x181: case 0x183: case 0x197: case 0x1C0: case 0x1C2: case 0x201: case 0x287: break;
  default: return value.Clone();
  }
  // A blend array (fillShadeColors is one in practice) keeps its colours as they are.
  if (!value.Get_IsNumber()) return value.Clone();
  const uint32_t c = value.Number;
  const uint32_t flags = c >> 24;
  // Only a value with bit 0x08 in its top byte, and with that byte below 0xF0, is treated as a
  // palette index.
  if (flags >= 0xF0 || !(flags & 0x08)) return value.Clone();
  // Stored indexes start at 8: 0x0800000A gives entry 2.
  const int32_t k = static_cast<int32_t>(c & 0xFFFF) - 8;
  const uint32_t source = PaletteValue(sheetInfo->SourceGlobals, k);
  const uint32_t target = PaletteValue(sheetInfo->DestGlobals, k);
  if (source == target) return value.Clone();
  // The entry differs in the target palette, so the source colour itself is written. A source red
  // of 0x0000FF becomes 0x010000FF; its top byte lacks bit 0x08, so a further clone leaves it
  // alone.
  return TEscherSubRecordValue(source | 0x01000000u);
}

// Keeps three places in step for the click link: HLinkClick, the option's bytes and the hint in
// the shape record beside this one. A null link removes the option and empties the hint. Other
// link options touch only their own bytes.
void TEscherOPTRecord::SetHLinkProperty(int32_t id, const TDrawingHyperlink& link) {
  if (id == ShapeHyperlink) HLinkClick = link;
  if (link.IsNull()) {
    RemoveProperty(id);
    if (id == ShapeHyperlink) SetHint(u"");
    return;
  }
  const std::unique_ptr<THLinkRecord> record = THLinkRecord::CreateNew(TXlsCellRange(0, 0, 0, 0), THyperLink(link));
  SetByteArrayProperty(id, record->GetHLinkStream());
  if (id == ShapeHyperlink) SetHint(link.Tooltip);
}

void TEscherOPTRecord::SetHint(const std::u16string& hint) {
  if (!Parent) return;
  if (TEscherXlsxShapeRecord* shape = XlsxShapeBeside(*this)) {
    shape->SetHint(hint);
    return;
  }
  // An empty hint with no shape record needs nothing stored, so no record is created for it.
  if (hint.empty()) return;
  // The new record goes directly after this one, and the parent's list takes it over.
  const int32_t at = Parent->ContainedRecords->IndexOf(this);
  Parent->ContainedRecords->Insert(at + 1,
                                   TEscherXlsxShapeRecord::FromHyperlinkHint(hint, DwgGroupCache, DwgCache, Parent));
}

TDrawingHyperlink TEscherOPTRecord::GetRawHLinkClick() const {
  // A link that was set or read before wins over the stored bytes.
  if (HLinkClick.HasValue()) return HLinkClick;
  const std::vector<uint8_t> bytes = GetByteArrayProp(ShapeHyperlink);
  if (bytes.empty()) return TDrawingHyperlink::Null();
  // An HLINK record opens with an eight-byte cell range, which the option's bytes do not have.
  // Zeros fill that place, so 40 stored bytes make a body of 48.
  std::vector<uint8_t> body(8, 0);
  body.insert(body.end(), bytes.begin(), bytes.end());
  TDrawingHyperlink link = THLinkRecord::CreateFromBiff8(0x01B8, body)->GetProperties();
  // The tooltip is taken from the shape record, where SetHint writes it.
  if (const TEscherXlsxShapeRecord* shape = XlsxShapeBeside(*this)) link.Tooltip = shape->HLinkHint();
  return link;
}

std::u16string TEscherOPTRecord::GetTitle(TExcelFile*) { return Title; }

} // namespace sarvex
