// Loading an XLS workbook whose sheet holds 5,000 comments (each a shape with its OBJ, TXO and
// NOTE records), built at bench time from the built-in empty workbook, with python3-xlrd's time
// (formatting_info=True) on the same file beside ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchPaths.h"
#include "PythonRun.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/workbook/EmptyWorkbooks.h"
#include "sarvex/xls/Ole2File.h"

namespace {

// The count feeds 16-bit fields, which limits how far it can grow: object ids run from 1 to 5000,
// and the last anchor ends at row 4999 + 4 = 5003.
constexpr int32_t CommentCount = 5000;

using TBytes = std::vector<uint8_t>;
struct TRec {
  uint16_t Id;
  TBytes Body;
};

// Appends the low 16 bits, low byte first, and drops anything above them, so callers must keep
// counts, rows and ids within 65535.
void P16(TBytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void P32(TBytes& b, uint32_t v) { P16(b, v & 0xFFFF), P16(b, v >> 16); }
// An 8-byte drawing header. The size counts only what follows the header, so every enclosing
// container has to add 8 for each child it holds.
void Header(TBytes& b, uint32_t pre, uint32_t id, uint32_t size) { P16(b, pre), P16(b, id), P32(b, size); }

// One comment's shape up to its client data, and its client text box.
TBytes ShapeHead(uint32_t spid, int32_t row) {
  TBytes body;
  Header(body, (202 << 4) | 2, 0xF00A, 8), P32(body, spid), P32(body, 0xA00);
  Header(body, 0x0003, 0xF00B, 0);
  // Nine 16-bit values make up the 18 bytes declared here: five on this line and four on the next,
  // the box ending four rows below its start.
  Header(body, 0x0000, 0xF010, 18), P16(body, 3), P16(body, 1), P16(body, 0), P16(body, row), P16(body, 0);
  P16(body, 3), P16(body, 0), P16(body, row + 4), P16(body, 0);
  Header(body, 0x0000, 0xF011, 0);
  return body;
}

// The workbook stream's records: the globals with the drawing group, a sheet with the comments.
std::vector<TRec> CommentRecords(const std::vector<TRec>& empty) {
  // Shape ids are handed out in blocks of 1024. The sheet's own group shape takes one id besides
  // the comments, so 5001 ids need 5001 / 1024 + 1 = 5 blocks; the first four are full and the
  // last holds 5001 % 1024 = 905.
  const uint32_t clusters = (CommentCount + 1) / 1024 + 1;
  TBytes dgg;
  P32(dgg, 1024 * (clusters + 1)), P32(dgg, clusters + 1), P32(dgg, CommentCount + 1), P32(dgg, 1);
  for (uint32_t k = 0; k < clusters; ++k) P32(dgg, 1), P32(dgg, k + 1 < clusters ? 1024 : (CommentCount + 1) % 1024);
  TBytes group;
  Header(group, 0x000F, 0xF000, static_cast<uint32_t>(8 + dgg.size()));
  Header(group, 0x0000, 0xF006, static_cast<uint32_t>(dgg.size()));
  group.insert(group.end(), dgg.begin(), dgg.end());

  // The size is measured on a sample head, since the ids and row do not change its length: 58
  // bytes, plus 8 for the text box header that is written later in a record of its own.
  const uint32_t shapeSize = static_cast<uint32_t>(ShapeHead(0, 0).size()) + 8;
  TBytes patriarch;
  Header(patriarch, 0x000F, 0xF004, 40);
  Header(patriarch, 0x0001, 0xF009, 16);
  for (int i = 0; i < 4; ++i) P32(patriarch, 0);
  Header(patriarch, 0x0002, 0xF00A, 8), P32(patriarch, 1024), P32(patriarch, 5);
  // Container sizes span the drawing bytes of all the 0x00EC records together and leave out the
  // OBJ and TXO records between them: 48 + 5000 * (8 + 66) = 370048.
  const uint32_t spgrSize = static_cast<uint32_t>(patriarch.size()) + CommentCount * (8 + shapeSize);
  TBytes first;
  Header(first, 0x000F, 0xF002, 16 + 8 + spgrSize);
  Header(first, 0x0010, 0xF008, 8), P32(first, CommentCount + 1), P32(first, 1024 + CommentCount);
  Header(first, 0x000F, 0xF003, spgrSize);
  first.insert(first.end(), patriarch.begin(), patriarch.end());

  std::vector<TRec> drawing, notes;
  for (int32_t k = 0; k < CommentCount; ++k) {
    // Only the first shape's record carries the opening of the containers; the later ones continue
    // inside them.
    TBytes dg = k == 0 ? first : TBytes{};
    Header(dg, 0x000F, 0xF004, shapeSize);
    // Id 1024 belongs to the group shape, so comments use 1025 to 6024, the last id declared in
    // the drawing's header.
    const TBytes head = ShapeHead(1025 + static_cast<uint32_t>(k), k);
    dg.insert(dg.end(), head.begin(), head.end());
    drawing.push_back({0x00EC, dg});
    TBytes obj{0x15, 0, 0x12, 0, 0x19, 0};
    // This id ties the shape to its note: the NOTE record below repeats k + 1.
    P16(obj, static_cast<uint32_t>(k + 1)), P16(obj, 0x4011);
    obj.resize(obj.size() + 12, 0);
    obj.insert(obj.end(), {0x0D, 0, 0x16, 0});
    obj.resize(obj.size() + 22, 0);
    obj.insert(obj.end(), {0, 0, 0, 0});
    drawing.push_back({0x005D, obj});
    TBytes box;
    Header(box, 0x0000, 0xF00D, 0);
    drawing.push_back({0x00EC, box});
    const std::string text = "Comment " + std::to_string(k);
    TBytes txo;
    P16(txo, 0x0212);
    txo.resize(10, 0);
    P16(txo, static_cast<uint32_t>(text.size())), P16(txo, 16), P32(txo, 0);
    drawing.push_back({0x01B6, txo});
    TBytes chars{0};
    chars.insert(chars.end(), text.begin(), text.end());
    drawing.push_back({0x003C, chars});
    TBytes runs(16, 0);
    // The second of two 8-byte runs starts at the end of the text. One byte is enough for its
    // position, as the longest text, "Comment 4999", has 12 characters.
    runs[8] = static_cast<uint8_t>(text.size());
    drawing.push_back({0x003C, runs});
    TBytes note;
    P16(note, static_cast<uint32_t>(k)), P16(note, 0), P16(note, 0), P16(note, static_cast<uint32_t>(k + 1));
    P16(note, 6), note.push_back(0);
    for (char c : std::string("Bench ")) note.push_back(static_cast<uint8_t>(c));
    note.push_back(0);
    notes.push_back({0x001C, note});
  }

  std::vector<TRec> out;
  int level = 0, sheet = -1;
  bool placed = false;
  for (const TRec& r : empty) {
    // The level is raised only on a BOF, because && skips the increment otherwise. A BOF nested in
    // a sheet, such as a chart's, therefore does not count as a new sheet; sheet 0 is the globals.
    if (r.Id == 0x0809 && level++ == 0) ++sheet;
    // Tested before the level drops, so the group lands just ahead of the EOF that closes the
    // globals.
    if (sheet == 0 && r.Id == 0x000A && level == 1) out.push_back({0x00EB, group});
    if (sheet == 1 && r.Id == 0x023E && !placed) {
      out.insert(out.end(), drawing.begin(), drawing.end());
      out.insert(out.end(), notes.begin(), notes.end());
      placed = true;
    }
    if (r.Id == 0x000A) --level;
    out.push_back(r);
  }
  // The sheet directory points at each sheet's BOF.
  std::vector<size_t> bofs;
  // Offsets are taken only after the insertions, which push the sheets further along the stream.
  // Each record takes 4 header bytes plus its body.
  size_t pos = 0;
  level = 0;
  for (const TRec& r : out) {
    if (r.Id == 0x0809 && level++ == 0) bofs.push_back(pos);
    if (r.Id == 0x000A) --level;
    pos += 4 + r.Body.size();
  }
  // Entry 0 is the globals' own BOF, which has no directory record, so the first directory record
  // gets entry 1.
  size_t next = 1;
  for (TRec& r : out)
    if (r.Id == 0x0085 && next < bofs.size()) {
      const uint32_t at = static_cast<uint32_t>(bofs[next++]);
      for (int i = 0; i < 4; ++i) r.Body[static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
    }
  return out;
}

std::string MakeFile() {
  const std::span<const uint8_t> empty = sarvex::GetEmptyWorkbookBytes(sarvex::TExcelFileFormat::v2003);
  const std::vector<uint8_t> source(empty.begin(), empty.end());
  morvaine::runtime::TReadOnlyMemoryStream in(source);
  sarvex::TOle2File ole(in);
  ole.SelectStream(u"Workbook");
  TBytes stream(static_cast<size_t>(ole.Length()));
  ole.Read(stream);
  std::vector<TRec> records;
  // Splits the stream into records: a 16-bit id, a 16-bit body length, then the body.
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t id = static_cast<uint16_t>(stream[pos] | stream[pos + 1] << 8);
    const size_t size = stream[pos + 2] | stream[pos + 3] << 8;
    records.push_back({id, TBytes(stream.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                  stream.begin() + static_cast<std::ptrdiff_t>(pos + 4 + size))});
    pos += 4 + size;
  }
  morvaine::runtime::TReadOnlyMemoryStream again(source);
  sarvex::TOle2File writer(again);
  morvaine::runtime::TMemoryStream out;
  writer.PrepareForWrite(out, u"Workbook", {});
  for (const TRec& r : CommentRecords(records)) {
    writer.WriteHeader(r.Id, static_cast<uint16_t>(r.Body.size()));
    if (!r.Body.empty()) writer.Write(r.Body, static_cast<int32_t>(r.Body.size()));
  }
  writer.FinishStream();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-comments-" + std::to_string(::getpid()) + ".xls")).string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.Memory().data()), static_cast<std::streamsize>(out.Memory().size()));
  return path;
}

// Made once per run and removed at its end.
struct TBenchFile {
  std::string Path = MakeFile();
  ~TBenchFile() { std::remove(Path.c_str()); }
};

// The file is built on the first call, which both benchmarks make before their timing starts.
const std::string& BenchFile() {
  static const TBenchFile file;
  return file.Path;
}

// Stays 0 until xlrd has loaded the file successfully; while it is 0, no ratio is reported.
double XlrdSeconds = 0;

void SarvexLoadComments(benchmark::State& state) {
  std::ifstream in(BenchFile(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  double best = 0;
  for (auto _ : state) {
    // The inner block destroys the workbook and the stream before the clock is read again, so
    // their release is part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    {
      morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
      sarvex::TXlsFile xls;
      xls.Drawings = &sarvex::BuiltInDrawings();
      xls.Open(stream, sarvex::TFileFormats::Xls, u',', 1, 1, {});
      benchmark::DoNotOptimize(xls.Get_SheetCount());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    // Zero means no run yet; after that the fastest run is kept.
    best = best == 0 ? seconds : std::min(best, seconds);
  }
  state.counters["seconds"] = best;
  if (XlrdSeconds > 0) state.counters["xlrd_over_sarvex"] = XlrdSeconds / best;
}

void XlrdLoadComments(benchmark::State& state) {
  double seconds = 0, peak = 0, cells = 0;
  if (bench::RunXlrdLoad(state, BenchFile(), seconds, peak, cells)) XlrdSeconds = seconds;
}

} // namespace

// Benchmarks run in the order they are registered, so xlrd's time is there when our load computes
// its ratio.
BENCHMARK(XlrdLoadComments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SarvexLoadComments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
