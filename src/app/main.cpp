// Morvaine: one window on the application's event loop.
#include "app/Storage.h"
#include "app/ui/fmMain.h"
#include "app/ui/QtPlatform.h"
#include "import/ParsedTransaction.h"
#include "runtime/FormatSettings.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <memory>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  using namespace morvaine;

  // Released in reverse order: the window (and with it every loaded transaction) first, then
  // the settings, then the account registry with the accounts it still holds.
  TParsedAccounts accounts;
  TStorages storages;
  TQtPlatform platform;

  TfmMainContext context;
  context.Platform = &platform;
  context.Storages = &storages;
  context.Accounts = &accounts;
  context.SettingsFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdU16String();
  context.ExecutableFolder = QCoreApplication::applicationDirPath().toStdU16String();
  context.FormatSettings = runtime::TFormatSettings::FromUserLocale();

  std::unique_ptr<TfmMain> window;
  try {
    window = std::make_unique<TfmMain>(context);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Morvaine", QString::fromUtf8(e.what()));
    return 1;
  }
  platform.SetParent(window.get());
  window->show();
  const int result = app.exec();
  window.reset();
  return result;
}
