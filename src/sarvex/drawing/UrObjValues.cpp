// What an OBJ record holds for the value model: the state of form controls (radio-button
// chains, scroll data, list selections) and the formulas that tie an object to cells.
#include <string>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex {

namespace {

// Offsets in the scroll data, counted from the subrecord's header.
constexpr int32_t SbsValue = 8, SbsMin = 10, SbsMax = 12, SbsInc = 14, SbsPage = 16, SbsHorizontal = 18,
                  SbsWidth = 20;
// Offsets in an edit box's data, counted from the subrecord's header.
constexpr int32_t EdoValidation = 4, EdoMultiLine = 6, EdoVScroll = 8, EdoListBox = 10;
// Offsets in the list data, counted from the end of its formula.
constexpr int32_t LbsSelected = 2, LbsFlags = 4, LbsDropLines = 10;

// Callers pass a token straight from new and keep no pointer to it, so nothing here frees it; its
// lifetime is left to the list.
std::unique_ptr<TParsedTokenList> OneToken(TBaseParsedToken* token) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{token});
}

// The sheet name of an extern-sheet entry of this workbook; false for another file or a sheet
// outside the workbook.
bool SheetOf(TExcelFile& xls, int32_t externSheet, std::u16string& name) {
  // Starting at -1 makes an entry that the call leaves unfilled fail the test below. Only sheet1
  // is range-checked, as a 0-based index: in a workbook of 3 sheets, 0 to 2 pass and 3 does not.
  // The values of sheet2, book and name2 are taken only because the call hands them out.
  int32_t sheet1 = -1, sheet2 = -1;
  bool externalFile = false;
  std::u16string book, name2;
  xls.GetSheetsFromExternSheet(externSheet, sheet1, sheet2, externalFile, book, true, name, name2);
  return !externalFile && sheet1 >= 0 && sheet1 < xls.Get_SheetCount();
}

// The range the last token of a formula refers to, 1-based; null for anything but a reference.
TCellAddressRange RangeOf(TExcelFile& xls, const TParsedTokenList* tokens) {
  // Excel stores operands before their operator, so the last token is the outermost part of the
  // formula. A lone reference is its own last token, while A1+B1 ends in the operator, matches
  // none of the casts below and gives null.
  if (!tokens || tokens->Count() == 0) return TCellAddressRange::Null();
  const TBaseParsedToken* last = tokens->GetToken(tokens->Count() - 1);
  std::u16string sheet;
  // The lambda holds the sheet name by reference, so a name that SheetOf fills in later still
  // reaches both corners. Tokens count from 0 and addresses from 1: row 4, column 2 becomes C5.
  const auto corner = [&sheet](int32_t row, int32_t col, bool rowAbs, bool colAbs) {
    return TCellAddress(sheet, row + 1, col + 1, rowAbs, colAbs);
  };
  if (const auto* area = dynamic_cast<const TAreaToken*>(last)) {
    // A 3-D area also passes the plain area cast, so its sheet has to be resolved here, before the
    // corners are built. A plain area skips this step and keeps an empty sheet name.
    if (const auto* area3d = dynamic_cast<const TArea3dToken*>(last); area3d && !SheetOf(xls, area3d->ExternSheet, sheet))
      return TCellAddressRange::Null();
    return TCellAddressRange(corner(area->Row1, area->Col1, area->Row1Abs, area->Col1Abs),
                             corner(area->Row2, area->Col2, area->Row2Abs, area->Col2Abs));
  }
  if (const auto* ref = dynamic_cast<const TRefToken*>(last)) {
    if (const auto* ref3d = dynamic_cast<const TRef3dToken*>(last); ref3d && !SheetOf(xls, ref3d->ExternSheet, sheet))
      return TCellAddressRange::Null();
    // A single cell is returned as a range whose two corners are equal, so callers handle one
    // shape of result.
    const TCellAddress cell = corner(ref->Row, ref->Col, ref->RowAbs, ref->ColAbs);
    return TCellAddressRange(cell, cell);
  }
  if (const auto* name = dynamic_cast<const TNameToken*>(last)) {
    // A defined name: its rectangle, on its sheet.
    const std::unique_ptr<TXlsNamedRange> named = xls.GetNamedRange(name->NameIndex);
    // A name without a usable rectangle has no cells to give, so a top or left below 1 ends in
    // null.
    if (!named || named->IsNull() || named->Top <= 0 || named->Left <= 0) return TCellAddressRange::Null();
    // SheetIndex counts from 1 here, unlike the index tested in SheetOf. When it is outside the
    // workbook the range is still returned, but with an empty sheet name.
    if (named->SheetIndex >= 1 && named->SheetIndex <= xls.Get_SheetCount()) sheet = xls.GetSheetName(named->SheetIndex);
    return TCellAddressRange(TCellAddress(sheet, named->Top, named->Left, true, true),
                             TCellAddress(sheet, named->Bottom, named->Right, true, true));
  }
  return TCellAddressRange::Null();
}

// GetSheetIndex counts from 1 and the extern-sheet entry from 0, hence the subtraction. The same
// index goes in as first and last sheet, so the third sheet asks for the entry 2 to 2.
int32_t ExternSheetOf(TExcelFile& xls, const std::u16string& sheetName) {
  const int32_t sheet = xls.GetSheetIndex(sheetName, true) - 1;
  return xls.GetExternSheet(sheet, sheet);
}

} // namespace

// ---- radio buttons

bool RUrObj::GetRbFirstInGroup() const {
  // The flag is bit 0 of the word at offset 6, so the mask ignores whatever the other bits hold.
  // An object without radio data reads as false.
  const TxObjSubrecord* rbo = FObj ? FObj->recx(TObjFt::RboData) : nullptr;
  return rbo && (rbo->GetWord(6) & 1) != 0;
}

void RUrObj::SetRbFirstInGroup(bool value) {
  if (TxObjSubrecord* rbo = FObj ? FObj->recx(TObjFt::RboData) : nullptr) rbo->SetBoolWord(6, 1, value);
}

// Returns 0 both for a stored 0 and for an object without radio data; a caller walking the chain
// cannot tell them apart from this value.
int32_t RUrObj::GetRbNextId() const {
  const TxObjSubrecord* rbo = FObj ? FObj->recx(TObjFt::RboData) : nullptr;
  return rbo ? rbo->GetWord(4) : 0;
}

void RUrObj::SetRbNextId(int32_t value) {
  if (TxObjSubrecord* rbo = FObj ? FObj->recx(TObjFt::RboData) : nullptr) rbo->SetWord(4, value);
}

// ---- edit boxes

TEditBoxProperties RUrObj::GetEditBoxProps() const {
  // Without edit data the result is a default-constructed set of properties, not an error. A
  // nonzero word reads as true, and SetEditBoxProps writes it back as 1.
  const TxObjSubrecord* edo = FObj ? FObj->recx(TObjFt::EdoData) : nullptr;
  if (!edo) return {};
  return {edo->GetWord(EdoValidation), edo->GetWord(EdoMultiLine) != 0, edo->GetWord(EdoVScroll) != 0,
          edo->GetWord(EdoListBox)};
}

void RUrObj::SetEditBoxProps(const TEditBoxProperties& props) {
  TxObjSubrecord* edo = FObj ? FObj->recx(TObjFt::EdoData) : nullptr;
  if (!edo) return;
  edo->SetWord(EdoValidation, props.Validation);
  edo->SetWord(EdoMultiLine, props.MultiLine ? 1 : 0);
  edo->SetWord(EdoVScroll, props.VScroll ? 1 : 0);
  edo->SetWord(EdoListBox, props.ListBoxId);
}

// ---- spinners and scroll bars

TSpinProperties RUrObj::GetSpinProps() const {
  const TxObjSubrecord* sbs = FObj ? FObj->recx(TObjFt::Sbs) : nullptr;
  if (!sbs) return TSpinProperties::Null();
  // The arguments follow the order Create takes, not the order of the record: the width comes
  // before the horizontal flag although it is stored after it.
  return TSpinProperties::Create(sbs->GetWord(SbsMin), sbs->GetWord(SbsMax), sbs->GetWord(SbsInc),
                                 sbs->GetWord(SbsPage), sbs->GetWord(SbsWidth), sbs->GetWord(SbsHorizontal) != 0);
}

void RUrObj::SetSpinProps(const TSpinProperties& props) {
  TxObjSubrecord* sbs = FObj ? FObj->recx(TObjFt::Sbs) : nullptr;
  // Null properties leave the record untouched instead of resetting it.
  if (!sbs || props.IsNull()) return;
  sbs->SetWord(SbsInc, props.Incr);
  sbs->SetWord(SbsPage, props.Page);
  sbs->SetWord(SbsHorizontal, props.Horizontal ? 1 : 0);
  sbs->SetWord(SbsWidth, props.Dx);
  // Scroll data can also belong to other controls, such as a list box. Those take the step, page,
  // direction and width above but keep the limits already in their record.
  if (Get_ObjType() == TObjType::Spinner || Get_ObjType() == TObjType::ScrollBar) {
    sbs->SetWord(SbsMin, props.Min);
    sbs->SetWord(SbsMax, props.Max);
  }
}

int32_t RUrObj::GetObjectSpinValue(bool fix, int32_t height) const {
  // The pointer is non-const although the method is: with fix set, FixValues works on the stored
  // record before the value is read, so such a call may change the object. Pass false for a plain
  // read.
  TxObjSubrecord* sbs = FObj ? FObj->recx(TObjFt::Sbs) : nullptr;
  if (!sbs) return 0;
  if (fix) sbs->FixValues(Get_ObjType() == TObjType::ListBox, height);
  return sbs->GetWord(SbsValue);
}

// The value is stored as given, with no check here against the minimum and maximum.
void RUrObj::SetObjectSpinValue(int32_t value) {
  if (TxObjSubrecord* sbs = FObj ? FObj->recx(TObjFt::Sbs) : nullptr) sbs->SetWord(SbsValue, value);
}

// ---- lists

int32_t RUrObj::GetObjectSelection() const {
  // The list fields follow a formula of varying length, so they are reached through the After
  // accessors, which count from its end, and not through GetWord.
  const TFmlaObjSubrecord* lbs = FObj ? FObj->recf(TObjFt::LbsData) : nullptr;
  return lbs ? lbs->GetAfterWord(LbsSelected) : 0;
}

void RUrObj::SetObjectSelection(int32_t value) {
  if (TFmlaObjSubrecord* lbs = FObj ? FObj->recf(TObjFt::LbsData) : nullptr) lbs->SetAfterWord(LbsSelected, value);
}

std::vector<bool> RUrObj::GetObjectMultiSelection() const {
  // The selection flags are a member of the list subrecord's own class, not a word in its data,
  // hence the cast. The caller gets a copy, empty when there is no list data.
  const auto* lbs = FObj ? dynamic_cast<const TLbsDataSubrecord*>(FObj->rec(TObjFt::LbsData)) : nullptr;
  return lbs ? lbs->MultiSelection : std::vector<bool>();
}

void RUrObj::SetObjectMultiSelection(std::vector<bool> value) {
  if (auto* lbs = FObj ? dynamic_cast<TLbsDataSubrecord*>(FObj->rec(TObjFt::LbsData)) : nullptr)
    lbs->MultiSelection = std::move(value);
}

int32_t RUrObj::Get_SelectionType() const {
  const TFmlaObjSubrecord* lbs = FObj ? FObj->recf(TObjFt::LbsData) : nullptr;
  // The type takes bits 4 and 5 of the flags: 0x20 shifted right by 4 and masked with 3 gives 2.
  return lbs ? (lbs->GetAfterWord(LbsFlags) >> 4) & 3 : 0;
}

void RUrObj::Set_SelectionType(int32_t value) {
  TFmlaObjSubrecord* lbs = FObj ? FObj->recf(TObjFt::LbsData) : nullptr;
  if (!lbs) return;
  // The two bits are written one at a time so the rest of the flags word stays out of it. A value
  // of 2 clears 0x10 and sets 0x20; bits of the value above the lowest two are ignored, so 5 is
  // stored as 1.
  lbs->SetAfterBoolWord(LbsFlags, 0x10, (value & 1) != 0);
  lbs->SetAfterBoolWord(LbsFlags, 0x20, (value & 2) != 0);
}

std::unique_ptr<TComboBoxProperties> RUrObj::GetComboProps() const {
  const TFmlaObjSubrecord* lbs = FObj ? FObj->recf(TObjFt::LbsData) : nullptr;
  if (!lbs) return nullptr;
  auto props = std::make_unique<TComboBoxProperties>();
  props->SelectionType = Get_SelectionType();
  // The count of drop-down lines is read and written for combo boxes only; for a list box the
  // property keeps its default.
  if (Get_ObjType() == TObjType::ComboBox) props->DropLines = lbs->GetAfterWord(LbsDropLines);
  return props;
}

void RUrObj::SetComboProps(const TComboBoxProperties* props) {
  TFmlaObjSubrecord* lbs = FObj ? FObj->recf(TObjFt::LbsData) : nullptr;
  if (!props || !lbs) return;
  if (Get_ObjType() == TObjType::ComboBox) lbs->SetAfterWord(LbsDropLines, props->DropLines);
  Set_SelectionType(props->SelectionType);
  SetObjectMultiSelection(props->Selections);
}

// ---- formulas

TCellAddress RUrObj::GetObjectLink(TExcelFile& xls) const {
  // A link is one cell, so when the formula refers to an area only its top left corner is used.
  // Anything RangeOf cannot resolve gives an empty address.
  const TCellAddressRange range = RangeOf(xls, GetLinkTokens());
  return range.IsNull() ? TCellAddress() : range.Get_TopLeft();
}

TCellAddressRange RUrObj::GetObjectInputRange(TExcelFile& xls) const { return GetObjectInputRange(xls, TObjFt::LbsData); }

TCellAddressRange RUrObj::GetObjectInputRange(TExcelFile& xls, int32_t ft) const {
  if (!FObj) return TCellAddressRange::Null();
  if (ft == TObjFt::PictFmla) {
    // A camera shows the cells of its main formula; a control fills its list from its range.
    const TPicFmlaObjSubrecord* pict = FObj->recpf();
    if (!pict) return TCellAddressRange::Null();
    return RangeOf(xls, pict->Get_IsCamera() ? pict->Get_Tokens() : pict->RangeTokens());
  }
  const TFmlaObjSubrecord* sub = FObj->recf(ft);
  return sub ? RangeOf(xls, sub->Get_Tokens()) : TCellAddressRange::Null();
}

std::u16string RUrObj::GetObjectMacro(const IFormulaGlobals* globals) const {
  const TParsedTokenList* tokens = GetMacroTokens();
  if (!tokens || tokens->Count() == 0) return {};
  return TFormulaConvertInternalToText::AsString(tokens, 0, 0, nullptr, globals, 0, false, nullptr);
}

namespace {

// Accepts null tokens and turns them into empty text, so callers can pass on a formula part that
// is absent without testing it.
std::u16string XlsxText(const TParsedTokenList* tokens, const IFormulaGlobals* globals) {
  if (!tokens || tokens->Count() == 0) return {};
  return TFormulaConvertInternalToText::AsString(tokens, 0, 0, nullptr, globals, 0, true, false, false, true, nullptr);
}

} // namespace

std::u16string RUrObj::GetObjFmlaXlsx(const IFormulaGlobals* globals, int32_t ft) const {
  const TFmlaObjSubrecord* sub = FObj ? FObj->recf(ft) : nullptr;
  return sub ? XlsxText(sub->Get_Tokens(), globals) : std::u16string();
}

std::u16string RUrObj::GetObjPicFmlaXlsx(const IFormulaGlobals* globals, bool range) const {
  const TPicFmlaObjSubrecord* pict = FObj ? FObj->recpf() : nullptr;
  if (!pict) return {};
  return XlsxText(range ? pict->RangeTokens() : pict->AddressTokens(), globals);
}

std::u16string RUrObj::GetFmlaLinkXlsx(const IFormulaGlobals* globals) const {
  // An object with a picture formula has a link only if it is an ActiveX control, where it is the
  // address part of that formula. A camera is let through to the lookup by link id below, like an
  // ordinary control.
  if (Get_HasPictFormula() && !Get_IsCamera()) return Get_IsActiveX() ? GetObjPicFmlaXlsx(globals, false) : u"";
  return GetObjFmlaXlsx(globals, GetFmlaLinkId());
}

std::u16string RUrObj::GetFmlaRangeXlsx(const IFormulaGlobals* globals) const {
  if (Get_IsActiveX()) return GetObjPicFmlaXlsx(globals, true);
  return GetObjFmlaXlsx(globals, TObjFt::LbsData);
}

// Takes ownership of the tokens; null means no formula. The isRange flag matters only for a
// picture formula, where it picks the range over the address.
void RUrObj::SetObjFormula(int32_t ft, std::unique_ptr<TParsedTokenList> tokens, bool isRange) {
  if (!FObj) return;
  if (ft == TObjFt::PictFmla) {
    // An embedded control's link and range live in its picture formula, when it has them.
    TPicFmlaObjSubrecord* pict = FObj->recpf();
    std::unique_ptr<TObjFormula>* target = pict ? (isRange ? &pict->RangeFormula : &pict->AddressFormula) : nullptr;
    // The formula part is filled only if it already exists; otherwise the tokens are dropped and
    // nothing is created. Null becomes an empty list, so Tokens is not left null and the part
    // itself stays in place.
    if (target && *target)
      (*target)->Tokens = tokens ? std::move(tokens) : std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
    return;
  }
  if (!tokens) {
    // The null receiver ends the exchange with RemoveObjectFmlas, which calls back into this
    // method only when it has a receiver.
    RemoveObjectFmlas(ft, nullptr);
    return;
  }
  FObj->SetObjectFormula(ft, std::move(tokens));
}

void RUrObj::SetObjFormulaLink(TExcelFile& xls, const TCellAddress& address, std::unique_ptr<TParsedTokenList> tokens) {
  // Tokens passed in win over the address. With neither, null goes on to SetObjFormula, which
  // clears the link.
  if (!tokens && address.HasValue()) tokens = GetTokensFromAddress(xls, address);
  SetObjFormula(GetFmlaLinkId(), std::move(tokens));
}

void RUrObj::SetObjFormulaRange(TExcelFile& xls, const TCellAddressRange& range,
                                std::unique_ptr<TParsedTokenList> tokens) {
  if (!tokens && range.HasValue()) tokens = GetTokensFromRange(xls, range);
  // Without tokens the list data keeps its other fields and loses only its range.
  SetObjFormula(Get_HasPictFormula() ? TObjFt::PictFmla : TObjFt::LbsData, std::move(tokens), true);
}

// Expects an address that has a value, as SetObjFormulaLink checks. C5 becomes row 4, column 2; a
// sheet name selects the 3-D token, which carries an extern-sheet index in place of the name.
std::unique_ptr<TParsedTokenList> RUrObj::GetTokensFromAddress(TExcelFile& xls, const TCellAddress& address) {
  const int32_t row = address.Row() - 1, col = address.Col() - 1;
  if (address.Sheet.empty())
    return OneToken(new TRefToken(0x24, row, col, address.RowAbsolute, address.ColAbsolute));
  return OneToken(
      new TRef3dToken(0x3A, ExternSheetOf(xls, address.Sheet), row, col, address.RowAbsolute, address.ColAbsolute));
}

std::unique_ptr<TParsedTokenList> RUrObj::GetTokensFromRange(TExcelFile& xls, const TCellAddressRange& range) {
  const TCellAddress& a = range.Get_TopLeft();
  const TCellAddress& b = range.Get_BottomRight();
  // One token holds a single extern-sheet entry for both corners, so they must name the same
  // sheet. A sheet on one corner and none on the other also throws. After this test a.Sheet stands
  // for both.
  if (a.Sheet != b.Sheet) XlsMessages::ThrowException(XlsErr{85}, {a.Sheet, b.Sheet});
  if (a.Sheet.empty())
    return OneToken(new TAreaToken(0x25, a.Row() - 1, a.Col() - 1, a.RowAbsolute, a.ColAbsolute, b.Row() - 1,
                                   b.Col() - 1, b.RowAbsolute, b.ColAbsolute));
  return OneToken(new TArea3dToken(0x3B, ExternSheetOf(xls, a.Sheet), a.Row() - 1, a.Col() - 1, a.RowAbsolute,
                                   a.ColAbsolute, b.Row() - 1, b.Col() - 1, b.RowAbsolute, b.ColAbsolute));
}

void RUrObj::RemoveObjectFmlas(int32_t ft, RUrObj* receiver) {
  if (!FObj) return;
  TFmlaObjSubrecord* sub = FObj->recf(ft);
  // The tokens are moved, not copied, and this must come before RemoveFmla, which takes the
  // formula away. A receiver is left alone when this object has no subrecord of that type.
  if (receiver && sub) receiver->SetObjFormula(ft, sub->ReleaseTokens());
  FObj->RemoveFmla(ft);
}

} // namespace sarvex
