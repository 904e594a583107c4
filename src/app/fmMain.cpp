/*
 * Runs the main window: it lets the user pick bank files, shows the transactions found in them and
 * writes them out in a chosen format. Browse and a change of encoding both pass each path to
 * LoadFile, where the reader hands over transactions one at a time through a callback. They
 * collect in one list owned by the window, which the grid reads cell by cell and the save step
 * borrows as raw pointers. ClearListView sets the grid's row count to zero before it releases that
 * list. Controls are built before the settings are restored into them.
 */
#include "app/fmMain.h"

#include "app/CSVHelper.h"
#include "app/ParsedTransactionColumnNames.h"
#include "app/ui/QtPlatform.h"
#include "app/ui/RadioGroup.h"
#include "app/ui/TransactionGridModel.h"
#include "import/ParserHelper.h"
#include "runtime/DateUtils.h"
#include "runtime/FileName.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <QAction>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace morvaine {

using namespace runtime;

namespace {

constexpr const char16_t* ProductName = u"Morvaine";
constexpr const char16_t* BaseVersion = u"3.2.8";
constexpr const char16_t* OnlineHelpAddress = u"https://www.vantorel.com/morvaine/help/";
constexpr const char16_t* OpenDialogTitle = u"Please select a bank file to convert";
// Captions and patterns alternate between the bars, and a semicolon separates the patterns that
// belong to one caption.
constexpr const char16_t* OpenDialogFilter = u"(OFX files)|*.ofx;*.ofc|(All Files) *.*|*.*";

// "Encoding:" entries and the code page each stands for when a file is not valid UTF-8.
struct TEncodingChoice {
  const char16_t* Caption;
  const char* CodePage;
};
// The order here is the order of the combo box entries. FallbackCodePage uses the selected index
// directly in this table, so index 2, Polish, gives windows-1250; filling the box in another order
// would pair captions with wrong code pages.
constexpr TEncodingChoice EncodingChoices[] = {
    {u"Western (ANSI)", AnsiCodePage}, {u"UTF8", "utf-8"},          {u"Polish", "windows-1250"},
    {u"Hebrew", "windows-1255"},       {u"Japanese", "shift_jis"},
};
constexpr const char16_t* OutputDateFormats[] = {u"YYYY-MM-DD", u"MM/DD/YYYY", u"DD/MM/YYYY", u"YYYY/MM/DD"};
// LoadFile passes the selected position, not the text, to TDateHelper::GetDateFormatByIndex, so
// reordering these entries changes which order the reader is given.
constexpr const char16_t* DateOrders[] = {u"M/D/Y", u"D/M/Y", u"Y/M/D"};

QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

void FillCombo(QComboBox* box, std::initializer_list<const char16_t*> items) {
  for (const char16_t* item : items) box->addItem(Q(item));
}


// The output panel: 222 pixels wide at start; the splitter beside it changes its width.
class TOutputPanel : public QWidget {
public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {222, QWidget::sizeHint().height()}; }
};

// The text of the selected entry, none when nothing is selected.
std::optional<std::u16string> SelectedText(const QComboBox* box) {
  if (box->currentIndex() < 0) return std::nullopt;
  return U(box->currentText());
}

} // namespace

TfmMain::TfmMain(const TfmMainContext& context, QWidget* parent)
    : QMainWindow(parent), FContext(context), FPlatform(*context.Platform), FView(context.FormatSettings),
      FDates(context.FormatSettings, context.Clock) {
  // The controls must exist before FormCreate, which fills them and restores their stored values.
  // The platform pointer in the context has been dereferenced by now, so it must not be null.
  BuildControls();
  FormCreate();
}

// Releases the transactions while the window's members still exist; Qt deletes the child widgets
// only later, in the base class destructor.
TfmMain::~TfmMain() { FormDestroy(); }

// ---------------------------------------------------------------------------------------------
// Layout

void TfmMain::BuildControls() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(8, 8, 8, 8);

  // Top strip: the path of the file loaded last and the Browse button.
  auto* top = new QHBoxLayout();
  edFileName = new QLineEdit(central);
  edFileName->setFixedHeight(25);
  btBrowse = new QPushButton("Browse", central);
  btBrowse->setFixedSize(93, 25);
  top->addWidget(edFileName, 1);
  top->addSpacing(5);
  top->addWidget(btBrowse);
  outer->addLayout(top);

  tcMain = new QTabWidget(central);
  outer->addWidget(tcMain, 1);

  // Tab "Transactions": grid | splitter | output panel, with a bottom strip of buttons.
  auto* tabTransactions = new QWidget(tcMain);
  auto* tabLayout = new QVBoxLayout(tabTransactions);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, tabTransactions);
  splitter->setHandleWidth(5);
  splitter->setStyleSheet("QSplitter::handle { background: transparent; }"); // no grip
  splitter->setChildrenCollapsible(false);

  // Cell text is fetched from grTransactionsGetValue through this callback, so the transaction
  // list stays the one source of the data and ViewUpdate is enough to show a change in it.
  FGridModel = new TTransactionGridModel([this](int c, int r) { return grTransactionsGetValue(c, r); }, this);
  grTransactions = new QTableView(splitter);
  grTransactions->setModel(FGridModel);
  grTransactions->setSelectionBehavior(QAbstractItemView::SelectRows);
  grTransactions->setAlternatingRowColors(true);
  grTransactions->setShowGrid(true);
  grTransactions->setSortingEnabled(false);
  grTransactions->setMinimumWidth(20);
  grTransactions->verticalHeader()->setVisible(false);
  grTransactions->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grTransactions->verticalHeader()->setDefaultSectionSize(21);
  grTransactions->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grTransactions->horizontalHeader()->setSectionsClickable(true);
  grTransactions->horizontalHeader()->setSortIndicatorShown(false);

  auto* paOUT = new TOutputPanel(splitter);
  auto* outLayout = new QVBoxLayout(paOUT);
  outLayout->setContentsMargins(4, 0, 0, 0);
  outLayout->addStretch(1);
  outLayout->addWidget(new QLabel("Encoding:", paOUT));
  cbOFXEncoding = new QComboBox(paOUT);
  for (const TEncodingChoice& e : EncodingChoices) cbOFXEncoding->addItem(Q(e.Caption));
  cbOFXEncoding->setCurrentIndex(0);
  outLayout->addWidget(cbOFXEncoding);
  outLayout->addWidget(new QLabel("Output Dates:", paOUT));
  cbOutputCSVDateFormat = new QComboBox(paOUT);
  for (const char16_t* f : OutputDateFormats) cbOutputCSVDateFormat->addItem(Q(f));
  cbOutputCSVDateFormat->setCurrentIndex(0);
  outLayout->addWidget(cbOutputCSVDateFormat);
  ckOpenAfterSave = new QCheckBox("Open after save", paOUT);
  ckOpenAfterSave->setChecked(true);
  outLayout->addWidget(ckOpenAfterSave);
  rgCSVTarget = new TRadioGroup(paOUT);
  outLayout->addWidget(rgCSVTarget);
  splitter->addWidget(grTransactions);
  splitter->addWidget(paOUT);
  // Extra width goes to the grid, while the output panel with factor 0 keeps its width when the
  // window is resized.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  tabLayout->addWidget(splitter, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(8, 8, 8, 8);
  btChangeAmountSign = new QPushButton("Change amount sign", tabTransactions);
  btChangeAmountSign->setFixedSize(139, 23);
  btSave = new QPushButton("Convert", tabTransactions);
  btSave->setFixedSize(75, 23);
  // Qt lets a default button react to Enter only inside a dialog; in this window keyPressEvent
  // does that work.
  btSave->setDefault(true);
  bottom->addWidget(btChangeAmountSign);
  bottom->addWidget(new QLabel(QString(), tabTransactions));
  bottom->addStretch(1);
  bottom->addWidget(btSave);
  tabLayout->addLayout(bottom);
  tcMain->addTab(tabTransactions, "Transactions");

  // Tab "Source": the lines of the file loaded last.
  meSource = new QPlainTextEdit(tcMain);
  meSource->setReadOnly(true);
  meSource->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QFont mono("Courier New");
  // Where Courier New is not installed, the hint makes Qt look for another fixed-width font, so
  // columns in the source text still line up.
  mono.setStyleHint(QFont::Monospace);
  meSource->setFont(mono);
  tcMain->addTab(meSource, "Source");
  tcMain->setCurrentIndex(0);

  setCentralWidget(central);
  // QMainWindow creates its status bar on the first call, so the bar takes its place in the layout
  // now and not when the first message arrives.
  statusBar();

  // Main menu.
  QMenu* file = menuBar()->addMenu("File");
  miBrowse = file->addAction("Browse");
  miSave = file->addAction("Save");
  miExcelToIIF = file->addAction("Convert Excel with IIF layout to IIF format...");
  miExcelToIIF->setVisible(false);
  QMenu* help = menuBar()->addMenu("Help");
  miOnlineHelp = help->addAction("Online Help");

  BuildHiddenControls();

  // The signals are connected only after the controls are filled. Adding the first entry to a
  // combo box selects it, and with the connection already in place that would call
  // cbEncodingChange during construction.
  connect(btBrowse, &QPushButton::clicked, this, [this] { Guarded([this] { btBrowseClick(); }); });
  connect(btSave, &QPushButton::clicked, this, [this] { Guarded([this] { btSaveClick(); }); });
  connect(btChangeAmountSign, &QPushButton::clicked, this, [this] { Guarded([this] { btChangeAmountSignClick(); }); });
  connect(miBrowse, &QAction::triggered, this, [this] { Guarded([this] { MenuItem5Click(); }); });
  connect(miSave, &QAction::triggered, this, [this] { Guarded([this] { MenuItem6Click(); }); });
  connect(miOnlineHelp, &QAction::triggered, this, [this] { Guarded([this] { MenuItem2Click(); }); });
  // Gives ShowSource its chance to fill the memo when the Source tab comes to the front.
  connect(tcMain, &QTabWidget::currentChanged, this, [this] { ShowSource(); });
  connect(cbOFXEncoding, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbEncodingChange(); }); });
}

void TfmMain::BuildHiddenControls() {
  // The options column and the extra output rows of the form. None of it is shown; the few
  // controls that still take part in behaviour keep their roles.
  paOptions = new QWidget(this);
  paOptions->setVisible(false);
  auto* layout = new QVBoxLayout(paOptions);
  cbEncoding = new QComboBox(paOptions);
  for (const TEncodingChoice& e : EncodingChoices) cbEncoding->addItem(Q(e.Caption));
  cbInputDateFormat = new QComboBox(paOptions);
  FillCombo(cbInputDateFormat, {DateOrders[0], DateOrders[1], DateOrders[2]});
  cbQIFDateFormat = new QComboBox(paOptions);
  FillCombo(cbQIFDateFormat, {DateOrders[0], DateOrders[1], DateOrders[2]});
  ckProcessAsIs = new QCheckBox("Process as is", paOptions);
  ckSwitchPayeeMemo = new QCheckBox("Switch Payee and Memo", paOptions);
  ckOFXDuplicatePayeeMemo = new QCheckBox("Copy missing payee/memo", paOptions);
  ckOFXDuplicatePayeeMemo->setChecked(true);
  ckDeterministicReferences = new QCheckBox("Deterministic references", paOptions);
  edYear = new QSpinBox(paOptions);
  edINTUBID = new QLineEdit("3000", paOptions);
  cbCurrency = new QComboBox(paOptions);
  Scrollbox1 = new QWidget(paOptions);
  // A layout constructed with a widget installs itself there and belongs to it.
  // CreateMappingControls later adds its rows through Scrollbox1->layout(), which would be null
  // without this line.
  new QVBoxLayout(Scrollbox1);
  for (QWidget* w : std::initializer_list<QWidget*>{cbEncoding, cbInputDateFormat, cbQIFDateFormat, ckProcessAsIs,
                                                    ckSwitchPayeeMemo, ckOFXDuplicatePayeeMemo,
                                                    ckDeterministicReferences, edYear, edINTUBID, cbCurrency, Scrollbox1})
    layout->addWidget(w);

  // Toggling one of these three boxes only refreshes the grid; no file is read again. A change of
  // encoding, by contrast, goes back to the files.
  connect(ckSwitchPayeeMemo, &QCheckBox::toggled, this, [this] { ckSwitchPayeeMemoChange(); });
  connect(ckOFXDuplicatePayeeMemo, &QCheckBox::toggled, this, [this] { ViewUpdate(); });
  connect(ckDeterministicReferences, &QCheckBox::toggled, this, [this] { ckSwitchPayeeMemoChange(); });
  connect(cbInputDateFormat, &QComboBox::currentIndexChanged, this, [this] { cbInputDateFormatChange(); });
  connect(cbEncoding, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbEncodingChange(); }); });
}

// ---------------------------------------------------------------------------------------------
// Start and end

void TfmMain::FormCreate() {
  // While this is false AppIdle returns at once, so no dialog can open before the set-up below is
  // complete.
  FFirstTime = false;
  const int year = DecodeDate(FContext.Clock()).Year;
  FDates.SetDefaultYearToUse(year);
  // The range has to come first because a spin box clamps its value. A new QSpinBox accepts 0 to
  // 99, so setting 2024 before the range would leave 99; with the range 2004 to 2024 in place the
  // value is kept.
  edYear->setRange(year - 20, year);
  edYear->setValue(FDates.DefaultYearToUse());

  // Fills FColumnNames, from which PopulateGridColumns derives the grid's columns, so the two
  // calls cannot change places.
  PopulateColumnsAndMappings();
  PopulateGridColumns();

  FContext.Storages->InitStorage(ProductName, FContext.SettingsFolder);
  // Borrowed from the context, not owned. FormCloseQuery writes through this pointer when the
  // window closes, so the storage has to live at least that long.
  FStorage = &FContext.Storages->Storage();
  TStorage& storage = *FStorage;

  setWindowTitle(Q(std::u16string(ProductName) + u" (" + GetVersion() + u")"));

  std::vector<std::u16string> targets;
  TCSVHelper::FillCSVTargets(targets);
  rgCSVTarget->SetItems(targets);
  // Twenty pixels for each target plus ten for the frame of the group: four targets give a height
  // of 90.
  rgCSVTarget->setFixedHeight(20 * static_cast<int>(targets.size()) + 10);
  const std::u16string storedTarget = storage.ReadString(u"csvtarget", u"");
  const auto target = std::find(targets.begin(), targets.end(), storedTarget);
  // A stored name that no longer matches a target, or none at all, selects the first entry instead
  // of leaving the group without a choice.
  rgCSVTarget->SetItemIndex(target == targets.end() ? 0 : static_cast<int>(target - targets.begin()));
  TFNCUI::SetComboBox(*cbOutputCSVDateFormat, storage.ReadString(u"csvoutpudateformat", u""));

  ReleaseTransactions(transactions);
  SetGridRowCount(0);

  const std::u16string loadPath = storage.ReadString(u"loadpath", u"");
  if (loadPath.empty()) {
    FOpenDialogFolder = FPlatform.GetDownloadsFolder();
  } else {
    FOpenDialogFolder = runtime::ExtractFilePath(loadPath);
    FOpenDialogFileName = runtime::ExtractFileName(loadPath);
  }
  const std::u16string savePath = storage.ReadString(u"savepath", u"");
  FSaveDialogFolder = runtime::ExtractFilePath(savePath);
  FSaveDialogFileName = runtime::ExtractFileName(savePath);

  // Each box's present state is the fallback, so a missing key keeps the default set while the
  // controls were built. A stored value that differs fires toggled, which for ckSwitchPayeeMemo
  // refreshes the grid; its model exists by now and has no rows.
  ckOpenAfterSave->setChecked(storage.ReadBoolean(u"OpenAfterSave", ckOpenAfterSave->isChecked()));
  ckProcessAsIs->setChecked(storage.ReadBoolean(u"nobodydetection", ckProcessAsIs->isChecked()));
  ckSwitchPayeeMemo->setChecked(storage.ReadBoolean(u"switchpayeedescription", ckSwitchPayeeMemo->isChecked()));

  RestoreGeometry();

  // Arms the one-time opening of the file dialog, after all settings are in place because the
  // dialog starts from the restored folder and file name.
  FFirstTime = true;
  // The idle hook: the event loop announces each time it is about to wait for events. The hook
  // only posts the call, so the dialog's own event loop never runs inside that notification.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (FFirstTime) QMetaObject::invokeMethod(this, [this] { AppIdle(); }, Qt::QueuedConnection);
    });
}

void TfmMain::RestoreGeometry() {
  const TStorage& storage = *FStorage;
  const int width = storage.ReadInteger(u"formwidth", 0);
  // Zero stands for a width that was never stored, in which case the other stored position and
  // size values are ignored too.
  if (width == 0) {
    resize(DesignWidth, DesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Half the design size is taken from the centre of the usable area: a centre at x 960 and a
      // design width of 800 would put the left edge at 560. Without a primary screen the window is
      // only resized.
      move(area.center().x() - DesignWidth / 2, area.center().y() - DesignHeight / 2);
    }
  } else {
    // Supplies the value for any of the other three keys that is missing, so a partly filled
    // storage still gives a complete rectangle.
    const QRect current = geometry();
    const int height = storage.ReadInteger(u"formheight", current.height());
    const int left = storage.ReadInteger(u"formleft", current.x());
    const int top = storage.ReadInteger(u"formtop", current.y());
    // Stored numbers are not trusted: a size is kept within what a screen can show.
    setGeometry(left, top, std::clamp(width, 100, 16384), std::clamp(height, 100, 16384));
  }
  // Applied after the normal geometry, so that leaving the maximized state returns the window to
  // the restored size. The flag is added to the present state and does not replace other flags.
  if (storage.ReadBoolean(u"Maximized", isMaximized())) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfmMain::FormCloseQuery() {
  TStorage& storage = *FStorage;
  const TFormGeometry g = CurrentGeometry();
  storage.WriteString(u"loadpath", FOpenDialogFileName);
  storage.WriteString(u"savepath", FSaveDialogFileName);
  storage.WriteInteger(u"formleft", g.Left);
  storage.WriteInteger(u"formtop", g.Top);
  storage.WriteInteger(u"formwidth", g.Width);
  storage.WriteInteger(u"formheight", g.Height);
  storage.WriteBoolean(u"Maximized", g.Maximized);
  storage.WriteBoolean(u"OpenAfterSave", ckOpenAfterSave->isChecked());
  storage.WriteBoolean(u"switchpayeedescription", ckSwitchPayeeMemo->isChecked());
  storage.WriteBoolean(u"nobodydetection", ckProcessAsIs->isChecked());
  // An index of -1 means no target is selected; the name stored earlier is then left alone, and
  // the check also keeps -1 from being cast to a huge index.
  if (rgCSVTarget->ItemIndex() >= 0)
    storage.WriteString(u"csvtarget", rgCSVTarget->Items()[static_cast<size_t>(rgCSVTarget->ItemIndex())]);
  if (const auto format = SelectedText(cbOutputCSVDateFormat)) storage.WriteString(u"csvoutpudateformat", *format);
  // Comes after the last write so that it covers all the values set above.
  storage.Flush();
}

void TfmMain::closeEvent(QCloseEvent* event) {
  // An exception while saving ends in a message box, and the event is accepted afterwards either
  // way, so failing to store the settings cannot keep the window open.
  Guarded([this] { FormCloseQuery(); });
  event->accept();
}

void TfmMain::keyPressEvent(QKeyEvent* event) {
  // isVisible is also false when a parent is hidden, so while the Source tab is in front Enter
  // does not start a conversion but goes on to the base class. Key_Enter is the one on the numeric
  // keypad.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btSave->isVisible() &&
      btSave->isEnabled()) {
    btSave->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TfmMain::FormDestroy() {
  // Every transaction leaves its account here, before the account registry ends.
  ReleaseTransactions(transactions);
  mappedAccounts.clear();
}

TFormGeometry TfmMain::CurrentGeometry() const {
  // The rectangle of a maximized window is that of the screen. Storing the normal geometry instead
  // keeps the size the user had before, for use when the window is restored.
  const QRect g = isMaximized() ? normalGeometry() : geometry();
  return {g.x(), g.y(), g.width(), g.height(), isMaximized()};
}

void TfmMain::AppIdle() {
  if (!FFirstTime) return;
  // Cleared before the dialog opens. The dialog's event loop announces waiting again, and with the
  // flag still set each announcement would post another call. Calls already queued stop at the
  // check above.
  FFirstTime = false;
  Guarded([this] { btBrowseClick(); });
}

std::u16string TfmMain::GetVersion() {
  // The text is built once and kept, so a change to the origin file shows only in a new window
  // object.
  if (FVersion) return *FVersion;
  std::u16string version = BaseVersion;
  try {
    // Only the first line matters; a few kilobytes are enough to find it.
    const std::string path = Utf16ToUtf8(FContext.ExecutableFolder) + "/../Resources/origin.txt";
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    // Reading a shorter file sets the stream's fail state but does not throw by default. gcount
    // gives the bytes really read, and the resize below cuts off the unused zeros; for a file that
    // did not open it is 0 and the text is empty.
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const std::vector<std::u16string> lines = SplitLines(DecodeText(head, AnsiCodePage).Text);
    if (!lines.empty()) {
      // The cut to 50 characters comes before the trim, so leading blanks count towards the limit.
      // A first line of "abc" turns 3.2.8 into 3.2.8-abc, and a blank one adds no hyphen.
      const std::u16string origin = Trim(std::u16string_view(lines.front()).substr(0, 50));
      if (!origin.empty()) version += u"-" + origin;
    }
  } catch (...) {
    // A missing or unreadable origin file leaves the version without suffix.
  }
  FVersion = version;
  return version;
}

void TfmMain::MenuItem5Click() { btBrowseClick(); }
void TfmMain::MenuItem6Click() { btSaveClick(); }
void TfmMain::MenuItem2Click() { FPlatform.BrowseURL(OnlineHelpAddress); }

// Runs a handler and turns a std::exception into a message box, because exceptions must not travel
// from a slot into Qt's event loop. Whatever the handler changed before the throw stays changed,
// and a thrown object of another type passes through.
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

void TfmMain::PopulateGridColumns() {
  for (const TGridColumnLayout& column : GridColumnLayouts(FColumnNames))
    FGridModel->AddColumn({column.Caption, column.WidthPixels, column.RightAligned});
  // Widths are set in a second pass, since the view can only size columns that the model already
  // has.
  for (size_t i = 0; i < FGridModel->Columns().size(); ++i)
    grTransactions->setColumnWidth(static_cast<int>(i), FGridModel->Columns()[i].Width);
}

int TfmMain::GridRowCount() const { return FGridModel->RowCount(); }

void TfmMain::SetGridRowCount(int count) { FGridModel->SetRowCount(count); }

std::u16string TfmMain::grTransactionsGetValue(int column, int row) const {
  // The row count never exceeds the list; a painted row outside it stays empty.
  if (row < 0 || row >= static_cast<int>(transactions.size())) return {};
  return FView.GridValue(*transactions[static_cast<size_t>(row)], column, u"");
}

void TfmMain::btChangeAmountSignClick() {
  // The grid is laid out anew also when a step fails.
  struct TRefresh {
    TfmMain* Window;
    ~TRefresh() { Window->ViewUpdate(); }
  } refresh{this};
  // When a call throws, the transactions before it keep their changed sign. The destructor of
  // refresh then redraws the grid during unwinding, before Guarded shows the message.
  for (const auto& T : transactions) ChangeAmountSign(*T);
}

void TfmMain::ViewUpdate() {
  // Counts the refreshes requested here; changes made through SetGridRowCount are not included.
  ++FGridRefreshCount;
  FGridModel->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Loading

void TfmMain::SetStatus(const std::u16string& text) {
  FStatusText = text;
  statusBar()->showMessage(Q(text));
}

const char* TfmMain::FallbackCodePage() const {
  const int i = cbOFXEncoding->currentIndex();
  // currentIndex is -1 when nothing is selected; that, or an index beyond the table, falls back to
  // AnsiCodePage.
  return i >= 0 && i < static_cast<int>(std::size(EncodingChoices)) ? EncodingChoices[i].CodePage : AnsiCodePage;
}

void TfmMain::btBrowseClick() {
  std::vector<std::u16string> paths =
      FPlatform.OpenFilesDialog(OpenDialogTitle, OpenDialogFilter, FOpenDialogFolder, FOpenDialogFileName);
  // An empty result means no file was picked, and the transactions already loaded stay as they are
  // because nothing has been cleared yet.
  if (paths.empty()) return;
  FOpenDialogFolder = runtime::ExtractFilePath(paths.front());
  FOpenDialogFileName = paths.front();
  // Cleared once, before the loop. LoadFile appends to the list, so the transactions of all the
  // chosen files end up together in one grid.
  ClearListView();
  FLoadedPaths = paths;
  for (const std::u16string& path : paths) {
    edFileName->setText(Q(path));
    LoadFile(path);
  }
}

void TfmMain::cbEncodingChange() {
  // Every file of the last Browse is read again with the chosen code page, not only the last one;
  // a path typed into the box since then is read alone.
  const std::u16string shown = U(edFileName->text());
  if (shown.empty()) return;
  ClearListView();
  // After a Browse the box shows the last path loaded, so comparing it with back() tells whether
  // the text was edited. With a.ofx and b.ofx loaded, b.ofx in the box reloads both, while c.ofx
  // typed there replaces the list with c.ofx alone.
  if (FLoadedPaths.empty() || FLoadedPaths.back() != shown) FLoadedPaths = {shown};
  // The loop runs over a copy, so an assignment to FLoadedPaths while a file is being loaded could
  // not invalidate its iterators.
  const std::vector<std::u16string> paths = FLoadedPaths;
  for (const std::u16string& path : paths) {
    edFileName->setText(Q(path));
    LoadSelectedFile(path);
  }
}

void TfmMain::LoadSelectedFile(const std::u16string& path) { LoadFile(path); }

void TfmMain::LoadFile(const std::u16string& path) {
  SetStatus(u"Loading file...");
  TLineList source;
  try {
    // Reads into a local first, so a failure leaves FSource and the Source tab with the file read
    // before.
    source = LoadLineListFromFile(Utf16ToUtf8(path), FallbackCodePage());
  } catch (const EFileError& e) {
    // A file that cannot be read is named with the reason; no reader runs and the grid stays.
    SetStatus(u"");
    FPlatform.ShowMessage(u"Could not load file " + path + u": " + Utf8ToUtf16(e.Reason()));
    return;
  }
  // The source memo shows these lines; a large file is laid out only once its tab is opened. The
  // reader gets the same lines, views into the kept text, which stays unchanged while they are read.
  FSource = std::move(source);
  // Marks the memo as out of date. ShowSource refills it at once if its tab is in front, otherwise
  // when the tab is next opened.
  FSourceShown = false;
  ShowSource();

  // Taken before the reader starts; when ChangeDateFormat moves the combo box during the read,
  // this text does not change with it.
  const std::u16string dateOrder = TDateHelper::GetDateFormatByIndex(cbQIFDateFormat->currentIndex());
  const int count = TParserHelper::GetImportTransactions(
      *FContext.Accounts, FSource.Lines, path, dateOrder,
      [this](int mode, int progress) { return LoadingProgress(mode, progress); },
      [this](std::unique_ptr<TParsedTransaction> T) { AddTransactionCallback(std::move(T)); }, nullptr, nullptr,
      [this] { ChangeDateFormat(); }, u"", FDates, FContext.FormatSettings);
  // Runs after the reader has returned, so securities met late in the file are available to
  // transactions that came earlier.
  PopulateMoreTransactionDetails();
  // Uses the length of the list, not count, because earlier files of the same Browse are in it as
  // well: 10 transactions already there and 5 new ones need 15 rows.
  if (count > 0) SetGridRowCount(static_cast<int>(transactions.size()));
  SetStatus(count > 0 ? u"The file is loaded and " + IntToStr(count) + u" bank and credit card transactions are found."
                      : std::u16string(u"The file is loaded, but no bank or credit card transactions are found."));
}

void TfmMain::ShowSource() {
  // Does nothing when the memo is up to date or its tab is not in front, which makes the call
  // cheap enough for every load and tab change.
  if (FSourceShown || tcMain->currentWidget() != meSource) return;
  FSourceShown = true;
  std::u16string shown;
  // The text's length plus one line feed per line is room enough, so the appends below need not
  // reallocate. Lines "ab" and "c" become "ab", a line feed, "c" and a line feed.
  shown.reserve(FSource.Text.size() + FSource.Lines.size());
  for (const std::u16string_view line : FSource.Lines) (shown += line) += u'\n';
  meSource->setPlainText(Q(shown));
}

std::vector<std::u16string> TfmMain::SourceLines() const {
  // Copies each line into a string of its own, so the result stays valid when the next load
  // replaces FSource.
  return std::vector<std::u16string>(FSource.Lines.begin(), FSource.Lines.end());
}

std::u16string TfmMain::FileNameText() const { return U(edFileName->text()); }

void TfmMain::ClearListView() {
  // The grid lets go of its rows before the transactions are released.
  SetGridRowCount(0);
  ReleaseTransactions(transactions);
}

void TfmMain::AddTransactionCallback(std::unique_ptr<TParsedTransaction> T) {
  // Takes over ownership and drops null pointers. The loops over transactions dereference each
  // entry unchecked and rely on this.
  if (T) transactions.push_back(std::move(T));
}

// Passed to the reader as its progress callback; both arguments are ignored and the answer is true
// for each call.
bool TfmMain::LoadingProgress(int, int) { return true; }

void TfmMain::ChangeDateFormat() {
  // Steps to the next date order and wraps round: with three entries 0 goes to 1, 1 to 2 and 2
  // back to 0. The combo box must hold at least one entry, or the remainder would divide by zero.
  const int next = (cbQIFDateFormat->currentIndex() + 1) % cbQIFDateFormat->count();
  cbQIFDateFormat->setCurrentIndex(next);
  // Drops the transactions collected so far, so that none read with the previous date order stay
  // in the list.
  ClearListView();
}

void TfmMain::PopulateMoreTransactionDetails() {
  const TSecurityList* securities = FContext.Accounts->SecuritiesIfCreated();
  // Only a transaction without a ticker but with a security name or ID is looked up, so a ticker
  // given by the file is not replaced. The whole list is scanned, which gives entries from earlier
  // files another try.
  for (const auto& T : transactions)
    if (T->Ticker().empty() && (!T->SecurityName().empty() || !T->SecurityID().empty()))
      T->PopulateSecurityByName(securities);
}

// ---------------------------------------------------------------------------------------------
// Conversion

std::vector<TParsedTransaction*> TfmMain::PrepareTransactionList() const {
  // The pointers are borrowed from the window's list and are valid only until it is cleared; use
  // them within one operation and do not keep them.
  std::vector<TParsedTransaction*> list;
  list.reserve(transactions.size());
  for (const auto& T : transactions) list.push_back(T.get());
  return list;
}

void TfmMain::btSaveClick() {
  // The view must know the output date format before SaveCSV uses it, for the clipboard as well as
  // for a file. Without a selected entry the view keeps the format it has.
  if (const auto format = SelectedText(cbOutputCSVDateFormat)) FView.SetOutputDateFormat(TDateHelper::NormalizeDateFormat(*format));
  const std::vector<TParsedTransaction*> list = PrepareTransactionList();
  const int target = rgCSVTarget->ItemIndex();
  if (target < 0) return;
  // The clipboard needs no file name, so this case returns before the dialog; the empty path and
  // false take the place of the file and of the open-after-save choice.
  if (target == TCSVHelper::ClipboardIndex) {
    TCSVHelper::SaveCSV(FPlatform, FView, target, list, u"", false);
    return;
  }
  const std::u16string loadedPath = U(edFileName->text());
  const TOutputFileProposal proposal = ProposeOutputFile(loadedPath, target);
  FSaveDialogFolder = proposal.Folder;
  FSaveDialogFileName = proposal.FileName;
  // The dialog, then the question before replacing the file that is really written.
  const std::optional<std::u16string> fileName = ChooseOutputFile(FPlatform, loadedPath, target);
  // No name means there is no file to write, so the conversion ends here without output.
  if (!fileName) return;
  // The name finally chosen replaces the proposal, as the user may have picked another folder or
  // file in the dialog.
  FSaveDialogFolder = runtime::ExtractFilePath(*fileName);
  FSaveDialogFileName = *fileName;
  TCSVHelper::SaveCSV(FPlatform, FView, target, list, *fileName, ckOpenAfterSave->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Account mapping and the controls that are never shown

void TfmMain::UpdateAccountMapping() {
  // Labels compared without regard to letter case; the first account met with a label wins.
  std::vector<std::pair<std::u16string, TParsedAccount*>> labels;
  for (const auto& T : transactions) {
    TParsedAccount* account = T->Account();
    if (!account) continue;
    const std::u16string label = AnsiUpperCase(account->AccountLabel());
    // With accounts labelled "Savings" and "SAVINGS", both give the same key, and transactions of
    // the second are moved to the first. A later transaction of the first account finds its own
    // entry and is switched to the account it already has.
    const auto found = std::find_if(labels.begin(), labels.end(), [&](const auto& e) { return e.first == label; });
    if (found == labels.end())
      labels.emplace_back(label, account);
    else
      T->SwitchAccount(found->second);
  }
  for (const auto& entry : labels) AddAccountMapping(entry.second);
}

void TfmMain::AddAccountMapping(TParsedAccount*) {}

void TfmMain::AccountTypeMappingChange(int tag, const std::optional<std::u16string>& selectedText) {
  // The tag is a position in mappedAccounts; one outside the list is ignored, and nothing is
  // stored for it.
  if (tag < 0 || tag >= static_cast<int>(mappedAccounts.size())) return;
  // A box without a selected entry clears the chosen type.
  mappedAccounts[static_cast<size_t>(tag)]->TargetAccountRawType = selectedText ? Trim(*selectedText) : u"";
  // The storage gets the text as selected, while the account gets it trimmed. Tag 2 is kept under
  // DefaultAccountType2; without a selection the stored default is left as it was.
  if (selectedText) FStorage->WriteString(u"DefaultAccountType" + IntToStr(tag), *selectedText);
}

void TfmMain::edQIFAccountMappingChange(int tag, const std::u16string& text) {
  if (tag < 0 || tag >= static_cast<int>(mappedAccounts.size())) return;
  // The account receives the trimmed number, but the storage line below keeps the text as typed: "
  // 12 " is used as "12" and stored with its blanks.
  mappedAccounts[static_cast<size_t>(tag)]->TargetAccountID = Trim(text);
  FStorage->WriteString(u"DefaultAccountNumber" + IntToStr(tag), text);
}

void TfmMain::CreateMappingControls() {
  const QFontMetrics metrics(Scrollbox1->font());
  int w = 0;
  // The widest caption has to be known before the first row is built, as all labels share one
  // width so that the boxes line up. Counting starts at 1 to leave out the row number in column 0.
  for (size_t i = 1; i < FColumnNames.size(); ++i) w = std::max(w, metrics.horizontalAdvance(Q(FColumnNames[i])));
  for (size_t i = 1; i < FColumnNames.size(); ++i) {
    auto* row = new QWidget(Scrollbox1);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(Q(FColumnNames[i]), row);
    // The ten extra pixels leave space for the right margin of 4 set below, so the longest caption
    // is not cut.
    label->setFixedWidth(w + 10);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setContentsMargins(0, 0, 4, 0);
    auto* combo = new QComboBox(row);
    combo->addItem("Do not use");
    combo->setCurrentIndex(0);
    combo->setMaxVisibleItems(20);
    // Carries the column's index in FColumnNames, by which a box can be matched to its column.
    combo->setProperty("tag", static_cast<int>(i));
    layout->addWidget(label);
    layout->addWidget(combo, 1);
    row->setFixedHeight(combo->sizeHint().height() + 2);
    Scrollbox1->layout()->addWidget(row);
  }
}

void TfmMain::ckSwitchPayeeMemoChange() { ViewUpdate(); }

void TfmMain::cbInputDateFormatChange() {
  // FDates is handed to the reader in LoadFile, so the new preference counts for later loads; the
  // transactions already shown are not read again.
  if (const auto text = SelectedText(cbInputDateFormat)) FDates.SetPreferredDateFormat(*text);
}

void TfmMain::btINTUBIDUSClick() {
  edINTUBID->setText("3000");
  // findText gives -1 when the list has no such entry, and setting that index leaves the box
  // without a selection.
  cbCurrency->setCurrentIndex(cbCurrency->findText("USD"));
}

void TfmMain::btINTUBIDCanadaClick() {
  edINTUBID->setText("2");
  cbCurrency->setCurrentIndex(cbCurrency->findText("CAD"));
}

std::u16string TfmMain::grTransactions2GetCellData(int ACol, int ARow) const {
  // Unlike grTransactionsGetValue, a row outside the list throws std::out_of_range. A negative row
  // does so too, because the cast turns it into a very large index.
  return FView.GridValue(*transactions.at(static_cast<size_t>(ARow)), ACol, u"");
}

void TfmMain::PrepareTransactionView(const TParsedTransaction& T, std::vector<std::u16string>& list,
                                     bool IncludeRowNumber) const {
  list.clear();
  // Column 0 is the row number, so starting at 1 leaves it out: with five names the list holds
  // columns 1 to 4. What the list held before is discarded.
  for (size_t i = IncludeRowNumber ? 0 : 1; i < FColumnNames.size(); ++i)
    list.push_back(FView.GridValue(T, static_cast<int>(i), u""));
}

std::u16string TfmMain::PopulateTransactionLine(
    const std::u16string& c, const TParsedTransaction& T,
    const std::function<std::u16string(const std::u16string&)>& PrepareFunction) const {
  std::vector<std::u16string> list;
  PrepareTransactionView(T, list, true);
  std::u16string line;
  for (size_t i = 0; i < list.size(); ++i) {
    // The separator goes before each value but the first, so none trails: 1, A and B joined with
    // ";" give "1;A;B". A separator inside a value is not escaped here; that is left to
    // PrepareFunction.
    if (i > 0) line += c;
    // An empty PrepareFunction tests false, and the value is then added unchanged.
    line += PrepareFunction ? PrepareFunction(list[i]) : list[i];
  }
  return line;
}

void TfmMain::TransactionColumns(std::vector<std::u16string>& list) const {
  list.clear();
  // The captions come in the grid's column order, the same order in which TransactionColumnValues
  // lists its values, so the two lists can be paired by position.
  for (const TGridColumn& column : FGridModel->Columns()) list.push_back(column.Caption);
}

void TfmMain::TransactionColumnValues(int ARow, std::vector<std::u16string>& list) const {
  list.clear();
  const TParsedTransaction& T = *transactions.at(static_cast<size_t>(ARow));
  // This pattern applies only while no input date order is selected; otherwise the normalized
  // order takes its place.
  std::u16string pattern = u"YYYY\"-\"MMM\"-\"DD";
  if (const auto order = SelectedText(cbInputDateFormat)) pattern = TDateHelper::NormalizeDateFormat(*order);
  for (size_t i = 0; i < FGridModel->Columns().size(); ++i)
    list.push_back(FView.GridValue(T, static_cast<int>(i), pattern));
}

// Handles pending events before returning, so the window can repaint while the caller is busy.
// Clicks are handled as well, so other handlers may run inside this call and change the window's
// state.
void TfmMain::ParseCallback(int, const std::u16string&) { QCoreApplication::processEvents(); }

} // namespace morvaine
