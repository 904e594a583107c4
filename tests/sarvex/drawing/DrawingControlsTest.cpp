// Form controls through the workbook object: each kind added, saved and read back; check boxes
// and radio buttons read from and written to their linked cells; radio groups from the chain of
// a file and from group boxes; links, ranges and limits only where a control takes them; the
// drop-down buttons of an auto-filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "DrawingWorkbooks.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Corpus;
using sarvex::test::Message;
using sarvex::test::Open;
using sarvex::test::Reopen;

// 1-based: rows row..row+1, columns col..col+2.
TClientAnchor At(int32_t row, int32_t col, int32_t rows = 1) {
  return TClientAnchor(TVevAnchorType::MoveAndResize, row, 0, col, 0, row + rows, 0, col + 2, 0);
}

TDrawing& DrawingOf(TXlsFile& xls) {
  return dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(xls.Get_ActiveSheet() - 1)->Drawing);
}

RUrObj& ObjOf(TXlsFile& xls, int32_t index) {
  RUrObj* obj = DrawingOf(xls).FindObj(index - 1, u"");
  if (!obj) throw std::runtime_error("no OBJ data");
  return *obj;
}

TCellValue Cell(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = -1;
  return xls.GetCellValue(row, col, xf);
}

struct TAdded {
  int32_t Index;
  int32_t Type;
  std::u16string Name;
  std::u16string Caption;
};

// One control of every kind on the active sheet, linked to column A and filled from E1:E3.
std::vector<TAdded> AddEveryKind(TXlsFile& xls) {
  for (int32_t r = 1; r <= 3; ++r) xls.SetCellValue(r, 5, TCellValue(std::u16string(u"item") + char16_t(u'0' + r)));
  const TCellAddress a1(u"A1"), a2(u"A2"), a3(u"A3"), a4(u"A4"), a5(u"A5"), a6(u"A6");
  const TXls3DRange items = TXls3DRange::Create(xls.Get_ActiveSheet(), xls.Get_ActiveSheet(), 1, 5, 3, 5);
  std::vector<TAdded> added;
  const TClientAnchor check = At(2, 2), box(TVevAnchorType::MoveAndResize, 4, 0, 2, 0, 10, 0, 6, 0);
  added.push_back({xls.AddCheckbox(&check, TRichString(u"Check me"), TCheckboxState::Checked, &a1, u"Check 1"), 11,
                   u"Check 1", u"Check me"});
  added.push_back({xls.AddGroupBox(&box, TRichString(u"Choices"), u"Group 1"), 19, u"Group 1", u"Choices"});
  for (int32_t k = 0; k < 3; ++k) {
    const TClientAnchor radio = At(5 + k, 3);
    const std::u16string name = u"Option " + std::u16string(1, char16_t(u'1' + k));
    added.push_back({xls.AddRadioButton(&radio, TRichString(name), name), 12, name, name});
  }
  xls.SetObjectLinkedCell(added[2].Index, u"", a2);
  xls.SetRadioButtonState(added[3].Index, u"", true);
  const TClientAnchor label = At(12, 2), combo = At(14, 2), list = At(16, 2, 3), button = At(20, 2),
                      spin = At(22, 2), scroll = At(24, 2);
  added.push_back({xls.AddLabel(&label, TRichString(u"A label"), u"Label 1"), 14, u"Label 1", u"A label"});
  added.push_back({xls.AddComboBox(&combo, u"Combo 1", &a3, &items, 2), 20, u"Combo 1", u""});
  added.push_back({xls.AddListBox(&list, u"List 1", &a4, &items, 3), 18, u"List 1", u""});
  added.push_back({xls.AddButton(&button, TRichString(u"Press"), u"Button 1", u""), 7, u"Button 1", u"Press"});
  const TSpinProperties spinLimits = TSpinProperties::Create(0, 10, 1, 2, 16);
  const TSpinProperties scrollLimits = TSpinProperties::Create(5, 50, 5, 10, 16, true);
  added.push_back({xls.AddSpinner(&spin, &spinLimits, &a5, u"Spin 1"), 16, u"Spin 1", u""});
  xls.SetObjectSpinValue(added.back().Index, u"", 4);
  added.push_back({xls.AddScrollBar(&scroll, &scrollLimits, &a6, u"Scroll 1"), 17, u"Scroll 1", u""});
  xls.SetObjectSpinValue(added.back().Index, u"", 20);
  return added;
}

} // namespace

TEST(DrawingControlsTest, EveryKindIsSavedAndReadBackWithItsStateLinkAndRange) {
  morvaine::test::TTempDir temp;
  const bool haveSample = fs::exists(Corpus("poi-WithCheckBoxes"));
  for (const bool onSample : {false, true}) {
    if (onSample && !haveSample) continue;
    SCOPED_TRACE(onSample);
    std::unique_ptr<TXlsFile> xls = onSample ? Open(Corpus("poi-WithCheckBoxes")) : sarvex::test::NewBook(2);
    const int32_t before = xls->Get_ObjectCount();
    std::vector<TAdded> added = AddEveryKind(*xls);
    for (size_t k = 0; k < added.size(); ++k) EXPECT_EQ(added[k].Index, before + static_cast<int32_t>(k) + 1);
    auto saved = Reopen(*xls, temp);
    ASSERT_EQ(saved->Get_ObjectCount(), before + static_cast<int32_t>(added.size()));
    for (const TAdded& a : added) {
      SCOPED_TRACE(std::string(a.Name.begin(), a.Name.end()));
      EXPECT_EQ(saved->GetObjectName(a.Index), a.Name);
      const auto props = saved->GetObjectProperties(a.Index, u"", false);
      EXPECT_EQ(props->ObjectType, a.Type);
      EXPECT_EQ(props->Text.Get_Value(), a.Caption);
    }
    const auto cellOf = [&](int32_t index) { return saved->GetObjectLinkedCell(index, u""); };
    EXPECT_EQ(cellOf(added[0].Index).Row(), 1);
    EXPECT_EQ(saved->GetCheckboxState(added[0].Index, u""), TCheckboxState::Checked);
    EXPECT_TRUE(Cell(*saved, 1, 1).AsBoolean());
    // The group's link is on its first button; every button reads it.
    for (int32_t k = 2; k <= 4; ++k) EXPECT_EQ(cellOf(added[k].Index).Row(), 2) << k;
    EXPECT_EQ(Cell(*saved, 2, 1).AsNumber(), 2);
    EXPECT_FALSE(saved->GetRadioButtonState(added[2].Index, u""));
    EXPECT_TRUE(saved->GetRadioButtonState(added[3].Index, u""));
    EXPECT_FALSE(saved->GetRadioButtonState(added[4].Index, u""));
    for (const int32_t k : {6, 7}) {
      const TXls3DRange range = saved->GetObjectInputRange(added[k].Index, u"");
      EXPECT_EQ(range.Top, 1);
      EXPECT_EQ(range.Bottom, 3);
      EXPECT_EQ(range.Left, 5);
      EXPECT_EQ(range.Sheet1, saved->Get_ActiveSheet());
    }
    EXPECT_EQ(saved->GetObjectSelection(added[6].Index, u""), 2);
    EXPECT_EQ(saved->GetObjectSelection(added[7].Index, u""), 3);
    EXPECT_EQ(Cell(*saved, 4, 1).AsNumber(), 3);
    const auto spin = saved->GetObjectSpinProperties(added[9].Index, u"");
    ASSERT_TRUE(spin);
    EXPECT_EQ(*spin, TSpinProperties::Create(0, 10, 1, 2, 16));
    EXPECT_EQ(saved->GetObjectSpinValue(added[9].Index, u""), 4);
    const auto scroll = saved->GetObjectSpinProperties(added[10].Index, u"");
    ASSERT_TRUE(scroll);
    EXPECT_EQ(*scroll, TSpinProperties::Create(5, 50, 5, 10, 16, true));
    EXPECT_EQ(saved->GetObjectSpinValue(added[10].Index, u""), 20);
    EXPECT_EQ(Cell(*saved, 6, 1).AsNumber(), 20);
  }
}

TEST(DrawingControlsTest, CheckBoxesReadTheirLinkedCell) {
  auto xls = sarvex::test::NewBook(2);
  const TClientAnchor anchor = At(2, 2);
  const TCellAddress a1(u"A1");
  const int32_t box = xls->AddCheckbox(&anchor, TRichString(u"c"), TCheckboxState::Checked, &a1, u"");
  const struct {
    TCellValue Value;
    TCheckboxState Expected;
  } Cases[] = {{TCellValue::Empty(), TCheckboxState::Unchecked},
               {TCellValue(0.0), TCheckboxState::Unchecked},
               {TCellValue(1.0), TCheckboxState::Checked},
               {TCellValue(true), TCheckboxState::Checked},
               {TCellValue(false), TCheckboxState::Unchecked},
               {TCellValue(TVevFormulaErrorValue::ErrNA), TCheckboxState::Indeterminate},
               // Any other error leaves the state stored with the control.
               {TCellValue(TVevFormulaErrorValue::ErrDiv0), TCheckboxState::Checked}};
  for (const auto& c : Cases) {
    xls->SetCellValue(1, 1, c.Value);
    EXPECT_EQ(xls->GetCheckboxState(box, u""), c.Expected);
  }
  // Written states reach the cell as FALSE, TRUE and #N/A.
  xls->SetCheckboxState(box, u"", TCheckboxState::Unchecked);
  EXPECT_FALSE(Cell(*xls, 1, 1).AsBoolean());
  xls->SetCheckboxState(box, u"", TCheckboxState::Indeterminate);
  EXPECT_EQ(Cell(*xls, 1, 1).AsError(), TVevFormulaErrorValue::ErrNA);
  // A check box added unchecked keeps the template's state; one added checked is checked.
  const TClientAnchor second = At(4, 2);
  const int32_t plain = xls->AddCheckbox(&second, TRichString(u"d"), TCheckboxState::Unchecked, nullptr, u"");
  EXPECT_EQ(ObjOf(*xls, plain).GetCheckbox(), TCheckboxState::Unchecked);
  EXPECT_EQ(ObjOf(*xls, box).GetCheckbox(), TCheckboxState::Indeterminate);
}

TEST(DrawingControlsTest, RadioButtonsOfAGroupShareOneCellAndOneCheck) {
  auto xls = sarvex::test::NewBook(2);
  std::vector<int32_t> buttons;
  for (int32_t k = 0; k < 3; ++k) {
    const TClientAnchor anchor = At(2 + k, 2);
    buttons.push_back(xls->AddRadioButton(&anchor, TRichString(u"r"), u""));
  }
  // A link set on the third button goes to the group's first.
  xls->SetObjectLinkedCell(buttons[2], u"", TCellAddress(u"B7"));
  EXPECT_FALSE(ObjOf(*xls, buttons[0]).GetLinkTokens() == nullptr);
  EXPECT_EQ(ObjOf(*xls, buttons[2]).GetLinkTokens(), nullptr);
  for (const int32_t b : buttons) EXPECT_EQ(xls->GetObjectLinkedCell(b, u"").Row(), 7);

  xls->SetRadioButtonState(buttons[1], u"", true);
  EXPECT_EQ(Cell(*xls, 7, 2).AsNumber(), 2);
  TDrawing& drawing = DrawingOf(*xls);
  EXPECT_EQ(drawing.GetRbPosition(buttons[1] - 1, u""), 2);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(drawing.GetRadioButton(buttons[k] - 1, u""), k == 1) << k;
  // Checking another unchecks the rest; the cell takes the new position.
  xls->SetRadioButtonState(buttons[2], u"", true);
  EXPECT_EQ(Cell(*xls, 7, 2).AsNumber(), 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(drawing.GetRadioButton(buttons[k] - 1, u""), k == 2) << k;

  // The cell decides which button reads as checked; errors other than #N/A leave the stored one.
  const struct {
    TCellValue Value;
    int32_t Checked; // 1-based, 0 for none
  } Cases[] = {{TCellValue(2.9), 2},
               {TCellValue(2.0), 2},
               {TCellValue(1.0), 1},
               {TCellValue(u"3"), 3},
               {TCellValue(0.0), 0},
               {TCellValue(-1.0), 0},
               {TCellValue(4.0), 0},
               {TCellValue(3e9), 0},
               {TCellValue::Empty(), 0},
               {TCellValue(TVevFormulaErrorValue::ErrNA), 0},
               {TCellValue(TVevFormulaErrorValue::ErrDiv0), 3}};
  for (const auto& c : Cases) {
    xls->SetCellValue(7, 2, c.Value);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(xls->GetRadioButtonState(buttons[k], u""), k + 1 == c.Checked) << k;
  }
  // Unchecking a button empties the cell and leaves the other buttons alone.
  xls->SetCellValue(7, 2, TCellValue(3.0));
  xls->SetRadioButtonState(buttons[0], u"", false);
  EXPECT_TRUE(Cell(*xls, 7, 2).IsEmpty());
  EXPECT_TRUE(drawing.GetRadioButton(buttons[2] - 1, u""));
  // Other objects are no radio buttons: nothing is stored or written.
  const TClientAnchor label = At(10, 2);
  const int32_t other = xls->AddLabel(&label, TRichString(u"l"), u"");
  xls->SetRadioButtonState(other, u"", true);
  EXPECT_TRUE(Cell(*xls, 7, 2).IsEmpty());
  EXPECT_FALSE(xls->GetRadioButtonState(other, u""));
  EXPECT_EQ(drawing.GetCheckbox(buttons[0] - 1, u""), TCheckboxState::Indeterminate);
}

TEST(DrawingControlsTest, GroupBoxesMakeGroupsAndTheirButtonsReturnWhenOneGoes) {
  auto xls = sarvex::test::NewBook(2);
  const TClientAnchor box(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 8, 0, 6, 0);
  const int32_t group = xls->AddGroupBox(&box, TRichString(u"g"), u"");
  const TClientAnchor inside = At(3, 3), outside = At(12, 3), alsoOutside = At(14, 3);
  const int32_t in = xls->AddRadioButton(&inside, TRichString(u"in"), u"In");
  const int32_t out = xls->AddRadioButton(&outside, TRichString(u"out"), u"Out");
  const int32_t out2 = xls->AddRadioButton(&alsoOutside, TRichString(u"out2"), u"Out2");
  TDrawing& drawing = DrawingOf(*xls);
  EXPECT_EQ(drawing.GetRbPosition(in - 1, u""), 1);
  EXPECT_EQ(drawing.GetRbPosition(out - 1, u""), 1);
  EXPECT_EQ(drawing.GetRbPosition(out2 - 1, u""), 2);
  xls->SetRadioButtonState(in, u"", true);
  xls->SetRadioButtonState(out, u"", true);
  EXPECT_TRUE(drawing.GetRadioButton(in - 1, u""));
  // A single button of a group is first and its own next button; a chain of two is a ring.
  EXPECT_TRUE(ObjOf(*xls, in).GetRbFirstInGroup());
  EXPECT_EQ(ObjOf(*xls, in).GetRbNextId(), ObjOf(*xls, in).GetId());
  EXPECT_EQ(ObjOf(*xls, out).GetRbNextId(), ObjOf(*xls, out2).GetId());
  EXPECT_EQ(ObjOf(*xls, out2).GetRbNextId(), ObjOf(*xls, out).GetId());
  EXPECT_FALSE(ObjOf(*xls, out2).GetRbFirstInGroup());
  // Without its box, the button joins the other group.
  xls->DeleteObject(group, u"");
  EXPECT_EQ(drawing.GetRbPosition(0, u"@In"), 3);
}

namespace {

// "id next first" of each option button's OBJ record in an XLS file, read with python3-olefile:
// the object id, the id of the next button of its group and the first-button flag.
const char* const RadioChainScript =
    "import struct, sys, olefile\n"
    "s = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
    "p = 0\n"
    "while p + 4 <= len(s):\n"
    "    rid, size = struct.unpack_from('<HH', s, p)\n"
    "    body, p = s[p + 4:p + 4 + size], p + 4 + size\n"
    "    if rid != 0x5D or len(body) < 8 or struct.unpack_from('<H', body, 4)[0] != 12:\n"
    "        continue\n"
    "    q, rbo = 0, None\n"
    "    while q + 4 <= len(body):\n"
    "        ft, cb = struct.unpack_from('<HH', body, q)\n"
    "        if ft == 0x11 and cb >= 4:\n"
    "            rbo = struct.unpack_from('<HH', body, q + 4)\n"
    "        if ft == 0:\n"
    "            break\n"
    "        q += 4 + cb\n"
    "    print(struct.unpack_from('<H', body, 6)[0], *(rbo or ('-', '-')))\n";

} // namespace

// Buttons added and saved at once are written as one group: the first flagged, each naming the
// next and the last the first, as a file read again or another program expects.
TEST(DrawingControlsTest, ButtonsSavedRightAfterBeingAddedAreWrittenAsOneGroup) {
  morvaine::test::TTempDir temp;
  auto xls = sarvex::test::NewBook(1);
  const TClientAnchor box(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 10, 0, 6, 0);
  xls->AddGroupBox(&box, TRichString(u"Choices"), u"Group 1");
  for (int32_t k = 0; k < 3; ++k) {
    const TClientAnchor option = At(3 + 2 * k, 3);
    xls->AddRadioButton(&option, TRichString(u"r"), std::u16string(1, char16_t(u'A' + k)));
  }
  xls->Save(temp.U16("radio.xls"));
  const fs::path script = temp.Write("chain.py", RadioChainScript);
  const auto run = morvaine::test::Shell("/usr/bin/python3 '" + script.string() + "' '" +
                                         (temp.Path / "radio.xls").string() + "'");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "2 3 1\n3 4 0\n4 2 0\n");
}

TEST(DrawingControlsTest, GroupsComeBackFromTheChainOfASavedFile) {
  morvaine::test::TTempDir temp;
  auto xls = sarvex::test::NewBook(2);
  std::vector<int32_t> buttons;
  for (int32_t k = 0; k < 3; ++k) {
    const TClientAnchor anchor = At(2 + 2 * k, 2);
    buttons.push_back(xls->AddRadioButton(&anchor, TRichString(u"r"), std::u16string(1, char16_t(u'A' + k))));
  }
  xls->SetObjectLinkedCell(buttons[0], u"", TCellAddress(u"D1"));
  xls->SetRadioButtonState(buttons[2], u"", true);
  // Stored in another order, the records still chain into the same group; the cell checks
  // the third button after the load.
  xls->SendToBack(3);
  DrawingOf(*xls).FindObj(2, u"")->SetCheckbox(TCheckboxState::Unchecked);
  auto saved = Reopen(*xls, temp);
  TDrawing& drawing = DrawingOf(*saved);
  for (int32_t k = 0; k < 3; ++k) {
    const std::u16string path = u"@" + std::u16string(1, char16_t(u'A' + k));
    EXPECT_EQ(drawing.GetRbPosition(0, path), k + 1) << k;
    EXPECT_EQ(drawing.GetRadioButton(0, path), k == 2) << k;
  }

  // A chain that loops past its first button ends; the buttons it misses are placed by place.
  auto looping = sarvex::test::NewBook(2);
  for (int32_t k = 0; k < 3; ++k) {
    const TClientAnchor anchor = At(2 + 2 * k, 2);
    looping->AddRadioButton(&anchor, TRichString(u"r"), std::u16string(1, char16_t(u'A' + k)));
  }
  // The group is made first, then its last button pointed back at the second.
  EXPECT_EQ(DrawingOf(*looping).GetRbPosition(0, u"@A"), 1);
  RUrObj& b = ObjOf(*looping, 2);
  ObjOf(*looping, 3).SetRbNextId(b.GetId());
  auto reread = Reopen(*looping, temp);
  EXPECT_EQ(reread->Get_ObjectCount(), 3);
  TDrawing& again = DrawingOf(*reread);
  EXPECT_EQ(again.GetRbPosition(0, u"@A"), 1);
  EXPECT_GT(again.GetRbPosition(0, u"@B"), 0);
  EXPECT_GT(again.GetRbPosition(0, u"@C"), 0);
}

TEST(DrawingControlsTest, LinksRangesAndLimitsGoOnlyToControlsThatTakeThem) {
  auto xls = sarvex::test::NewBook(2);
  const TClientAnchor a = At(2, 2), b = At(4, 2), c = At(6, 2, 3), d = At(10, 2), e = At(12, 2);
  const int32_t label = xls->AddLabel(&a, TRichString(u"l"), u"");
  const int32_t check = xls->AddCheckbox(&b, TRichString(u"c"), TCheckboxState::Unchecked, nullptr, u"");
  const int32_t list = xls->AddListBox(&c, u"", nullptr, nullptr, 0);
  const int32_t spinner = xls->AddSpinner(&d, nullptr, nullptr, u"");
  const int32_t group = xls->AddGroupBox(&e, TRichString(u"g"), u"");
  const TXls3DRange items = TXls3DRange::Create(1, 1, 1, 5, 3, 5);
  for (const int32_t object : {label, group}) {
    xls->SetObjectLinkedCell(object, u"", TCellAddress(u"A1"));
    EXPECT_TRUE(xls->GetObjectLinkedCell(object, u"").IsNull());
  }
  xls->SetObjectInputRange(check, u"", items);
  EXPECT_FALSE(xls->GetObjectInputRange(check, u"").HasValue);
  xls->SetObjectInputRange(list, u"", items);
  EXPECT_TRUE(xls->GetObjectInputRange(list, u"").HasValue);
  // A range on another sheet names it.
  xls->SetObjectInputRange(list, u"", TXls3DRange::Create(2, 2, 1, 1, 4, 1));
  EXPECT_EQ(xls->GetObjectInputRange(list, u"").Sheet1, 2);

  const TSpinProperties limits = TSpinProperties::Create(3, 9, 2, 5, 20);
  xls->SetObjectSpinProperties(check, u"", limits);
  EXPECT_EQ(xls->GetObjectSpinProperties(check, u""), nullptr);
  // A list keeps its minimum and maximum.
  xls->SetObjectSpinProperties(list, u"", limits);
  EXPECT_EQ(*xls->GetObjectSpinProperties(list, u""), TSpinProperties::Create(0, 0, 2, 5, 20));
  xls->SetObjectSpinProperties(spinner, u"", limits);
  EXPECT_EQ(*xls->GetObjectSpinProperties(spinner, u""), limits);

  // Spinners look raised, the other controls flat.
  EXPECT_TRUE(ObjOf(*xls, spinner).GetObject3D());
  EXPECT_FALSE(ObjOf(*xls, check).GetObject3D());
  EXPECT_FALSE(ObjOf(*xls, list).GetObject3D());

  // A list value read from its cell: empty and #N/A are 0, other errors the stored value.
  xls->SetObjectLinkedCell(list, u"", TCellAddress(u"C1"));
  xls->SetObjectSelection(list, u"", 2);
  EXPECT_EQ(Cell(*xls, 1, 3).AsNumber(), 2);
  const struct {
    TCellValue Value;
    int32_t Expected;
  } Cases[] = {{TCellValue(3.7), 3},
               {TCellValue::Empty(), 0},
               {TCellValue(TVevFormulaErrorValue::ErrNA), 0},
               {TCellValue(TVevFormulaErrorValue::ErrRef), 2},
               {TCellValue(u"x"), 2},
               {TCellValue(-4.0), 0}};
  for (const auto& v : Cases) {
    xls->SetCellValue(1, 3, v.Value);
    EXPECT_EQ(xls->GetObjectSelection(list, u""), v.Expected);
  }
}

TEST(DrawingControlsTest, MacrosAreFormulasAndBadArgumentsChangeNothing) {
  auto xls = sarvex::test::NewBook(2);
  xls->SetNamedRange(TXlsNamedRange::Create(u"Run", 0, 0, u"=Sheet1!$A$1"));
  const TClientAnchor a = At(2, 2);
  const int32_t button = xls->AddButton(&a, TRichString(u"Go"), u"Go", u"Run");
  EXPECT_EQ(xls->GetObjectMacro(button, u""), u"Run");
  xls->SetObjectMacro(button, u"", u"");
  EXPECT_EQ(xls->GetObjectMacro(button, u""), u"");

  const int32_t count = xls->Get_ObjectCount();
  EXPECT_NE(Message([&] { xls->AddButton(&a, TRichString(u"Bad"), u"", u"1+"); }), "");
  EXPECT_NE(Message([&] { xls->AddCheckbox(nullptr, TRichString(u"x"), TCheckboxState::Unchecked, nullptr, u""); })
                .find("anchor"),
            std::string::npos);
  const TCellAddress elsewhere(u"Nowhere", 1, 1, true, true);
  EXPECT_NE(Message([&] { xls->AddCheckbox(&a, TRichString(u"x"), TCheckboxState::Unchecked, &elsewhere, u""); }), "");
  EXPECT_EQ(xls->Get_ObjectCount(), count);
  EXPECT_NE(Message([&] { xls->SetObjectSelection(count + 1, u"", 1); }).find("ObjectIndex"), std::string::npos);
}

TEST(DrawingControlsTest, AutoFiltersBringTheirDropDownButtons) {
  auto xls = sarvex::test::NewBook(2);
  const TClientAnchor a = At(10, 2);
  xls->AddLabel(&a, TRichString(u"stays"), u"Label");
  TDrawing& drawing = DrawingOf(*xls);
  drawing.AddAutoFilter(0, {{0, 0}, {2, 2}});
  ASSERT_EQ(xls->Get_ObjectCount(), 3);
  for (const auto& [index, col] : {std::pair(2, 1), std::pair(3, 3)}) {
    const auto anchor = xls->GetObjectAnchor(index, u"");
    EXPECT_EQ(anchor->Row1, 1);
    EXPECT_EQ(anchor->Row2, 2);
    EXPECT_EQ(anchor->Col1, col);
    EXPECT_EQ(anchor->Col2, col + 1);
    EXPECT_TRUE(ObjOf(*xls, index).Get_IsSpecialDropdown());
  }
  drawing.RemoveAutoFilter();
  ASSERT_EQ(xls->Get_ObjectCount(), 1);
  EXPECT_EQ(xls->GetObjectName(1), u"Label");

  // Through the sheet: one button per column of the filter, gone with it.
  xls->SetAutoFilter(3, 2, 5);
  EXPECT_EQ(xls->Get_ObjectCount(), 5);
  xls->SetAutoFilter(3, 2, 3);
  EXPECT_EQ(xls->Get_ObjectCount(), 3);
  xls->RemoveAutoFilter();
  EXPECT_EQ(xls->Get_ObjectCount(), 1);
}

namespace {

// Each form control of an ODS file's content, one line each: its element and the attributes
// that carry its label, linked cell, state and source range.
const char* const FormScript =
    "import sys, zipfile, xml.etree.ElementTree as ET\n"
    "F = 'urn:oasis:names:tc:opendocument:xmlns:form:1.0'\n"
    "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('content.xml'))\n"
    "keys = ('label', 'linked-cell', 'current-state', 'current-selected', 'source-cell-range', 'name')\n"
    "for e in root.iter():\n"
    "    if not e.tag.startswith('{' + F + '}') or e.tag.endswith('}form') or e.tag.endswith('}forms'):\n"
    "        continue\n"
    "    if e.tag.endswith('}properties') or e.tag.endswith('}property') or e.tag.endswith('}list-value'):\n"
    "        continue\n"
    "    attrs = {k.split('}')[1]: v for k, v in e.attrib.items()}\n"
    "    print(e.tag.split('}')[1], ' '.join(k + '=' + attrs[k] for k in keys if k in attrs))\n";

// The form controls LibreOffice shows of an XLS file converted to ODS; empty (and a failure)
// when the conversion gives nothing.
std::string OdsForms(const fs::path& xls, morvaine::test::TTempDir& temp) {
  const fs::path out = temp.Path / "ods", profile = temp.Path / "profile";
  fs::create_directories(out);
  const auto run = morvaine::test::ConvertWithLibreOffice({xls}, "ods", out, profile);
  const fs::path ods = out / xls.filename().replace_extension(".ods");
  if (!fs::exists(ods)) {
    ADD_FAILURE() << run.Out;
    return "";
  }
  const fs::path script = temp.Write("forms.py", FormScript);
  return morvaine::test::Shell("/usr/bin/python3 '" + script.string() + "' '" + ods.string() + "'").Out;
}

} // namespace

TEST(DrawingControlsTest, LibreOfficeShowsEachControlWithItsLabelCellStateAndRange) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import zipfile'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3 is missing";
  morvaine::test::TTempDir temp;
  auto xls = sarvex::test::NewBook(2);
  AddEveryKind(*xls);
  // A check box without a cell shows the state its record holds.
  const TClientAnchor free = At(27, 2);
  xls->AddCheckbox(&free, TRichString(u"Free"), TCheckboxState::Checked, nullptr, u"Check 2");
  xls->Save(temp.U16("controls.xls"));
  const std::string forms = OdsForms(temp.Path / "controls.xls", temp);
  // LibreOffice shows a drop-down list box for a combo box, and the group's cell on its first button.
  for (const char* expected :
       {"checkbox label=Check me linked-cell=Sheet1.A1 current-state=checked name=Check 1",
        "checkbox label=Free current-state=checked name=Check 2",
        "radio label=Option 1 linked-cell=Sheet1.A2", "radio label=Option 2 ", "radio label=Option 3 ",
        "frame label=Choices name=Group 1", "fixed-text label=A label name=Label 1", "button label=Press name=Button 1",
        "listbox linked-cell=Sheet1.A3 source-cell-range=Sheet1.E1:Sheet1.E3 name=Combo 1",
        "listbox linked-cell=Sheet1.A4 source-cell-range=Sheet1.E1:Sheet1.E3 name=List 1",
        "value-range linked-cell=Sheet1.A5 name=Spin 1", "value-range linked-cell=Sheet1.A6 name=Scroll 1"})
    EXPECT_NE(forms.find(expected), std::string::npos) << expected << "\n" << forms;
  // One button of the group is selected, and LibreOffice takes each button's state from the
  // first word of its ftCbls, which the record writes as well. It does not rebuild groups from the
  // chain of next ids: it binds only the first button, which holds the group's cell, and shows it
  // selected for any positive value, so the first button is not compared.
  EXPECT_NE(forms.find("radio label=Option 2 current-selected=true"), std::string::npos) << forms;
  EXPECT_EQ(forms.find("radio label=Option 3 current-selected=true"), std::string::npos) << forms;
}

namespace {

// The VML descriptions of a sheet's legacy shapes by legacy id, as the XLSX reader hands them.
class TVmlShapes : public ILegacyContext {
public:
  const IControlDefinition* ControlDefinition(int32_t) const override { return nullptr; }
  IObjectPropertiesPtr TakeVmlProperties(int32_t id) override {
    const auto found = Shapes.find(id);
    return found == Shapes.end() ? nullptr : found->second;
  }
  std::map<int32_t, IObjectPropertiesPtr> Shapes;
};

// One group over B2:H22 (1-based) holding, in its own coordinates (1000 by 1000): a group box over
// the upper half with the option buttons "Yes" (linked to A2) and "No" inside it, the option
// button "Other" below the box, and the check box "Agree" linked to A1. A2 holds 2 and A1 TRUE.
void AddGroupedControls(TXlsFile& xls) {
  xls.SetCellValue(1, 1, TCellValue(true));
  xls.SetCellValue(2, 1, TCellValue(2.0));
  auto group = std::make_shared<TObjectProperties>(
      TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 21, 0, 7, 0), u"Controls");
  group->ShapeProperties = TShapeProperties_Create();
  group->ShapeProperties->ObjectType = 0;
  group->ChildOffset = TDrawingPoint::Create(0, 0);
  group->ChildExtent = TDrawingSize{1000, 1000};
  const struct {
    int32_t Type;
    const char16_t* Name;
    int64_t Y, Height;
    const char16_t* Link;
  } Members[] = {{19, u"Box", 0, 500, u""},
                 {12, u"Yes", 100, 150, u"A2"},
                 {12, u"No", 300, 150, u""},
                 {12, u"Other", 600, 150, u""},
                 {11, u"Agree", 800, 150, u"A1"}};
  TVmlShapes vml;
  int32_t id = 1025;
  for (const auto& m : Members) {
    auto shape = std::make_shared<TObjectProperties>(TClientAnchor::Null(), m.Name);
    const std::string digits = std::to_string(id);
    shape->LegacyShapeName = std::u16string(1, u'\0') + u"s" + std::u16string(digits.begin(), digits.end());
    shape->FallbackOffset = TDrawingPoint::Create(m.Type == 19 ? 0 : 100, m.Y);
    shape->FallbackExtent = TDrawingSize{m.Type == 19 ? 1000 : 800, m.Height};
    auto control = std::make_shared<TObjectProperties>(TClientAnchor::Null(), m.Name);
    control->ShapeProperties = TShapeProperties_Create();
    control->ShapeProperties->ObjectType = m.Type;
    control->Text = TDrawingRichString(TRichString(m.Name));
    control->LinkedCellFormula = m.Link;
    vml.Shapes[id++] = control;
    group->NestedObjects.push_back(shape);
  }
  xls.GetWorkbook().Sheets->Get_Item(xls.Get_ActiveSheet() - 1)->EnsureDrawing(false);
  DrawingOf(xls).AddObject(xls, xls.Get_ActiveSheet(), &vml, true, nullptr, *group);
}

} // namespace

TEST(DrawingControlsTest, ControlsInsideAGroupKeepTheirGroupsLinksAndStates) {
  morvaine::test::TTempDir temp;
  auto xls = sarvex::test::NewBook();
  AddGroupedControls(*xls);
  ASSERT_EQ(xls->Get_ObjectCount(), 1);
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    std::unique_ptr<TXlsFile> reopened = saved ? Reopen(*xls, temp) : nullptr;
    TXlsFile& book = saved ? *reopened : *xls;
    ASSERT_EQ(book.Get_ObjectCount(), 1);
    // The group's own shape, then its members, each reached by its path.
    const auto props = book.GetObjectProperties(1, u"", false);
    ASSERT_EQ(props->ShapeProperties->Get_ChildrenCount(), 6);
    const int32_t types[] = {19, 12, 12, 12, 11};
    const char16_t* const names[] = {u"Box", u"Yes", u"No", u"Other", u"Agree"};
    for (int32_t k = 0; k < 5; ++k) {
      const std::u16string path = u"\\1\\" + std::u16string(1, char16_t(u'1' + k));
      EXPECT_EQ(props->ShapeProperties->Children(k + 2)->ObjectPathAbsolute, path);
      const auto member = book.GetObjectProperties(1, path, false);
      EXPECT_EQ(member->ObjectType, types[k]) << k;
      EXPECT_EQ(member->ShapeName, names[k]) << k;
      EXPECT_EQ(member->Text.Get_Value(), names[k]) << k;
    }
    // Members are placed by fractions of the group, made into cells by the sheet's sizes.
    const TShapeProperties& other = *props->ShapeProperties->Children(5);
    EXPECT_DOUBLE_EQ(other.Anchor.ChildAnchor.X1, 0.1);
    EXPECT_DOUBLE_EQ(other.Anchor.ChildAnchor.Y1, 0.6);
    TDrawing& drawing = DrawingOf(book);
    const RowColSize sizes(100, 1, 1, book.GetWorkbook().Sheets->Get_Item(0));
    const TClientAnchor box = TDrawing::GetObjectAnchorAbsolute(drawing.FindOpt(0, u"@Box"), sizes);
    EXPECT_EQ(box.Row1, 1);
    EXPECT_EQ(box.Col1, 1);
    EXPECT_NEAR(box.Row2 + box.Get_Dy2() / 255.0, 11, 0.1);
    EXPECT_NEAR(box.Col2 + box.Get_Dx2() / 1024.0, 7, 0.1);
    const TClientAnchor below = TDrawing::GetObjectAnchorAbsolute(drawing.FindOpt(0, u"@Other"), sizes);
    EXPECT_NEAR(below.Row1 + below.Get_Dy1() / 255.0, 13, 0.1);
    EXPECT_FALSE(TClientAnchor::Contains(box, below));
    // The box groups "Yes" and "No"; "Other", below it, is a group of its own.
    EXPECT_EQ(drawing.GetRbPosition(0, u"\\1\\2"), 1);
    EXPECT_EQ(drawing.GetRbPosition(0, u"\\1\\3"), 2);
    EXPECT_EQ(drawing.GetRbPosition(0, u"@Other"), 1);
    const TCellAddress group = book.GetObjectLinkedCell(1, u"\\1\\3");
    EXPECT_EQ(group.Row(), 2);
    EXPECT_EQ(group.Col(), 1);
    EXPECT_TRUE(book.GetObjectLinkedCell(1, u"@Other").IsNull());
    EXPECT_FALSE(book.GetRadioButtonState(1, u"\\1\\2"));
    EXPECT_TRUE(book.GetRadioButtonState(1, u"\\1\\3"));
    EXPECT_EQ(book.GetCheckboxState(1, u"\\1\\5"), TCheckboxState::Checked);
    EXPECT_EQ(book.GetObjectLinkedCell(1, u"@Agree").Row(), 1);
  }
  // States written through paths reach the linked cells.
  xls->SetRadioButtonState(1, u"\\1\\2", true);
  EXPECT_EQ(Cell(*xls, 2, 1).AsNumber(), 1);
  EXPECT_FALSE(DrawingOf(*xls).GetRadioButton(0, u"\\1\\3"));
  xls->SetCheckboxState(1, u"@Agree", TCheckboxState::Unchecked);
  EXPECT_FALSE(Cell(*xls, 1, 1).AsBoolean());
  auto again = Reopen(*xls, temp);
  EXPECT_TRUE(again->GetRadioButtonState(1, u"@Yes"));
  EXPECT_FALSE(again->GetRadioButtonState(1, u"@No"));
  EXPECT_EQ(again->GetCheckboxState(1, u"@Agree"), TCheckboxState::Unchecked);
}

namespace {

// The OBJ types of the first sheet in drawing order ("shape" for the patriarch, which has none),
// as python3-olefile walks the file.
std::string ObjTypes(const fs::path& xls, morvaine::test::TTempDir& temp) {
  const fs::path script = temp.Write(
      "obj_types.py", "import sys\nsys.path.insert(0, sys.argv[1])\nimport escher_summary\n"
                  "print(' '.join(o['type'] for o in escher_summary.objects(sys.argv[2]) if o['sheet'] == 0))\n");
  return morvaine::test::Shell("/usr/bin/python3 '" + script.string() + "' '" + morvaine::test::SourceDir() +
                               "/tests/sarvex/drawing' '" + xls.string() + "'", morvaine::test::TStderr::Merge)
      .Out;
}

} // namespace

TEST(DrawingControlsTest, IndependentReadersSeeTheControlsOfAGroup) {
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import olefile'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-olefile is missing";
  morvaine::test::TTempDir temp;
  auto xls = sarvex::test::NewBook();
  AddGroupedControls(*xls);
  xls->Save(temp.U16("grouped.xls"));
  EXPECT_EQ(ObjTypes(temp.Path / "grouped.xls", temp),
            "shape group group-box option-button option-button option-button check-box\n");
  // xls-dump gives each member by its path with its cell and state.
  const std::string dump = morvaine::test::Shell("'" + morvaine::test::ToolsDir() + "/xls-dump' '" +
                                                 (temp.Path / "grouped.xls").string() + "'")
                               .Out;
  for (const char* expected :
       {"\"path\":\"\\\\1\\\\3\",\"type\":\"option-button\",\"name\":\"No\"",
        "\"link\":\"Sheet1!A2\",\"range\":null,\"state\":1,",
        "\"path\":\"\\\\1\\\\5\",\"type\":\"check-box\",\"name\":\"Agree\""})
    EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;

  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const std::string forms = OdsForms(temp.Path / "grouped.xls", temp);
  for (const char* expected : {"frame label=Box", "radio label=Yes linked-cell=Sheet1.A2", "radio label=No ",
                               "radio label=Other ", "checkbox label=Agree linked-cell=Sheet1.A1 current-state=checked"})
    EXPECT_NE(forms.find(expected), std::string::npos) << expected << "\n" << forms;
}
