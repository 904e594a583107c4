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
  // Never destroyed: at exit Qt's own global objects may already be gone, and an application
  // destroyed after them (a keyboard device created for a key event, say) crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

} // namespace morvaine::test
