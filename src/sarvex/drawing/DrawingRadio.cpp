// Radio-button groups: placing buttons read, added or copied into groups, and the cell link and
// check states of each group.
#include "sarvex/drawing/DrawingRadio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawing/WorkbookRowColSize.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

// Works out which radio buttons belong together, and sets their links and check states. Add only
// queues buttons, apart for read and copied ones, and opens a group for each group box; the
// placing waits for BuildTree, which Find, FixLinks and, unless told to skip it, ChangeFmla run
// first. Read buttons are placed by their stored chain of ids, the remaining ones by where they
// stand on the sheet. GroupIndex holds each placed button's position in Groups, so it has to
// change together with Groups and the button lists.
RUrObj* ObjOf(const TEscherClientDataRecord* record) {
  return record ? dynamic_cast<RUrObj*>(record->ClientData.get()) : nullptr;
}

// Gives -1 for a null record or one without OBJ data, so the switches in Add and Remove fall to
// their default branch.
int32_t TypeOf(const TEscherClientDataRecord* record) {
  const RUrObj* obj = ObjOf(record);
  return obj ? obj->Get_ObjType() : -1;
}

// Rows and columns of the default sizes, for a drawing whose sheet is not at hand.
class TDefaultSizes : public TUnscaledRowColSize {
public:
  int32_t DefaultRowHeightVisual(bool) const override { return 255; }
  bool IsEmptyRow(int32_t) const override { return true; }
  int32_t GetRowHeight(int32_t, bool) const override { return 255; }
  int32_t GetColWidth(int32_t, bool) const override { return Get_DefaultColWidth(); }
  TCachedFontWidth GetCachedFont0() const override { return FCache; }
  void SetCachedFont0(const TCachedFontWidth& value) override { FCache = value; }
  int32_t Get_DefaultColWidth() const override { return 2340; }
  void Set_DefaultColWidth(int32_t) override {}
  TVevFont GetDefaultFont() const override { return TVevFont(); }

private:
  TCachedFontWidth FCache;
};

// Where the record's shape lies on the sheet, also inside groups.
TClientAnchor AnchorOf(TEscherClientDataRecord* record, const IRowColSize& sizes) {
  const auto* shape = record ? dynamic_cast<const TEscherContainerRecord*>(record->Get_Parent()) : nullptr;
  return TDrawing::GetObjectAnchorAbsolute(shape ? shape->FindRec<TEscherOPTRecord>() : nullptr, sizes);
}

// Searches from the back, so of equal entries the last one goes. A reverse iterator's base() lies
// one element further on, hence the std::next: in {a, b, a} the match for a is element 2, its
// base() is 3, and next(it).base() is 2 again.
template <class T>
bool EraseLast(std::vector<T>& list, const T& item) {
  const auto it = std::find(list.rbegin(), list.rend(), item);
  if (it == list.rend()) return false;
  list.erase(std::next(it).base());
  return true;
}

} // namespace

// The drawing cache owns its radio groups; the type is complete here.
TEscherDwgCache::TEscherDwgCache() = default;
TEscherDwgCache::~TEscherDwgCache() = default;

// Group 0 has no box and exists from the start; AddToTree uses Groups[0] without checking for it.
TRadioButtonCache::TRadioButtonCache() { Groups.push_back(TRadioGroupCache::Create(nullptr)); }

void TRadioButtonCache::Add(TEscherClientDataRecord* record, bool copied) {
  switch (TypeOf(record)) {
  case TObjType::OptionButton: (copied ? CopiedEntries : NewEntries).push_back(record); break;
  case TObjType::GroupBox: Groups.push_back(TRadioGroupCache::Create(record)); break;
  default: break;
  }
}

// The pointer goes straight into the Groups vector, so it holds only until a group is added or
// erased.
TRadioGroupCache* TRadioButtonCache::GroupOf(const TEscherClientDataRecord* record) const {
  const auto it = GroupIndex.find(record);
  return it == GroupIndex.end() ? nullptr : const_cast<TRadioGroupCache*>(&Groups[it->second]);
}

void TRadioButtonCache::Remove(TEscherClientDataRecord* record) {
  switch (TypeOf(record)) {
  case TObjType::GroupBox: {
    // Counts down and stops at 1, so the default group is never a candidate: with three groups k
    // takes the values 2 and 1.
    for (size_t k = Groups.size(); k-- > 1;) {
      if (Groups[k].GroupBox != record) continue;
      // Its buttons wait to be placed again by where they stand.
      for (TEscherClientDataRecord* button : *Groups[k].Buttons) {
        GroupIndex.erase(button);
        // Queued as copied even if it was read from a file, because with the box gone its position
        // decides, not its stored chain.
        CopiedEntries.push_back(button);
      }
      Groups.erase(Groups.begin() + static_cast<std::ptrdiff_t>(k));
      // The groups behind the erased one have moved down a place. After erasing group 2, buttons
      // indexed 3 must say 2, or GroupOf would return the wrong group.
      for (auto& [button, index] : GroupIndex)
        if (index > k) --index;
      break;
    }
    break;
  }
  case TObjType::OptionButton: {
    // A button still waiting is in no group yet, so a hit in either queue ends the work.
    if (EraseLast(NewEntries, record) || EraseLast(CopiedEntries, record)) break;
    if (TRadioGroupCache* group = GroupOf(record)) {
      EraseLast(*group->Buttons, record);
      GroupIndex.erase(record);
    }
    break;
  }
  default: break;
  }
}

void TRadioButtonCache::BuildTree(const IRowColSize* sizes) {
  if (NewEntries.empty() && CopiedEntries.empty()) return;
  const TDefaultSizes defaults;
  const IRowColSize& used = sizes ? *sizes : defaults;
  ProcessNewEntries(used);
  // Read buttons that no chain reached are still in NewEntries; from here they are placed by
  // position like copies, ahead of the real copies.
  ProcessCopiedEntries(NewEntries, used);
  ProcessCopiedEntries(CopiedEntries, used);
}

// Works in two passes: buttons flagged as first each open an empty group, then the others join by
// following next ids from there. What fits neither stays in NewEntries for BuildTree.
void TRadioButtonCache::ProcessNewEntries(const IRowColSize& sizes) {
  std::map<int32_t, TEscherClientDataRecord*> waiting;
  // The chain of a button read as first of its group starts at the next id it was read with.
  std::unordered_map<const TEscherClientDataRecord*, int32_t> readNext;
  // Runs backwards so that erasing entry k does not move the entries still to be visited. If two
  // waiting buttons share an id, the one earlier in the list ends up in the map.
  for (size_t k = NewEntries.size(); k-- > 0;) {
    TEscherClientDataRecord* button = NewEntries[k];
    RUrObj* obj = ObjOf(button);
    if (!obj) continue;
    if (obj->GetRbFirstInGroup()) {
      // Must be read before AddToTree: placing a button in an empty group makes it point at
      // itself, which would lose the start of the chain.
      const int32_t next = obj->GetRbNextId();
      if (AddToTree(button, false, sizes)) {
        // A button read from a file keeps its record as read.
        obj->SetRbNextId(next);
        readNext[button] = next;
        NewEntries.erase(NewEntries.begin() + static_cast<std::ptrdiff_t>(k));
      }
    } else {
      waiting[obj->GetId()] = button;
    }
  }
  for (TRadioGroupCache& group : Groups) {
    // A group with more buttons has been put together by an earlier run; one with a single button
    // may still have a chain to follow.
    if (group.Buttons->size() != 1) continue;
    const TEscherClientDataRecord* first = group.Buttons->front();
    const auto read = readNext.find(first);
    int32_t next = read != readNext.end() ? read->second : (ObjOf(first) ? ObjOf(first)->GetRbNextId() : 0);
    // Each button leaves the waiting list as it joins, so a chain that loops ends.
    for (auto it = waiting.find(next); next != 0 && it != waiting.end(); it = waiting.find(next)) {
      TEscherClientDataRecord* button = it->second;
      waiting.erase(it);
      EraseLast(NewEntries, button);
      // Added directly rather than through AddRadioButton, so the ids and flags of the record stay
      // as read.
      group.Buttons->push_back(button);
      GroupIndex[button] = static_cast<size_t>(&group - Groups.data());
      // Going on from the id just read: if the first button names 5, 5 names 7 and 7 names the
      // first, the order is first, 5, 7, and the walk ends because the first is not waiting.
      next = ObjOf(button)->GetRbNextId();
    }
  }
}

void TRadioButtonCache::ProcessCopiedEntries(std::vector<TEscherClientDataRecord*>& entries,
                                             const IRowColSize& sizes) {
  std::vector<TEscherClientDataRecord*> pending;
  // Emptying the queue before placing means no button is placed twice by a later run; with copied
  // set, AddToTree always finds a group.
  pending.swap(entries);
  for (TEscherClientDataRecord* button : pending) AddToTree(button, true, sizes);
}

// Takes the first registered box that contains the button, else the default group. A false result
// is possible only for a read button, which then stays queued.
bool TRadioButtonCache::AddToTree(TEscherClientDataRecord* record, bool copied, const IRowColSize& sizes) {
  const TClientAnchor anchor = AnchorOf(record, sizes);
  for (size_t k = 1; k < Groups.size() && !anchor.IsNull(); ++k) {
    // A read first button needs a group of its own, since each chain has one; copies may join a
    // group that already has buttons.
    if (!copied && !Groups[k].Buttons->empty()) continue;
    const TClientAnchor box = AnchorOf(Groups[k].GroupBox, sizes);
    if (box.IsNull() || !TClientAnchor::Contains(box, anchor)) continue;
    AddRadioButton(record, Groups[k]);
    return true;
  }
  if (copied || Groups[0].Buttons->empty()) {
    AddRadioButton(record, Groups[0]);
    return true;
  }
  return false;
}

void TRadioButtonCache::AddRadioButton(TEscherClientDataRecord* record, TRadioGroupCache& group) {
  RUrObj* obj = ObjOf(record);
  if (!obj) return;
  std::vector<TEscherClientDataRecord*>& buttons = *group.Buttons;
  // Only a button entering an empty group gets the first flag.
  obj->SetRbFirstInGroup(buttons.empty());
  if (!buttons.empty()) {
    // Opens the ring at its end, and the new button then closes it. Adding id 9 to buttons 3 and 4
    // makes 4 name 9 and 9 name 3.
    if (RUrObj* last = ObjOf(buttons.back())) last->SetRbNextId(obj->GetId());
    // The group's link stays on its first button.
    if (RUrObj* first = ObjOf(buttons.front()); first && obj->GetLinkTokens())
      obj->RemoveObjectFmlas(obj->GetFmlaLinkId(), first);
  }
  // Has to come before front() is read below; a lone button is then its own first and names
  // itself.
  buttons.push_back(record);
  if (RUrObj* first = ObjOf(buttons.front())) obj->SetRbNextId(first->GetId());
  // The subtraction gives the group's index only because group is an element of Groups, not a
  // copy.
  GroupIndex[record] = static_cast<size_t>(&group - Groups.data());
}

// The result is the group's own list, not a copy, so later changes to the group show in it.
const std::vector<TEscherClientDataRecord*>* TRadioButtonCache::Find(const TEscherContainerRecord* container,
                                                                     const IRowColSize* sizes) {
  BuildTree(sizes);
  if (!container) return nullptr;
  for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i) {
    auto* client = dynamic_cast<TEscherClientDataRecord*>(container->ContainedRecords->Get_Item(i));
    if (!ObjOf(client)) continue;
    const TRadioGroupCache* group = GroupOf(client);
    return group ? group->Buttons.get() : nullptr;
  }
  return nullptr;
}

void TRadioButtonCache::FixLinks(TExcelFile& xls, int32_t sheetIndex) {
  // The rows and columns of the drawing's own sheet place buttons and boxes inside groups.
  std::unique_ptr<RowColSize> sizes;
  // If the file is of another type or the index is out of range, sizes stays null and BuildTree
  // uses the default sizes.
  if (auto* file = dynamic_cast<TXlsFile*>(&xls); file && sheetIndex >= 0 &&
                                                  sheetIndex < file->GetWorkbook().Get_SheetCount())
    sizes = std::make_unique<RowColSize>(100, 1, 1, file->GetWorkbook().Sheets->Get_Item(sheetIndex));
  BuildTree(sizes.get());
  for (const TRadioGroupCache& group : Groups) {
    if (group.Buttons->empty()) continue;
    const RUrObj* first = ObjOf(group.Buttons->front());
    const TCellAddress link = first ? first->GetObjectLink(xls) : TCellAddress();
    if (link.HasValue()) CheckRadioButtons(xls, sheetIndex, group, link);
  }
}

void TRadioButtonCache::CheckRadioButtons(TExcelFile& xls, int32_t sheetIndex, const TRadioGroupCache& group,
                                          const TCellAddress& linkedCell) {
  // Sheet indexes are 1-based here, while the drawing's is 0-based: a link without a sheet name in
  // drawing 0 means sheet 1. If the named sheet is not found, the check states stay as they are.
  const int32_t sheet = linkedCell.Sheet.empty() ? sheetIndex + 1 : xls.GetSheetIndex(linkedCell.Sheet, false);
  if (sheet <= 0) return;
  int32_t xf = -1;
  TCellValue value = xls.GetCellValue(sheet, linkedCell.Row(), linkedCell.Col(), xf);
  if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.AsFormula().Result);
  // An empty cell or #N/A unchecks the whole group, whereas other errors and values that give no
  // number leave the buttons alone.
  if (value.IsEmpty() || (value.IsError() && value.AsError() == TVevFormulaErrorValue::ErrNA)) {
    CheckGroup(group, 0);
    return;
  }
  if (value.IsError()) return;
  double number = 0;
  if (!TXlsFile::LinkedCellNumber(value, xls.Get_OptionsDates1904(), number)) return;
  // Fractions are cut off, so 2.9 checks button 2 and 0.5 checks none. The bounds are tested
  // before the cast because a double outside the int32_t range has no defined result there.
  CheckGroup(group, number <= 0 || number >= 2147483647.0 ? 0 : static_cast<int32_t>(std::trunc(number)));
}

// Positions count from 1, so 0 or a number beyond the last button unchecks them all.
void TRadioButtonCache::CheckGroup(const TRadioGroupCache& group, int32_t position) {
  int32_t i = 0;
  for (TEscherClientDataRecord* button : *group.Buttons)
    if (RUrObj* obj = ObjOf(button))
      obj->SetCheckbox(static_cast<TCheckboxState>(++i == position ? 1 : 0));
}

void TRadioButtonCache::ChangeFmla(TEscherClientDataRecord* record, bool skipRebuild,
                                   std::unique_ptr<TParsedTokenList> tokens, const IRowColSize* sizes) {
  if (!skipRebuild) BuildTree(sizes);
  const TRadioGroupCache* group = GroupOf(record);
  // A button in no group keeps the link itself.
  TEscherClientDataRecord* target = group && !group->Buttons->empty() ? group->Buttons->front() : record;
  if (RUrObj* obj = ObjOf(target)) obj->SetObjFormula(obj->GetFmlaLinkId(), std::move(tokens));
}

} // namespace sarvex
