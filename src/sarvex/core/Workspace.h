#pragma once
// Several workbooks recalculated together so that formulas referring to each other's files see
// current values. The workspace does not own its workbooks, and it never opens a file on its
// own: a linked workbook is one the caller added or supplied through OnLoadLinkedFile.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/EventArgs.h"
#include "sarvex/core/UnsupportedFormula.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/core/uDictionary.h"

namespace sarvex {

class TExcelFile;

// The file a formula asks for; a handler sets Xls to an open workbook for it.
class TLoadLinkedFileEventArgs : public EventArgs {
public:
  explicit TLoadLinkedFileEventArgs(std::u16string fileName) : FileName(std::move(fileName)) {}
  std::u16string FileName;
  TExcelFile* Xls = nullptr;
};

using TLoadLinkedFileEvent = std::function<void(TSarvexObject* sender, TLoadLinkedFileEventArgs& e)>;

class TWorkspace : public TSarvexObject {
public:
  TWorkspace();
  // The workbooks stop referring to the workspace.
  ~TWorkspace() override;
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;

  // Raises message 144 when the name or the workbook is already present.
  void Add(const std::u16string& fileName, TExcelFile* xls);
  // The workbook stored under the name, or null.
  TExcelFile* Get_Item(const std::u16string& fileName) const;
  int32_t Count() const { return static_cast<int32_t>(FFiles.size()); }
  TExcelFile* operator[](int32_t index) const { return FFiles.at(static_cast<size_t>(index)); }

  // Asks the load-linked-file handler for the file; a workbook it supplies is added and
  // prepared for recalculation.
  TExcelFile* GetLinkedFile(const std::u16string& fileName);

  void Recalc(bool forced) { InternalRecalc(forced, nullptr); }
  // The formulas that could not be evaluated, owned by the caller.
  std::unique_ptr<TUnsupportedFormulaList> RecalcAndVerify();

  TLoadLinkedFileEvent OnLoadLinkedFile;

  // A workbook being freed leaves the workspace.
  void Detach(TExcelFile* xls);

protected:
  virtual void LoadLinkedFile(TLoadLinkedFileEventArgs& e);

private:
  static void PrepareFile(TExcelFile& xls);
  void InternalRecalc(bool forced, TUnsupportedFormulaList* unsupported);

  TuDictionary<std::u16string, TExcelFile*> FByName;
  std::vector<TExcelFile*> FFiles;
  std::vector<std::u16string> FNames; // the name of each workbook of FFiles
};

} // namespace sarvex
