#pragma once
// The output targets of the Convert action and their writers: five CSV layouts written as
// ANSI text, two workbook formats, and tab-separated text on the clipboard; plus the CSV field
// quoting and the naming of the output file.
#include "app/ParsedTransactionView.h"
#include "app/Platform.h"
#include "import/ParsedTransaction.h"
#include "sarvex/core/ExcelFile.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// Makes the empty workbook object of one workbook export.
using TWorkbookFactory = std::function<std::unique_ptr<sarvex::TExcelFile>()>;
// The spreadsheet library's own workbook object.
std::unique_ptr<sarvex::TExcelFile> NewLibraryWorkbook();

class TCSVHelper {
public:
  // Positions of the targets in the target list; every dispatch compares with these.
  static constexpr int RegularCSVIndex = 0;
  static constexpr int XLSXExcelIndex = 1;
  static constexpr int XLSExcelIndex = 2;
  static constexpr int QBOnlineIndex = 3;
  static constexpr int XeroIndex = 4;
  static constexpr int MintIndex = 5;
  static constexpr int POSHIndex = 6;
  static constexpr int ClipboardIndex = 7;
  static constexpr int TargetCount = 8;

  static constexpr std::array<std::u16string_view, TargetCount> TargetNames{
      u"Regular CSV", u"XLSX Excel", u"XLS Excel", u"CSV Quickbooks Online",
      u"CSV Xero",    u"Quicken Mac (CSV Mint)", u"POSH", u"Clipboard"};

  static constexpr std::u16string_view FailureMessage = u"Cannot save to this file";
  static constexpr std::u16string_view ClipboardFailureMessage = u"Cannot copy to the clipboard";
  // Convert with no transaction loaded writes nothing and says so.
  static constexpr std::u16string_view NothingToConvertMessage =
      u"There is nothing to convert: no transactions are loaded.";

  // Replaces the items with the target names, in list order.
  static void FillCSVTargets(std::vector<std::u16string>& items);
  // The message shown after a successful write of the target; empty for targets without one.
  static std::u16string_view SuccessHint(int target);

  // What a CSV file write tells the status line.
  using TStatusCallback = std::function<void(const std::u16string&)>;

  // Writes the target (CreateCSV with the ANSI code page), then: tells status in which encoding a
  // CSV file was written, opens the written file when asked (never for the clipboard), shows the
  // target's hint on success, and on failure shows a message; a file that could not be written
  // is named with the reason. Returns success.
  static bool SaveCSV(TPlatform& platform, const TParsedTransactionView& view, int target,
                      const std::vector<TParsedTransaction*>& list, const std::u16string& fileName,
                      bool openAfterSave, const TStatusCallback& status = {});

  // Writes one target. File targets are written in the code page, without byte-order mark, when
  // it holds every character of the text; otherwise the whole file is written in UTF-8 with a
  // byte-order mark (and *wroteUtf8 is set), so that no character becomes "?". Every line is
  // ended by LF; the write goes through a temporary file that replaces fileName only once
  // complete, so a failed write keeps the existing file. The workbook targets go to
  // CreateExcel. False for an unknown target or a clipboard that could not be set.
  // Throws runtime::EFileError when the file cannot be written.
  static bool CreateCSV(TPlatform& platform, const TParsedTransactionView& view, int target,
                        const std::vector<TParsedTransaction*>& list, const std::u16string& fileName,
                        const char* encoding, bool* wroteUtf8 = nullptr);
  // The status texts of a CSV file written in the ANSI code page and in UTF-8.
  static std::u16string WrittenInAnsiStatus(std::u16string_view fileName);
  static std::u16string WrittenInUtf8Status(std::u16string_view fileName);

  // An XLS sheet ends at row 65,536 and row 1 holds the header.
  static constexpr size_t XLSMaxTransactions = 65535;

  // The workbook targets: the regular layout in one sheet, saved as XLS or XLSX by the file
  // name's extension (else by the target). Every cell takes its column's type: texts stay
  // texts as they are, amounts, prices and quantities are numbers equal to the CSV text, dates
  // are date serials shown in the output date format, and an empty date is an empty cell. The
  // workbook is written completely before a temporary file beside fileName replaces it. Throws
  // runtime::EFileError, naming the file and the reason, when the workbook or the file cannot be
  // written (the old file then stays as it was), and before writing anything when an XLS file
  // would need more rows than a sheet holds.
  static bool CreateExcel(const TParsedTransactionView& view, int target, const std::vector<TParsedTransaction*>& list,
                          const std::u16string& fileName, const TWorkbookFactory& factory = NewLibraryWorkbook);

  // The whole text of a CSV or clipboard target: the header line, then one line per
  // transaction, fields quoted by PrepareCSVValue and separated by "," (TAB for the
  // clipboard, where a field holding a TAB is quoted too), every line followed by LF. Numbers use "." as the decimal point whatever the
  // view's locale. Empty for the workbook targets and unknown targets.
  static std::u16string OutputText(const TParsedTransactionView& view, int target,
                                   const std::vector<TParsedTransaction*>& list);
};

// One CSV field: double quotes doubled, and the whole value quoted when it holds a CR, LF,
// double quote or comma, or consists of 12 or more digits only (so that spreadsheets keep long
// references as text).
std::u16string PrepareCSVValue(std::u16string_view value);

// The output file proposed to the user for a target, from the path of the file loaded last.
struct TOutputFileProposal {
  std::u16string Folder;    // the folder of the loaded file
  std::u16string FileName;  // its base name (+ "-new" when the extensions agree) with the output extension
  std::u16string Extension; // ".CSV", ".xls" or ".xlsx"
  std::u16string Filter;    // "(*.CSV)|*.CSV"
};
std::u16string OutputExtension(int target);
TOutputFileProposal ProposeOutputFile(std::u16string_view loadedPath, int target);
// The name really written for the name chosen in the save dialog: kept as typed when its
// extension already is the target's, ignoring case ("out.csv"); otherwise its extension replaced
// by the target's output extension ("out.txt" -> "out.CSV").
std::u16string OutputFileName(std::u16string_view chosen, int target);

// The save dialog for the target, then the question before replacing an existing file: the
// question names the file really written (the chosen name with the output extension). Returns
// that name, or nothing when the user cancelled or declined to replace.
inline constexpr std::u16string_view SaveDialogTitle = u"Please select folder and filename to save";
std::optional<std::u16string> ChooseOutputFile(TPlatform& platform, std::u16string_view loadedPath, int target);
std::u16string OverwriteQuestion(std::u16string_view fileName);

} // namespace morvaine
