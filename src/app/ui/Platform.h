#pragma once
// The window's contact with the desktop: opening a web address or a file with its default
// application, modal message boxes, file dialogs, the Downloads folder and the clipboard.
//
// Everything goes through the TPlatform interface so that the window logic can run headless:
// TQtPlatform talks to the real desktop, TRecordingPlatform records each call and answers
// message boxes and dialogs from queues that a test fills.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QString;
class QWidget;

namespace morvaine {

// Modal results of MesBox.
inline constexpr int mrOk = 1;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// MesBox flags: only the Yes/No bit changes the dialog; the others are accepted and ignored.
inline constexpr uint16_t MB_YESNO = 4;
inline constexpr uint16_t MB_ICONQUESTION = 32;
inline constexpr uint16_t MB_ICONINFORMATION = 64;

class TPlatform {
public:
  virtual ~TPlatform() = default;

  // Opens a web address in the default browser. Reports no failure.
  virtual void BrowseURL(const std::u16string& address) = 0;
  // Opens a file with the application associated with its type; the path reaches the open
  // service as one argument whatever characters it holds. Reports no failure.
  virtual void OpenFile(const std::u16string& path) = 0;
  // Modal message box with the text and an OK button.
  virtual void ShowMessage(const std::u16string& text) = 0;
  // Modal question dialog: Yes and No when flags contain MB_YESNO, otherwise OK alone.
  // Returns mrYes, mrNo or mrOk. The caption is not shown.
  virtual int MesBox(const std::u16string& text, uint16_t flags, const std::u16string& caption) = 0;
  // The current user's Downloads folder (not created when missing).
  virtual std::u16string GetDownloadsFolder() = 0;
  // Puts plain text on the system clipboard; false when the clipboard could not be set.
  virtual bool SetClipboardText(const std::u16string& text) = 0;

  // File dialogs. The filter is "description|patterns|description|patterns", patterns
  // separated by ";". The open dialog returns the chosen files, empty when cancelled.
  virtual std::vector<std::u16string> OpenFilesDialog(const std::u16string& title, const std::u16string& filter,
                                                      const std::u16string& folder,
                                                      const std::u16string& fileName) = 0;
  // The save dialog does not ask about overwriting: the caller asks about the file it really
  // writes, whose extension may differ from the name typed. Empty when cancelled.
  virtual std::optional<std::u16string> SaveFileDialog(const std::u16string& title, const std::u16string& filter,
                                                       const std::u16string& folder,
                                                       const std::u16string& fileName) = 0;
};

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

// One recorded platform call: its kind ("BrowseURL", "OpenFile", "ShowMessage", "MesBox",
// "GetDownloadsFolder", "SetClipboardText", "OpenFilesDialog", "SaveFileDialog") and arguments
// (MesBox: text, caption; dialogs: title, filter, folder, file name).
struct TPlatformCall {
  std::string Kind;
  std::vector<std::u16string> Args;
  uint16_t Flags = 0;
};

// A platform for tests: nothing is shown or opened; every call is recorded, and message boxes
// and dialogs take their answers from the queues. An empty queue answers a Yes/No question
// with No, an OK box with OK, and a dialog with Cancel.
class TRecordingPlatform : public TPlatform {
public:
  std::vector<TPlatformCall> Calls;
  std::deque<int> MesBoxAnswers;
  std::deque<std::vector<std::u16string>> OpenDialogAnswers;
  std::deque<std::optional<std::u16string>> SaveDialogAnswers;
  std::u16string DownloadsFolder = u"/home/user/Downloads";
  bool ClipboardAvailable = true;
  std::u16string ClipboardText;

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

  // The calls of one kind, in order.
  std::vector<TPlatformCall> CallsOf(std::string_view kind) const;
  // The first argument of every call of one kind (the text, path or address), in order.
  std::vector<std::u16string> TextsOf(std::string_view kind) const;
};

// Selects the first item whose text equals the given text exactly; when none does and the box
// has items, the first item. An empty box is left alone.
struct TFNCUI {
  static void SetComboBox(QComboBox& box, std::u16string_view text);
};

} // namespace morvaine
