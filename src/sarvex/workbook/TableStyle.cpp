/*
 * Converts table styles between the public TCustomTableStyle and the stored records, and keeps
 * those records in a list. A stored element holds no formatting itself, only its stripe size and
 * an index into a shared DXF list. Storing a style therefore adds formats to that list, and
 * reading one back needs the same list. The style list owns its records in order and also indexes
 * them by lower-cased name through raw pointers, so each change has to update both.
 */
#include "sarvex/workbook/TableStyle.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/DXFRecord.h"

namespace sarvex {

// ---- elements ----

TVevFontStyles TXlsxTableStyleElementRecord::GetApplyFontStyle(bool boldAndItalic, bool strikeout) {
  // Table formats switch bold and italic together, so the mask holds both bits or neither.
  TVevFontStyles mask = TVevFontStyles::None;
  if (boldAndItalic) mask |= TVevFontStyles::Bold | TVevFontStyles::Italic;
  if (strikeout) mask |= TVevFontStyles::StrikeOut;
  return mask;
}

// Returns the position in dxfs of a record equal to the format, adding one if needed. A null
// format still yields a record, one with nothing set.
int32_t TXlsxTableStyleElementRecord::GetFormatDXF(const TTableFormat* format, TDXFRecordList& dxfs) {
  auto dxf = std::make_unique<TDXFRecord>();
  if (format) {
    // Without a font block the font parts are not created, and ConvertFormatToPublic skips a font
    // that is null. The borders work the same way.
    if (format->Get_HasFontBlock()) {
      dxf->EnsureFont();
      const TTableApplyFont& apply = format->ApplyFont;
      dxf->ApplyFont.ApplyColor = apply.ApplyColor;
      dxf->ApplyFont.ApplyUnderline = apply.ApplyUnderline;
      dxf->ApplyFont.StyleMask = GetApplyFontStyle(apply.ApplyBoldAndItalic, apply.ApplyStrikeout);
      dxf->Font.Color = format->Font.Color;
      // Style bits that are not applied are dropped. Bold with strikeout, when only bold and
      // italic apply, is stored as bold.
      dxf->Font.Style = format->Font.Style & dxf->ApplyFont.StyleMask;
      dxf->Font.Underline = format->Font.Underline;
    }
    dxf->SetFill(format->Fill, TCondFmtApplyFill(format->ApplyFill.ApplyPattern, format->ApplyFill.ApplyFgColor,
                                                 format->ApplyFill.ApplyBgColor));
    if (format->Get_HasBorderBlock()) {
      dxf->EnsureAllBorders();
      const TTableApplyBorders& apply = format->ApplyBorders;
      const TTableBorders& b = format->Borders;
      dxf->ApplyBorders.ApplyLeft = apply.ApplyLeft;
      dxf->ApplyBorders.ApplyRight = apply.ApplyRight;
      dxf->ApplyBorders.ApplyTop = apply.ApplyTop;
      dxf->ApplyBorders.ApplyBottom = apply.ApplyBottom;
      dxf->Borders.Left = b.Left;
      dxf->Borders.Right = b.Right;
      dxf->Borders.Top = b.Top;
      dxf->Borders.Bottom = b.Bottom;
      // The inner vertical and horizontal lines have no place in Borders; they go to
      // OutsideBorders, each with its own flag.
      dxf->OutsideBorders->Vertical = b.Vertical;
      dxf->OutsideBorders->HasVertical = apply.ApplyVertical;
      dxf->OutsideBorders->Horizontal = b.Horizontal;
      dxf->OutsideBorders->HasHorizontal = apply.ApplyHorizontal;
    }
  }
  bool existed = false;
  return dxfs.AddIfNotExists(dxf, existed);
}

std::unique_ptr<TXlsxTableStyleElementRecord>
TXlsxTableStyleElementRecord::FromCustomTableStyle(int32_t elementType, const TCustomTableStyleSection* element,
                                                   TDXFRecordList& dxfs) {
  // A missing section gives no element, which differs from a section without a format: that one
  // still gets an element and a DXF entry.
  if (!element) return nullptr;
  return std::make_unique<TXlsxTableStyleElementRecord>(elementType, element->StripeSize,
                                                        GetFormatDXF(element->Format.get(), dxfs));
}

void TXlsxTableStyleElementRecord::ConvertFormatToPublic(int32_t dxfId, const TDXFRecordList& dxfs,
                                                         TTableFormat& format) {
  // An index outside the list leaves the format as the caller passed it.
  if (dxfId < 0 || dxfId >= dxfs.Get_Count()) return;
  const TDXFRecord& dxf = *dxfs.Get_Item(dxfId);
  if (!dxf.Font.IsNull() && !dxf.ApplyFont.IsNull()) {
    format.ApplyFont.ApplyColor = dxf.ApplyFont.ApplyColor;
    format.ApplyFont.ApplyUnderline = dxf.ApplyFont.ApplyUnderline;
    format.ApplyFont.ApplyBoldAndItalic = dxf.ApplyFont.HasStyleBoldAndItalic();
    format.ApplyFont.ApplyStrikeout = dxf.ApplyFont.HasStyleStrikeout();
    format.Font.Color = dxf.Font.Color;
    // With both switches on, the mask lets through bold, italic and strikeout and removes other
    // style bits.
    format.Font.Style = dxf.Font.Style & GetApplyFontStyle(true, true);
    format.Font.Underline = dxf.Font.Underline;
  }
  format.Fill = dxf.Fill.Clone();
  format.ApplyFill = TTableApplyFill::Create(dxf.ApplyFill.Pattern, dxf.ApplyFill.FgColor, dxf.ApplyFill.BgColor);
  if (!dxf.Borders.IsNull() && !dxf.ApplyBorders.IsNull()) {
    format.ApplyBorders.ApplyLeft = dxf.ApplyBorders.ApplyLeft;
    format.ApplyBorders.ApplyRight = dxf.ApplyBorders.ApplyRight;
    format.ApplyBorders.ApplyTop = dxf.ApplyBorders.ApplyTop;
    format.ApplyBorders.ApplyBottom = dxf.ApplyBorders.ApplyBottom;
    format.Borders.Left = dxf.Borders.Left;
    format.Borders.Right = dxf.Borders.Right;
    format.Borders.Top = dxf.Borders.Top;
    format.Borders.Bottom = dxf.Borders.Bottom;
    // OutsideBorders may be absent; the inner lines then keep the values the format already had.
    if (dxf.OutsideBorders) {
      format.ApplyBorders.ApplyVertical = dxf.OutsideBorders->HasVertical;
      format.ApplyBorders.ApplyHorizontal = dxf.OutsideBorders->HasHorizontal;
      format.Borders.Vertical = dxf.OutsideBorders->Vertical;
      format.Borders.Horizontal = dxf.OutsideBorders->Horizontal;
    }
  }
}

void TXlsxTableStyleElementRecord::ToCustomTableStyle(TCustomTableStyleSection& element,
                                                      const TDXFRecordList& dxfs) const {
  // The section must already have a Format, since it is dereferenced without a check.
  ConvertFormatToPublic(DxfId, dxfs, *element.Format);
  element.StripeSize = Size;
}

// ---- styles ----

void TXlsxTableStyleRecord::AddElement(int32_t elementType, int32_t size, int32_t dxfId) {
  // Bad types and negative DXF indexes are ignored without an error. For a repeated type the first
  // element wins, and Count rises only when a slot is filled.
  if (dxfId < 0 || elementType < 0 || elementType >= ElementCount) return;
  auto& slot = Elements[static_cast<size_t>(elementType)];
  if (slot) return;
  slot = std::make_unique<TXlsxTableStyleElementRecord>(elementType, size, dxfId);
  ++Count;
}

TXlsxTableStyleElementRecord* TXlsxTableStyleRecord::Element(int32_t elementType) const {
  if (elementType < 0 || elementType >= ElementCount) return nullptr;
  return Elements[static_cast<size_t>(elementType)].get();
}

std::shared_ptr<TCustomTableStyle> TXlsxTableStyleRecord::ToCustomTableStyle(const TDXFRecordList& dxfs) const {
  std::shared_ptr<TCustomTableStyle> style = TCustomTableStyle_Create();
  style->Set_Name(Name);
  style->Set_CanBeUsedAsPivotTable(Pivot);
  style->Set_CanBeUsedAsTable(Table);
  // The slot number is the element type on both sides. Sections are created only for filled slots,
  // so absent elements stay absent.
  for (int32_t i = 0; i < ElementCount; ++i)
    if (const auto& element = Elements[static_cast<size_t>(i)]) element->ToCustomTableStyle(*style->CreateSection(i), dxfs);
  return style;
}

std::unique_ptr<TXlsxTableStyleRecord> TXlsxTableStyleRecord::FromCustomTableStyle(const TCustomTableStyle& style,
                                                                                   TDXFRecordList& dxfs) {
  auto record = std::make_unique<TXlsxTableStyleRecord>(style.Get_Name(), style.Get_CanBeUsedAsPivotTable(),
                                                        style.Get_CanBeUsedAsTable());
  // Slots are filled directly instead of through AddElement, so Count has to be kept in step here.
  for (int32_t i = 0; i < ElementCount; ++i) {
    record->Elements[static_cast<size_t>(i)] =
        TXlsxTableStyleElementRecord::FromCustomTableStyle(i, style.Get_Item(i), dxfs);
    if (record->Elements[static_cast<size_t>(i)]) ++record->Count;
  }
  return record;
}

std::unique_ptr<TXlsxTableStyleRecord> TXlsxTableStyleRecord::WithNewName(std::u16string name) const {
  auto copy = std::make_unique<TXlsxTableStyleRecord>(std::move(name), Pivot, Table);
  // The elements are cloned with their DXF indexes, so the copy is meaningful only with the same
  // DXF list.
  for (int32_t i = 0; i < ElementCount; ++i)
    if (const auto& element = Elements[static_cast<size_t>(i)]) copy->Elements[static_cast<size_t>(i)] = element->Clone();
  copy->Count = Count;
  return copy;
}

// ---- the list ----

void TXlsxTableStyleRecordList::Add(std::unique_ptr<TXlsxTableStyleRecord> style) {
  // The key is read before the style is moved away. With a duplicate name the index points to the
  // newer style, while the older one stays in Styles. The raw pointer survives growth of the
  // vector because the vector moves only the owning pointers.
  FByName.insert_or_assign(LowerCaseForHash(style->Name), style.get());
  Styles.push_back(std::move(style));
}

TXlsxTableStyleRecord* TXlsxTableStyleRecordList::TryGetValue(std::u16string_view name) const {
  const auto found = FByName.find(LowerCaseForHash(name));
  return found == FByName.end() ? nullptr : found->second;
}

// Compares addresses, not names. A null style gives -1, so the result of TryGetValue can be passed
// in directly.
int32_t TXlsxTableStyleRecordList::PositionOf(const TXlsxTableStyleRecord* style) const {
  for (size_t i = 0; i < Styles.size(); ++i)
    if (Styles[i].get() == style) return static_cast<int32_t>(i);
  return -1;
}

std::shared_ptr<TCustomTableStyle> TXlsxTableStyleRecordList::GetTableStyle(std::u16string_view name,
                                                                            const TDXFRecordList& dxfs) const {
  const TXlsxTableStyleRecord* style = TryGetValue(name);
  return style ? style->ToCustomTableStyle(dxfs) : nullptr;
}

std::shared_ptr<TCustomTableStyle> TXlsxTableStyleRecordList::GetTableStyle(int32_t position,
                                                                            const TDXFRecordList& dxfs) const {
  return Get_Item(position)->ToCustomTableStyle(dxfs);
}

void TXlsxTableStyleRecordList::ValidateName(std::u16string_view name) {
  if (name.empty()) TVevMessages::ThrowException(VevErr::TableStyleNameEmpty);
  if (name.size() > static_cast<size_t>(MaxNameLength)) TVevMessages::ThrowException(VevErr::NameTooLong, {MaxNameLength});
}

void TXlsxTableStyleRecordList::SetTableStyle(const TCustomTableStyle& style, TDXFRecordList& dxfs) {
  // Checked before the conversion, so a rejected name adds no entries to dxfs.
  ValidateName(style.Get_Name());
  std::unique_ptr<TXlsxTableStyleRecord> record = TXlsxTableStyleRecord::FromCustomTableStyle(style, dxfs);
  // An existing style of the same name is replaced in its place, so the positions of the others do
  // not move.
  const int32_t position = PositionOf(TryGetValue(style.Get_Name()));
  if (position < 0) {
    Add(std::move(record));
    return;
  }
  // The index must let go of the old record before the assignment below destroys it.
  FByName.erase(LowerCaseForHash(Styles[static_cast<size_t>(position)]->Name));
  FByName.insert_or_assign(LowerCaseForHash(record->Name), record.get());
  Styles[static_cast<size_t>(position)] = std::move(record);
}

void TXlsxTableStyleRecordList::Rename(std::u16string_view oldName, std::u16string_view newName) {
  ValidateName(newName);
  const int32_t position = PositionOf(TryGetValue(oldName));
  if (position < 0) TVevMessages::ThrowException(VevErr::TableStyleDoesNotExist, {std::u16string(oldName)});
  // All checks come before the first change, so a failed rename leaves the list as it was.
  if (ContainsName(newName)) TVevMessages::ThrowException(VevErr::TableStyleAlreadyExists, {std::u16string(newName)});
  // The renamed style is a fresh record that takes over the old position. Pointers to the old
  // record become invalid.
  auto renamed = Styles[static_cast<size_t>(position)]->WithNewName(std::u16string(newName));
  FByName.erase(LowerCaseForHash(oldName));
  FByName.insert_or_assign(LowerCaseForHash(newName), renamed.get());
  Styles[static_cast<size_t>(position)] = std::move(renamed);
}

void TXlsxTableStyleRecordList::Remove(std::u16string_view name) {
  const int32_t position = PositionOf(TryGetValue(name));
  if (position < 0) TVevMessages::ThrowException(VevErr::TableStyleDoesNotExist, {std::u16string(name)});
  RemoveAt(position);
}

void TXlsxTableStyleRecordList::RemoveAt(int32_t position) {
  const TXlsxTableStyleRecord* style = Get_Item(position);
  const auto found = FByName.find(LowerCaseForHash(style->Name));
  // The entry goes only if it points to this very style. With duplicate names it may belong to
  // another one, which must stay reachable.
  if (found != FByName.end() && found->second == style) FByName.erase(found);
  // This destroys the record and moves later styles down by one position.
  Styles.erase(Styles.begin() + position);
}

void TXlsxTableStyleRecordList::Clear() {
  Styles.clear();
  FByName.clear();
}

std::unique_ptr<TBaseRecord> TTableStylesRecord::MemberwiseClone() const {
  return std::make_unique<TTableStylesRecord>(Data);
}
std::unique_ptr<TBaseRecord> TTableStyleRecord::MemberwiseClone() const {
  return std::make_unique<TTableStyleRecord>(Data);
}
std::unique_ptr<TBaseRecord> TTableStyleElementRecord::MemberwiseClone() const {
  return std::make_unique<TTableStyleElementRecord>(Data);
}

} // namespace sarvex
