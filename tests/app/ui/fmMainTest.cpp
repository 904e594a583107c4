/*
 * Drives a real main window against the recording platform and a temporary folder, and checks its
 * start, its settings round trip and its commands. Open builds the window on fresh storages and
 * Close destroys both, so what one window leaves for the next passes through the settings file on
 * disk. Files that should affect a start are therefore written before Open, and stored results are
 * read after Close. Several tests call AppIdle themselves: that uses up the single start-up Browse
 * without an event loop, so later dialog counts start from a known number.
 */
#include "WindowFixture.h"

#include "FileWriteWatch.h"

#include "app/ui/RadioGroup.h"
#include "runtime/TextFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTableView>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// The cast turns a negative index into a huge one, so at() throws instead of reading outside the
// list.
std::u16string SelectedTarget(const TfmMain& w) {
  return w.rgCSVTarget->Items().at(static_cast<size_t>(w.rgCSVTarget->ItemIndex()));
}

} // namespace

TEST_F(WindowTest, FirstStartUsesDefaultsAndOpensTheDialogOnceFromDownloads) {
  TfmMain& w = Open();
  EXPECT_EQ(w.windowTitle(), "Morvaine (3.2.8)");
  EXPECT_EQ(w.width(), 812);
  EXPECT_EQ(w.height(), 584);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centres are whole pixels, so an odd difference between window and screen size can shift them
  // by one.
  EXPECT_LE(std::abs(w.geometry().center().x() - screen.center().x()), 1);
  EXPECT_EQ(w.rgCSVTarget->Items().size(), 8u);
  EXPECT_EQ(w.rgCSVTarget->height(), 170);
  EXPECT_EQ(SelectedTarget(w), u"Regular CSV");
  EXPECT_EQ(w.cbOutputCSVDateFormat->currentText(), "YYYY-MM-DD");
  EXPECT_TRUE(w.ckOpenAfterSave->isChecked());
  EXPECT_EQ(w.ColumnNames().size(), 26u);
  EXPECT_EQ(w.GridRowCount(), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(SettingsFile()));
  EXPECT_TRUE(std::filesystem::is_regular_file(Dir.Path / "config" / "Vantorel" / "vantorel.ini"));

  // The idle hook runs Browse on the first idle moment only, however many follow.
  EXPECT_TRUE(w.FirstTime());
  // Must come before the first WaitFor: Open alone does not bring the event loop to idle, so no
  // dialog can have been asked for yet.
  EXPECT_TRUE(Platform.CallsOf("OpenFilesDialog").empty());
  ASSERT_TRUE(WaitFor([&] { return !Platform.CallsOf("OpenFilesDialog").empty(); }));
  // Five more idle moments give a repeated Browse the chance to show up before the calls are
  // counted.
  ASSERT_TRUE(RunIdleEvents(5));
  const auto dialogs = Platform.CallsOf("OpenFilesDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Args[0], u"Please select a bank file to convert");
  EXPECT_EQ(dialogs[0].Args[1], u"(OFX files)|*.ofx;*.ofc|(All Files) *.*|*.*");
  EXPECT_EQ(dialogs[0].Args[2], Dir.U16("Downloads"));
  EXPECT_FALSE(w.FirstTime());
}

TEST_F(WindowTest, ClosingStoresTheTwelveKeysInOrderAndTheNextStartRestoresThem) {
  TfmMain& w = Open();
  w.AppIdle(); // the start-up Browse, cancelled
  // Index 7 is the last of the eight targets; the file stores its caption, Clipboard, rather than
  // the number, and the date format is stored the same way.
  w.rgCSVTarget->SetItemIndex(7);
  w.cbOutputCSVDateFormat->setCurrentIndex(2);
  w.ckOpenAfterSave->setChecked(false);
  w.ckProcessAsIs->setChecked(true);
  w.setGeometry(40, 50, 900, 600);
  // Closing writes the settings file once, however many keys it holds.
  TFileWriteWatch watch(SettingsFile());
  // The watch starts after Open, which creates the file itself, so only writes made while closing
  // are counted. Close also destroys the storages, so a second write from there would show up too.
  ASSERT_TRUE(watch.Ok());
  Close();
  EXPECT_EQ(watch.Writes(), 1);

  const std::string ini = ReadAll(SettingsFile());
  // Exactly the twelve keys, in order, and nothing else.
  EXPECT_EQ(ini, "[main]\nloadpath=\nsavepath=\nformleft=40\nformtop=50\nformwidth=900\nformheight=600\n"
                 "Maximized=0\nOpenAfterSave=0\nswitchpayeedescription=0\nnobodydetection=1\ncsvtarget=Clipboard\n"
                 "csvoutpudateformat=DD/MM/YYYY\n\n");

  // New storages are made here, so the values below can only come from the file.
  TfmMain& again = Open();
  EXPECT_EQ(SelectedTarget(again), u"Clipboard");
  EXPECT_EQ(again.cbOutputCSVDateFormat->currentText(), "DD/MM/YYYY");
  EXPECT_FALSE(again.ckOpenAfterSave->isChecked());
  EXPECT_TRUE(again.ckProcessAsIs->isChecked());
  EXPECT_EQ(again.geometry(), QRect(40, 50, 900, 600));
}

TEST_F(WindowTest, StoredValuesThatFitNothingFallBackToDefaults) {
  Dir.Write("config/Vantorel/Morvaine.ini",
            "[main]\ncsvtarget=Some Other Product Target\ncsvoutpudateformat=DD.MM.YY\nformwidth=0\n"
            "formleft=5\nformtop=5\nOpenAfterSave=yes\n");
  TfmMain& w = Open();
  EXPECT_EQ(SelectedTarget(w), u"Regular CSV");
  EXPECT_EQ(w.cbOutputCSVDateFormat->currentText(), "YYYY-MM-DD");
  EXPECT_TRUE(w.ckOpenAfterSave->isChecked());
  EXPECT_EQ(w.size(), QSize(812, 584)); // a width of 0 centres the window at its design size
  // The stored left and top are dropped together with the zero width, although 5 and 5 would be
  // usable alone.
  EXPECT_NE(w.geometry().topLeft(), QPoint(5, 5));
}

TEST_F(WindowTest, DialogPresetsComeFromTheStoredPathsAndGoBackUnchangedWithoutBrowse) {
  Dir.Write("config/Vantorel/Morvaine.ini", "[main]\nloadpath=/data/in/bank.qfx\nsavepath=/data/out/bank.CSV\n");
  TfmMain& w = Open();
  EXPECT_EQ(w.OpenDialogFolder(), u"/data/in/");
  EXPECT_EQ(w.OpenDialogFileName(), u"bank.qfx");
  EXPECT_EQ(w.SaveDialogFolder(), u"/data/out/");
  EXPECT_EQ(w.SaveDialogFileName(), u"bank.CSV");
  Close();
  const std::string ini = ReadAll(SettingsFile());
  // Only the file name goes back: /data/in/bank.qfx is stored as bank.qfx, without its folder. The
  // search includes the equals sign, so a full path would not match.
  EXPECT_NE(ini.find("loadpath=bank.qfx\n"), std::string::npos);
  EXPECT_NE(ini.find("savepath=bank.CSV\n"), std::string::npos);
}

// The suffix is the first line of Resources/origin.txt, beside the executable's bin folder,
// trimmed and cut to 50 characters; a blank line counts as no suffix.
TEST_F(WindowTest, VersionTakesTheOriginSuffix) {
  struct Case {
    const char* origin; // nullptr: no file
    const char* title;
  };
  const Case cases[] = {
      {nullptr, "Morvaine (3.2.8)"},
      {"  store  \nsecond line\n", "Morvaine (3.2.8-store)"},
      {"   \n", "Morvaine (3.2.8)"},
      {"0123456789012345678901234567890123456789012345678901234567890", // cut to 50 characters
       "Morvaine (3.2.8-01234567890123456789012345678901234567890123456789)"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's origin file, so each title depends on its own case alone.
    std::filesystem::remove_all(Dir.Path / "app");
    std::filesystem::create_directories(Dir.Path / "app" / "bin");
    if (c.origin) Dir.Write("app/Resources/origin.txt", c.origin);
    EXPECT_EQ(Open().windowTitle().toStdString(), c.title);
  }
}

TEST_F(WindowTest, RestoredSwitchPayeeMemoRefreshesTheGridOnceAtStart) {
  EXPECT_EQ(Open().GridRefreshCount(), 0);
  Close();
  // Written after Close, because closing stores all the keys and would overwrite it.
  Dir.Write("config/Vantorel/Morvaine.ini", "[main]\nswitchpayeedescription=1\n");
  TfmMain& w = Open();
  EXPECT_TRUE(w.ckSwitchPayeeMemo->isChecked());
  EXPECT_EQ(w.GridRefreshCount(), 1);
}

TEST_F(WindowTest, UnwritableSettingsFolderFailsTheWindowsCreation) {
  Storages = std::make_unique<TStorages>();
  TfmMainContext c = Context();
  // Nothing can be created under /proc, even by root, so this fails whatever rights the tests run
  // with.
  c.SettingsFolder = u"/proc/none/config";
  EXPECT_THROW(TfmMain w(c), morvaine::runtime::EFileError);
}

TEST_F(WindowTest, MenuEntriesRunTheirActions) {
  TfmMain& w = Open();
  w.AppIdle();
  EXPECT_FALSE(w.miExcelToIIF->isVisible());
  w.miBrowse->trigger();
  // The first call is the start-up Browse from AppIdle, the second comes from the menu entry.
  EXPECT_EQ(Platform.CallsOf("OpenFilesDialog").size(), 2u);
  w.miOnlineHelp->trigger();
  ASSERT_EQ(Platform.TextsOf("BrowseURL").size(), 1u);
  EXPECT_EQ(Platform.TextsOf("BrowseURL")[0].substr(0, 8), u"https://");
  w.miSave->trigger(); // Convert, with nothing loaded: it says so and asks for no file
  EXPECT_EQ(Platform.TextsOf("ShowMessage"), std::vector<std::u16string>{std::u16string(TCSVHelper::NothingToConvertMessage)});
  EXPECT_TRUE(Platform.CallsOf("SaveFileDialog").empty());
}

TEST_F(WindowTest, EnterRunsConvertUnlessTheSourceTabIsShown) {
  TfmMain& w = Open();
  w.show();
  w.AppIdle();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.edFileName, &enter);
  // Convert ran: with nothing loaded it says there is nothing to convert.
  EXPECT_EQ(Platform.CallsOf("ShowMessage").size(), 1u);
  // The key still goes to the same edit field, so the shown tab alone decides, and the message
  // count stays at 1.
  w.tcMain->setCurrentWidget(w.meSource);
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.edFileName, &again);
  EXPECT_EQ(Platform.CallsOf("ShowMessage").size(), 1u);
}

TEST_F(WindowTest, TheSplitterResizesTheOutputPanelAndAWiderWindowWidensTheGrid) {
  TfmMain& w = Open();
  w.AppIdle();
  w.show();
  auto* splitter = w.findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  const QWidget* panel = w.rgCSVTarget->parentWidget();
  EXPECT_TRUE(WaitFor([&] { return panel->isVisible() && panel->width() == 222; })) << panel->width();
  // Moves 100 pixels from the left side to the panel, 222 to 322. Keeping the sum unchanged
  // matters, as QSplitter otherwise rescales the sizes to fit.
  splitter->setSizes({splitter->sizes().at(0) - 100, 322});
  EXPECT_EQ(panel->width(), 322);
  const int grid = w.grTransactions->width();
  w.resize(w.width() + 100, w.height());
  // The added 100 pixels must all go to the grid; the panel keeps its 322.
  EXPECT_TRUE(WaitFor([&] { return w.grTransactions->width() == grid + 100; }));
  EXPECT_EQ(panel->width(), 322);
  EXPECT_EQ(w.grTransactions->width(), grid + 100);
}

TEST_F(WindowTest, ASettingsFileThatCannotBeWrittenAtCloseIsReportedAndTheWindowCloses) {
  TfmMain& w = Open();
  w.AppIdle();
  // A folder in place of the settings file makes every write fail.
  std::filesystem::remove(SettingsFile());
  std::filesystem::create_directory(SettingsFile());
  // True means the window accepted the close despite the failed write.
  EXPECT_TRUE(w.close());
  ASSERT_EQ(Platform.TextsOf("ShowMessage").size(), 1u);
  EXPECT_NE(Platform.TextsOf("ShowMessage")[0].find(u"Morvaine.ini"), std::u16string::npos);
  // The window goes first because it was given a plain pointer to the storages.
  Window.reset();
  Storages.reset(); // the last write at the end fails silently
}
