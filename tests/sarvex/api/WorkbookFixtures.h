#pragma once
// Workbooks for tests of what saves and edits do with the members of the model: sample files of
// the corpus, and the model behind a workbook object, for members the workbook object cannot add
// yet. The XLSX writer is the one place where the object hands its model out, so a save into
// memory through a writer that only keeps the model reaches it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxWriterFactory.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"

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

// Opens an XLS sample of the corpus; false when it is missing.
inline bool OpenSample(TXlsFile& xls, const std::string& name) {
  const std::filesystem::path file = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / name;
  if (!std::filesystem::exists(file)) return false;
  xls.Open(morvaine::runtime::Utf8ToUtf16(file.string()));
  return true;
}

// Appends a record of that id with a zero body, standing for a member kept as records.
inline void AddRecord(TMiscRecordList& list, int32_t id, size_t size) {
  list.Add(std::make_unique<TxBaseRecord>(id, std::vector<uint8_t>(size, 0)));
}

// Gives the sheet a protected range "Editable" over A1:B2.
inline void AddProtectedRange(TSheet& sheet) {
  TProtectedRange range;
  range.Name = u"Editable";
  const TXlsCellRange cells(0, 0, 1, 1);
  range.Set_Ranges(std::span(&cells, 1));
  sheet.Protection->ProtectedRanges->Add(range);
}

} // namespace sarvex::test
