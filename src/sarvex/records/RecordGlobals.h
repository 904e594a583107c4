#pragma once
// What record writers read of a workbook's globals while they save. The workbook model implements
// it; the records sit below the model and know the globals only through it.
#include <cstdint>

namespace sarvex {

class TExcelFile;

class IRecordGlobals {
public:
  virtual ~IRecordGlobals() = default;

  // The workbook API object that owns the globals, or null.
  virtual TExcelFile* Get_RecordWorkbook() const = 0;
  // How many style formats begin the XF table, as the globals' last save wrote it.
  virtual int32_t Get_StyleFormatCount() const = 0;
};

} // namespace sarvex
