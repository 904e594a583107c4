/*
 * Builds the main window's widget tree and leaves pointers in TfmMainControls for the widgets that
 * other code needs later. BuildControls has to run first: it creates the grid and its model and,
 * through BuildHiddenControls, the container for the mapping rows. AddGridColumns and
 * CreateMappingControls use those pointers without a null check. Widgets get a Qt parent that
 * leads up to the form, so the form deletes them and the stored pointers are plain references.
 */
#include "app/ui/fmMainControls.h"

#include "app/ParsedTransactionColumnNames.h"
#include "app/StatementLoader.h"
#include "app/ui/RadioGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace morvaine {

namespace {

// The order here is the order of the combo box entries, and entry 0 is preselected.
constexpr const char16_t* OutputDateFormats[] = {u"YYYY-MM-DD", u"MM/DD/YYYY", u"DD/MM/YYYY", u"YYYY/MM/DD"};
constexpr const char16_t* DateOrders[] = {u"M/D/Y", u"D/M/Y", u"Y/M/D"};

// The view is copied into a std::u16string because QString::fromStdU16String takes a string
// object, not a view.
QString QStr(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

// Appends to whatever the box already holds, so filling the same box twice would duplicate its
// entries.
void FillCombo(QComboBox* box, std::initializer_list<const char16_t*> items) {
  for (const char16_t* item : items) box->addItem(QStr(item));
}

// The output panel: 222 pixels wide at start; the splitter beside it changes its width.
class TOutputPanel : public QWidget {
public:
  using QWidget::QWidget;
  // This is only a preferred width, so the splitter can still change it; the height is still
  // worked out from the panel's layout.
  QSize sizeHint() const override { return {222, QWidget::sizeHint().height()}; }
};

} // namespace

// Meant to run once per form, since each call creates new widgets and overwrites the stored
// pointers. The callback is moved into the grid model.
void TfmMainControls::BuildControls(QMainWindow& form, TTransactionGridModel::TValueFunc cellText) {
  auto* central = new QWidget(&form);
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
  // Without this, dragging the handle far enough would fold a pane away completely; now it stops
  // at the pane's minimum width, 20 pixels for the grid.
  splitter->setChildrenCollapsible(false);

  // The form is the model's parent because setModel does not take ownership. The model gets its
  // columns later, from AddGridColumns.
  GridModel = new TTransactionGridModel(std::move(cellText), &form);
  grTransactions = new QTableView(splitter);
  grTransactions->setModel(GridModel);
  grTransactions->setSelectionBehavior(QAbstractItemView::SelectRows);
  grTransactions->setAlternatingRowColors(true);
  grTransactions->setShowGrid(true);
  grTransactions->setSortingEnabled(false);
  grTransactions->setMinimumWidth(20);
  grTransactions->verticalHeader()->setVisible(false);
  // A fixed mode with one default size gives rows the same height of 21 pixels and keeps the user
  // from resizing them.
  grTransactions->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grTransactions->verticalHeader()->setDefaultSectionSize(21);
  grTransactions->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grTransactions->horizontalHeader()->setSectionsClickable(true);
  grTransactions->horizontalHeader()->setSortIndicatorShown(false);

  auto* paOUT = new TOutputPanel(splitter);
  auto* outLayout = new QVBoxLayout(paOUT);
  outLayout->setContentsMargins(4, 0, 0, 0);
  // The stretch comes before the controls, so spare height collects above them and they sit at the
  // bottom of the panel.
  outLayout->addStretch(1);
  outLayout->addWidget(new QLabel("Encoding:", paOUT));
  cbOFXEncoding = new QComboBox(paOUT);
  // Entries are added in table order, so an index in this box is also a position in
  // EncodingChoices. The hidden cbEncoding is filled from the same table, so equal indexes mean
  // the same encoding in both.
  for (const TEncodingChoice& e : TStatementLoader::EncodingChoices) cbOFXEncoding->addItem(QStr(e.Caption));
  cbOFXEncoding->setCurrentIndex(0);
  outLayout->addWidget(cbOFXEncoding);
  outLayout->addWidget(new QLabel("Output Dates:", paOUT));
  cbOutputCSVDateFormat = new QComboBox(paOUT);
  for (const char16_t* f : OutputDateFormats) cbOutputCSVDateFormat->addItem(QStr(f));
  cbOutputCSVDateFormat->setCurrentIndex(0);
  outLayout->addWidget(cbOutputCSVDateFormat);
  ckOpenAfterSave = new QCheckBox("Open after save", paOUT);
  ckOpenAfterSave->setChecked(true);
  outLayout->addWidget(ckOpenAfterSave);
  rgCSVTarget = new TRadioGroup(paOUT);
  outLayout->addWidget(rgCSVTarget);
  // The order sets the splitter indexes that the stretch factors use: the grid is 0 and takes
  // extra width when the window grows, the panel is 1 and keeps its own.
  splitter->addWidget(grTransactions);
  splitter->addWidget(paOUT);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  tabLayout->addWidget(splitter, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(8, 8, 8, 8);
  btChangeAmountSign = new QPushButton("Change amount sign", tabTransactions);
  btChangeAmountSign->setFixedSize(139, 23);
  btSave = new QPushButton("Convert", tabTransactions);
  btSave->setFixedSize(75, 23);
  // Qt gives default buttons their Enter handling only inside dialogs, so in this main window the
  // key depends on the form's keyPressEvent.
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
  // The hint lets Qt choose another monospaced font where Courier New is not installed.
  mono.setStyleHint(QFont::Monospace);
  meSource->setFont(mono);
  tcMain->addTab(meSource, "Source");
  tcMain->setCurrentIndex(0);

  form.setCentralWidget(central);
  // The first call creates the status bar, which is why the result can be ignored.
  form.statusBar();

  // Main menu.
  QMenu* file = form.menuBar()->addMenu("File");
  miBrowse = file->addAction("Browse");
  miSave = file->addAction("Save");
  miExcelToIIF = file->addAction("Convert Excel with IIF layout to IIF format...");
  // The entry stays out of the menu, but the action exists, so the pointer can be used like the
  // others.
  miExcelToIIF->setVisible(false);
  QMenu* help = form.menuBar()->addMenu("Help");
  miOnlineHelp = help->addAction("Online Help");
  BuildHiddenControls(form);
}

void TfmMainControls::BuildHiddenControls(QMainWindow& form) {
  // The options column and the extra output rows of the form. None of it is shown; the few
  // controls that still take part in behaviour keep their roles.
  paOptions = new QWidget(&form);
  // Hiding the parent hides the controls inside it too, so none needs its own call.
  paOptions->setVisible(false);
  auto* layout = new QVBoxLayout(paOptions);
  cbEncoding = new QComboBox(paOptions);
  for (const TEncodingChoice& e : TStatementLoader::EncodingChoices) cbEncoding->addItem(QStr(e.Caption));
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
  // The layout installs itself on Scrollbox1. CreateMappingControls adds its rows through
  // Scrollbox1->layout(), which would be null without this line.
  new QVBoxLayout(Scrollbox1);
  // The element type is spelled out because a braced list of different widget pointer types has no
  // common type to deduce.
  for (QWidget* w : std::initializer_list<QWidget*>{cbEncoding, cbInputDateFormat, cbQIFDateFormat, ckProcessAsIs,
                                                    ckSwitchPayeeMemo, ckOFXDuplicatePayeeMemo,
                                                    ckDeterministicReferences, edYear, edINTUBID, cbCurrency, Scrollbox1})
    layout->addWidget(w);
}

// Widths are set in a second pass because the view can size a column only once the model has it.
void TfmMainControls::AddGridColumns(const std::vector<std::u16string>& columnNames) {
  for (const TGridColumnLayout& column : GridColumnLayouts(columnNames))
    GridModel->AddColumn({column.Caption, column.WidthPixels, column.RightAligned});
  for (size_t i = 0; i < GridModel->Columns().size(); ++i)
    grTransactions->setColumnWidth(static_cast<int>(i), GridModel->Columns()[i].Width);
}

// The first caption is skipped: three captions give two rows, tagged 1 and 2, while one caption or
// an empty list gives none. Existing rows are not removed, so a second call would add another set.
void TfmMainControls::CreateMappingControls(const std::vector<std::u16string>& columnNames) {
  const QFontMetrics metrics(Scrollbox1->font());
  int w = 0;
  // The widest caption sets one label width for the rows, so the combo boxes line up.
  for (size_t i = 1; i < columnNames.size(); ++i) w = std::max(w, metrics.horizontalAdvance(QStr(columnNames[i])));
  for (size_t i = 1; i < columnNames.size(); ++i) {
    auto* row = new QWidget(Scrollbox1);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(QStr(columnNames[i]), row);
    // Of the 10 extra pixels, 4 go to the right margin set below. A widest caption of 120 gives
    // labels of 130 with 126 left for text.
    label->setFixedWidth(w + 10);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setContentsMargins(0, 0, 4, 0);
    auto* combo = new QComboBox(row);
    combo->addItem("Do not use");
    combo->setCurrentIndex(0);
    combo->setMaxVisibleItems(20);
    // The tag is the index into columnNames, not the row's place in the box, so the top row
    // carries 1.
    combo->setProperty("tag", static_cast<int>(i));
    layout->addWidget(label);
    layout->addWidget(combo, 1);
    row->setFixedHeight(combo->sizeHint().height() + 2);
    Scrollbox1->layout()->addWidget(row);
  }
}

} // namespace morvaine
