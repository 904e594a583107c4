#pragma once
// The program's single window: file opening and loading, the review grid, the output options and
// the Convert action, the settings it restores and stores, and the one-shot idle hook that opens
// the file dialog right after start.
//
// The window wires its controls (built in the Qt layer) to the Qt-free parts: the load road
// (TStatementLoader), its settings (TWindowSettings) and the output writers. Every dialog and message
// box goes through TPlatform, so the whole window runs headless with a platform that answers them.
#include "app/CSVHelper.h"
#include "app/ParsedTransactionView.h"
#include "app/Platform.h"
#include "app/StatementLoader.h"
#include "app/Storage.h"
#include "app/WindowSettings.h"
#include "app/ui/fmMainControls.h"
#include "import/DateHelper.h"
#include "import/ParsedTransaction.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvaine {

// What the window needs from outside; all of it outlives the window.
struct TfmMainContext {
  TPlatform* Platform = nullptr;
  TStorages* Storages = nullptr;
  // The account registry of the run. The window's transactions are released before it ends.
  TParsedAccounts* Accounts = nullptr;
  // The user's settings folder (stands for Application Support).
  std::u16string SettingsFolder;
  // The folder of the running program; the origin file is "../Resources/origin.txt" from there.
  std::u16string ExecutableFolder;
  // The current moment: today's year is the year of dates written without one.
  TDateClock Clock = SystemNow;
  // The user's number and date conventions (the grid's texts, amounts read from statements).
  runtime::TFormatSettings FormatSettings = runtime::TFormatSettings::Invariant();
  // Makes the workbook object that the Excel-to-IIF command opens a workbook with.
  TWorkbookFactory Workbooks = NewLibraryWorkbook;
};

class TfmMain : public QMainWindow, public TfmMainControls {
  Q_OBJECT
public:
  static constexpr int DesignWidth = 812;
  static constexpr int DesignHeight = 584;

  // Runs FormCreate. Throws EFileError when the settings files cannot be created.
  explicit TfmMain(const TfmMainContext& context, QWidget* parent = nullptr);
  // Runs FormDestroy: every loaded transaction is released (leaving its account).
  ~TfmMain() override;

  // --- Actions and handlers ------------------------------------------------------------------
  void btBrowseClick();
  void btSaveClick();
  void btChangeAmountSignClick();
  void cbEncodingChange();
  void MenuItem5Click(); // File > Browse
  void MenuItem6Click(); // File > Save
  void MenuItem2Click(); // Help > Online Help
  // File > Convert Excel with IIF layout to IIF format (a hidden entry): the workbook chosen in
  // the open dialog becomes tab-separated IIF text beside it.
  void miExcelToIIFClick();
  // The idle handler: the first call after start runs Browse, later calls do nothing.
  void AppIdle();
  // Writes the window's settings; closing is always allowed.
  void FormCloseQuery();
  bool FirstTime() const { return FFirstTime; }

  // --- Loading (the load road is the loader's) ------------------------------------------------
  void LoadFile(const std::u16string& path) { FLoader.LoadFile(path); }
  void LoadSelectedFile(const std::u16string& path) { FLoader.LoadSelectedFile(path); }
  void ClearListView() { FLoader.ClearListView(); }
  void ChangeDateFormat() { FLoader.ChangeDateFormat(); }

  // --- Grid and conversion -----------------------------------------------------------------------
  // Every loaded transaction, in order; the list does not own them.
  std::vector<TParsedTransaction*> PrepareTransactionList() const { return FLoader.PrepareTransactionList(); }
  // The grid's text of one cell; empty for a row outside the list.
  std::u16string grTransactionsGetValue(int column, int row) const;
  std::u16string GetVersion();

  // --- Account mapping and the controls that are never shown -------------------------------------
  void UpdateAccountMapping();
  void AddAccountMapping(TParsedAccount* A);
  // Change handlers of the mapping rows: tag is the row's position in mappedAccounts.
  void AccountTypeMappingChange(int tag, const std::optional<std::u16string>& selectedText);
  void edQIFAccountMappingChange(int tag, const std::u16string& text);
  void CreateMappingControls() { TfmMainControls::CreateMappingControls(FColumnNames); }
  void ViewUpdate();
  void ckSwitchPayeeMemoChange();
  void cbInputDateFormatChange();
  void btINTUBIDUSClick();
  void btINTUBIDCanadaClick();
  std::u16string grTransactions2GetCellData(int ACol, int ARow) const;
  void PrepareTransactionView(const TParsedTransaction& T, std::vector<std::u16string>& list,
                              bool IncludeRowNumber) const;
  std::u16string PopulateTransactionLine(const std::u16string& c, const TParsedTransaction& T,
                                         const std::function<std::u16string(const std::u16string&)>& PrepareFunction) const;
  void TransactionColumns(std::vector<std::u16string>& list) const;
  // Throws std::out_of_range for a row outside the list (list is cleared first).
  void TransactionColumnValues(int ARow, std::vector<std::u16string>& list) const;
  void ParseCallback(int stage, const std::u16string& stext);
  void CheckForIssues() {}

  // --- State, for the Qt layer, the tests and the tools ------------------------------------------
  const std::vector<std::unique_ptr<TParsedTransaction>>& Transactions() const { return FLoader.Transactions(); }
  const std::vector<std::u16string>& ColumnNames() const { return FColumnNames; }
  const std::vector<TParsedAccount*>& MappedAccounts() const { return mappedAccounts; }
  const TParsedTransactionView& View() const { return FView; }
  const TDateHelper& Dates() const { return FDates; }
  int GridRowCount() const;
  int GridRefreshCount() const { return FGridRefreshCount; }
  std::u16string FileNameText() const;
  std::vector<std::u16string> SourceLines() const;
  // The status line: the load road's texts, and what a CSV write tells.
  std::u16string StatusText() const;
  // The paths loaded last: those of the last confirmed Browse, or the path typed into the file
  // name box since (reloaded when the encoding changes).
  const std::vector<std::u16string>& LoadedPaths() const { return FLoader.LoadedPaths(); }
  // The warnings shown while those paths were loaded (a file cut short).
  const std::vector<std::u16string>& LoadWarnings() const { return FLoader.Warnings(); }
  TFormGeometry CurrentGeometry() const;
  // The settings as the window stands: what closing it stores.
  TWindowSettings CurrentSettings() const;
  // Open and save dialog presets: folder and file name.
  std::u16string OpenDialogFolder() const { return FOpenDialogFolder; }
  std::u16string OpenDialogFileName() const { return FOpenDialogFileName; }
  std::u16string SaveDialogFolder() const { return FSaveDialogFolder; }
  std::u16string SaveDialogFileName() const { return FSaveDialogFileName; }

protected:
  void closeEvent(QCloseEvent* event) override;
  // Convert is the window's default button: Enter runs it when the focused control leaves the
  // key unused.
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
  void ConnectControls();
  void PopulateColumnsAndMappings();
  void RestoreGeometry(const TFormGeometry& stored);
  void SetGridRowCount(int count);
  // Fills the source memo when its tab is visible and its text is out of date.
  void ShowSource();
  // Runs a handler as the event loop would: an exception that escapes it is shown in a message
  // box and the window goes on.
  void Guarded(const std::function<void()>& handler);

  TfmMainContext FContext;
  TPlatform& FPlatform;
  TStorage* FStorage = nullptr;
  std::vector<std::u16string> FColumnNames;
  std::vector<TParsedAccount*> mappedAccounts;
  bool FFirstTime = false;
  std::optional<std::u16string> FVersion;
  // The source memo is filled from the loader's lines when it is shown.
  bool FSourceShown = true;
  int FGridRefreshCount = 0;
  std::u16string FOpenDialogFolder, FOpenDialogFileName;
  std::u16string FSaveDialogFolder, FSaveDialogFileName;
  TParsedTransactionView FView;
  // Date recognition of the statements this window reads.
  TDateHelper FDates;
  // The load road; it owns the loaded transactions.
  TStatementLoader FLoader;
};

} // namespace morvaine
