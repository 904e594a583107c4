#pragma once
// The hidden command that turns a workbook whose active sheet is laid out as IIF import rows into
// tab-separated IIF text beside it: the cells are written as they are, row by row.
#include "app/CSVHelper.h"
#include "app/Platform.h"

#include <string>
#include <string_view>

namespace morvaine {

inline constexpr std::u16string_view CannotOpenExcelMessage =
    u"It looks like I cannot open this excel file. Please make sure it is not opened in Excel right now, otherwise "
    u"save it as CSV or copy to clipboard (press CTRL+A, then CTRL+C) and click Paste from clipboard here.";

class TExcelToIIF {
public:
  // The IIF file written for a workbook: the same path with the extension ".IIF".
  static std::u16string TargetOf(std::u16string_view workbookPath);
  // Opens the workbook (its format told by its content), asks before replacing an existing IIF
  // file, writes the active sheet as TAB-separated ANSI lines through a temporary file and a
  // rename, and reports "<target> is created.". IIF importers read ANSI only: when the code page
  // cannot hold the text of some cells, nothing is written and the message names them. A failure
  // shows the cannot-open message with the path and the reason and leaves any existing IIF file as
  // it was. The workbook object is released in every case.
  static void Convert(TPlatform& platform, const std::u16string& workbookPath, const TWorkbookFactory& makeWorkbook = NewLibraryWorkbook);
};

} // namespace morvaine
