#pragma once
// One QApplication for every Qt-touching test of the program (created on first use, kept for
// the run). The tests run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>

namespace morvaine::test {

inline QApplication& EnsureQtApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

} // namespace morvaine::test
