#pragma once
// The least of a workbook that writers and cell formats ask about: one sheet named "Sheet1", no
// passwords, the 1900 date system and no other workbooks. Fakes derive from it and add the rest.
#include <string>
#include <string_view>

#include "sarvex/core/ExcelFile.h"

namespace sarvex::test {

class TOneSheetWorkbook : public TExcelFile {
public:
  using TExcelFile::GetSheetIndex;
  int32_t Get_SheetCount() override { return 1; }
  bool Get_HideZeroValues() override { return false; }
  bool Get_RecommendReadOnly() override { return false; }
  bool Get_HasWorkbookPassword() override { return false; }
  bool Get_HasSharedWorkbookPassword() override { return false; }
  bool Get_OptionsDates1904() override { return false; }
  std::u16string GetSheetName(int32_t) override { return u"Sheet1"; }
  int32_t GetSheetIndex(std::u16string_view, bool) override { return 1; }
  TExcelFile* GetSupportingFile(std::u16string_view) override { return nullptr; }
};

} // namespace sarvex::test
