// Runs the window's load and Convert roads headless, with every dialog answered:
//   statement-convert --target NAME --dates FORMAT --out OUT IN...
// NAME and FORMAT as the window lists them ("Regular CSV", "YYYY-MM-DD"). OUT is written exactly
// as Convert writes it; for the clipboard target the clipboard text is written to OUT (UTF-8).
// The window's messages go to standard error; a load warning (a statement cut short) as a line
// "warning: ..." that names the file, and the conversion goes on.
// The settings live in a temporary folder, so the user's own settings are never touched.
#include "app/CSVHelper.h"
#include "app/Storage.h"
#include "app/ui/fmMain.h"
#include "../RecordingPlatform.h"
#include "app/ui/RadioGroup.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace morvaine;

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "statement-convert: %s\nusage: statement-convert --target NAME --dates FORMAT --out OUT IN...\n", why);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  std::string target = "Regular CSV", dates = "YYYY-MM-DD", out;
  std::vector<std::u16string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--target" || a == "--dates" || a == "--out") && i + 1 < argc) {
      (a == "--target" ? target : a == "--dates" ? dates : out) = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      return Usage(("unknown option " + a).c_str());
    } else {
      inputs.push_back(std::filesystem::absolute(a).u16string());
    }
  }
  if (out.empty() || inputs.empty()) return Usage("an output and at least one input are needed");
  const std::u16string outPath = std::filesystem::absolute(out).u16string();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::string tmpl = (std::filesystem::temp_directory_path() / "statement-convert-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return Usage("cannot create a temporary settings folder");
  const std::filesystem::path settings = tmpl;

  int result = 0;
  {
    TParsedAccounts accounts;
    TStorages storages;
    TRecordingPlatform platform;
    platform.OpenDialogAnswers.push_back(inputs);
    TfmMainContext context;
    context.Platform = &platform;
    context.Storages = &storages;
    context.Accounts = &accounts;
    context.SettingsFolder = settings.u16string();
    context.ExecutableFolder = settings.u16string();
    TfmMain window(context);

    const auto& items = window.rgCSVTarget->Items();
    const auto found = std::find(items.begin(), items.end(), runtime::Utf8ToUtf16(target));
    const int dateIndex = window.cbOutputCSVDateFormat->findText(QString::fromStdString(dates));
    if (found == items.end()) {
      result = Usage(("no target named " + target).c_str());
    } else if (dateIndex < 0) {
      result = Usage(("no output date format " + dates).c_str());
    } else {
      const int targetIndex = static_cast<int>(found - items.begin());
      window.rgCSVTarget->SetItemIndex(targetIndex);
      window.cbOutputCSVDateFormat->setCurrentIndex(dateIndex);
      window.ckOpenAfterSave->setChecked(false);
      if (targetIndex != TCSVHelper::ClipboardIndex && OutputFileName(outPath, targetIndex) != outPath) {
        result = Usage(("the output must end in " + runtime::Utf16ToUtf8(OutputExtension(targetIndex))).c_str());
      } else {
        window.AppIdle(); // Browse: the dialog answers with the inputs
        platform.SaveDialogAnswers.push_back(outPath);
        platform.MesBoxAnswers.push_back(mrYes); // replace an existing output
        window.btSaveClick();
        if (targetIndex == TCSVHelper::ClipboardIndex)
          runtime::WriteFileAtomically(runtime::Utf16ToUtf8(outPath), runtime::Utf16ToUtf8(platform.ClipboardText));
        // Any message but the target's hint and the load warnings reports a failure; an older OUT
        // left in place is no success. A warning (a statement cut short) is printed as one.
        bool failed = false;
        const auto& warnings = window.LoadWarnings();
        for (const std::u16string& m : platform.TextsOf("ShowMessage")) {
          const bool warning = std::find(warnings.begin(), warnings.end(), m) != warnings.end();
          std::fprintf(stderr, "%s%s\n", warning ? "warning: " : "", runtime::Utf16ToUtf8(m).c_str());
          if (!warning && m != TCSVHelper::SuccessHint(targetIndex)) failed = true;
        }
        if (failed || !std::filesystem::exists(std::filesystem::path(outPath))) result = 1;
        else std::printf("%zu transactions\n", window.Transactions().size());
      }
    }
    window.close();
  }
  std::filesystem::remove_all(settings);
  return result;
}
