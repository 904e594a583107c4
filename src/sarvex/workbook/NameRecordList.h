#pragma once
// The defined names of a workbook in position order — a name's position + 1 is what name tokens
// store — and the name cache, a sorted view of the same names that finds them by text and scope
// and renumbers their positions lazily.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/formula/INameRecordList.h"
#include "sarvex/workbook/NameRecord.h"

namespace sarvex {

class TReferences;

class TNameCmtRecord;
class TWorkbookGlobals;
class TWorkbook;
class TDeletedRanges;
class TFunctionCache;
struct TXlsCellRange;
class TExcelFile;
struct TXlsNamedRange;

class TNameRecordList;

class TNameCache {
public:
  // Called with the position of a name; returning true stops the walk.
  using TNameAction = std::function<bool(int32_t position)>;

  bool PositionsValid = true;

  // Index in the sorted names of one with this text (and scope unless ignoreSheet), else the
  // bitwise complement of the insertion index.
  int32_t FindNearest(std::u16string_view name, int32_t scopeSheet, bool ignoreSheet) const;
  int32_t IndexOfInFList(std::u16string_view name, int32_t scopeSheet) const;
  int32_t IndexOfInFList(const TNameRecord* record) const;
  TNameRecord* GetName(std::u16string_view name, int32_t scopeSheet) const;
  int32_t GetNamePos(TNameRecordList& list, const TNameRecord* record);
  int32_t IndexOf(TNameRecordList& list, std::u16string_view name, int32_t scopeSheet);
  void Add(TNameRecord* record);
  void OnAdd(TNameRecord* record, int32_t position, bool atEnd);
  void OnDelete(const TNameRecord* record, bool atEnd);
  // Re-sorts a name whose scope changed; a workbook name gets a text no other workbook name has.
  void AdaptSheetChanged(TNameRecord* record);
  void EnsureUniqueGlobalName(TNameRecord* record) const;
  bool NameAlreadyExistsInGlobal(const TNameRecord* record, std::u16string_view text) const;
  void Process(TNameRecordList& list, std::u16string_view name, const TNameAction& action);
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }

private:
  void Remove(const TNameRecord* record);
  // The range of sorted indexes whose text equals name, whatever the scope.
  void EqualTextRange(std::u16string_view name, int32_t& first, int32_t& last) const;

  std::vector<TNameRecord*> FList;
};

class TNameRecordList : public TSarvexObject, public INameRecordList {
public:
  explicit TNameRecordList(TWorkbookGlobals* globals = nullptr);
  TWorkbookGlobals* Get_Globals() const { return FGlobals; }
  ~TNameRecordList() override;
  TNameRecordList(const TNameRecordList&) = delete;
  TNameRecordList& operator=(const TNameRecordList&) = delete;

  // ---- the record list
  void Add(std::unique_ptr<TNameRecord> record);
  void Delete(int32_t index);
  void Set_Item(int32_t index, std::unique_ptr<TNameRecord> record);
  void Clear();
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TNameRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  // Moves every name of a loaded Pocket Excel workbook to the end of this list, in order.
  void MergeFromPxlNames(TNameRecordList& source);
  int64_t TotalSize() const;

  // ---- INameRecordList
  int32_t GetNamedRangeIndex(std::u16string_view name, int32_t sheet, bool alsoGlobal) override;
  void UpdateIndexes();
  // What the formula readers and writers ask of the names.
  int32_t Get_NameCount() const override { return Get_Count(); }
  std::u16string GetNameText(int32_t index) const override;
  bool GetNameIsAddin(int32_t index) const override;
  // The workbook's recovery of invalid formulas: on while it ignores its error actions.
  bool Get_RecoverInvalidFormulas() const override;
  std::u16string Get_RecoveryFileName() const override;

  // ---- names by text and scope
  TNameRecord* GetName(int32_t scopeSheet, std::u16string_view name) const;
  int32_t GetNamePos(int32_t scopeSheet, std::u16string_view name);
  bool NameAlreadyExistsInLocal(int32_t scopeSheet, std::u16string_view name) const;
  int32_t AddName(const TXlsNamedRange& range, TExcelFile* xls, TWorkbookGlobals* globals);
  void ReplaceName(int32_t position, const TXlsNamedRange& range, TExcelFile* xls, TWorkbookGlobals* globals);
  // False, and the record not taken, when a name of that text and scope exists.
  bool AddNameIfNotExists(std::unique_ptr<TNameRecord>& record, int32_t& position);
  int32_t AddAddin(std::u16string_view functionName, bool withError);
  void ClearName(int32_t position);
  bool CanDeleteName(int32_t) const { return true; }
  // The comment goes to the first name of that text that has none; the record is released.
  void AddComment(std::unique_ptr<TNameCmtRecord> record);
  void Process(std::u16string_view name, const TNameCache::TNameAction& action);

  // Removes the name when no formula uses it (the name tokens after it move down); keeps a used
  // one at its place without formula.
  void DeleteName(int32_t position, TWorkbook& workbook);
  // Removes every placeholder name and add-in function name that has no formula and that no
  // formula uses; other names without a formula are names of their own.
  void CleanUnusedNames(TWorkbook& workbook);
  // Reads the formulas of the names loaded from BIFF8 into tokens; a name token that points past
  // the list, or a formula that cannot be read, makes the file invalid.
  void ParseFormulas(TFunctionCache* cache);
  // Refuses the file being loaded when a name's formula names an external reference that the
  // workbook does not list (checked once every reference is known).
  void CheckExternReferences(const TReferences& references) const;

  // ---- ranges and sheets
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeInsertSheets(TNameRecord& record, int32_t firstSheet, int32_t count);
  // count sheets inserted at insertPosition: scopes move; when sourceSheet is not negative the
  // new sheets are copies of that sheet of the context's source workbook and get copies of its
  // names.
  // The names and their scopes, to be put back when an operation fails midway.
  struct TScopes {
    int32_t Count = 0;
    std::vector<int32_t> ScopeSheets;
  };
  TScopes SaveScopes() const;
  // Drops the names added since the scopes were saved and gives the others their saved scopes.
  void RestoreScopes(const TScopes& saved);
  void InsertSheets(int32_t sourceSheet, int32_t insertPosition, int32_t count, TSheetInfo& sheetInfo,
                    bool copyFilterName);
  // The names that go with sheet sourceSheet of the context's source workbook, copied for the
  // count sheets from insertPosition on that are its copies.
  void CopySheetNames(int32_t sourceSheet, int32_t insertPosition, int32_t count, TSheetInfo& sheetInfo,
                      bool copyFilterName);
  // Sheets firstSheet to firstSheet + count - 1 removed: their unused names go, used ones become
  // workbook names, the others' scopes move.
  void DeleteSheets(int32_t firstSheet, int32_t count, TWorkbook& workbook);
  // Renumbers the name tokens of every name not scoped to a deleted sheet.
  void UpdateDeletedRanges(int32_t firstSheet, int32_t count, TDeletedRanges& deletedRanges);

  TNameCache& Cache() { return FCache; }

private:
  void CheckPosition(int32_t position) const;
  // Removes the COUNTRY record when a built-in name joins the workbook.
  void BuiltInAdded(const TNameRecord& record);
  bool NameMustBeCopiedToSheet(int32_t sourceSheet, const TSheetInfo& sheetInfo, const TNameRecord& name) const;

  std::vector<std::unique_ptr<TNameRecord>> FList;
  TNameCache FCache;
  TWorkbookGlobals* FGlobals;
};

} // namespace sarvex
