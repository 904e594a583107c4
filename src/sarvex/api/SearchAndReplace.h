#pragma once
// Search and replace over the cells of the active sheet. TSearchAndReplace walks the existing
// cells of a range in one of two orders and hands each to a matcher: TSearch stops at the first
// match, TReplace plans a replacement for every match.
#include <cstdint>
#include <string>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/ReplaceAction.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TXlsFile;

// Holds the search value and options and decides whether a cell matches.
class TSearchOrReplace {
public:
  TSearchOrReplace(TXlsFile& workbook, const TSarvexFormatSettings& culture, const TCellValue& searchItem,
                   bool caseInsensitive, bool searchInFormulas, bool wholeCellContents);
  virtual ~TSearchOrReplace() = default;
  // Hands a matching cell to OnFound; true stops the walk.
  virtual bool Go(int32_t row, int32_t col, const TCellValue& value, int32_t xf);
  // Runs when a walk ends without a stop.
  virtual void Clear() {}

protected:
  virtual bool OnFound(int32_t row, int32_t col, const TCellValue& value, const TCellValue& compared, int32_t xf,
                       bool partial) = 0;
  bool ShowsDate(int32_t xf) const;

  TXlsFile& FWorkbook;
  const TSarvexFormatSettings& FCulture;
  bool FDates1904;
  TCellValue FSearchItem;
  bool FIsDateTime;
  TCellValue FSearchValue; // as cells hold it: dates are serial numbers
  std::u16string FSearchText; // the value's text when it is a string, else empty
  std::u16string FSimpleText;
  std::u16string FUpperText;
  bool FCaseInsensitive;
  bool FSearchInFormulas;
  bool FWholeCellContents;
};

class TSearch : public TSearchOrReplace {
public:
  using TSearchOrReplace::TSearchOrReplace;
  void Clear() override { Cell = TCellAddress(); }
  TCellAddress Cell; // empty while nothing was found

protected:
  bool OnFound(int32_t row, int32_t col, const TCellValue& value, const TCellValue& compared, int32_t xf,
               bool partial) override;
};

// Plans the replacement of every match; Apply writes them once the walk is over, so writing
// never disturbs the cells being walked.
class TReplace : public TSearchOrReplace {
public:
  TReplace(TXlsFile& workbook, const TSarvexFormatSettings& culture, const TCellValue& searchItem,
           const TCellValue& newValue, bool caseInsensitive, bool searchInFormulas, bool wholeCellContents,
           TReplaceCallback action);
  // Writes the planned replacements; returns how many there were.
  int32_t Apply();

protected:
  bool OnFound(int32_t row, int32_t col, const TCellValue& value, const TCellValue& compared, int32_t xf,
               bool partial) override;

private:
  struct TPlanned {
    int32_t Row, Col, XF;
    TCellValue Value;
  };
  TCellValue FNewValue;
  TRichString FNewText;
  TReplaceCallback FAction;
  std::vector<TPlanned> FPlanned;
};

struct TSearchAndReplace {
  // Walks the cells of the range (a null range: the used area) after the start cell (empty: from
  // the top-left), by rows of cells or, with byRows, down each column in turn.
  static void Search(TXlsFile& workbook, const TXlsCellRange& range, const TCellAddress& start, bool byRows,
                     TSearchOrReplace& matcher);
};

} // namespace sarvex
