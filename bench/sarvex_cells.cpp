// Storing 260,000 cells (10,000 rows of 26 columns, texts and numbers) in a sheet's rows and the
// shared string table, then writing their cell records and the SST to memory: time and peak
// heap per cell. The heap is counted by this program's own allocation functions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/BaseRowColList.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/SST.h"

#include "HeapCounter.h"

using namespace sarvex;

namespace {

constexpr int Rows = 10'000;
constexpr int Cols = 26;

class TSheetRows : public TBaseRowColList {
public:
  TRowListPtr CreateRecord(int32_t capacity) const override {
    return std::make_unique<TCellAndRowRecordList>(nullptr, capacity);
  }
};

// A statement-like sheet: even columns hold texts (a few hundred distinct payees, dates and
// unique references), odd columns amounts with cents, balances and counts.
void Fill(TSheetRows& rows, TSST& sst) {
  for (int r = 0; r < Rows; ++r) {
    auto row = rows.CreateRecord(rows.LastRowCapacity(r));
    for (int c = 0; c < Cols; ++c) {
      if (c % 2 == 0) {
        std::u16string text = c == 0 ? u"REF-" + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)) +
                                           std::u16string(1, static_cast<char16_t>(u'0' + r % 10)) +
                                           std::u16string(1, static_cast<char16_t>(u'0' + (r / 10) % 10)) +
                                           std::u16string(1, static_cast<char16_t>(u'0' + (r / 100) % 100))
                                     : u"Payee " + std::u16string(1, static_cast<char16_t>(u'A' + (r * 7 + c) % 26)) +
                                           std::u16string(1, static_cast<char16_t>(u'a' + (r / 26 + c) % 26));
        row->Add(TCell::Create(c, 1, sst.AddString(std::move(text), {})));
      } else {
        const double value = c == 1 ? (r % 1000) * 1.25 : (r * 37 + c) / 100.0 + (c == 3 ? 0.001 : 0);
        TBaseRowColRecord* rec = TRKRecord::IsRK(value) ? static_cast<TBaseRowColRecord*>(new TRKRecord(value))
                                                        : new TNumberRecord(value);
        row->Add(TCell::Create(c, 2, rec));
      }
    }
    rows.AddRow(r, std::move(row));
  }
}

void BM_StoreAndWriteCells(benchmark::State& state) {
  double nsPerCell = 0, bytesPerCell = 0, outBytes = 0;
  for (auto _ : state) {
    const size_t before = LiveBytes();
    peakBytes = before;
    const auto start = std::chrono::steady_clock::now();
    {
      // The table outlives the cells that refer to its strings.
      TSST sst;
      TSheetRows rows;
      Fill(rows, sst);
      TMemoryDataStream out;
      out.Bytes.reserve(static_cast<size_t>(rows.TotalSizeAll() + sst.TotalSize(false)));
      TSaveData save(0, nullptr, nullptr, nullptr, 0);
      rows.SaveToStream(out, save, nullptr);
      sst.SaveToStream(out, save);
      outBytes = static_cast<double>(out.Bytes.size());
      benchmark::DoNotOptimize(out.Bytes.data());
    }
    const auto end = std::chrono::steady_clock::now();
    nsPerCell = std::chrono::duration<double, std::nano>(end - start).count() / (Rows * Cols);
    bytesPerCell = static_cast<double>(peakBytes.load() - before) / (Rows * Cols);
  }
  state.counters["ns_per_cell"] = nsPerCell;
  state.counters["peak_bytes_per_cell"] = bytesPerCell;
  state.counters["output_bytes_per_cell"] = outBytes / (Rows * Cols);
}

} // namespace

BENCHMARK(BM_StoreAndWriteCells)->Unit(benchmark::kMillisecond)->Iterations(5);
