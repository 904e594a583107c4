/*
 * Runs the main window: it restores stored settings, passes files chosen in a dialog to the
 * loader, shows the loaded transactions in a grid and writes them out for the chosen target. The
 * loader keeps the transactions and the source text and reports back through event callbacks,
 * which update the file name, source page, row count, status line and date order. Cell texts are
 * computed when asked for, from the loader's list and the view object that formats it, so code
 * that alters transactions must refresh the grid afterwards. Settings are read during construction
 * and written when the window closes.
 */
#include "app/ui/fmMain.h"

#include "app/CSVHelper.h"
#include "app/ExcelToIIF.h"
#include "app/ParsedTransactionColumnNames.h"
#include "app/ui/QtPlatform.h"
#include "app/ui/RadioGroup.h"
#include "runtime/DateUtils.h"
#include "runtime/FileName.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace morvaine {

using namespace runtime;

namespace {

constexpr const char16_t* ProductName = u"Morvaine";
constexpr const char16_t* BaseVersion = u"3.2.8";
constexpr const char16_t* OnlineHelpAddress = u"https://www.vantorel.com/morvaine/help/";
constexpr const char16_t* OpenDialogTitle = u"Please select a bank file to convert";
// Description and pattern parts alternate here, as ToQtFileFilter expects them.
constexpr const char16_t* OpenDialogFilter = u"(OFX files)|*.ofx;*.ofc|(All Files) *.*|*.*";

QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The text of the selected entry, none when nothing is selected.
std::optional<std::u16string> SelectedText(const QComboBox* box) {
  // An absent selection is kept apart from a selected entry with empty text; callers treat the two
  // differently.
  if (box->currentIndex() < 0) return std::nullopt;
  return U(box->currentText());
}

} // namespace

TfmMain::TfmMain(const TfmMainContext& context, QWidget* parent)
    : QMainWindow(parent), FContext(context), FPlatform(*context.Platform), FView(context.FormatSettings),
      FDates(context.FormatSettings, context.Clock),
      FLoader(*context.Platform, *context.Accounts, FDates, FContext.FormatSettings) {
  // The order matters. Connecting needs the controls to exist, and FormCreate sets controls and
  // clears the loader with handlers and events already in place, so restoring a check box to a
  // state other than its current one also runs its handler.
  BuildControls(*this, [this](int c, int r) { return grTransactionsGetValue(c, r); });
  ConnectControls();
  FormCreate();
}

TfmMain::~TfmMain() { FormDestroy(); }

// ---------------------------------------------------------------------------------------------
// Wiring: the controls to their handlers, the load road to the controls that show it

void TfmMain::ConnectControls() {
  connect(btBrowse, &QPushButton::clicked, this, [this] { Guarded([this] { btBrowseClick(); }); });
  connect(btSave, &QPushButton::clicked, this, [this] { Guarded([this] { btSaveClick(); }); });
  connect(btChangeAmountSign, &QPushButton::clicked, this, [this] { Guarded([this] { btChangeAmountSignClick(); }); });
  connect(miBrowse, &QAction::triggered, this, [this] { Guarded([this] { MenuItem5Click(); }); });
  connect(miSave, &QAction::triggered, this, [this] { Guarded([this] { MenuItem6Click(); }); });
  connect(miExcelToIIF, &QAction::triggered, this, [this] { Guarded([this] { miExcelToIIFClick(); }); });
  connect(miOnlineHelp, &QAction::triggered, this, [this] { Guarded([this] { MenuItem2Click(); }); });
  // The source text is copied into its page only when that page is opened, so each change of tab
  // has to check for it.
  connect(tcMain, &QTabWidget::currentChanged, this, [this] { ShowSource(); });
  connect(cbOFXEncoding, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbEncodingChange(); }); });
  connect(ckSwitchPayeeMemo, &QCheckBox::toggled, this, [this] { ckSwitchPayeeMemoChange(); });
  connect(ckOFXDuplicatePayeeMemo, &QCheckBox::toggled, this, [this] { ViewUpdate(); });
  connect(ckDeterministicReferences, &QCheckBox::toggled, this, [this] { ckSwitchPayeeMemoChange(); });
  connect(cbInputDateFormat, &QComboBox::currentIndexChanged, this, [this] { cbInputDateFormatChange(); });
  connect(cbEncoding, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbEncodingChange(); }); });
  connect(cbQIFDateFormat, &QComboBox::currentIndexChanged, this, [this](int i) { FLoader.SetDateOrderIndex(i); });

  // What the load road reports.
  TStatementLoader::TEvents& events = FLoader.Events;
  events.FileNameShown = [this](const std::u16string& path) { edFileName->setText(Q(path)); };
  // The flag marks the page's text as outdated; ShowSource then copies the new text at once if the
  // page is in front, otherwise when it is next opened.
  events.SourceChanged = [this] {
    FSourceShown = false;
    ShowSource();
  };
  events.RowCountChanged = [this](int count) { SetGridRowCount(count); };
  events.StatusChanged = [this](const std::u16string& text) { statusBar()->showMessage(Q(text)); };
  // Setting the box to another index emits its change signal, which passes the index back to the
  // loader. Setting the index it already has emits nothing, so the exchange comes to an end.
  events.DateOrderChanged = [this](int index) { cbQIFDateFormat->setCurrentIndex(index); };
}

// ---------------------------------------------------------------------------------------------
// Start and end

void TfmMain::FormCreate() {
  // Holds back the automatic file dialog until the window is fully set up; the flag is raised
  // again further down.
  FFirstTime = false;
  const int year = DecodeDate(FContext.Clock()).Year;
  FDates.SetDefaultYearToUse(year);
  // The box covers the current year and the twenty before it: with the clock in 2024 it accepts
  // 2004 to 2024.
  edYear->setRange(year - 20, year);
  edYear->setValue(FDates.DefaultYearToUse());

  // The names have to be filled first, because the grid columns are made from them.
  PopulateColumnsAndMappings();
  AddGridColumns(FColumnNames);

  // The storage must be initialised before it is read. FStorage points to an object reached
  // through the context and is used until the window closes, so the storages have to outlive the
  // window.
  FContext.Storages->InitStorage(ProductName, FContext.SettingsFolder);
  FStorage = &FContext.Storages->Storage();
  const TWindowSettings stored = TWindowSettings::Read(*FStorage, CurrentSettings());

  setWindowTitle(Q(std::u16string(ProductName) + u" (" + GetVersion() + u")"));

  std::vector<std::u16string> targets;
  TCSVHelper::FillCSVTargets(targets);
  rgCSVTarget->SetItems(targets);
  // Each button is 20 pixels high and the frame's top and bottom margins add 5 each, so three
  // targets need 70 pixels.
  rgCSVTarget->setFixedHeight(20 * static_cast<int>(targets.size()) + 10);
  rgCSVTarget->SetItemIndex(stored.TargetIndex(targets));
  TFNCUI::SetComboBox(*cbOutputCSVDateFormat, stored.OutputDateFormat);

  FLoader.ClearListView();

  // Without a stored path the first dialog opens in the Downloads folder; otherwise the path is
  // split into the folder to open and the name to propose.
  if (stored.LoadPath.empty()) {
    FOpenDialogFolder = FPlatform.GetDownloadsFolder();
  } else {
    FOpenDialogFolder = runtime::ExtractFilePath(stored.LoadPath);
    FOpenDialogFileName = runtime::ExtractFileName(stored.LoadPath);
  }
  FSaveDialogFolder = runtime::ExtractFilePath(stored.SavePath);
  FSaveDialogFileName = runtime::ExtractFileName(stored.SavePath);

  ckOpenAfterSave->setChecked(stored.OpenAfterSave);
  ckProcessAsIs->setChecked(stored.ProcessAsIs);
  ckSwitchPayeeMemo->setChecked(stored.SwitchPayeeMemo);

  RestoreGeometry(stored.Form);

  // Raised last, so the idle hook below finds a complete window.
  FFirstTime = true;
  // The idle hook: the event loop announces each time it is about to wait for events. The hook
  // only posts the call, so the dialog's own event loop never runs inside that notification.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      // The notification comes before every wait, so several calls may be queued before the first
      // one runs; AppIdle tests the flag again for that reason.
      if (FFirstTime) QMetaObject::invokeMethod(this, [this] { AppIdle(); }, Qt::QueuedConnection);
    });
}

void TfmMain::RestoreGeometry(const TFormGeometry& stored) {
  // A width of zero stands for no stored geometry: the window takes its design size and is centred
  // in the part of the primary screen that panels leave free.
  if (stored.Width == 0) {
    resize(DesignWidth, DesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center().x() - DesignWidth / 2, area.center().y() - DesignHeight / 2);
    }
  } else {
    // Stored numbers are not trusted: a size is kept within what a screen can show.
    setGeometry(stored.Left, stored.Top, std::clamp(stored.Width, 100, 16384), std::clamp(stored.Height, 100, 16384));
  }
  // Applied after the normal geometry, so that leaving the maximized state returns to the stored
  // size.
  if (stored.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

TWindowSettings TfmMain::CurrentSettings() const {
  TWindowSettings s;
  s.LoadPath = FOpenDialogFileName;
  s.SavePath = FSaveDialogFileName;
  s.Form = CurrentGeometry();
  s.OpenAfterSave = ckOpenAfterSave->isChecked();
  s.SwitchPayeeMemo = ckSwitchPayeeMemo->isChecked();
  s.ProcessAsIs = ckProcessAsIs->isChecked();
  // With no target checked, or no format selected below, the field keeps the value the structure
  // starts with.
  if (rgCSVTarget->ItemIndex() >= 0) s.CSVTarget = rgCSVTarget->Items()[static_cast<size_t>(rgCSVTarget->ItemIndex())];
  if (const auto format = SelectedText(cbOutputCSVDateFormat)) s.OutputDateFormat = *format;
  return s;
}

void TfmMain::FormCloseQuery() { CurrentSettings().Write(*FStorage); }

void TfmMain::closeEvent(QCloseEvent* event) {
  // A failure while writing the settings is shown as a message, and the window closes all the
  // same.
  Guarded([this] { FormCloseQuery(); });
  event->accept();
}

void TfmMain::keyPressEvent(QKeyEvent* event) {
  // Return and Enter act as the save button when the focused control has not used the key itself.
  // Going through click keeps the button's guarded handler as the one way in.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btSave->isVisible() &&
      btSave->isEnabled()) {
    btSave->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TfmMain::FormDestroy() {
  // Every transaction leaves its account here, before the account registry ends.
  FLoader.ClearListView();
  mappedAccounts.clear();
}

TFormGeometry TfmMain::CurrentGeometry() const {
  // While maximized, the window's own geometry is that of the whole screen; the normal geometry is
  // the size it returns to.
  const QRect g = isMaximized() ? normalGeometry() : geometry();
  return {g.x(), g.y(), g.width(), g.height(), isMaximized()};
}

void TfmMain::AppIdle() {
  if (!FFirstTime) return;
  // Lowered before the dialog opens, since the dialog's own event loop also becomes idle and would
  // otherwise queue further dialogs.
  FFirstTime = false;
  Guarded([this] { btBrowseClick(); });
}

// Builds the version once and keeps it. The base version gets a suffix from the first line of an
// origin file located relative to the executable: a line "abc" gives "3.2.8-abc".
std::u16string TfmMain::GetVersion() {
  if (FVersion) return *FVersion;
  std::u16string version = BaseVersion;
  try {
    // Only the first line matters; a few kilobytes are enough to find it.
    const std::string path = Utf16ToUtf8(FContext.ExecutableFolder) + "/../Resources/origin.txt";
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer puts the stream into a failed state, which does not matter
    // here; the count tells how many bytes arrived, zero when the file could not be opened.
    head.resize(static_cast<size_t>(in.gcount()));
    const std::vector<std::u16string> lines = SplitLines(DecodeText(head, AnsiCodePage).Text);
    if (!lines.empty()) {
      // The line is cut to 50 UTF-16 units before trimming, so leading blanks count towards the
      // limit. A line of blanks adds no suffix.
      const std::u16string origin = Trim(std::u16string_view(lines.front()).substr(0, 50));
      if (!origin.empty()) version += u"-" + origin;
    }
  } catch (...) {
    // A missing or unreadable origin file leaves the version without suffix.
  }
  // The plain version is kept as well, so a missing file is not looked for again.
  FVersion = version;
  return version;
}

void TfmMain::MenuItem5Click() { btBrowseClick(); }
void TfmMain::MenuItem6Click() { btSaveClick(); }
void TfmMain::MenuItem2Click() { FPlatform.BrowseURL(OnlineHelpAddress); }

// Runs a handler and turns an exception derived from std::exception into a message box. Qt does
// not support exceptions that travel from a handler into its event loop, so handlers that may
// throw are connected through here.
void TfmMain::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    FPlatform.ShowMessage(Utf8ToUtf16(e.what()));
  }
}

// ---------------------------------------------------------------------------------------------
// Grid

void TfmMain::PopulateColumnsAndMappings() { FColumnNames = morvaine::PopulateColumnsAndMappings(); }

int TfmMain::GridRowCount() const { return GridModel->RowCount(); }

void TfmMain::SetGridRowCount(int count) { GridModel->SetRowCount(count); }

std::u16string TfmMain::grTransactionsGetValue(int column, int row) const {
  // The row count never exceeds the list; a painted row outside it stays empty.
  const auto& transactions = FLoader.Transactions();
  // The model's row count and the loader's list are separate and can differ for a moment while a
  // load or clear is under way, so the row is checked before it is used as an index.
  if (row < 0 || row >= static_cast<int>(transactions.size())) return {};
  return FView.GridValue(*transactions[static_cast<size_t>(row)], column, u"");
}

void TfmMain::btChangeAmountSignClick() {
  // The grid is laid out anew also when a step fails.
  struct TRefresh {
    TfmMain* Window;
    ~TRefresh() { Window->ViewUpdate(); }
  } refresh{this};
  // When a step throws, the refresh runs during unwinding, before the guard shows its message, so
  // the grid behind the message already reflects the transactions changed so far.
  for (const auto& T : FLoader.Transactions()) ChangeAmountSign(*T);
}

void TfmMain::ViewUpdate() {
  ++FGridRefreshCount;
  GridModel->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Loading

void TfmMain::btBrowseClick() {
  const std::vector<std::u16string> paths =
      FPlatform.OpenFilesDialog(OpenDialogTitle, OpenDialogFilter, FOpenDialogFolder, FOpenDialogFileName);
  // Cancelling leaves the loaded transactions and the remembered folder as they are.
  if (paths.empty()) return;
  FOpenDialogFolder = runtime::ExtractFilePath(paths.front());
  // Kept as a whole path: CurrentSettings writes this field as the load path, and FormCreate
  // splits it into folder and name at the next start.
  FOpenDialogFileName = paths.front();
  FLoader.LoadFiles(paths);
}

void TfmMain::miExcelToIIFClick() {
  // The open dialog of Browse, with its filter and folder as they stand; the file name box
  // proposes the file, and its folder when the dialog has none yet.
  const std::u16string typed = Trim(U(edFileName->text()));
  if (!typed.empty()) {
    if (FOpenDialogFolder.empty()) {
      const std::u16string folder = runtime::ExtractFilePath(typed);
      std::error_code ec;
      // With an error code passed in, a folder that cannot be examined counts as missing instead
      // of throwing, and the Downloads folder takes its place.
      const bool exists = !folder.empty() && std::filesystem::is_directory(std::filesystem::path(folder), ec);
      FOpenDialogFolder = exists ? folder : FPlatform.GetDownloadsFolder();
    }
    FOpenDialogFileName = runtime::ExtractFileName(typed);
  } else if (FOpenDialogFolder.empty()) {
    FOpenDialogFolder = FPlatform.GetDownloadsFolder();
  }
  const std::vector<std::u16string> paths =
      FPlatform.OpenFilesDialog(OpenDialogTitle, OpenDialogFilter, FOpenDialogFolder, FOpenDialogFileName);
  if (paths.empty()) return;
  // The dialog allows several files; the first one is converted.
  TExcelToIIF::Convert(FPlatform, paths.front(), FContext.Workbooks);
}

void TfmMain::cbEncodingChange() {
  // The chosen code page reads the files that are not UTF-8.
  const int i = cbOFXEncoding->currentIndex();
  const auto& choices = TStatementLoader::EncodingChoices;
  // The position in the box is the position in the table of choices. No selection, or a position
  // beyond the table, falls back to the ANSI code page. This has to be set before the reload so
  // that the files are read with it.
  FLoader.SetFallbackCodePage(i >= 0 && i < static_cast<int>(std::size(choices)) ? choices[i].CodePage
                                                                                 : runtime::AnsiCodePage);
  FLoader.Reload(U(edFileName->text()));
}

void TfmMain::ShowSource() {
  // Nothing is copied when the page already shows the current source or is not in front; a change
  // of source clears the flag.
  if (FSourceShown || tcMain->currentWidget() != meSource) return;
  FSourceShown = true;
  std::u16string shown;
  const runtime::TLineList& source = FLoader.Source();
  shown.reserve(source.Text.size() + source.Lines.size());
  for (const std::u16string_view line : source.Lines) (shown += line) += u'\n';
  meSource->setPlainText(Q(shown));
}

std::vector<std::u16string> TfmMain::SourceLines() const {
  const runtime::TLineList& source = FLoader.Source();
  // The lines are copied, so the result does not depend on the loader keeping its present source.
  return std::vector<std::u16string>(source.Lines.begin(), source.Lines.end());
}

std::u16string TfmMain::FileNameText() const { return U(edFileName->text()); }

std::u16string TfmMain::StatusText() const { return U(statusBar()->currentMessage()); }

// ---------------------------------------------------------------------------------------------
// Conversion

void TfmMain::btSaveClick() {
  // The view gets its output format before anything is written, because SaveCSV formats the
  // transactions through it. Without a selection the earlier format stays.
  if (const auto format = SelectedText(cbOutputCSVDateFormat)) FView.SetOutputDateFormat(TDateHelper::NormalizeDateFormat(*format));
  const std::vector<TParsedTransaction*> list = PrepareTransactionList();
  const int target = rgCSVTarget->ItemIndex();
  // With no target checked the click has no effect, not even a message.
  if (target < 0) return;
  // A file of headers alone would look like a converted statement.
  if (list.empty()) {
    FPlatform.ShowMessage(std::u16string(TCSVHelper::NothingToConvertMessage));
    return;
  }
  // The clipboard needs no file, so the proposal, the dialog and the opening afterwards are
  // skipped.
  if (target == TCSVHelper::ClipboardIndex) {
    TCSVHelper::SaveCSV(FPlatform, FView, target, list, u"", false);
    return;
  }
  const std::u16string loadedPath = U(edFileName->text());
  const TOutputFileProposal proposal = ProposeOutputFile(loadedPath, target);
  // Remembered before the dialog opens, so the proposal stays in place even when the user cancels.
  FSaveDialogFolder = proposal.Folder;
  FSaveDialogFileName = proposal.FileName;
  // The dialog, then the question before replacing the file that is really written.
  const std::optional<std::u16string> fileName = ChooseOutputFile(FPlatform, loadedPath, target);
  if (!fileName) return;
  FSaveDialogFolder = runtime::ExtractFilePath(*fileName);
  FSaveDialogFileName = *fileName;
  // The last argument passes progress or result texts from the save to the status line.
  TCSVHelper::SaveCSV(FPlatform, FView, target, list, *fileName, ckOpenAfterSave->isChecked(),
                      [this](const std::u16string& text) { statusBar()->showMessage(Q(text)); });
}

// ---------------------------------------------------------------------------------------------
// Account mapping and the controls that are never shown

void TfmMain::UpdateAccountMapping() {
  // Labels compared without regard to letter case; the first account met with a label wins.
  std::vector<std::pair<std::u16string, TParsedAccount*>> labels;
  for (const auto& T : FLoader.Transactions()) {
    TParsedAccount* account = T->Account();
    if (!account) continue;
    // If "Checking" is met first and "CHECKING" later, both become the same key and the later
    // transaction moves to the first account. Further transactions of the first account also take
    // the switching branch, with the account they already have.
    const std::u16string label = AnsiUpperCase(account->AccountLabel());
    const auto found = std::find_if(labels.begin(), labels.end(), [&](const auto& e) { return e.first == label; });
    if (found == labels.end())
      labels.emplace_back(label, account);
    else
      T->SwitchAccount(found->second);
  }
  // The list keeps the order in which the labels were first met, and the mappings follow it.
  for (const auto& entry : labels) AddAccountMapping(entry.second);
}

void TfmMain::AddAccountMapping(TParsedAccount*) {}

void TfmMain::AccountTypeMappingChange(int tag, const std::optional<std::u16string>& selectedText) {
  // The tag is the position in the list of mapped accounts; a tag without an account is ignored,
  // and nothing is stored for it.
  if (tag < 0 || tag >= static_cast<int>(mappedAccounts.size())) return;
  // A box without a selected entry clears the chosen type.
  mappedAccounts[static_cast<size_t>(tag)]->TargetAccountRawType = selectedText ? Trim(*selectedText) : u"";
  // The account gets the trimmed text, the storage the text as selected. Tag 2 is stored under
  // "DefaultAccountType2"; without a selection the stored value stays.
  if (selectedText) FStorage->WriteString(u"DefaultAccountType" + IntToStr(tag), *selectedText);
}

void TfmMain::edQIFAccountMappingChange(int tag, const std::u16string& text) {
  if (tag < 0 || tag >= static_cast<int>(mappedAccounts.size())) return;
  // An empty text is accepted too: it clears the account's target number and is stored as the new
  // default.
  mappedAccounts[static_cast<size_t>(tag)]->TargetAccountID = Trim(text);
  FStorage->WriteString(u"DefaultAccountNumber" + IntToStr(tag), text);
}

void TfmMain::ckSwitchPayeeMemoChange() { ViewUpdate(); }

void TfmMain::cbInputDateFormatChange() {
  // Without a selection the preferred format stays as it was.
  if (const auto text = SelectedText(cbInputDateFormat)) FDates.SetPreferredDateFormat(*text);
}

void TfmMain::btINTUBIDUSClick() {
  edINTUBID->setText("3000");
  // If the currency is not in the list, findText returns -1 and the box ends up with no selection.
  cbCurrency->setCurrentIndex(cbCurrency->findText("USD"));
}

void TfmMain::btINTUBIDCanadaClick() {
  edINTUBID->setText("2");
  cbCurrency->setCurrentIndex(cbCurrency->findText("CAD"));
}

std::u16string TfmMain::grTransactions2GetCellData(int ACol, int ARow) const {
  // A row outside the list throws std::out_of_range here, unlike grTransactionsGetValue, which
  // returns an empty text.
  return FView.GridValue(*FLoader.Transactions().at(static_cast<size_t>(ARow)), ACol, u"");
}

void TfmMain::PrepareTransactionView(const TParsedTransaction& T, std::vector<std::u16string>& list,
                                     bool IncludeRowNumber) const {
  list.clear();
  // Column 0 holds the row number, so leaving it out means starting at 1; the other columns keep
  // their numbers.
  for (size_t i = IncludeRowNumber ? 0 : 1; i < FColumnNames.size(); ++i)
    list.push_back(FView.GridValue(T, static_cast<int>(i), u""));
}

// Joins all columns of a transaction, row number included, with the separator between values and
// none at the end. Values "1", "A" and "B" with separator ";" give "1;A;B". An empty function
// leaves the values unchanged.
std::u16string TfmMain::PopulateTransactionLine(
    const std::u16string& c, const TParsedTransaction& T,
    const std::function<std::u16string(const std::u16string&)>& PrepareFunction) const {
  std::vector<std::u16string> list;
  PrepareTransactionView(T, list, true);
  std::u16string line;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) line += c;
    line += PrepareFunction ? PrepareFunction(list[i]) : list[i];
  }
  return line;
}

void TfmMain::TransactionColumns(std::vector<std::u16string>& list) const {
  list.clear();
  for (const TGridColumn& column : GridModel->Columns()) list.push_back(column.Caption);
}

void TfmMain::TransactionColumnValues(int ARow, std::vector<std::u16string>& list) const {
  list.clear();
  // The checked access throws std::out_of_range for a row that does not exist, after the caller's
  // list has been emptied.
  const TParsedTransaction& T = *FLoader.Transactions().at(static_cast<size_t>(ARow));
  std::u16string pattern = u"YYYY\"-\"MMM\"-\"DD";
  // A format selected in the input date box replaces the fixed pattern; the other readers of cell
  // values in this class pass an empty pattern instead.
  if (const auto order = SelectedText(cbInputDateFormat)) pattern = TDateHelper::NormalizeDateFormat(*order);
  for (size_t i = 0; i < GridModel->Columns().size(); ++i)
    list.push_back(FView.GridValue(T, static_cast<int>(i), pattern));
}

// Handles waiting events, such as repaints and clicks, in the middle of the caller's work, so
// other handlers of the window may run before this returns.
void TfmMain::ParseCallback(int, const std::u16string&) { QCoreApplication::processEvents(); }

} // namespace morvaine
