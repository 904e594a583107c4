#pragma once
// The desktop through Qt: the platform interface of the window for the real desktop, and the
// combo-box helper of the window's controls.
#include "app/Platform.h"

#include <string>
#include <string_view>

class QComboBox;
class QString;
class QWidget;

namespace morvaine {

// The desktop through Qt: QDesktopServices, QMessageBox, QFileDialog, QStandardPaths, QClipboard.
class TQtPlatform : public TPlatform {
public:
  explicit TQtPlatform(QWidget* parent = nullptr) : FParent(parent) {}
  void SetParent(QWidget* parent) { FParent = parent; }

  void BrowseURL(const std::u16string& address) override;
  void OpenFile(const std::u16string& path) override;
  void ShowMessage(const std::u16string& text) override;
  int MesBox(const std::u16string& text, uint16_t flags, const std::u16string& caption) override;
  std::u16string GetDownloadsFolder() override;
  bool SetClipboardText(const std::u16string& text) override;
  std::vector<std::u16string> OpenFilesDialog(const std::u16string& title, const std::u16string& filter,
                                              const std::u16string& folder, const std::u16string& fileName) override;
  std::optional<std::u16string> SaveFileDialog(const std::u16string& title, const std::u16string& filter,
                                               const std::u16string& folder, const std::u16string& fileName) override;

private:
  QWidget* FParent;
};

// Turns a "description|patterns|..." filter into a Qt name filter list ("desc (*.a *.b);;...").
// "*.*" becomes "*" so that it also matches names without a dot.
QString ToQtFileFilter(std::u16string_view filter);

// Selects the first item whose text equals the given text exactly; when none does and the box
// has items, the first item. An empty box is left alone.
struct TFNCUI {
  static void SetComboBox(QComboBox& box, std::u16string_view text);
};

} // namespace morvaine
