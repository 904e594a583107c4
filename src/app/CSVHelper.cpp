/*
 * Turns a list of parsed transactions into comma-separated text, tab-separated clipboard text or
 * an Excel workbook, and works out the name of the output file. SaveCSV drives the export: it
 * calls CreateCSV, which hands workbook targets to CreateExcel and has OutputText build the
 * complete text in memory for the others. It then reports the outcome through the platform object.
 * ChooseOutputFile belongs before that, because CreateCSV puts no question to the user about a
 * file that already exists. The target number selects the columns, separator, extension and
 * messages throughout.
 */
#include "app/CSVHelper.h"

#include "runtime/FileName.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/CodePage.h"
#include "runtime/Unicode.h"

namespace morvaine {

namespace {

constexpr std::u16string_view MintHint =
    u"Copy the CSV file to your Mac, start Quicken 2015 or later for Mac and choose File, Import, "
    u"Mint.com (CSV file) to import it.";

struct TTargetInfo {
  std::u16string_view Hint;
};

// Indexed by target number, so the order of the entries must follow the index constants of
// TCSVHelper. An empty hint makes SaveCSV show no message after a successful export.
constexpr std::array<TTargetInfo, TCSVHelper::TargetCount> Targets{{
    {u""},
    {u""},
    {u""},
    {u"Open QB Online, Click Transactions, Import transactions, Import from other sources."},
    {u"Open Xero and import the CSV file."},
    {MintHint},
    {u""},
    {u"Switch to Excel or other spreadhseet software and click Paste or CTRL+V on PC or Command+V on Mac."},
}};

bool IsWorkbookTarget(int target) {
  return target == TCSVHelper::XLSExcelIndex || target == TCSVHelper::XLSXExcelIndex;
}

// One field appended to a CSV or clipboard line, quoted as PrepareCSVValue quotes it. A field holding
// the TAB of the clipboard text would split into two cells and shift the rest of the row, so on the
// clipboard it is quoted as well.
void AppendField(std::u16string& out, std::u16string_view value, bool quoteTabs) {
  bool needsQuotes = false;
  bool digitsOnly = !value.empty();
  for (const char16_t c : value) {
    if (c == u'\r' || c == u'\n' || c == u'"' || c == u',' || (quoteTabs && c == u'\t')) needsQuotes = true;
    if (c < u'0' || c > u'9') digitsOnly = false;
  }
  // A value of twelve or more digits and nothing else is quoted although CSV does not need it:
  // 123456789012 gets quotes, while 12345678901 and -123456789012 do not, the latter because the
  // minus sign clears digitsOnly.
  if (digitsOnly && value.size() > 11) needsQuotes = true;
  if (!needsQuotes) {
    out.append(value);
    return;
  }
  out += u'"';
  // A quote inside the field is doubled, so a"b is written as "a""b".
  for (const char16_t c : value) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
}

// The separator also tells AppendField whether tabs need quoting: a TAB separator means clipboard
// text.
void AppendLine(std::u16string& out, const std::vector<std::u16string>& fields, char16_t separator) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    AppendField(out, fields[i], separator == u'\t');
  }
  out += u'\n';
}

} // namespace

void TCSVHelper::FillCSVTargets(std::vector<std::u16string>& items) {
  items.assign(TargetNames.begin(), TargetNames.end());
}

std::u16string_view TCSVHelper::SuccessHint(int target) {
  // Guards the array access below; an unknown target simply has no hint.
  if (target < 0 || target >= TargetCount) return {};
  return Targets[static_cast<size_t>(target)].Hint;
}

std::u16string TCSVHelper::OutputText(const TParsedTransactionView& view, int target,
                                      const std::vector<TParsedTransaction*>& list) {
  // Workbook targets have no text form and yield an empty string, the same as an unknown target.
  if (target < 0 || target >= TargetCount || IsWorkbookTarget(target)) return {};
  // Numbers are written with a decimal point in every locale: a copy of the view with its own
  // conventions, nothing process-wide.
  TParsedTransactionView w = view;
  runtime::TFormatSettings fs = view.FormatSettings();
  fs.DecimalSeparator = u'.';
  w.SetFormatSettings(fs);

  const char16_t separator = target == ClipboardIndex ? u'\t' : u',';
  std::u16string out;
  // Room for about 256 characters per transaction, which spares repeated regrowth on long lists;
  // longer rows still fit, since the string grows as needed.
  out.reserve(list.size() * 256 + 1024);
  switch (target) {
  case MintIndex: AppendLine(out, TParsedTransactionView::MintHeader(), separator); break;
  case QBOnlineIndex: AppendLine(out, TParsedTransactionView::QBHeader(), separator); break;
  case XeroIndex: AppendLine(out, TParsedTransactionView::XeroHeader(), separator); break;
  case POSHIndex: AppendLine(out, TParsedTransactionView::POSHHeader(), separator); break;
  // Targets without a layout of their own, the clipboard included, share this header. Its columns
  // must stay in step with the values ForEachRowValue delivers below.
  default: AppendLine(out, TParsedTransactionView::Header(), separator); break;
  }
  for (const TParsedTransaction* T : list) {
    // A null entry is left out entirely and produces no blank row.
    if (!T) continue;
    switch (target) {
    case MintIndex: AppendLine(out, w.MintRow(*T), separator); break;
    case QBOnlineIndex: AppendLine(out, w.QBRow(*T), separator); break;
    case XeroIndex: AppendLine(out, w.XeroRow(*T), separator); break;
    case POSHIndex: AppendLine(out, w.POSHRow(*T), separator); break;
    default: {
      bool first = true;
      // The values go straight into the output, without building a vector of strings for the row
      // as the other layouts do. The separator is written before each value except the first, so
      // none trails at the end of the line.
      w.ForEachRowValue(*T, true, [&](std::u16string_view value) {
        if (!first) out += separator;
        first = false;
        AppendField(out, value, separator == u'\t');
      });
      out += u'\n';
      break;
    }
    }
  }
  return out;
}

// Returns false for an unknown target or when the clipboard or workbook step reports failure. A
// failed text file write arrives as an exception instead, which SaveCSV catches as EFileError.
bool TCSVHelper::CreateCSV(TPlatform& platform, const TParsedTransactionView& view, int target,
                           const std::vector<TParsedTransaction*>& list, const std::u16string& fileName,
                           const char* encoding, bool* wroteUtf8) {
  // Cleared before any return, so the caller can read the flag whichever branch is taken.
  if (wroteUtf8) *wroteUtf8 = false;
  if (IsWorkbookTarget(target)) return CreateExcel(view, target, list, fileName);
  if (target < 0 || target >= TargetCount) return false;
  const std::u16string text = OutputText(view, target, list);
  if (target == ClipboardIndex) return platform.SetClipboardText(text);
  const std::string path = runtime::Utf16ToUtf8(fileName);
  // The encoding is decided for the whole text: a single character outside the code page switches
  // the complete file to UTF-8.
  if (runtime::CodePageHolds(text, encoding)) {
    runtime::WriteFileAtomically(path, runtime::EncodeCodePage(text, encoding));
    return true;
  }
  // Text the code page lacks would become "?": the whole file goes in UTF-8 instead, marked so that
  // spreadsheets and importers tell it from ANSI.
  runtime::WriteFileAtomically(path, "\xEF\xBB\xBF" + runtime::Utf16ToUtf8(text));
  if (wroteUtf8) *wroteUtf8 = true;
  return true;
}

std::u16string TCSVHelper::WrittenInAnsiStatus(std::u16string_view fileName) {
  return std::u16string(fileName) + u" is written in the ANSI code page (Windows-1252).";
}

std::u16string TCSVHelper::WrittenInUtf8Status(std::u16string_view fileName) {
  return std::u16string(fileName) +
         u" is written in UTF-8 with a byte-order mark: the ANSI code page (Windows-1252) cannot hold all of its text.";
}

bool TCSVHelper::SaveCSV(TPlatform& platform, const TParsedTransactionView& view, int target,
                         const std::vector<TParsedTransaction*>& list, const std::u16string& fileName,
                         bool openAfterSave, const TStatusCallback& status) {
  bool ok = false;
  bool utf8 = false;
  try {
    ok = CreateCSV(platform, view, target, list, fileName, runtime::AnsiCodePage, &utf8);
  } catch (const runtime::EFileError& e) {
    platform.ShowMessage(std::u16string(FailureMessage) + u":\n" + fileName + u"\n" + runtime::Utf8ToUtf16(e.Reason()));
    return false;
  }
  if (!ok) {
    platform.ShowMessage(std::u16string(target == ClipboardIndex ? ClipboardFailureMessage : FailureMessage));
    return false;
  }
  // Only text files have an encoding worth reporting; the clipboard and workbooks are left out.
  if (status && target != ClipboardIndex && !IsWorkbookTarget(target))
    status(utf8 ? WrittenInUtf8Status(fileName) : WrittenInAnsiStatus(fileName));
  if (openAfterSave && target != ClipboardIndex && !fileName.empty()) platform.OpenFile(fileName);
  const std::u16string_view hint = SuccessHint(target);
  if (!hint.empty()) platform.ShowMessage(std::u16string(hint));
  return true;
}

std::u16string PrepareCSVValue(std::u16string_view value) {
  std::u16string r;
  AppendField(r, value, false);
  return r;
}

std::u16string OutputExtension(int target) {
  if (target == TCSVHelper::XLSExcelIndex) return u".xls";
  if (target == TCSVHelper::XLSXExcelIndex) return u".xlsx";
  return u".CSV";
}

TOutputFileProposal ProposeOutputFile(std::u16string_view loadedPath, int target) {
  TOutputFileProposal p;
  p.Extension = OutputExtension(target);
  p.Folder = runtime::ExtractFileDir(loadedPath);
  const std::u16string name = runtime::ExtractFileName(loadedPath);
  const std::u16string ext = runtime::ExtractFileExt(name);
  const std::u16string base = name.substr(0, name.size() - ext.size());
  const std::u16string suffix = runtime::UpperCase(ext) == runtime::UpperCase(p.Extension) ? u"-new" : u"";
  // A base that still holds a dot loses the part after it, as a changed extension would.
  p.FileName = runtime::ChangeFileExt(base + suffix, p.Extension);
  p.Filter = u"(*" + p.Extension + u")|*" + p.Extension;
  return p;
}

// For a CSV target out.csv stays as it is, while out.txt becomes out.CSV.
std::u16string OutputFileName(std::u16string_view chosen, int target) {
  // A name that already ends in the output extension, in any letter case, is kept as typed: on a
  // case-sensitive file system out.csv and out.CSV are two files.
  const std::u16string ext = OutputExtension(target);
  if (runtime::UpperCase(runtime::ExtractFileExt(chosen)) == runtime::UpperCase(ext)) return std::u16string(chosen);
  return runtime::ChangeFileExt(chosen, ext);
}

std::u16string OverwriteQuestion(std::u16string_view fileName) {
  return u"The file " + std::u16string(fileName) + u" already exists. Do you want to replace it?";
}

// Returns no value when the dialog is cancelled, the name is empty, or the overwrite question gets
// any answer but yes.
std::optional<std::u16string> ChooseOutputFile(TPlatform& platform, std::u16string_view loadedPath, int target) {
  const TOutputFileProposal p = ProposeOutputFile(loadedPath, target);
  const auto chosen = platform.SaveFileDialog(std::u16string(SaveDialogTitle), p.Filter, p.Folder, p.FileName);
  if (!chosen || chosen->empty()) return std::nullopt;
  std::u16string fileName = OutputFileName(*chosen, target);
  // Tested on the final name: the extension may have changed after the dialog closed, so this can
  // be a different file from the one picked there.
  if (runtime::FileExists(fileName) &&
      platform.MesBox(OverwriteQuestion(fileName), MB_YESNO | MB_ICONQUESTION, u"") != mrYes)
    return std::nullopt;
  return fileName;
}

} // namespace morvaine
