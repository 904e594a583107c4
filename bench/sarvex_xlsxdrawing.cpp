// Reading and writing an XLSX workbook of 5,000 comments, each with its VML box, and 500
// pictures, through the workbook object, and python3-openpyxl's load_workbook and save of the same
// package in the same run beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/TestTempDir.h"
#include "BenchPaths.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/ImageCodec.h"

using namespace sarvex;

namespace {

constexpr int32_t Comments = 5000;
constexpr int32_t Pictures = 500;

void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
}

// A 16 x 16 PNG of its own for each picture.
std::vector<uint8_t> Png(int32_t i) {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (size_t k = 0; k < rgba.size(); k += 4) {
    rgba[k] = static_cast<uint8_t>(i);
    rgba[k + 1] = static_cast<uint8_t>(i >> 8);
    rgba[k + 2] = static_cast<uint8_t>(k);
    rgba[k + 3] = 255;
  }
  return BuiltInImageCodec().EncodePng(TDecodedImage{16, 16, std::move(rgba)});
}

// The workbook's bytes, made once: a comment on every fourth cell of a 100-column grid, and a
// picture over two cells beside every tenth comment.
const std::vector<uint8_t>& BenchBytes() {
  static const std::vector<uint8_t> bytes = [] {
    TXlsFile xls;
    Prepare(xls);
    xls.NewFile(1);
    for (int32_t i = 0; i < Comments; ++i)
      xls.SetComment(i / 25 + 1, (i % 25) * 4 + 1, u"Comment number " + std::u16string(1, u'A' + i % 26),
                     i % 2 ? u"Ann" : u"Bo", nullptr);
    for (int32_t i = 0; i < Pictures; ++i) {
      const int32_t row = i / 25 * 10 + 1, col = (i % 25) * 4 + 2;
      xls.AddImage(Png(i), TImageProperties(TClientAnchor(TVevAnchorType::MoveAndResize, row, 0, col, 0, row + 1, 0,
                                                          col + 1, 0),
                                            u""));
    }
    morvaine::runtime::TMemoryStream out;
    xls.Save(out, TFileFormats::Xlsx);
    const auto memory = out.Memory();
    return std::vector<uint8_t>(memory.begin(), memory.end());
  }();
  return bytes;
}

double OpenpyxlLoadSeconds = 0, OpenpyxlSaveSeconds = 0;

template <class F> double Fastest(benchmark::State& state, F&& run) {
  double best = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best = best == 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

// python3-openpyxl's load and save of the same package: the fastest of three of each.
void OpenpyxlLoadAndSave(benchmark::State& state) {
  morvaine::test::TTempDir dir;
  const std::string path = (dir.Path / "bench.xlsx").string(), out = (dir.Path / "out.xlsx").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return state.SkipWithError("cannot write the workbook");
  std::fwrite(BenchBytes().data(), 1, BenchBytes().size(), f);
  std::fclose(f);
  for (auto _ : state) {
    const std::string command = "/usr/bin/python3 " + morvaine::bench::SourceDir() +
                                "/bench/scripts/openpyxl_load_save.py '" + path + "' '" + out + "' 3";
    double comments = 0, pictures = 0;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf %lf", &OpenpyxlLoadSeconds, &OpenpyxlSaveSeconds, &comments,
                             &pictures) != 4) {
      if (pipe) ::pclose(pipe);
      OpenpyxlLoadSeconds = OpenpyxlSaveSeconds = 0;
      return state.SkipWithError("python3-openpyxl did not load the file");
    }
    ::pclose(pipe);
    state.SetIterationTime(OpenpyxlLoadSeconds + OpenpyxlSaveSeconds);
    state.counters["load_seconds"] = OpenpyxlLoadSeconds;
    state.counters["save_seconds"] = OpenpyxlSaveSeconds;
    state.counters["comments"] = comments;
    // Without python3-pil openpyxl leaves pictures out: 0 here.
    state.counters["pictures"] = pictures;
  }
}

// Our open of the package from memory, the workbook released inside the measured time.
void SarvexXlsxDrawingRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = BenchBytes();
  const double best = Fastest(state, [&] {
    morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
    TXlsFile xls;
    Prepare(xls);
    xls.Open(stream, TFileFormats::Automatic, u',', 1, 1, {});
    benchmark::DoNotOptimize(xls.CommentCountRow(1));
    benchmark::DoNotOptimize(xls.Get_ImageCount());
  });
  state.counters["seconds"] = best;
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  if (OpenpyxlLoadSeconds > 0) state.counters["sarvex_over_openpyxl"] = best / OpenpyxlLoadSeconds;
}

// Our save of the opened workbook to memory.
void SarvexXlsxDrawingWrite(benchmark::State& state) {
  morvaine::runtime::TReadOnlyMemoryStream stream(BenchBytes());
  TXlsFile xls;
  Prepare(xls);
  xls.Open(stream, TFileFormats::Automatic, u',', 1, 1, {});
  const double best = Fastest(state, [&] {
    morvaine::runtime::TMemoryStream out;
    xls.Save(out, TFileFormats::Xlsx);
    benchmark::DoNotOptimize(out.Size());
  });
  state.counters["seconds"] = best;
  if (OpenpyxlSaveSeconds > 0) state.counters["sarvex_over_openpyxl"] = best / OpenpyxlSaveSeconds;
}

} // namespace

// The peer first, so that the library's rows can give their ratios to it.
BENCHMARK(OpenpyxlLoadAndSave)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SarvexXlsxDrawingRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SarvexXlsxDrawingWrite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
