// Objects and notes past the last row or column of an XLS sheet (an XLSX sheet has 1,048,576 rows
// and 16,384 columns): an XLS save leaves out each object whose top-left corner lies outside, and
// each note of a cell outside with its comment box, one trace report each. Objects that only end
// outside are cut at the grid's edge when their anchor is written. A view or selection past the
// grid is written at its edge, with one trace report for the sheet.
#include <set>
#include <string>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

// The shape that holds a top-level object's anchor: the object, or a group's own shape.
const TEscherSpContainerRecord* AnchoredShape(const TEscherContainerRecord& object) {
  if (const auto* shape = dynamic_cast<const TEscherSpContainerRecord*>(&object)) return shape;
  return object.FindRec<TEscherSpContainerRecord>();
}

std::u16string Describe(const TEscherSpContainerRecord& shape, bool group) {
  const RUrObj* obj = RUrObj::OfShape(&shape);
  const int32_t type = obj ? obj->Get_ObjType() : -1;
  const std::u16string kind = group                            ? u"group"
                              : type == TObjType::Picture      ? u"picture"
                              : type == TObjType::Chart        ? u"chart"
                                                               : u"shape";
  const auto* opt = shape.FindRec<TEscherOPTRecord>();
  const std::u16string name = opt ? opt->Get_ShapeName() : std::u16string();
  return name.empty() ? kind : kind + u" \"" + name + u"\"";
}

} // namespace

std::vector<std::u16string> TDrawing::LeaveOutObjectsOutsideXls(const TNoteList* notes, bool leaveOut) {
  std::vector<std::u16string> leftOut;
  TEscherSpgrContainerRecord* patriarch = DwgCache ? DwgCache->Patriarch : nullptr;
  if (!patriarch) return leftOut;
  // The comment boxes of notes outside go with their notes, which the notes' entries name.
  std::set<const TEscherRecord*> boxesOfNotesOutside;
  if (leaveOut && notes)
    for (const TNoteList::TNoteAt& at : notes->All()) {
      if (at.Row <= Biff8Utils::MaxRow && at.Col <= Biff8Utils::MaxCol) continue;
      if (at.Note->Dwg) boxesOfNotesOutside.insert(at.Note->Dwg->FindRoot());
      leftOut.push_back(u"note of cell " + TCellAddress(at.Row + 1, at.Col + 1).Get_CellRef());
    }
  for (int32_t i = 0; i < patriarch->ContainedRecords->Get_Count(); ++i) {
    auto* object = dynamic_cast<TEscherContainerRecord*>(patriarch->ContainedRecords->Get_Item(i));
    if (!object) continue;
    object->LeftOutOfXls = false;
    if (!leaveOut) continue;
    if (boxesOfNotesOutside.count(object)) {
      object->LeftOutOfXls = true;
      continue;
    }
    const TEscherSpContainerRecord* shape = AnchoredShape(*object);
    const auto* anchor = shape ? shape->FindRec<TEscherImageAnchorRecord>() : nullptr;
    // A comment box of a note inside moves in with its anchor.
    if (!anchor || anchor->OnChartSheet || anchor->IsThisComment()) continue;
    // A first corner on column 256 before a second one inside is written as read.
    const bool outside = anchor->Row1 > Biff8Utils::MaxRow ||
                         (anchor->Col1 > Biff8Utils::MaxCol &&
                          (anchor->Col1 > Biff8Utils::MaxCol + 1 || anchor->Col2 > Biff8Utils::MaxCol));
    if (!outside) continue;
    object->LeftOutOfXls = true;
    leftOut.push_back(Describe(*shape, object != shape));
  }
  return leftOut;
}

void TXlsFile::LeaveOutObjectsOutsideXls(bool leaveOut) {
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    TSheet& sheet = *FWorkbook->Sheets->Get_Item(i);
    if (leaveOut && sheet.Cells && sheet.Cells->HasCellsOutsideXls())
      TMemberGuard::Add(uses, u"cells past row 65,536 or column 256", i, 1,
                        u"an XLS sheet has 65,536 rows and 256 columns");
    // The view is kept, at the grid's edge.
    if (leaveOut && sheet.Window && sheet.Window->PointsPastXlsGrid())
      TMemberGuard::Add(uses, u"view position past row 65,536 or column 256", i, 1,
                        u"an XLS sheet has 65,536 rows and 256 columns: the view and selection are moved to its edge");
    auto* drawing = dynamic_cast<TDrawing*>(sheet.Drawing.get());
    if (!drawing) continue;
    for (const std::u16string& member : drawing->LeaveOutObjectsOutsideXls(sheet.Notes.get(), leaveOut))
      TMemberGuard::Add(uses, member, i, 1, u"it lies past row 65,536 or column 256 of an XLS sheet");
  }
  TMemberGuard::ReportLeftOut(*FWorkbook, uses, u"XLS");
}

} // namespace sarvex
