// Palette-index lookups of the BIFF8 writers: the nearest-entry search over the Lab palette,
// and the cache that serves exact palette colours without a search.
#include <benchmark/benchmark.h>

#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "../tests/sarvex/core/OneSheetWorkbook.h"

using namespace sarvex;

namespace {

class TPaletteWorkbook : public sarvex::test::TOneSheetWorkbook {
public:
  TPaletteWorkbook() {
    for (uint32_t rgb : DefaultColorPalette) {
      // The palette values get full alpha here, so 0x333333 becomes 0xFF333333.
      Palette.push_back(TUIColor::FromArgb(0xFF000000u | rgb));
      Lab.push_back(Palette.back());
    }
  }
  std::vector<TUIColor> Palette;
  std::vector<TLabColor> Lab;

  int32_t GetSheetIndex(std::u16string_view, bool) override { return -1; }
  TVevFont GetFont(int32_t) override { return TVevFont::Create(); }
  int32_t AddFont(const TVevFont&) override { return 0; }
  TVevFont GetDefaultFont() override { return TVevFont::Create(); }
  TCoreThemeFont* GetThemeFont(TFontScheme) override { return nullptr; }
  // Indexes count from one: 1 reads the first entry, and 0 would wrap to a huge position outside
  // the vector.
  TUIColor GetColorPalette(int32_t index) override { return Palette[static_cast<size_t>(index - 1)]; }
  int32_t NearestColorIndex(TUIColor color) override { return NearestLabIndex(Lab, TLabColor(color)); }
  int32_t GetColorPaletteVersion() override { return 0; }
  // The same colour answers for each theme slot.
  TDrawingColor GetColorTheme(TThemeColor) override { return TDrawingColor::FromRgb(0x44, 0x72, 0xC4); }
};

void BM_Biff8IndexSearch(benchmark::State& state) {
  TPaletteWorkbook wb;
  const TExcelColor colour = TExcelColor::FromArgb(0x33, 0x33, 0x33); // the last entry: a full search
  for (auto _ : state) benchmark::DoNotOptimize(colour.GetBiff8ColorIndex(&wb, TAutomaticColor::None));
}
BENCHMARK(BM_Biff8IndexSearch);

void BM_Biff8IndexCached(benchmark::State& state) {
  TPaletteWorkbook wb;
  const TExcelColor colour = TExcelColor::FromArgb(0x33, 0x33, 0x33);
  // Lives across iterations; declared inside the loop, it would start empty on each pass.
  TColorIndexCache cache{};
  for (auto _ : state) benchmark::DoNotOptimize(colour.GetBiff8ColorIndex(&wb, TAutomaticColor::None, cache));
}
BENCHMARK(BM_Biff8IndexCached);

void BM_ThemeTintToColor(benchmark::State& state) {
  TPaletteWorkbook wb;
  // Built outside the loop, so only the conversion to a concrete colour is timed.
  const TExcelColor colour = TExcelColor::FromTheme(TThemeColor::accent1, 0.3999755859375);
  for (auto _ : state) benchmark::DoNotOptimize(colour.ToColor(&wb));
}
BENCHMARK(BM_ThemeTintToColor);

} // namespace
