#pragma once
// Sample workbooks for the drawing tests: opened with the drawing layer, and saved and opened
// again.
#include <filesystem>
#include <memory>
#include <string>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"

namespace sarvex::test {

inline std::filesystem::path Corpus(const std::string& name) {
  return std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / (name + ".xls");
}

inline std::unique_ptr<TXlsFile> Open(const std::filesystem::path& path) {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->Open(path.u16string());
  return xls;
}

// Saved into the folder and opened again, on the same active sheet.
inline std::unique_ptr<TXlsFile> Reopen(TXlsFile& xls, const morvaine::test::TTempDir& temp) {
  const int32_t active = xls.Get_ActiveSheet();
  xls.AllowOverwrite = true;
  xls.Save(temp.U16("saved.xls"));
  auto result = Open(temp.Path / "saved.xls");
  result->Set_ActiveSheet(active);
  return result;
}

} // namespace sarvex::test
