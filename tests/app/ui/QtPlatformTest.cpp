#include "app/ui/QtPlatform.h"
#include "RecordingPlatform.h"
#include "app/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

using namespace morvaine;

namespace {

// QDesktopServices calls its handler by slot name through the meta-object system, so this needs
// Q_OBJECT, a slot named as in setUrlHandler, and the moc include that ends the file.
class UrlSink : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  void open(const QUrl& url) { Urls << url; }
};

// Presses one button of the next modal message box, once it is shown.
void PressWhenShown(QMessageBox::StandardButton button, QList<QMessageBox::StandardButton>* seen) {
  // Must be called before the blocking MesBox. If the timer fires while no message box is active,
  // it queues itself again. The lambda copies the pointer, so the list must outlive the box.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return PressWhenShown(button, seen);
    // The buttons are noted before the click, because the click closes the box.
    for (QAbstractButton* b : box->buttons()) seen->append(box->standardButton(b));
    box->button(button)->click();
  });
}

} // namespace

TEST(Platform, OpenFileAndBrowseUrlPassOneUnsplitAddress) {
  test::EnsureQtApp();
  UrlSink sink;
  QDesktopServices::setUrlHandler("file", &sink, "open");
  QDesktopServices::setUrlHandler("https", &sink, "open");
  TQtPlatform platform;
  // The space, '#', ';' and '?' are deliberate: parsed as URL text, the path would be cut at '#'
  // as a fragment, and a shell would split it at the space.
  const std::u16string path = u"/tmp/my statements/bank #1; rm -rf ~ ?.CSV";
  platform.OpenFile(path);
  platform.BrowseURL(u"https://example.com/help?topic=convert");
  // Handlers are registered for the whole process, so they are removed before the local sink goes
  // out of scope.
  QDesktopServices::unsetUrlHandler("file");
  QDesktopServices::unsetUrlHandler("https");

  ASSERT_EQ(sink.Urls.size(), 2);
  EXPECT_TRUE(sink.Urls[0].isLocalFile());
  EXPECT_EQ(sink.Urls[0].toLocalFile().toStdU16String(), path);
  EXPECT_EQ(sink.Urls[1].toString(), QStringLiteral("https://example.com/help?topic=convert"));
}

TEST(Platform, MesBoxShowsYesNoOnlyForTheYesNoFlag) {
  test::EnsureQtApp();
  struct Case {
    uint16_t flags;
    QMessageBox::StandardButton press;
    QList<QMessageBox::StandardButton> buttons;
    int result;
  };
  // Flags 36 (32 + 4) and 4 contain the yes/no bit 4 and give two buttons; 64 and 0 lack it and
  // give only OK.
  const Case cases[] = {
      {36, QMessageBox::Yes, {QMessageBox::Yes, QMessageBox::No}, mrYes},
      {4, QMessageBox::No, {QMessageBox::Yes, QMessageBox::No}, mrNo},
      {64, QMessageBox::Ok, {QMessageBox::Ok}, mrOk},
      {0, QMessageBox::Ok, {QMessageBox::Ok}, mrOk},
  };
  TQtPlatform platform;
  for (const auto& c : cases) {
    QList<QMessageBox::StandardButton> seen;
    PressWhenShown(c.press, &seen);
    EXPECT_EQ(platform.MesBox(u"Replace the file?", c.flags, u"Morvaine"), c.result) << c.flags;
    // Button order varies with the platform style, so both lists are sorted and only the set of
    // buttons counts.
    std::sort(seen.begin(), seen.end());
    auto expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << c.flags;
  }
}

TEST(Platform, ClipboardAndDownloadsFolder) {
  test::EnsureQtApp();
  TQtPlatform platform;
  const std::u16string text = u"Date\tAmount\nCaf\u00e9\t1.00\n";
  EXPECT_TRUE(platform.SetClipboardText(text));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), text);
  EXPECT_FALSE(platform.GetDownloadsFolder().empty());
}

TEST(Platform, SetComboBoxSelectsExactMatchOrFirstItem) {
  test::EnsureQtApp();
  struct Case {
    QStringList items;
    std::u16string text;
    int index;
  };
  const Case cases[] = {
      {{"Regular CSV", "POSH", "Clipboard"}, u"Clipboard", 2},
      {{"Regular CSV", "POSH", "Clipboard"}, u"clipboard", 0}, // exact comparison
      {{"Regular CSV", "POSH", "Clipboard"}, u"Other product", 0},
      {{}, u"POSH", -1},                                       // an empty box is left alone
  };
  for (const auto& c : cases) {
    QComboBox box;
    box.addItems(c.items);
    // Starting from the second item shows that a result of 0 was really selected and not just left
    // over.
    if (box.count() > 1) box.setCurrentIndex(1);
    TFNCUI::SetComboBox(box, c.text);
    EXPECT_EQ(box.currentIndex(), c.index);
  }
}

TEST(Platform, SaveDialogLeavesTheOverwriteQuestionToTheCaller) {
  test::EnsureQtApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString existing = dir.filePath("bank.CSV");
  QFile(existing).open(QIODevice::WriteOnly);
  QString title, filter;
  // Starts as true so that the check below fails if the timer callback never reaches the dialog.
  bool confirmsOverwrite = true;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filter = dialog->nameFilters().join(";;");
    confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    // Accept the proposed name, which exists: no question may come up (a dialog that would ask
    // is cancelled instead, so the test fails rather than waits).
    QMetaObject::invokeMethod(dialog, confirmsOverwrite ? "reject" : "accept");
  });
  TQtPlatform platform;
  const auto chosen = platform.SaveFileDialog(u"Please select folder and filename to save", u"(*.CSV)|*.CSV",
                                              dir.path().toStdU16String(), u"bank.CSV");
  EXPECT_EQ(title, QStringLiteral("Please select folder and filename to save"));
  EXPECT_EQ(filter, QStringLiteral("(*.CSV) (*.CSV)"));
  EXPECT_FALSE(confirmsOverwrite);
  ASSERT_TRUE(chosen.has_value());
  // Both paths are normalised, so differences in separators or redundant parts do not matter.
  EXPECT_EQ(QDir::cleanPath(QString::fromStdU16String(*chosen)), QDir::cleanPath(existing));
}

TEST(Platform, DialogFilterBecomesQtNameFilters) {
  // Label and pattern alternate between '|' signs: "*.ofx;*.ofc" becomes "(*.ofx *.ofc)", pairs
  // are joined by ";;", and the pattern "*.*" becomes "*", which in Qt also matches names without
  // a dot.
  EXPECT_EQ(ToQtFileFilter(u"(OFX files)|*.ofx;*.ofc|(All Files) *.*|*.*"),
            QStringLiteral("(OFX files) (*.ofx *.ofc);;(All Files) *.* (*)"));
  EXPECT_EQ(ToQtFileFilter(u"(*.CSV)|*.CSV"), QStringLiteral("(*.CSV) (*.CSV)"));
}

TEST(Platform, RecordingPlatformRecordsCallsAndAnswersFromQueues) {
  TRecordingPlatform p;
  // Each queued answer serves one call; once a queue is empty, the open dialog returns no files
  // and the save dialog no name, as if cancelled.
  p.MesBoxAnswers = {mrYes};
  p.SaveDialogAnswers.push_back(u"/tmp/out.txt");
  p.OpenDialogAnswers.push_back({u"/tmp/a.ofx", u"/tmp/b.qif"});

  EXPECT_EQ(p.MesBox(u"q1", MB_YESNO | MB_ICONQUESTION, u""), mrYes);
  EXPECT_EQ(p.MesBox(u"q2", MB_YESNO, u""), mrNo); // queue empty: the safe answer
  EXPECT_EQ(p.MesBox(u"n", MB_ICONINFORMATION, u""), mrOk);
  EXPECT_EQ(p.OpenFilesDialog(u"t", u"f", u"/d", u"x"), (std::vector<std::u16string>{u"/tmp/a.ofx", u"/tmp/b.qif"}));
  EXPECT_TRUE(p.OpenFilesDialog(u"t", u"f", u"/d", u"x").empty());
  EXPECT_EQ(p.SaveFileDialog(u"t", u"f", u"/d", u"x"), std::optional<std::u16string>(u"/tmp/out.txt"));
  EXPECT_EQ(p.SaveFileDialog(u"t", u"f", u"/d", u"x"), std::nullopt);
  p.ClipboardAvailable = false;
  EXPECT_FALSE(p.SetClipboardText(u"x"));
  p.OpenFile(u"/tmp/a b.CSV");

  EXPECT_EQ(p.TextsOf("MesBox"), (std::vector<std::u16string>{u"q1", u"q2", u"n"}));
  // MB_YESNO | MB_ICONQUESTION is 4 + 32 = 36, recorded unchanged.
  EXPECT_EQ(p.CallsOf("MesBox")[0].Flags, 36);
  EXPECT_EQ(p.CallsOf("SaveFileDialog")[0].Args[2], u"/d");
  EXPECT_EQ(p.TextsOf("OpenFile"), (std::vector<std::u16string>{u"/tmp/a b.CSV"}));
}

#include "QtPlatformTest.moc"
