// The active sheet's protected ranges and auto-filter through the API (1-based), and what of them
// an XLS save cannot carry.
#include <algorithm>
#include <cstdio>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {
TProtectedRangeList& ProtectedRanges(TSheet& sheet) {
  if (!sheet.Protection) sheet.Protection = std::make_unique<TSheetProtection>();
  return *sheet.Protection->ProtectedRanges;
}
// Empty, or the 16-bit hash as hexadecimal text (a file may give up to 32 bits).
bool IsHashText(std::u16string_view text) {
  if (text.size() > 8) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}
} // namespace

int32_t TXlsFile::GetProtectedRangeCount() { return ProtectedRanges(Sheet(FActiveSheet)).Get_Count(); }

TProtectedRange TXlsFile::GetProtectedRange(int32_t index) {
  const TProtectedRangeList& list = ProtectedRanges(Sheet(FActiveSheet));
  CheckRange(index, 1, list.Get_Count(), TVevParam::Index);
  TProtectedRange range = list.Get_Item(index - 1);
  std::vector<TXlsCellRange> areas;
  for (const TXlsCellRange& a : range.Get_Ranges()) areas.push_back(a.Inc());
  if (!areas.empty()) range.Set_Ranges(areas);
  return range;
}

void TXlsFile::AddProtectedRange(const TProtectedRange& range) {
  TProtectedRangeList& list = ProtectedRanges(Sheet(FActiveSheet));
  if (range.Get_Ranges().empty()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"range.Ranges"});
  std::vector<TXlsCellRange> areas;
  for (const TXlsCellRange& a : range.Get_Ranges()) {
    const TXlsCellRange ordered(std::min(a.Top, a.Bottom), std::min(a.Left, a.Right), std::max(a.Top, a.Bottom),
                                std::max(a.Left, a.Right));
    CheckRowAndCol(ordered.Top, ordered.Left);
    CheckRowAndCol(ordered.Bottom, ordered.Right);
    areas.push_back(ordered.Dec());
  }
  TProtectedRange copy = range.Clone();
  copy.Set_Ranges(areas);
  if (!copy.Password().empty()) {
    // The model keeps the hash the file formats store, never the password as typed.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(TPasswordHash::CalcHash(copy.Password())));
    copy.Set_PasswordHash(std::u16string(hex, hex + 4));
  } else if (!IsHashText(copy.Get_PasswordHash())) {
    throw EConvertError(u"'" + copy.Get_PasswordHash() + u"' is not a valid hexadecimal value");
  }
  list.Add(copy);
}

void TXlsFile::DeleteProtectedRange(int32_t index) {
  TProtectedRangeList& list = ProtectedRanges(Sheet(FActiveSheet));
  CheckRange(index, 1, list.Get_Count(), TVevParam::Index);
  list.Delete(index - 1);
}

void TXlsFile::ClearProtectedRanges() { ProtectedRanges(Sheet(FActiveSheet)).Clear(); }

void TXlsFile::SetAutoFilter(int32_t row, int32_t col1, int32_t col2) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col1);
  CheckRowAndCol(row, col2);
  sheet.SetAutoFilter(FActiveSheet - 1, row - 1, col1 - 1, col2 - 1);
}

void TXlsFile::RemoveAutoFilter() { Sheet(FActiveSheet).RemoveAutoFilter(); }

bool TXlsFile::HasAutoFilter() { return Sheet(FActiveSheet).HasAutoFilter(); }

bool TXlsFile::HasAutoFilter(int32_t sheet, int32_t row, int32_t col) {
  TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, col);
  return s.HasAutoFilter(sheet - 1, row - 1, col - 1);
}

TXlsCellRange TXlsFile::GetAutoFilterRange() {
  const TXlsCellRange range = Sheet(FActiveSheet).GetAutoFilterRange(FActiveSheet - 1);
  return range.IsNull() ? range : range.Inc();
}

// An XLSX source may bring filter criteria no AUTOFILTER record holds (more than two values, date
// groups, dynamic, colour or icon filters): XLS keeps those in AUTOFILTER12 records, which Sarvex
// does not make from them yet, so they are left out, one report per column, and the rows they hid
// stay hidden. Protected ranges whose password is a hash of the package form (XLS holds only its
// own 16-bit hash), or with a text security descriptor (XLS holds a binary one, which Sarvex does
// not make from the text), refuse the save.
void TXlsFile::RefuseFiltersAndRangesNotInXls() const {
  std::vector<TMemberUse> uses, leftOut;
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    const TSheet& sheet = *FWorkbook->Sheets->Get_Item(i);
    if (sheet.SortAndFilter) {
      const TXlsCellRange range = sheet.GetAutoFilterRange(i);
      for (const int32_t column : sheet.SortAndFilter->AutoFilter->XmlCriteriaNotInXls())
        TMemberGuard::Add(leftOut,
                          column < 0 || range.IsNull()
                              ? std::u16string(u"auto-filter criteria")
                              : u"auto-filter criteria of column " + TCellAddress::EncodeColumn(range.Left + column + 1),
                          i, 1, u"Sarvex does not write them to XLS yet: an AUTOFILTER record holds two conditions");
    }
    if (!sheet.Protection) continue;
    const TProtectedRangeList& list = *sheet.Protection->ProtectedRanges;
    int32_t descriptors = 0;
    for (int32_t k = 0; k < list.Get_Count(); ++k)
      if (!list.Get_Item(k).SecurityDescriptor.empty()) ++descriptors;
    TMemberGuard::Add(uses, u"hashed protected-range passwords", i, list.HashedCount());
    TMemberGuard::Add(uses, u"protected-range security descriptors", i, descriptors);
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses,
                          u"an XLS file holds its own 16-bit password hash and binary security descriptors, which Sarvex "
                          u"does not make from these");
  TMemberGuard::ReportLeftOut(*FWorkbook, leftOut, u"XLS");
}

} // namespace sarvex
