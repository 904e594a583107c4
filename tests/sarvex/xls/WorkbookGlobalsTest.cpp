// The workbook globals read from a stream and written back: record for record, in the section's
// order, with sizes that equal the bytes written.
#include <gtest/gtest.h>

#include "MissingRequirement.h"
#include "XlsInterop.h"

#include <fstream>
#include <map>

#include "../records/RecordingStream.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;
using sarvex::test::TRecordingStream;
using templates::TRecordWriter;

namespace {

struct TRec {
  uint16_t Id;
  std::vector<uint8_t> Body;
  bool operator==(const TRec&) const = default;
  bool operator<(const TRec& o) const { return Id != o.Id ? Id < o.Id : Body < o.Body; }
  friend void PrintTo(const TRec& r, std::ostream* os) {
    static const char digits[] = "0123456789ABCDEF";
    *os << std::hex << r.Id << ":";
    for (uint8_t b : r.Body) *os << digits[b >> 4] << digits[b & 15];
  }
};

// The records of a stream up to and including the first EOF.
std::vector<TRec> GlobalsRecords(const std::vector<uint8_t>& stream) {
  std::vector<TRec> out;
  size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    const uint16_t id = static_cast<uint16_t>(stream[pos] | (stream[pos + 1] << 8));
    const size_t size = static_cast<size_t>(stream[pos + 2] | (stream[pos + 3] << 8));
    if (pos + 4 + size > stream.size()) break;
    out.push_back({id, std::vector<uint8_t>(stream.begin() + pos + 4, stream.begin() + pos + 4 + size)});
    pos += 4 + size;
    if (id == 0x000A) break;
  }
  return out;
}

// The globals of a workbook stream, read by the section's own loading.
struct TLoadedGlobals {
  explicit TLoadedGlobals(const std::vector<uint8_t>& cfb) : Input(cfb), File(Input, false) {
    if (!File.SelectStream(u"Workbook", true)) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    Globals.InitBiff8X();
    TXlsRecordLoader loader(File, Globals.XFMap.get(), Globals.SST.get(), nullptr, &Globals);
    loader.ReadHeader();
    std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
    if (!bof || bof->Get_BOFType() != TBOFRecord::Globals)
      XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    Globals.LoadFromStream(loader, std::move(bof));
    Globals.DestroyBiff8X();
  }
  TReadOnlyMemoryStream Input;
  TOle2File File;
  TWorkbookGlobals Globals;
};

std::vector<uint8_t> Save(TWorkbookGlobals& globals, int32_t sheetIndex = -1) {
  TRecordingStream out;
  TSaveData saveData(0, nullptr, globals.Borders.get(), &globals, 0);
  if (sheetIndex < 0) globals.SaveToStream(out, saveData);
  else globals.SaveRangeToStream(out, saveData, sheetIndex, nullptr);
  return out.Bytes;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> WorkbookStream(const std::vector<uint8_t>& cfb) {
  TReadOnlyMemoryStream input(cfb);
  TOle2File file(input, false);
  if (!file.SelectStream(u"Workbook", true)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Length()));
  file.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Records a save writes differently on purpose: the BOF stamp, the sheet positions, the shared
// string table with its index, and the DSF value.
bool WorkbookGlobalsRewritten(uint16_t id) {
  return id == 0x0809 || id == 0x0085 || id == 0x00FC || id == 0x00FF || id == 0x003C || id == 0x0161;
}

std::vector<TRec> Comparable(std::vector<TRec> records) {
  std::vector<TRec> out;
  for (auto& r : records)
    if (!WorkbookGlobalsRewritten(r.Id)) out.push_back(std::move(r));
  return out;
}

std::vector<uint16_t> Ids(const std::vector<TRec>& records) {
  std::vector<uint16_t> ids;
  for (const auto& r : records) ids.push_back(r.Id);
  return ids;
}

} // namespace

TEST(WorkbookGlobals, EmptyWorkbookGlobalsSaveBackRecordForRecordAndSizeWhatTheyWrite) {
  const std::vector<uint8_t> cfb = templates::EmptyWorkbook2003();
  TLoadedGlobals t(cfb);
  TWorkbookGlobals& g = t.Globals;
  // Every record found its member.
  EXPECT_EQ(g.UnknownRecords->Get_Count(), 0);
  EXPECT_EQ(g.FileEncryption->InterfaceBlock.size(), 3u);
  ASSERT_TRUE(g.FileEncryption->WriteAccess);
  ASSERT_EQ(g.Windows.size(), 1u);
  ASSERT_TRUE(g.Country);
  EXPECT_TRUE(g.CodePage && g.Excel9File && g.BookBool && g.RecalcId);
  EXPECT_TRUE(g.WorkbookProtection->Protect && g.WorkbookProtection->Prot4RevPass);

  const std::vector<uint8_t> saved = Save(g);
  EXPECT_EQ(g.TotalSize(nullptr, false), static_cast<int64_t>(saved.size()));
  const std::vector<TRec> in = GlobalsRecords(templates::Workbook2003Stream());
  const std::vector<TRec> out = GlobalsRecords(saved);
  EXPECT_EQ(Ids(in), Ids(out));
  // Number formats are written in the order of their ids.
  std::vector<TRec> a = Comparable(in), b = Comparable(out);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

// Every corpus workbook whose globals load is written back with the same records, and its size
// is the byte count written, for the whole workbook and for each sheet alone.
TEST(WorkbookGlobals, CorpusGlobalsSaveBackTheirRecordsWithExactSizes) {
  const auto files = morvaine::test::CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no corpus";
  int compared = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> cfb = ReadFile(path);
    std::unique_ptr<TLoadedGlobals> t;
    try {
      t = std::make_unique<TLoadedGlobals>(cfb);
    } catch (const ESarvexException&) {
      continue; // refused: formulas, drawings, encryption, older formats
    }
    TWorkbookGlobals& g = t->Globals;
    // No sheet was read, so no cell refers to the shared strings: the save drops them.
    g.SST->FixRefs();
    const std::vector<uint8_t> saved = Save(g);
    EXPECT_EQ(g.TotalSize(nullptr, false), static_cast<int64_t>(saved.size()));
    for (int32_t i = 0; i < g.Get_SheetCount(); ++i) {
      const std::vector<uint8_t> one = Save(g, i);
      EXPECT_EQ(g.TotalRangeSize(i, nullptr, nullptr, false), static_cast<int64_t>(one.size())) << i;
    }
    std::vector<TRec> in = Comparable(GlobalsRecords(WorkbookStream(cfb)));
    std::vector<TRec> out = Comparable(GlobalsRecords(saved));
    // The section's order may differ from the file's; the records may not. The format store
    // writes fonts, number formats, XFs (with their checksum and extensions), styles and
    // differential formats from their values, so they are compared by the format tests; a file
    // without COUNTRY gains the default one.
    // Defined names are written from their fields (the name-record tests compare them).
    const auto formatStore = [](const TRec& r) {
      switch (r.Id) {
      case 0x0031: case 0x041E: case 0x00E0: case 0x087C: case 0x087D: case 0x0293: case 0x0892: case 0x088D:
      case 0x0018:
        return true;
      default:
        return false;
      }
    };
    std::erase_if(in, formatStore);
    std::erase_if(out, formatStore);
    if (std::none_of(in.begin(), in.end(), [](const TRec& r) { return r.Id == 0x008C; }))
      std::erase_if(out, [](const TRec& r) { return r.Id == 0x008C && r.Body == std::vector<uint8_t>{1, 0, 1, 0}; });
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    std::vector<TRec> missing, added;
    std::set_difference(in.begin(), in.end(), out.begin(), out.end(), std::back_inserter(missing));
    std::set_difference(out.begin(), out.end(), in.begin(), in.end(), std::back_inserter(added));
    EXPECT_EQ(missing, std::vector<TRec>{});
    EXPECT_EQ(added, std::vector<TRec>{});
    ++compared;
  }
  EXPECT_GE(compared, 25);
}

// A record followed by CONTINUE records (a protected-range FEAT among them) keeps the whole chain
// and writes it back unchanged.
TEST(WorkbookGlobals, RecordsWithContinuationsAreKeptAndWrittenWhole) {
  TRecordWriter w;
  w.Rec(0x0809, templates::Bof(0x0005, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
  const std::vector<uint8_t> feat = {0x68, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0};
  w.Rec(0x0868, feat);
  w.Rec(0x003C, {1, 2, 3, 4});
  w.Rec(0x0812, {5, 6});
  w.Rec(0x000A, {});
  const std::vector<uint8_t> stream = w.Bytes;
  TLoadedGlobals t(templates::TCompoundFileBuilder::Build({{u"Workbook", stream}}));
  TWorkbookGlobals& g = t.Globals;
  ASSERT_EQ(g.UnknownRecords->Get_Count(), 1);
  const std::vector<TRec> out = GlobalsRecords(Save(g));
  std::vector<TRec> kept;
  for (const TRec& r : out)
    if (r.Id == 0x0868 || r.Id == 0x003C || r.Id == 0x0812) kept.push_back(r);
  EXPECT_EQ(kept, (std::vector<TRec>{{0x0868, feat}, {0x003C, {1, 2, 3, 4}}, {0x0812, {5, 6}}}));
  EXPECT_EQ(g.TotalSize(nullptr, false), static_cast<int64_t>(Save(g).size()));
}
