/*
 * Validates and compares protected ranges, and answers a protection object's questions about the
 * workbook by asking the owning file each time, so those getters need an owner that is set and
 * alive.
 */
#include "sarvex/core/Protection.h"

#include <algorithm>

#include "runtime/StrUtils.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

void TProtectedRange::Set_Ranges(std::span<const TXlsCellRange> aRanges) {
  if (aRanges.empty()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"aRanges"});
  for (size_t i = 0; i < aRanges.size(); ++i)
    if (aRanges[i].IsNull())
      TVevMessages::ThrowException(VevErr::ParameterNull,
                                   {u"aRanges[" + morvaine::runtime::IntToStr(static_cast<int64_t>(i)) + u"]"});
  // Reached only after the whole list has been checked, so a refused list leaves the earlier
  // ranges in place.
  FRanges.assign(aRanges.begin(), aRanges.end());
}

bool TProtectedRange::SameRanges(std::span<const TXlsCellRange> a, std::span<const TXlsCellRange> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return TXlsCellRange::Equals(x, y);
         });
}

// The typed password and the hash are compared separately, so a range holding a password as text
// differs from one holding only its hash.
bool TProtectedRange::Equals(const TProtectedRange& a, const TProtectedRange& b) {
  return a.FPassword == b.FPassword && SameRanges(a.FRanges, b.FRanges) && a.Name == b.Name &&
         a.FPasswordHash == b.FPasswordHash && a.ExtraText == b.ExtraText &&
         a.SecurityDescriptor == b.SecurityDescriptor && a.FSecurityDescriptorXLS == b.FSecurityDescriptorXLS;
}

bool TProtection::Get_RecommendReadOnly() const { return FXls->Get_RecommendReadOnly(); }
bool TProtection::Get_HasWorkbookPassword() const { return FXls->Get_HasWorkbookPassword(); }
bool TProtection::Get_HasSharedWorkbookPassword() const { return FXls->Get_HasSharedWorkbookPassword(); }

} // namespace sarvex
