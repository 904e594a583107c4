#pragma once
// A platform for tests and test tools: nothing is shown or opened; every call is recorded, and
// message boxes and dialogs take their answers from queues. An empty queue answers a Yes/No
// question with No, an OK box with OK, and a dialog with Cancel.
#include "app/Platform.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvaine {

// One recorded platform call: its kind ("BrowseURL", "OpenFile", "ShowMessage", "MesBox",
// "GetDownloadsFolder", "SetClipboardText", "OpenFilesDialog", "SaveFileDialog") and arguments
// (MesBox: text, caption; dialogs: title, filter, folder, file name).
struct TPlatformCall {
  std::string Kind;
  std::vector<std::u16string> Args;
  uint16_t Flags = 0;
};

class TRecordingPlatform : public TPlatform {
public:
  std::vector<TPlatformCall> Calls;
  std::deque<int> MesBoxAnswers;
  std::deque<std::vector<std::u16string>> OpenDialogAnswers;
  std::deque<std::optional<std::u16string>> SaveDialogAnswers;
  std::u16string DownloadsFolder = u"/home/user/Downloads";
  bool ClipboardAvailable = true;
  std::u16string ClipboardText;

  void BrowseURL(const std::u16string& address) override { Calls.push_back({"BrowseURL", {address}}); }
  void OpenFile(const std::u16string& path) override { Calls.push_back({"OpenFile", {path}}); }
  void ShowMessage(const std::u16string& text) override { Calls.push_back({"ShowMessage", {text}}); }
  int MesBox(const std::u16string& text, uint16_t flags, const std::u16string& caption) override {
    Calls.push_back({"MesBox", {text, caption}, flags});
    return TakeAnswer(MesBoxAnswers, (flags & MB_YESNO) != 0 ? mrNo : mrOk);
  }
  std::u16string GetDownloadsFolder() override {
    Calls.push_back({"GetDownloadsFolder", {}});
    return DownloadsFolder;
  }
  bool SetClipboardText(const std::u16string& text) override {
    Calls.push_back({"SetClipboardText", {text}});
    if (!ClipboardAvailable) return false;
    ClipboardText = text;
    return true;
  }
  std::vector<std::u16string> OpenFilesDialog(const std::u16string& title, const std::u16string& filter,
                                              const std::u16string& folder, const std::u16string& fileName) override {
    Calls.push_back({"OpenFilesDialog", {title, filter, folder, fileName}});
    return TakeAnswer(OpenDialogAnswers, std::vector<std::u16string>());
  }
  std::optional<std::u16string> SaveFileDialog(const std::u16string& title, const std::u16string& filter,
                                               const std::u16string& folder, const std::u16string& fileName) override {
    Calls.push_back({"SaveFileDialog", {title, filter, folder, fileName}});
    return TakeAnswer(SaveDialogAnswers, std::optional<std::u16string>());
  }

  // The calls of one kind, in order.
  std::vector<TPlatformCall> CallsOf(std::string_view kind) const {
    std::vector<TPlatformCall> r;
    for (const auto& c : Calls)
      if (c.Kind == kind) r.push_back(c);
    return r;
  }
  // The first argument of every call of one kind (the text, path or address), in order.
  std::vector<std::u16string> TextsOf(std::string_view kind) const {
    std::vector<std::u16string> r;
    for (const auto& c : Calls)
      if (c.Kind == kind) r.push_back(c.Args.empty() ? std::u16string() : c.Args.front());
    return r;
  }

private:
  // The next queued answer, or the fallback when none is queued.
  template <class T> static T TakeAnswer(std::deque<T>& answers, T fallback) {
    if (answers.empty()) return fallback;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

} // namespace morvaine
