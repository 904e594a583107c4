#pragma once
// Workbooks for the drawing tests: new ones and samples opened with the drawing layer, saved and
// opened again; and the message of what an action raises.
#include <exception>
#include <filesystem>
#include <functional>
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

inline std::unique_ptr<TXlsFile> NewBook(int32_t sheets = 1) {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->NewFile(sheets);
  return xls;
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

// The what() of the exception the action throws, empty when it throws none.
inline std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

} // namespace sarvex::test
