#pragma once
// A headless main window over a temporary settings folder, with a recording platform that
// answers every dialog and message box.
#include "QtTestApp.h"
#include "TestTempDir.h"
#include "app/Storage.h"
#include "app/ui/fmMain.h"
#include "RecordingPlatform.h"
#include "import/ParsedTransaction.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace morvaine::test {

// Runs the event loop until the condition holds; false when it still does not after the timeout.
template <class TCondition> bool WaitFor(TCondition condition, int timeoutMs = 5000) {
  if (condition()) return true;
  // A real event loop, which waits between events (and so goes idle), polled for the condition.
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (condition() || clock.elapsed() > timeoutMs) loop.quit();
  });
  poll.start();
  loop.exec();
  return condition();
}

// Runs the event loop until it has gone idle (about to wait for events) the given number of times.
inline bool RunIdleEvents(int count) {
  int idle = 0;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  const QMetaObject::Connection c = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
    ++idle;
    // Something to do, so the loop goes idle again.
    QTimer::singleShot(0, [] {});
  });
  const bool done = WaitFor([&] { return idle >= count; });
  QObject::disconnect(c);
  return done;
}

class WindowTest : public ::testing::Test {
protected:
  TTempDir Dir;
  TRecordingPlatform Platform;
  std::unique_ptr<TStorages> Storages;
  // The registry outlives every window, as in the program.
  std::unique_ptr<TParsedAccounts> Accounts = std::make_unique<TParsedAccounts>();
  std::unique_ptr<TfmMain> Window;
  // The workbook objects the window's Excel-to-IIF command makes.
  TWorkbookFactory Workbooks = NewLibraryWorkbook;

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
    c.Workbooks = Workbooks;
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
