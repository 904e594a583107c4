// The window's whole road for a large statement: Browse loads 100,000 transactions into the
// window's list and grid, then Convert writes them as "Regular CSV"; and 60,000 transactions
// converted to "XLS Excel". One iteration: the release of the loaded transactions when the
// window closes is not part of the road.
#include "../tests/TestTempDir.h"
#include "StatementGenerator.h"

#include "app/CSVHelper.h"
#include "app/Storage.h"
#include "app/ui/fmMain.h"
#include "../tests/RecordingPlatform.h"
#include "app/ui/RadioGroup.h"
#include "runtime/Unicode.h"

#include <QApplication>
#include <QCheckBox>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

using namespace morvaine;

namespace {

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_window_convert";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

void BM_LoadAndConvert(benchmark::State& state) {
  App();
  const int count = static_cast<int>(state.range(0));
  const int target = static_cast<int>(state.range(1));
  morvaine::test::TTempDir env;
  const std::filesystem::path input = env.Path / "statement.ofx";
  std::ofstream(input, std::ios::binary) << bench::TStatementGenerator().Generate(bench::TStatementForm::OfxSgml, count);
  const std::filesystem::path output =
      env.Path / ("statement-out" + runtime::Utf16ToUtf8(OutputExtension(target)));

  TParsedAccounts accounts;
  TStorages storages;
  TRecordingPlatform platform;
  TfmMainContext context;
  context.Platform = &platform;
  context.Storages = &storages;
  context.Accounts = &accounts;
  context.SettingsFolder = env.Path.u16string();
  context.ExecutableFolder = env.Path.u16string();
  auto window = std::make_unique<TfmMain>(context);
  window->AppIdle(); // the start-up Browse, cancelled
  window->ckOpenAfterSave->setChecked(false);
  window->rgCSVTarget->SetItemIndex(target);

  for (auto _ : state) {
    platform.OpenDialogAnswers.push_back({input.u16string()});
    window->btBrowseClick();
    platform.SaveDialogAnswers.push_back(output.u16string());
    platform.MesBoxAnswers.push_back(mrYes);
    window->btSaveClick();
    if (window->GridRowCount() != count) state.SkipWithError("not every transaction was loaded");
    if (!std::filesystem::exists(output)) state.SkipWithError("nothing was written");
    platform.Calls.clear();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["bytes_in"] = static_cast<double>(std::filesystem::file_size(input));
  state.counters["bytes_out"] = static_cast<double>(std::filesystem::file_size(output));
  window.reset();
}

} // namespace

BENCHMARK(BM_LoadAndConvert)
    ->ArgNames({"transactions", "target"})
    ->Args({100000, TCSVHelper::RegularCSVIndex})
    ->Args({60000, TCSVHelper::XLSExcelIndex})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
