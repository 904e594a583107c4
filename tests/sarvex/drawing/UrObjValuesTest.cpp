// The values an OBJ record holds for form controls: flags of new objects from their properties,
// radio chains, scroll and list data, and the cell link, input range and macro as tokens.
#include <gtest/gtest.h>

#include <string>

#include "../core/ErrorOf.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/BaseRefToken.h"

using namespace sarvex;

namespace {

std::unique_ptr<TXlsFile> TwoSheets() {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  xls->NewFile(2);
  return xls;
}

} // namespace

TEST(UrObjValuesTest, NewObjectsTakeTheirFlagsFromTheProperties) {
  int32_t maxId = 0;
  TImageProperties props;
  props.Lock = false;
  props.Print = false;
  props.Disabled = true;
  props.AutoFill = false;
  props.AutoLine = false;
  // Controls leave the automatic fill and line of their template alone.
  auto box = RUrObj::CreateEmptyCheckbox(maxId, &props);
  EXPECT_EQ(box->Get_ObjFlags(), 0x0080);
  auto button = RUrObj::CreateEmptyButton(maxId, &props);
  EXPECT_EQ(button->Get_ObjFlags(), 0x4080);
  // Shapes take them when their caller says so.
  EXPECT_EQ(RUrObj::CreateEmptyShape(maxId, &props, true)->Get_ObjFlags(), 0x0080);
  EXPECT_EQ(RUrObj::CreateEmptyShape(maxId, &props, false)->Get_ObjFlags(), 0x6080);
  props.AutoPic = false;
  EXPECT_FALSE(RUrObj::CreateEmptyImg(maxId, &props)->Obj()->GetPioGrBit(0x0001));
  EXPECT_EQ(maxId, 5);

  // Without an OBJ record every flag reads false but the automatic picture.
  RUrObj bare(TObjType::Picture);
  EXPECT_FALSE(bare.Get_IsDisabled() || bare.Get_IsAutoFill() || bare.Get_IsOleIcon() || bare.Get_IsActiveX());
  EXPECT_TRUE(bare.Get_IsAutoPic());
  EXPECT_TRUE(bare.GetSpinProps().IsNull());
  EXPECT_EQ(bare.GetComboProps(), nullptr);
}

TEST(UrObjValuesTest, ControlStateLivesInTheSubrecordsOfItsKind) {
  int32_t maxId = 0;
  auto radio = RUrObj::CreateEmptyRadioButton(maxId);
  radio->SetRbNextId(7);
  radio->SetRbFirstInGroup(true);
  EXPECT_EQ(radio->GetRbNextId(), 7);
  EXPECT_TRUE(radio->GetRbFirstInGroup());
  EXPECT_EQ(radio->Obj()->recx(TObjFt::RboData)->Data, (std::vector<uint8_t>{0x11, 0, 4, 0, 7, 0, 1, 0}));

  // A list box keeps its limits; a spinner takes them.
  const TSpinProperties props = TSpinProperties::Create(5, 50, 2, 4, 20, true);
  auto list = RUrObj::CreateEmptyListBox(maxId);
  list->SetSpinProps(props);
  EXPECT_EQ(list->GetSpinProps(), TSpinProperties::Create(0, 0, 2, 4, 20, true));
  auto spinner = RUrObj::CreateEmptySpinner(maxId);
  spinner->SetSpinProps(props);
  EXPECT_EQ(spinner->GetSpinProps(), props);
  // A value outside the limits reads within them once fixed.
  spinner->SetObjectSpinValue(80);
  EXPECT_EQ(spinner->GetObjectSpinValue(false, 0), 80);
  EXPECT_EQ(spinner->GetObjectSpinValue(true, 0), 50);
  EXPECT_EQ(RUrObj::CreateEmptyLabel(maxId)->GetObjectSpinValue(true, 0), 0);

  // Selection type in bits 4 and 5 of the list flags, beside the flat bit.
  list->Set_SelectionType(2);
  EXPECT_EQ(list->Get_SelectionType(), 2);
  EXPECT_EQ(list->Obj()->recf(TObjFt::LbsData)->GetAfterWord(4), 0x0028);
  list->SetObjectSelection(3);
  EXPECT_EQ(list->GetObjectSelection(), 3);

  auto combo = RUrObj::CreateEmptyComboBox(maxId);
  TComboBoxProperties comboProps(u"", 1, {true, false}, 12);
  combo->SetComboProps(&comboProps);
  const auto read = combo->GetComboProps();
  EXPECT_EQ(read->DropLines, 12);
  EXPECT_EQ(read->SelectionType, 1);
  EXPECT_EQ(combo->GetObjectMultiSelection(), (std::vector<bool>{true, false}));
  // Drop-down lines belong to combo boxes only.
  list->SetComboProps(&comboProps);
  EXPECT_EQ(list->GetComboProps()->DropLines, 0);
}

TEST(UrObjValuesTest, LinksAndRangesBecomeReferenceTokensAndBack) {
  auto xls = TwoSheets();
  int32_t maxId = 0;
  auto box = RUrObj::CreateEmptyCheckbox(maxId);
  box->SetObjFormulaLink(*xls, TCellAddress(3, 2, true, false), nullptr);
  const auto* ref = dynamic_cast<const TRefToken*>(box->Obj()->recf(TObjFt::CblsFmla)->Get_Tokens()->GetToken(0));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Get_GetId(), 0x24);
  EXPECT_EQ(ref->Row, 2);
  EXPECT_EQ(ref->Col, 1);
  EXPECT_EQ(box->GetObjectLink(*xls), TCellAddress(3, 2, true, false));

  // A link on another sheet names it.
  box->SetObjFormulaLink(*xls, TCellAddress(u"Sheet2", 1, 1, false, false), nullptr);
  EXPECT_EQ(box->GetObjectLink(*xls).Sheet, u"Sheet2");
  // Neither tokens nor address: the link goes with its subrecord.
  box->SetObjFormulaLink(*xls, TCellAddress(), nullptr);
  EXPECT_EQ(box->Obj()->recf(TObjFt::CblsFmla), nullptr);
  EXPECT_FALSE(box->GetObjectLink(*xls).HasValue());

  auto list = RUrObj::CreateEmptyListBox(maxId);
  const TCellAddressRange range(TCellAddress(u"Sheet1", 1, 1, true, true), TCellAddress(u"Sheet1", 4, 1, true, true));
  list->SetObjFormulaRange(*xls, range, nullptr);
  const TCellAddressRange back = list->GetObjectInputRange(*xls);
  EXPECT_EQ(back.Get_TopLeft(), range.Get_TopLeft());
  EXPECT_EQ(back.Get_BottomRight(), range.Get_BottomRight());
  EXPECT_EQ(back.Get_TopLeft().Sheet, u"Sheet1");
  // Removing the range keeps the list data.
  list->SetObjFormulaRange(*xls, TCellAddressRange::Null(), nullptr);
  ASSERT_NE(list->Obj()->recf(TObjFt::LbsData), nullptr);
  EXPECT_TRUE(list->GetObjectInputRange(*xls).IsNull());

  const TCellAddressRange across(TCellAddress(u"Sheet1", 1, 1, false, false), TCellAddress(u"Sheet2", 2, 2, false, false));
  EXPECT_NE(test::ErrorOf([&] { RUrObj::GetTokensFromRange(*xls, across); }).find(u"Sheets Sheet1 and Sheet2 must be the same"),
            std::string::npos);
}

TEST(UrObjValuesTest, ARadioButtonHandsItsLinkToTheFirstOfItsGroup) {
  auto xls = TwoSheets();
  int32_t maxId = 0;
  auto first = RUrObj::CreateEmptyRadioButton(maxId);
  auto second = RUrObj::CreateEmptyRadioButton(maxId);
  second->SetObjFormulaLink(*xls, TCellAddress(1, 1), nullptr);
  second->RemoveObjectFmlas(TObjFt::CblsFmla, first.get());
  EXPECT_EQ(second->Obj()->recf(TObjFt::CblsFmla), nullptr);
  EXPECT_EQ(first->GetObjectLink(*xls), TCellAddress(1, 1));

  // The macro reads as formula text.
  auto button = RUrObj::CreateEmptyButton(maxId);
  button->SetObjFormulaMacro(RUrObj::GetTokensFromAddress(*xls, TCellAddress(2, 3)));
  EXPECT_EQ(button->GetObjectMacro(nullptr), u"=C2");
  button->SetObjFormulaMacro(nullptr);
  EXPECT_EQ(button->GetObjectMacro(nullptr), u"");
}
