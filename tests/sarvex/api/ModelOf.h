#pragma once
// The model behind a workbook object, for tests that give a workbook members the workbook object
// cannot add yet. The XLSX writer is the one place where the object hands its model out, so a
// save into memory through a writer that only keeps the model reaches it.
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxWriterFactory.h"

namespace sarvex::test {

inline TWorkbook& ModelOf(TXlsFile& xls) {
  struct TKeepModel : IXlsxWriterFactory {
    mutable TWorkbook* Model = nullptr;
    void SaveAsXlsx(TXlsFile&, TWorkbook& workbook, TFileProps&, TStream&, bool, bool) const override {
      Model = &workbook;
    }
  } keep;
  const IXlsxWriterFactory* writer = xls.XlsxWriter;
  xls.XlsxWriter = &keep;
  morvaine::runtime::TMemoryStream unused;
  xls.Save(unused, TFileFormats::Xlsx);
  xls.XlsxWriter = writer;
  return *keep.Model;
}

} // namespace sarvex::test
