/*
 * Carries the window's desktop requests out with Qt's services and dialogs, converting between
 * UTF-16 standard strings and QString at the boundary. Both file dialogs share one routine that
 * translates the filter, runs the dialog and returns the chosen paths; the open side hands back
 * the whole list, the save side its first entry. Message boxes and dialogs are modal and use the
 * parent widget set at the time of the call, so each returns only after the user has answered. The
 * combo-box helper at the end works on its own.
 */
#include "app/ui/QtPlatform.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace morvaine {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

} // namespace

QString ToQtFileFilter(std::u16string_view filter) {
  // The length is passed along because a string view need not end with a null character.
  const QStringList parts = QString::fromUtf16(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
  QStringList filters;
  // Parts are taken in pairs, so a last description without patterns is dropped. "(OFX
  // files)|*.ofx;*.ofc|(All Files) *.*|*.*" splits into four parts and becomes "(OFX files) (*.ofx
  // *.ofc);;(All Files) *.* (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters.join(QStringLiteral(";;"));
}

// ---- Qt ----

void TQtPlatform::BrowseURL(const std::u16string& address) {
  // Strict parsing leaves the URL invalid when the address is malformed, where the tolerant mode
  // would try to correct it.
  QDesktopServices::openUrl(QUrl(Q(address), QUrl::StrictMode));
}

void TQtPlatform::OpenFile(const std::u16string& path) {
  // A file URL carries the whole path, blanks, "#" and "?" included, as one argument.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

void TQtPlatform::ShowMessage(const std::u16string& text) {
  QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), Q(text), QMessageBox::Ok, FParent);
  box.exec();
}

int TQtPlatform::MesBox(const std::u16string& text, uint16_t flags, const std::u16string& /*caption*/) {
  const bool yesNo = (flags & MB_YESNO) != 0;
  QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), Q(text),
                  yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, FParent);
  const int r = box.exec();
  // With OK as the single button the answer is mrOk however the box was closed, Escape included.
  if (!yesNo) return mrOk;
  // Closing a Yes/No question any other way counts as No.
  return r == QMessageBox::Yes ? mrYes : mrNo;
}

std::u16string TQtPlatform::GetDownloadsFolder() {
  return U(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

bool TQtPlatform::SetClipboardText(const std::u16string& text) {
  // Qt's clipboard belongs to the GUI application object, so without one the call ends here with
  // false.
  if (!QGuiApplication::instance()) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString q = Q(text);
  clipboard->setText(q);
  // setText returns no result, so the text is read back and compared to learn whether it arrived.
  return clipboard->text() == q;
}

namespace {

// Runs a file dialog; the chosen files, empty when cancelled.
QStringList RunFileDialog(QWidget* parent, const std::u16string& title, const std::u16string& filter,
                          const std::u16string& folder, const std::u16string& fileName, bool save) {
  QFileDialog dialog(parent, Q(title), Q(folder), ToQtFileFilter(filter));
  // Opening accepts several existing files at once; saving accepts a name that does not exist yet.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!fileName.empty()) dialog.selectFile(Q(fileName));
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

} // namespace

std::vector<std::u16string> TQtPlatform::OpenFilesDialog(const std::u16string& title, const std::u16string& filter,
                                                         const std::u16string& folder,
                                                         const std::u16string& fileName) {
  std::vector<std::u16string> result;
  for (const QString& f : RunFileDialog(FParent, title, filter, folder, fileName, false)) result.push_back(U(f));
  return result;
}

std::optional<std::u16string> TQtPlatform::SaveFileDialog(const std::u16string& title, const std::u16string& filter,
                                                          const std::u16string& folder,
                                                          const std::u16string& fileName) {
  const QStringList chosen = RunFileDialog(FParent, title, filter, folder, fileName, true);
  // An empty list means the dialog was cancelled; it must be ruled out before the first entry is
  // read.
  if (chosen.isEmpty()) return std::nullopt;
  return U(chosen.constFirst());
}

// ---- combo box ----

void TFNCUI::SetComboBox(QComboBox& box, std::u16string_view text) {
  if (box.count() == 0) return;
  const QString q = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  for (int i = 0; i < box.count(); ++i) {
    // The comparison respects letter case, and among equal texts the first one wins.
    if (box.itemText(i) == q) {
      box.setCurrentIndex(i);
      return;
    }
  }
  box.setCurrentIndex(0);
}

} // namespace morvaine
