#pragma once
// Workbooks for the drawing tests: new ones and samples opened with the drawing layer, saved and
// opened again; and the message of what an action raises.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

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

// The anchors of the objects of a sheet's drawing (the sheet counted from 0) in drawing order, as
// "row1,col1:row2,col2" (0-based).
inline std::vector<std::string> Anchors(TXlsFile& xls, int32_t sheet) {
  auto& drawing = dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(sheet)->Drawing);
  std::vector<std::string> out;
  for (const TEscherBaseClientAnchorRecord* a : drawing.DwgCache->Anchor->Items())
    if (const auto* image = dynamic_cast<const TEscherImageAnchorRecord*>(a))
      out.push_back(std::to_string(image->Row1) + "," + std::to_string(image->Col1) + ":" +
                    std::to_string(image->Row2) + "," + std::to_string(image->Col2));
  return out;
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
