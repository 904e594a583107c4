#pragma once
// The window's contact with the desktop: opening a web address or a file with its default
// application, modal message boxes, file dialogs, the Downloads folder and the clipboard.
//
// The window logic reaches the desktop only through TPlatform, so it runs headless: the Qt layer
// implements it for the real desktop, tests answer it from queues.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

} // namespace morvaine
