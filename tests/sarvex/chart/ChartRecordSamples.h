#pragma once
// Chart substreams of corpus samples as flat record lists, and record trees built from them the
// way the chart loader nests BEGIN and END.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/chart/ChartRecordBase.h"
#include "sarvex/chart/ChartRecordFactory.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex::test {

struct TRawChartRecord {
  int32_t Id = 0;
  std::vector<uint8_t> Body;
};

// Each chart substream of the sample's workbook stream (from its BOF of type 0x20 to its EOF).
inline std::vector<std::vector<TRawChartRecord>> SampleCharts(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / name;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  TOle2File file(input);
  std::vector<std::vector<TRawChartRecord>> charts;
  if (!file.SelectStream(u"Workbook", true)) return charts;
  std::vector<uint8_t> stream(static_cast<size_t>(file.Length()));
  file.Read(stream);
  const auto word = [&](size_t p) { return static_cast<int32_t>(stream[p] | (stream[p + 1] << 8)); };
  bool inChart = false;
  for (size_t p = 0; p + 4 <= stream.size();) {
    const int32_t id = word(p);
    const size_t size = static_cast<size_t>(word(p + 2));
    if (p + 4 + size > stream.size()) break;
    std::vector<uint8_t> body(stream.begin() + static_cast<std::ptrdiff_t>(p + 4),
                              stream.begin() + static_cast<std::ptrdiff_t>(p + 4 + size));
    if (id == 0x0809 && size >= 4 && (body[2] | (body[3] << 8)) == 0x20) {
      inChart = true;
      charts.emplace_back();
    } else if (id == 0x000A) {
      inChart = false;
    } else if (inChart) {
      charts.back().push_back({id, std::move(body)});
    }
    p += 4 + size;
  }
  return charts;
}

// The globals of an empty workbook: linked data of sample charts reads its formulas against them.
inline TWorkbookGlobals* SampleGlobals() {
  static const std::unique_ptr<TXlsFile> book = [] {
    auto xls = std::make_unique<TXlsFile>();
    xls->NewFile(1);
    return xls;
  }();
  return book->GetWorkbook().Globals.get();
}

// One record of a chart block as its class, as the chart loader makes it.
inline std::unique_ptr<TBaseRecord> ChartRecordOf(int32_t id, std::vector<uint8_t> body) {
  std::unique_ptr<TContinueRecord> none;
  return CreateChartRecord(id, std::move(body), none, SampleGlobals());
}

// The records nested as the chart loader nests them: BEGIN opens the children of the record
// before it, END closes them.
inline std::unique_ptr<TChartRecordList> ChartTree(const std::vector<TRawChartRecord>& records) {
  auto top = std::make_unique<TChartRecordList>();
  std::vector<TChartRecordList*> stack{top.get()};
  for (const TRawChartRecord& r : records) {
    TChartRecordList* current = stack.back();
    if (r.Id == ChartIds::Begin) {
      auto* owner = dynamic_cast<TChartBaseRecord*>(current->Get_Item(current->Get_Count() - 1));
      auto children = std::make_unique<TChartRecordList>(top->GetCache());
      TChartRecordList* list = children.get();
      owner->CreateChildren(std::move(children));
      list->Add(ChartRecordOf(r.Id, r.Body));
      stack.push_back(list);
    } else {
      current->Add(ChartRecordOf(r.Id, r.Body));
      if (r.Id == ChartIds::End && stack.size() > 1) stack.pop_back();
    }
  }
  return top;
}

// Every record of class T anywhere in the tree, in file order.
template <class T>
void CollectRecords(const TChartBaseRecordList& list, std::vector<T*>& found) {
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    TBaseRecord* r = list.Get_Item(i);
    if (auto* t = dynamic_cast<T*>(r)) found.push_back(t);
    if (auto* c = dynamic_cast<TChartBaseRecord*>(r); c && c->Children) CollectRecords(*c->Children, found);
  }
}

template <class T>
std::vector<T*> RecordsOf(const TChartBaseRecordList& list) {
  std::vector<T*> found;
  CollectRecords(list, found);
  return found;
}

} // namespace sarvex::test
