/*
 * Resolves structured references to a sheet and a 0-based cell area for formulas saved as BIFF8.
 * The work takes two passes: EnsureSheets walks the workbook's formulas before the save and adds
 * the sheet entries, then Resolve looks them up and adds none itself. Both passes go through
 * Locate, so they agree on the sheet each reference needs. A reference that denotes no cells falls
 * back to sheet 0, which keeps its error area tied to a real entry.
 */
#include "sarvex/workbook/StructRefAreas.h"

#include <memory>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/workbook/ArrayRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

// A false result leaves sheet and area as the caller set them, because they are assigned only
// after the last check.
bool TStructRefAreas::Locate(TStructRefToken& token, int32_t& sheet, TXlsCellRange& area) const {
  TExcelFile* xls = FGlobals ? FGlobals->Workbook : nullptr;
  if (!xls) return false;
  const TFormulaValue value = token.EvaluateRef(xls, FRow);
  if (!value.IsCellRange()) return false;
  const TAddressList corners = value.AsCellRange();
  if (!corners || corners->size() != 2) return false;
  const TAddress& first = (*corners)[0];
  const TAddress& last = (*corners)[1];
  // A table of another workbook has no area here.
  if (first.Xls != xls || first.Sheet < 1 || first.Sheet != last.Sheet) return false;
  // EvaluateRef gives 1-based addresses. Sheet 2, rows 2 to 10, columns 1 to 3 becomes sheet 1 and
  // the area (1, 0, 9, 2).
  sheet = first.Sheet - 1;
  area = TXlsCellRange(first.Row - 1, first.Col - 1, last.Row - 1, last.Col - 1);
  return true;
}

bool TStructRefAreas::Resolve(TStructRefToken& token, int32_t& externSheet, TXlsCellRange& area) {
  TReferences* references = FGlobals ? FGlobals->References.get() : nullptr;
  int32_t sheet = 0;
  bool found = Locate(token, sheet, area);
  int32_t xs = found && references ? references->FindLocalSheet(sheet) : -1;
  if (xs < 0) {
    // No entry was made for it before the save: the area cannot be named.
    found = false;
    xs = references ? references->FindLocalSheet(0) : -1;
  }
  externSheet = xs < 0 ? 0 : xs;
  if (!found && FReport) {
    const std::u16string text = token.GetText(false, FGlobals ? FGlobals->Workbook : nullptr);
    TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
        u"The structured reference " + text + u" is saved as #REF!: it denotes no cells of this workbook.", u"",
        u"structured reference " + text, u"", u"it denotes no cells of this workbook: saved as #REF!"));
  }
  return found;
}

void TStructRefAreas::EnsureSheets(TParsedTokenList& tokens) {
  TReferences& references = *FGlobals->References;
  const int32_t sheetCount = FGlobals->Get_SheetCount();
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    auto* token = dynamic_cast<TStructRefToken*>(tokens.GetToken(i));
    if (!token) continue;
    int32_t sheet = 0;
    TXlsCellRange area;
    // Resolve asks for sheet 0 when a reference has no area, so that entry is needed here too.
    if (!Locate(*token, sheet, area)) sheet = 0;
    references.AddSheet(sheetCount, sheet);
  }
}

void TStructRefAreas::EnsureSheets(TWorkbook& workbook) {
  TWorkbookGlobals* globals = workbook.Globals.get();
  if (!globals || !globals->References) return;
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(s);
    if (!sheet.Cells) continue;
    for (TFormulaRecord* f = sheet.Cells->FormulaCache().First(); f; f = f->Next) {
      // The row goes into evaluating the reference, so each formula needs its own resolver.
      // Reporting stays off, otherwise this pass would trace the same reference that Resolve
      // reports.
      TStructRefAreas areas(globals, f->Row, false);
      if (f->Tokens) areas.EnsureSheets(*f->Tokens);
      if (f->Array && f->Array->Formula) areas.EnsureSheets(*f->Array->Formula);
    }
  }
  TNameRecordList& names = *globals->Names;
  TStructRefAreas areas(globals, -1, false);
  for (int32_t i = 0; i < names.Get_Count(); ++i)
    if (TParsedTokenList* tokens = names.Get_Item(i)->Get_Formula()) areas.EnsureSheets(*tokens);
}

} // namespace sarvex
