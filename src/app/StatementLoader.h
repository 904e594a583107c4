#pragma once
// The window's load road without the window: reads statement files into lines, hands them to the
// readers and keeps every transaction they hand over. The window shows what the loader reports
// through its events; tests drive it without widgets.
#include "app/Platform.h"
#include "import/DateHelper.h"
#include "import/ParsedTransaction.h"
#include "runtime/FormatSettings.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// An entry of the "Encoding:" choice and the code page it stands for when a file is not UTF-8.
struct TEncodingChoice {
  const char16_t* Caption;
  const char* CodePage;
};

class TStatementLoader {
public:
  // What the window shows of the load road. Every event may be left empty.
  struct TEvents {
    std::function<void(const std::u16string&)> FileNameShown; // a path of the chosen files is read next
    std::function<void()> SourceChanged;                      // Source() holds the lines of another file
    std::function<void(int)> RowCountChanged;                 // the grid's row count
    std::function<void(const std::u16string&)> StatusChanged; // the status text
    std::function<void(int)> DateOrderChanged;                // the date order moved on (reset callback)
  };

  static constexpr TEncodingChoice EncodingChoices[] = {
      {u"Western (ANSI)", runtime::AnsiCodePage}, {u"UTF8", "utf-8"},          {u"Polish", "windows-1250"},
      {u"Hebrew", "windows-1255"},                {u"Japanese", "shift_jis"},
  };

  // The warning shown for a file that ends before its statement closes; what was read is kept.
  static std::u16string CutShortWarning(std::u16string_view path);

  // Date orders of the readers, by index: "M/D/Y", "D/M/Y", "Y/M/D".
  static constexpr int DateOrderCount = 3;

  // Everything given outlives the loader.
  TStatementLoader(TPlatform& platform, TParsedAccounts& accounts, TDateHelper& dates,
                   const runtime::TFormatSettings& formatSettings);
  // Releases every loaded transaction (each leaving its account).
  ~TStatementLoader();
  TStatementLoader(const TStatementLoader&) = delete;
  TStatementLoader& operator=(const TStatementLoader&) = delete;

  TEvents Events;

  // A confirmed Browse: clears the list, then reads each path in order; the transactions of all
  // accumulate. A file that cannot be read is named in a message and the others are still read; a
  // file cut short is loaded with what it holds and named in a warning.
  void LoadFiles(const std::vector<std::u16string>& paths);
  // The encoding changed while shown names a file: clears the list and reads again every file of
  // the last Browse when shown is the last of them, otherwise shown alone. Nothing for an empty shown.
  void Reload(const std::u16string& shown);
  void LoadSelectedFile(const std::u16string& path);
  void LoadFile(const std::u16string& path);

  // The readers' callbacks.
  void ClearListView();
  void AddTransactionCallback(std::unique_ptr<TParsedTransaction> T);
  bool LoadingProgress(int loadmode, int progress);
  // The reset callback: the next date order, then ClearListView.
  void ChangeDateFormat();
  void PopulateMoreTransactionDetails();

  // Every loaded transaction, in the order handed over; the loader owns them.
  const std::vector<std::unique_ptr<TParsedTransaction>>& Transactions() const { return FTransactions; }
  // Every loaded transaction, in order, in a list that does not own them.
  std::vector<TParsedTransaction*> PrepareTransactionList() const;
  // The row count the grid shows: the list's count after a load that found transactions, 0 after a clear.
  int RowCount() const { return FRowCount; }
  // The lines of the file read last.
  const runtime::TLineList& Source() const { return FSource; }
  const std::u16string& StatusText() const { return FStatusText; }
  // The paths read last: those of the last Browse, or the one file reloaded alone since.
  const std::vector<std::u16string>& LoadedPaths() const { return FLoadedPaths; }
  // The warnings shown while the paths read last were loaded, in order.
  const std::vector<std::u16string>& Warnings() const { return FWarnings; }

  int DateOrderIndex() const { return FDateOrderIndex; }
  void SetDateOrderIndex(int index);
  // The code page of a file that is neither marked nor valid UTF-8.
  const char* FallbackCodePage() const { return FFallbackCodePage; }
  void SetFallbackCodePage(const char* codePage) { FFallbackCodePage = codePage; }

private:
  void SetStatus(const std::u16string& text);
  void SetRowCount(int count);

  TPlatform& FPlatform;
  TParsedAccounts& FAccounts;
  TDateHelper& FDates;
  const runtime::TFormatSettings& FFormatSettings;
  std::vector<std::unique_ptr<TParsedTransaction>> FTransactions;
  std::vector<std::u16string> FLoadedPaths;
  std::vector<std::u16string> FWarnings;
  runtime::TLineList FSource;
  std::u16string FStatusText;
  int FRowCount = 0;
  int FDateOrderIndex = 0;
  const char* FFallbackCodePage = runtime::AnsiCodePage;
};

} // namespace morvaine
