#pragma once
// The reference table of a workbook: the books formulas point at (SUPBOOK records with their
// EXTERNNAME records) and the EXTERNSHEET table, whose entries — a book and a range of its
// sheets — are what 3-D references and external names carry as their index.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/records/RawRecord.h"
#include "sarvex/workbook/SupBook.h"

namespace sarvex {

class TParsedTokenList;

class TWorkbookGlobals;
class TSheetInfo;

// EXTERNSHEET (0x0017) as loaded; TReferences::AddExternRef reads its entries.
class TExternSheetRecord : public TRawRecordOf<TExternSheetRecord> {
public:
  static constexpr int32_t RecordId = 0x0017;
  using TRawRecordOf::TRawRecordOf;
};

// One EXTERNSHEET entry.
struct TExternRef {
  uint16_t SupBook = 0;
  int32_t FirstSheet = 0;
  int32_t LastSheet = 0;
  bool operator==(const TExternRef&) const = default;
};

class TExternRefList : public TSarvexObject {
public:
  // Sheet values that are not positions.
  static constexpr int32_t BookItself = 0xFFFE;
  static constexpr int32_t DeletedSheet = 0xFFFF;
  // Entries per EXTERNSHEET or CONTINUE record when the table is split.
  static constexpr int32_t EntriesPerRecord = 1370;

  void Add(const TExternRef& entry) { FList.push_back(entry); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  // Drops the entries from position count on.
  void Truncate(int32_t count) {
    if (count >= 0 && count < Get_Count()) FList.resize(static_cast<size_t>(count));
  }
  const TExternRef& Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)); }
  // The entries of the local book follow sheets inserted (count > 0) or deleted (count < 0) at
  // firstSheet.
  void InsertSheets(int32_t firstSheet, int32_t count, const TSupBookRecordList& supBooks);
  int64_t TotalSize() const;
  void SaveToStream(IDataStream& dataStream) const;

private:
  std::vector<TExternRef> FList;
};

class TReferences : public TSarvexObject, public IReferences {
public:
  TReferences();
  ~TReferences() override;
  TReferences(const TReferences&) = delete;
  TReferences& operator=(const TReferences&) = delete;

  // ---- loading and saving
  void AddSupBook(std::unique_ptr<TSupBookRecord> record);
  // Belongs to the last SUPBOOK; one before any SUPBOOK is kept aside for PlaceEarlyExternNames.
  void AddExternName(std::unique_ptr<TExternNameRecord> record);
  // At the end of the workbook globals: EXTERNNAME records that came before any SUPBOOK (JExcelAPI
  // writes a copied workbook's add-in function names there) go to the one add-in SUPBOOK that can
  // own them: the only add-in SUPBOOK, when it has no names of its own, or, when the file has
  // none, the add-in SUPBOOK that the EXTERNSHEET entries name just past the last one, which is
  // added. Returns how many were placed (0: there were none); raises the file-invalid error,
  // saying why, when no single add-in SUPBOOK can own them.
  int32_t PlaceEarlyExternNames();
  // XCT and CRN records belong to the last SUPBOOK; with none they are dropped.
  void AddCachedCells(std::unique_ptr<TBaseRecord> record);
  // Every entry of the record, across its CONTINUE records; a count past the bytes makes the
  // file invalid.
  void AddExternRef(const TxBaseRecord& externSheet);
  int64_t TotalSize() const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int32_t Get_ExternRefsCount() const { return FExternRefs->Get_Count(); }
  int32_t Get_SupBookCount() const { return FSupBooks->Get_Count(); }
  TSupBookRecord& GetSupBookRecord(int32_t sb) const;
  const TExternRef& GetExternRef(int32_t xs) const;
  // What is wrong with the references of a formula read from a file, to follow "its formula": a
  // 3-D reference or external name past the EXTERNSHEET list, or naming an entry of it that lies
  // past the SUPBOOK list. Empty when nothing is.
  std::u16string FormulaReferenceFault(const TParsedTokenList& tokens) const;

  // ---- queries (sb: SUPBOOK position; xs: EXTERNSHEET index)
  bool IsLocal(int32_t sb) const;
  bool IsAddin(int32_t sb) const;
  std::u16string BookName(int32_t sb) const;
  bool IsLocalSheet(int32_t xs) const override;
  bool IsListedSheet(int32_t xs) const override { return xs >= 0 && xs < Get_ExternRefsCount(); }
  bool IsAddinSheet(int32_t xs) const override;
  int32_t GetSupBook(int32_t xs) const;
  int32_t GetJustOneSheet(int32_t xs) const;
  TSheetRange GetAllSheets(int32_t xs) const;
  void GetSheetsFromExternSheet(int32_t xs, int32_t& firstSheet, int32_t& lastSheet, bool& externalBook,
                                std::u16string& bookName) const;
  void GetSheetNames(int32_t xs, const TWorkbookGlobals* globals, std::u16string& firstName,
                     std::u16string& lastName) const;
  // The text in front of "!" in a formula, "!" included; empty when there is none.
  std::u16string GetSheetName(int32_t xs, const TWorkbookGlobals* globals, bool nameForm, bool keepBookNames,
                              bool xlsxForm) const;
  // nameIndex is 0-based; a negative xs means this workbook.
  std::u16string GetName(int32_t xs, int32_t nameIndex, const TWorkbookGlobals* globals, bool forXlsx) const;
  std::u16string GetSheetFromName(int32_t xs, int32_t nameIndex, const TWorkbookGlobals* globals) const;
  // nameIndex is 1-based.
  void GetExternName(int32_t xs, int32_t nameIndex, std::u16string& bookName, int32_t& sheetIndex,
                     std::u16string& name) const;
  int32_t FindExternSheet(int32_t sb, int32_t firstSheet, int32_t lastSheet) const;
  // The entry for one sheet of this workbook, -1 when there is none.
  int32_t FindLocalSheet(int32_t sheet) const {
    return FLocalSupBook < 0 ? -1 : FindExternSheet(FLocalSupBook, sheet, sheet);
  }
  int32_t FindExternName(int32_t sb, const TExternNameRecord& record) const;

  // ---- finding or adding entries; each returns an EXTERNSHEET index
  void EnsureLocalSupBook(int32_t sheetCount);
  int32_t AddSheet(int32_t sheetCount, int32_t sheet) { return AddSheet(sheetCount, sheet, sheet); }
  int32_t AddSheet(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet);
  int32_t EnsureSupBook(std::u16string_view fileName, std::u16string_view firstSheetName,
                        std::u16string_view lastSheetName, int32_t& firstSheet, int32_t& lastSheet);
  int32_t AddSheetFromExternalFile(std::u16string_view fileName, std::u16string_view firstSheetName,
                                   std::u16string_view lastSheetName);
  // -1 for a SUPBOOK position outside the list, or the file-invalid error when raiseErrors.
  int32_t AddSheetFromXlsxFile(bool raiseErrors, int32_t sb, std::u16string_view firstSheetName,
                               std::u16string_view lastSheetName);
  int32_t EnsureAddinSupBook();
  int32_t EnsureExternAddin(int32_t sb, std::u16string_view functionName);
  void AddAddinExternalName(std::u16string_view functionName, int32_t& externSheet, int32_t& nameIndex);
  int32_t EnsureExternName(int32_t xs, std::u16string_view name);

  // ---- copying between workbooks (this is the destination)
  int32_t CopySheet(int32_t xs, const TSheetInfo& context);
  int32_t CopySupBook(const TSheetInfo& context, const TExternRef& sourceEntry);
  int32_t CopyExternName(int32_t xs, int32_t& nameIndex, const TSheetInfo& context);

  // ---- sheets inserted (count > 0) or deleted (count < 0)
  void InsertSheets(int32_t firstSheet, int32_t count);

  // How many SUPBOOK records and EXTERNSHEET entries there are, to drop those an operation that
  // fails midway added.
  struct TCounts {
    int32_t SupBooks = 0;
    int32_t ExternRefs = 0;
  };
  TCounts Counts() const { return TCounts{FSupBooks->Get_Count(), FExternRefs->Get_Count()}; }
  void RestoreCounts(const TCounts& counts) {
    FExternRefs->Truncate(counts.ExternRefs);
    FSupBooks->Truncate(counts.SupBooks);
    if (FLocalSupBook >= counts.SupBooks) FLocalSupBook = -1;
  }

private:
  void CheckExternSheet(int32_t xs) const;
  // The entry's SUPBOOK; a position outside the list (a damaged file) raises the range error.
  TSupBookRecord& EntryBook(const TExternRef& entry) const;
  int32_t FindOrAdd(int32_t sb, int32_t firstSheet, int32_t lastSheet);

  std::unique_ptr<TSupBookRecordList> FSupBooks;
  // EXTERNNAME records read before any SUPBOOK, until PlaceEarlyExternNames.
  std::vector<std::unique_ptr<TExternNameRecord>> FEarlyExternNames;
  std::unique_ptr<TExternRefList> FExternRefs;
  int32_t FLocalSupBook = -1;
};

} // namespace sarvex
