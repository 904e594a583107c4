/*
 * Copies the query tables, slicers, timelines, cell XML and controls kept with an XLSX sheet, and
 * reports how many there are. Clone takes everything for a copied sheet, while CloneControls takes
 * the controls alone. The Add methods append counts to a shared list of uses through TMemberGuard,
 * each for a different operation that cannot carry some of these parts.
 */
#include "sarvex/model/XlsxKeptSheetParts.h"

#include "sarvex/model/MemberGuard.h"

namespace sarvex {

std::unique_ptr<TXlsxQueryTableList> TXlsxQueryTableList::Clone() const {
  auto copy = std::make_unique<TXlsxQueryTableList>();
  for (const auto& item : FItems) copy->Add(item->Clone());
  return copy;
}

std::unique_ptr<TTimelineList> TTimelineList::Clone() const {
  auto copy = std::make_unique<TTimelineList>();
  // Each timeline is created again from its XML, so the two lists share no items.
  for (const auto& item : FItems) copy->Add(TTimeline::Create(item->Xml));
  return copy;
}

TXlsxKeptSheetParts::TXlsxKeptSheetParts() = default;
TXlsxKeptSheetParts::~TXlsxKeptSheetParts() = default;

// Static, so a sheet without kept parts can pass null and get null back.
std::unique_ptr<TXlsxKeptSheetParts> TXlsxKeptSheetParts::Clone(const TXlsxKeptSheetParts* parts) {
  if (!parts) return nullptr;
  auto copy = std::make_unique<TXlsxKeptSheetParts>();
  copy->QueryTables = std::move(*parts->QueryTables.Clone());
  copy->Slicers = parts->Slicers;
  copy->TableSlicers = parts->TableSlicers;
  copy->Timelines = std::move(*parts->Timelines.Clone());
  // A copied sheet has its cells in the same places.
  copy->CellXml = parts->CellXml;
  // Definitions are owned through pointers and need a clone each; the shape id stays the key.
  for (const auto& [id, definition] : parts->Controls) copy->Controls.emplace(id, definition->Clone());
  return copy;
}

std::unique_ptr<TXlsxKeptSheetParts> TXlsxKeptSheetParts::CloneControls(const TXlsxKeptSheetParts* parts) {
  // No controls gives null rather than an empty object, so the caller must test the result.
  if (!parts || parts->Controls.empty()) return nullptr;
  auto copy = std::make_unique<TXlsxKeptSheetParts>();
  for (const auto& [id, definition] : parts->Controls) copy->Controls.emplace(id, definition->Clone());
  return copy;
}

std::unique_ptr<TControlDefinition> TControlDefinition::Clone() const {
  auto copy = std::make_unique<TControlDefinition>(IsControl);
  copy->ShapeId = ShapeId;
  copy->Name = Name;
  copy->ProgId = ProgId;
  copy->Link = Link;
  copy->OleUpdate = OleUpdate;
  copy->AutoLoad = AutoLoad;
  copy->DisplayAsIcon = DisplayAsIcon;
  // The tree is copied only when KeptParts really is a TKeptPartTree; for null or another type the
  // copy's pointer stays null.
  if (const auto* tree = dynamic_cast<const TKeptPartTree*>(KeptParts.get())) copy->KeptParts = tree->CopyTree();
  // The optional parts are duplicated, not shared, so editing the copy leaves the original as it
  // was. A field added to the class must be added here too.
  if (Properties) copy->Properties = std::make_unique<TControlProperties>(*Properties);
  if (FormControlProperties) copy->FormControlProperties = std::make_unique<TFormControlProperties>(*FormControlProperties);
  if (LegacyPicture) copy->LegacyPicture = std::make_unique<TKeptLegacyPicture>(*LegacyPicture);
  return copy;
}

int32_t TXlsxKeptSheetParts::OleObjectCount() const {
  int32_t n = 0;
  // Controls holds both ActiveX controls and OLE objects, told apart by IsControl.
  for (const auto& entry : Controls)
    if (!entry.second->IsControl) ++n;
  return n;
}

bool TXlsxKeptSheetParts::HasLegacyPictures() const {
  for (const auto& entry : Controls)
    if (entry.second->LegacyPicture) return true;
  return false;
}

bool TXlsxKeptSheetParts::IsEmpty() const {
  // A new kind of kept part has to join this test, or a sheet holding only that kind counts as
  // empty.
  return QueryTables.Get_Count() == 0 && SlicerCount() == 0 && Timelines.Get_Count() == 0 && Controls.empty() &&
         CellXml.Count() == 0;
}

void TXlsxKeptSheetParts::AddNotInXls(std::vector<TMemberUse>& uses, int32_t sheet) const {
  TMemberGuard::Add(uses, u"query tables", sheet, QueryTables.Get_Count());
  TMemberGuard::Add(uses, u"slicers", sheet, SlicerCount());
  TMemberGuard::Add(uses, u"timelines", sheet, Timelines.Get_Count());
  // OLE objects and ActiveX controls are reported by the shared method, so both lists stay in
  // step.
  AddNotFollowingRanges(uses, sheet);
}

void TXlsxKeptSheetParts::AddNotFollowingRanges(std::vector<TMemberUse>& uses, int32_t sheet) const {
  TMemberGuard::Add(uses, u"OLE objects", sheet, OleObjectCount());
  TMemberGuard::Add(uses, u"ActiveX controls", sheet, ActiveXControlCount());
}

// Clone does copy slicers and timelines within the model; this reports them to callers for which a
// copy cannot include them.
void TXlsxKeptSheetParts::AddNotCopied(std::vector<TMemberUse>& uses, int32_t sheet) const {
  TMemberGuard::Add(uses, u"slicers", sheet, SlicerCount());
  TMemberGuard::Add(uses, u"timelines", sheet, Timelines.Get_Count());
}

} // namespace sarvex
