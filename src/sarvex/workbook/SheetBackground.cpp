/*
 * Walks the sheets ahead of a save and sorts their background pictures into two lists. Those on
 * dialog sheets go to leftOut and do not stop anything; those the target format cannot take are
 * gathered first and handed to TMemberGuard::RefuseAny together, after the loop, so one refusal
 * can cover several sheets.
 */
#include "sarvex/workbook/SheetBackground.h"

#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

bool Converts(const TBaseRecord& record, bool xlsx) {
  const auto* picture = dynamic_cast<const TBgPicRecord*>(&record);
  if (!picture) return false;
  if (xlsx) {
    TXlsImgType type = TXlsImgType::Unknown;
    // GetXlsxData sets type while it runs, so the call has to stay to the left of the test on
    // type.
    return !picture->GetXlsxData(type).empty() && type != TXlsImgType::Unknown;
  }
  try {
    return !picture->ToBitmap().empty();
  } catch (const ESarvexException&) {
    // A record whose pieces are shorter than the size it declares.
    return false;
  }
}

} // namespace

void RefuseUnconvertibleBackgrounds(const TWorkbook& workbook, bool xlsx, std::vector<TMemberUse>& leftOut) {
  std::vector<TMemberUse> refused;
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(s);
    if (!sheet.BackgroundPicture) continue;
    if (sheet.Get_SheetType() == TSheetType::Dialog) TMemberGuard::Add(leftOut, u"background picture", s, 1);
    else if (!Converts(*sheet.BackgroundPicture, xlsx)) TMemberGuard::Add(refused, u"background picture", s, 1);
  }
  TMemberGuard::RefuseAny(workbook, refused,
                          xlsx ? u"the picture cannot be converted to an image type XLSX stores"
                               : u"the picture cannot be converted to the bitmap XLS stores");
}

} // namespace sarvex
