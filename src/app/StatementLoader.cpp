#include "app/StatementLoader.h"

#include "import/ParserHelper.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

namespace morvaine {

using namespace runtime;

TStatementLoader::TStatementLoader(TPlatform& platform, TParsedAccounts& accounts, TDateHelper& dates,
                                   const TFormatSettings& formatSettings)
    : FPlatform(platform), FAccounts(accounts), FDates(dates), FFormatSettings(formatSettings) {}

TStatementLoader::~TStatementLoader() { ReleaseTransactions(FTransactions); }

std::u16string TStatementLoader::CutShortWarning(std::u16string_view path) {
  return std::u16string(path) + u" ends before its statement closes; the transactions read so far are shown";
}

void TStatementLoader::LoadFiles(const std::vector<std::u16string>& paths) {
  ClearListView();
  FLoadedPaths = paths;
  FWarnings.clear();
  for (const std::u16string& path : paths) {
    if (Events.FileNameShown) Events.FileNameShown(path);
    LoadFile(path);
  }
}

void TStatementLoader::Reload(const std::u16string& shown) {
  // Every file of the last Browse is read again, not only the last one; a path typed into the box
  // since then is read alone.
  if (shown.empty()) return;
  ClearListView();
  if (FLoadedPaths.empty() || FLoadedPaths.back() != shown) FLoadedPaths = {shown};
  FWarnings.clear();
  const std::vector<std::u16string> paths = FLoadedPaths;
  for (const std::u16string& path : paths) {
    if (Events.FileNameShown) Events.FileNameShown(path);
    LoadSelectedFile(path);
  }
}

void TStatementLoader::LoadSelectedFile(const std::u16string& path) { LoadFile(path); }

void TStatementLoader::LoadFile(const std::u16string& path) {
  SetStatus(u"Loading file...");
  TLineList source;
  try {
    source = LoadLineListFromFile(Utf16ToUtf8(path), FFallbackCodePage);
  } catch (const EFileError& e) {
    // A file that cannot be read is named with the reason; no reader runs and the grid stays.
    SetStatus(u"");
    FPlatform.ShowMessage(u"Could not load file " + path + u": " + Utf8ToUtf16(e.Reason()));
    return;
  }
  // The readers get views into the kept text, which stays unchanged while they read.
  FSource = std::move(source);
  if (Events.SourceChanged) Events.SourceChanged();

  const std::u16string dateOrder = TDateHelper::GetDateFormatByIndex(FDateOrderIndex);
  bool cutShort = false;
  int count = 0;
  try {
    count = TParserHelper::GetImportTransactions(
        FAccounts, FSource.Lines, path, dateOrder,
        [this](int mode, int progress) { return LoadingProgress(mode, progress); },
        [this](std::unique_ptr<TParsedTransaction> T) { AddTransactionCallback(std::move(T)); }, nullptr, nullptr,
        [this] { ChangeDateFormat(); }, u"", FDates, FFormatSettings, &cutShort);
  } catch (const EFileError& e) {
    // A file its reader refuses is named with the reason, as one that cannot be read.
    SetStatus(u"");
    FPlatform.ShowMessage(u"Could not load file " + path + u": " + Utf8ToUtf16(e.Reason()));
    return;
  }
  PopulateMoreTransactionDetails();
  if (count > 0) SetRowCount(static_cast<int>(FTransactions.size()));
  SetStatus(count > 0 ? u"The file is loaded and " + IntToStr(count) + u" bank and credit card transactions are found."
                      : std::u16string(u"The file is loaded, but no bank or credit card transactions are found."));
  // A file cut short converts as far as it goes; the user is told it is not whole.
  if (cutShort) {
    FWarnings.push_back(CutShortWarning(path));
    FPlatform.ShowMessage(FWarnings.back());
  }
}

void TStatementLoader::ClearListView() {
  // The grid lets go of its rows before the transactions are released.
  SetRowCount(0);
  ReleaseTransactions(FTransactions);
}

void TStatementLoader::AddTransactionCallback(std::unique_ptr<TParsedTransaction> T) {
  if (T) FTransactions.push_back(std::move(T));
}

bool TStatementLoader::LoadingProgress(int, int) { return true; }

void TStatementLoader::ChangeDateFormat() {
  SetDateOrderIndex((FDateOrderIndex + 1) % DateOrderCount);
  ClearListView();
}

void TStatementLoader::PopulateMoreTransactionDetails() {
  const TSecurityList* securities = FAccounts.SecuritiesIfCreated();
  for (const auto& T : FTransactions)
    if (T->Ticker().empty() && (!T->SecurityName().empty() || !T->SecurityID().empty()))
      T->PopulateSecurityByName(securities);
}

std::vector<TParsedTransaction*> TStatementLoader::PrepareTransactionList() const {
  std::vector<TParsedTransaction*> list;
  list.reserve(FTransactions.size());
  for (const auto& T : FTransactions) list.push_back(T.get());
  return list;
}

void TStatementLoader::SetDateOrderIndex(int index) {
  if (index < 0 || index >= DateOrderCount || index == FDateOrderIndex) return;
  FDateOrderIndex = index;
  if (Events.DateOrderChanged) Events.DateOrderChanged(index);
}

void TStatementLoader::SetStatus(const std::u16string& text) {
  FStatusText = text;
  if (Events.StatusChanged) Events.StatusChanged(text);
}

void TStatementLoader::SetRowCount(int count) {
  FRowCount = count;
  if (Events.RowCountChanged) Events.RowCountChanged(count);
}

} // namespace morvaine
