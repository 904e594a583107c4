#pragma once
// A headless main window over a temporary settings folder, with a recording platform that
// answers every dialog and message box.
#include "QtTestApp.h"
#include "TestTempDir.h"
#include "app/Storage.h"
#include "app/fmMain.h"
#include "app/ui/Platform.h"
#include "import/ParsedTransaction.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace morvaine::test {

// Runs the event loop until it has waited for events a few times.
inline void RunEventLoopBriefly(int ms = 30) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class WindowTest : public ::testing::Test {
protected:
  TTempDir Dir;
  TRecordingPlatform Platform;
  std::unique_ptr<TStorages> Storages;
  // The registry outlives every window, as in the program.
  std::unique_ptr<TParsedAccounts> Accounts = std::make_unique<TParsedAccounts>();
  std::unique_ptr<TfmMain> Window;

  void SetUp() override {
    EnsureQtApp();
    Platform.DownloadsFolder = Dir.U16("Downloads");
  }
  void TearDown() override {
    Window.reset();
    Storages.reset();
    Accounts.reset();
  }

  TfmMainContext Context() {
    TfmMainContext c;
    c.Platform = &Platform;
    c.Storages = Storages.get();
    c.Accounts = Accounts.get();
    c.SettingsFolder = Dir.U16("config");
    c.ExecutableFolder = Dir.U16("app/bin");
    c.Clock = [] { return 46188.5; }; // 15 June 2026
    return c;
  }

  // Creates the window; a window already open is closed first, as at the end of a run.
  TfmMain& Open() {
    if (Window) Close();
    Storages = std::make_unique<TStorages>();
    Window = std::make_unique<TfmMain>(Context());
    return *Window;
  }

  void Close() {
    Window->close();
    Window.reset();
    Storages.reset();
  }

  std::filesystem::path SettingsFile() const { return Dir.Path / "config" / "Vantorel" / "Morvaine.ini"; }
};

} // namespace morvaine::test
