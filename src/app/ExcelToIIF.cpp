#include "app/ExcelToIIF.h"

#include "runtime/FileName.h"
#include "runtime/Stream.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/CodePage.h"
#include "runtime/Unicode.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/EncodingHelper.h"

#include <exception>
#include <string>
#include <vector>

namespace morvaine {

namespace {

// IIF text is read by its importer in the Windows ANSI code page.
constexpr int32_t IIFCodePage = 1252;
// The most cells a message names one by one.
constexpr size_t MostCellsNamed = 20;

// The cells of the active sheet whose text the ANSI code page cannot hold, in the order they are
// written ("A5"), with the texts the delimited-text writer writes: the used range, hidden rows
// included.
std::vector<std::u16string> CellsNotInCodePage(sarvex::TExcelFile& book) {
  std::vector<std::u16string> cells;
  const int32_t sheet = book.Get_ActiveSheet();
  for (int32_t row = 1, rows = book.GetRowCount(sheet); row <= rows; ++row) {
    for (int32_t index = 1, count = book.ColCountInRow(row); index <= count; ++index) {
      const int32_t col = book.ColFromIndex(row, index);
      int32_t xf = -1;
      sarvex::TUIColor color = sarvex::TUIColor::Empty();
      const sarvex::TRichString text = book.GetStringFromCell(sheet, row, col, xf, color);
      if (!runtime::CodePageHolds(text.Value(), runtime::AnsiCodePage))
        cells.push_back(sarvex::TCellAddress(row, col).Get_CellRef());
    }
  }
  return cells;
}

// Why the IIF file is not written: the cells whose characters the code page lacks (the first ones by
// name, the rest counted), which the user can change and convert again.
std::u16string NotInCodePageMessage(const std::u16string& target, const std::vector<std::u16string>& cells) {
  std::u16string text = target + u" is not created: IIF files are read in the ANSI code page (Windows-1252), which "
                                 u"cannot hold every character of ";
  text += cells.size() == 1 ? u"cell " : u"cells ";
  for (size_t i = 0; i < cells.size() && i < MostCellsNamed; ++i) text += (i > 0 ? u", " : u"") + cells[i];
  if (cells.size() > MostCellsNamed)
    text += u" and " + runtime::IntToStr(static_cast<int64_t>(cells.size() - MostCellsNamed)) + u" more";
  text += u". Change those cells and convert again.";
  return text;
}

} // namespace

std::u16string TExcelToIIF::TargetOf(std::u16string_view workbookPath) {
  return runtime::ChangeFileExt(workbookPath, u".IIF");
}

void TExcelToIIF::Convert(TPlatform& platform, const std::u16string& workbookPath, const TWorkbookFactory& makeWorkbook) {
  const std::u16string target = TargetOf(workbookPath);
  // The file the failing step was working on, named in the message.
  std::u16string current = workbookPath;
  std::u16string detail;
  try {
    std::unique_ptr<sarvex::TExcelFile> book = makeWorkbook();
    {
      const std::string bytes = runtime::ReadFileBytes(runtime::Utf16ToUtf8(workbookPath));
      runtime::TMemoryStream input(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      book->Open(input);
    }
    // Characters the code page lacks would be lost in the IIF text: the cells are named instead, and
    // nothing is written.
    if (const std::vector<std::u16string> lost = CellsNotInCodePage(*book); !lost.empty()) {
      platform.MesBox(NotInCodePageMessage(target, lost), MB_ICONINFORMATION, u"");
      return;
    }
    if (runtime::FileExists(target) &&
        platform.MesBox(u"File " + target + u" exists. Overwrite?", MB_YESNO | MB_ICONQUESTION, u"") != mrYes)
      return;
    current = target;
    runtime::TMemoryStream output;
    const sarvex::TEncoding ansi(IIFCodePage);
    book->Save(output, sarvex::TFileFormats::Text, u'\t', &ansi);
    book.reset();
    // The existing file is replaced only once the new one is completely written.
    const auto data = output.Memory();
    runtime::WriteFileAtomically(runtime::Utf16ToUtf8(target),
                                 std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    platform.MesBox(target + u" is created.", MB_ICONINFORMATION, u"");
    return;
  } catch (const runtime::EFileError& e) {
    detail = runtime::Utf8ToUtf16(e.what());
  } catch (const std::exception& e) {
    detail = current + u": " + runtime::Utf8ToUtf16(e.what());
  }
  platform.MesBox(std::u16string(CannotOpenExcelMessage) + u"\n\n" + detail, MB_ICONINFORMATION, u"");
}

} // namespace morvaine
