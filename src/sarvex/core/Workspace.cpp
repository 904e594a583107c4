/*
 * Keeps a set of workbooks and recalculates them in one run. The dictionary finds a workbook by
 * name, while two parallel vectors hold the order of calculation and the names needed for removal;
 * Add and Detach keep all three in step. During a run GetLinkedFile can append workbooks, which
 * are prepared on arrival and reached by the same loop.
 */
#include "sarvex/core/Workspace.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

// This comparer is case-sensitive, so "Book" and "book" are two entries.
TWorkspace::TWorkspace() : FByName(StringComparer::InvariantCulture()) {}

TWorkspace::~TWorkspace() {
  // A workbook that now points to another workspace is left alone.
  for (TExcelFile* xls : FFiles)
    if (xls->Workspace() == this) xls->SetWorkspace(nullptr);
}

void TWorkspace::Add(const std::u16string& fileName, TExcelFile* xls) {
  if (FByName.ContainsKey(fileName) || std::ranges::find(FFiles, xls) != FFiles.end())
    TVevMessages::ThrowException(VevErr::WorkspaceDuplicateFile, {fileName});
  if (!xls) TVevMessages::ThrowException(VevErr::ParameterNull, {u"xls"});
  FByName.Add(fileName, xls);
  FFiles.push_back(xls);
  FNames.push_back(fileName);
  xls->SetWorkspace(this);
}

void TWorkspace::Detach(TExcelFile* xls) {
  const auto it = std::ranges::find(FFiles, xls);
  if (it == FFiles.end()) return;
  const auto i = static_cast<size_t>(it - FFiles.begin());
  // Needs the name at i, so it comes before FNames loses that entry.
  FByName.Remove(FNames[i]);
  FFiles.erase(it);
  FNames.erase(FNames.begin() + static_cast<std::ptrdiff_t>(i));
}

TExcelFile* TWorkspace::Get_Item(const std::u16string& fileName) const {
  return FByName.ContainsKey(fileName) ? FByName.GetItem(fileName) : nullptr;
}

void TWorkspace::LoadLinkedFile(TLoadLinkedFileEventArgs& e) {
  if (OnLoadLinkedFile) OnLoadLinkedFile(this, e);
}

TExcelFile* TWorkspace::GetLinkedFile(const std::u16string& fileName) {
  TLoadLinkedFileEventArgs e(fileName);
  LoadLinkedFile(e);
  // Without a handler, or when it supplies nothing, the result is null and nothing is added.
  if (e.Xls) {
    Add(fileName, e.Xls);
    PrepareFile(*e.Xls);
  }
  return e.Xls;
}

std::unique_ptr<TUnsupportedFormulaList> TWorkspace::RecalcAndVerify() {
  auto list = std::make_unique<TUnsupportedFormulaList>();
  InternalRecalc(true, list.get());
  return list;
}

void TWorkspace::PrepareFile(TExcelFile& xls) {
  xls.CleanFlags();
  xls.SetRecalculating(true);
}

void TWorkspace::InternalRecalc(bool forced, TUnsupportedFormulaList* unsupported) {
  try {
    for (TExcelFile* xls : FFiles) PrepareFile(*xls);
    // The count is read on every step: a workbook that a formula loads meanwhile is appended
    // and recalculated in this run.
    for (size_t i = 0; i < FFiles.size(); ++i) FFiles[i]->InternalRecalc(forced, unsupported);
  } catch (...) {
    // Includes workbooks added during the run, so none stays marked as recalculating after an
    // exception.
    for (TExcelFile* xls : FFiles) xls->SetRecalculating(false);
    throw;
  }
  for (TExcelFile* xls : FFiles) xls->SetRecalculating(false);
}

} // namespace sarvex
