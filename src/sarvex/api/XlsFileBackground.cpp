// The background picture of the active sheet.
#include "sarvex/api/XlsFile.h"

#include <vector>

#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetBackground.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

// Sets, returns and checks sheet background pictures. An empty span removes the active sheet's
// picture; other data is copied into a record owned by the sheet.
void TXlsFile::SetSheetBackground(std::span<const uint8_t> data) {
  TSheet& sheet = Sheet(FActiveSheet);
  if (data.empty()) {
    sheet.Set_BgPic(nullptr);
    return;
  }
  std::vector<uint8_t> picture(data.begin(), data.end());
  // The type is read while the buffer still holds the bytes; the next statement moves them into
  // the record.
  const TXlsImgType type = TImageUtils::GetImageType(picture);
  sheet.Set_BgPic(std::make_unique<TBgPicRecord>(type, std::move(picture)));
}

std::vector<uint8_t> TXlsFile::GetSheetBackground() {
  const TSheet& sheet = Sheet(FActiveSheet);
  // No picture, or a record of another class, gives null here and an empty vector to the caller.
  const auto* record = dynamic_cast<const TBgPicRecord*>(sheet.BackgroundPicture.get());
  if (!record) return {};
  TXlsImgType type = TXlsImgType::Unknown;
  return record->GetPicture(type);
}

void TXlsFile::RefuseUnwritableBackgrounds() const {
  std::vector<TMemberUse> leftOut;
  RefuseUnconvertibleBackgrounds(*FWorkbook, false, leftOut);
  TMemberGuard::ReportLeftOut(*FWorkbook, leftOut, u"XLS");
}

} // namespace sarvex
