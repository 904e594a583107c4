#pragma once
// The two structures that keep track of a sheet's formulas. While a BIFF8 sheet is read, the
// shared formulas (SHRFMLA) are kept by the key of their first cell so that every member becomes
// an ordinary formula as soon as it is read; nothing of the sharing survives loading. For the
// life of a sheet, the formula cache lists every formula record of its cell store in a list
// linked through the records themselves, so structural edits and calculations reach them all.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/ParsedTokenList.h"

namespace sarvex {

class TFormulaRecord;
class TSheetInfo;
class TDeletedRanges;
class TWorkbookGlobals;

class TSharedFormula {
public:
  // Reads the tokens of a SHRFMLA body (length at offset 8, tokens from offset 10) in
  // shared-formula form; tokens that do not fit the body make the file invalid.
  TSharedFormula(TWorkbookGlobals* globals, uint64_t key, std::span<const uint8_t> body);
  TSharedFormula(uint64_t key, std::unique_ptr<TParsedTokenList> tokens) : Key(key), Tokens(std::move(tokens)) {}

  uint64_t Key;
  std::unique_ptr<TParsedTokenList> Tokens;
};

class TShrFmlaRecordList {
public:
  // Keeps the shared formula already listed under the same key; returns the one in force.
  TSharedFormula* Add(std::unique_ptr<TSharedFormula> formula);
  bool TryGetValue(uint64_t key, TSharedFormula*& formula) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

private:
  std::unordered_map<uint64_t, std::unique_ptr<TSharedFormula>> FItems;
};

class TFormulaCache {
public:
  TFormulaCache() = default;
  TFormulaCache(const TFormulaCache&) = delete;
  TFormulaCache& operator=(const TFormulaCache&) = delete;

  // Appends a formula; it must not be in the cache already.
  void Add(TFormulaRecord* formula);
  // Unlinks a formula that is in the cache and clears its links.
  void Delete(TFormulaRecord* formula);
  bool Contains(const TFormulaRecord* formula) const;
  // Forgets every formula (the store drops its cells).
  void Clear();
  TFormulaRecord* First() const { return FFirst; }
  TFormulaRecord* Last() const { return FLast; }
  int32_t Count() const;
  bool IsEmpty() const { return FFirst == nullptr; }

  void ArrangeInsertRangeRows(const TXlsCellRange& range, int32_t rowCount, TSheetInfo& sheetInfo);
  void ArrangeInsertRangeCols(const TXlsCellRange& range, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeInsertSheet(TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  void ClearResults();
  void CleanFlags();
  // The 1-based first cells of the what-if tables, in cache order, without sheet names.
  std::vector<TCellAddress> GetTables() const;

private:
  TFormulaRecord* FFirst = nullptr;
  TFormulaRecord* FLast = nullptr;
};

} // namespace sarvex
