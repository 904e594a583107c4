// The records of external books, sheet references and defined names survive opening and saving
// a workbook: every sample workbook that opens writes them back in their order, byte for byte.
#include <gtest/gtest.h>

#include "MissingRequirement.h"
#include "XlsInterop.h"

#include <fstream>
#include <functional>

#include "../records/RecordingStream.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using templates::TRecordWriter;

namespace {

struct TRec {
  uint16_t Id;
  std::vector<uint8_t> Body;
  bool operator==(const TRec&) const = default;
  friend void PrintTo(const TRec& r, std::ostream* os) {
    static const char digits[] = "0123456789ABCDEF";
    *os << std::hex << r.Id << ":";
    for (uint8_t b : r.Body) *os << digits[b >> 4] << digits[b & 15];
  }
};

bool IsNameOrLink(uint16_t id) {
  switch (id) {
  case 0x01AE: case 0x0017: case 0x0023: case 0x0223: case 0x0059: case 0x005A: case 0x0018: case 0x0894:
    return true;
  default:
    return false;
  }
}

// The workbook stream of a compound file; empty when it has none.
std::vector<uint8_t> WorkbookStreamOf(const std::vector<uint8_t>& cfb) {
  try {
    morvaine::runtime::TReadOnlyMemoryStream input(cfb);
    TOle2File file(input, false);
    if (!file.SelectStream(u"Workbook", true)) return {};
    std::vector<uint8_t> stream(static_cast<size_t>(file.Length()));
    file.Read(stream.data(), static_cast<int64_t>(stream.size()));
    return stream;
  } catch (const ESarvexException&) {
    return {};
  }
}

// The name and link records of the globals substream in stream order, with the CONTINUE records
// that follow them.
std::vector<TRec> NameLinkRecords(const std::vector<uint8_t>& stream) {
  std::vector<TRec> out;
  bool keepContinue = false;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t id = static_cast<uint16_t>(stream[pos] | (stream[pos + 1] << 8));
    const size_t size = static_cast<size_t>(stream[pos + 2] | (stream[pos + 3] << 8));
    if (pos + 4 + size > stream.size()) break;
    const bool keep = IsNameOrLink(id) || (id == 0x003C && keepContinue);
    if (keep) out.push_back({id, std::vector<uint8_t>(stream.begin() + pos + 4, stream.begin() + pos + 4 + size)});
    if (id != 0x003C) keepContinue = IsNameOrLink(id);
    pos += 4 + size;
    if (id == 0x000A) break;
  }
  return out;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A globals substream with the given records between its BOF and EOF, loaded into globals.
struct TGlobalsRead {
  explicit TGlobalsRead(const std::function<void(TRecordWriter&)>& records) {
    TRecordWriter w;
    w.Rec(0x0809, templates::Bof(0x0005, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
    records(w);
    w.Rec(0x000A, {});
    Cfb = templates::TCompoundFileBuilder::Build({{u"Workbook", w.Bytes}});
  }
  void Run() {
    morvaine::runtime::TReadOnlyMemoryStream input(Cfb);
    TOle2File file(input, false);
    file.SelectStream(u"Workbook");
    Globals.InitBiff8X();
    TXlsRecordLoader loader(file, Globals.XFMap.get(), Globals.SST.get(), nullptr, &Globals);
    loader.ReadHeader();
    ASSERT_TRUE(loader.LoadBOFRecord());
    while (!loader.Dispatcher().EOFRead()) loader.LoadRecord(nullptr, true);
  }
  std::vector<uint8_t> Cfb;
  TWorkbookGlobals Globals;
};

XlsErr ErrorOf(TGlobalsRead& t) {
  try {
    t.Run();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr{-1};
}

const std::vector<uint8_t> NameRate{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'a', 't', 'e'};

} // namespace

TEST(NameLinkRecords, TheLoaderPlacesBooksNamesAndSheetReferencesInTheirTables) {
  TGlobalsRead t([](TRecordWriter& w) {
    w.Rec(0x01AE, {2, 0, 1, 4});
    w.Rec(0x01AE, TRecordWriter::Cat({1, 0}, TRecordWriter::Cat(TRecordWriter::Text(u"\x01" u"b.xls", false),
                                                                TRecordWriter::Text(u"Jan", false))));
    w.Rec(0x0023, {0, 0, 1, 0, 0, 0, 4, 0, 'R', 'A', 'T', 'E', 0, 0});
    w.Rec(0x0059, {1, 0, 0, 0});
    w.Rec(0x0017, {2, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0});
    w.Rec(0x0018, NameRate);
    w.Rec(0x0894, TRecordWriter::Cat({0x94, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0},
                                     {0, 'R', 'a', 't', 'e', 0, 'h', 'i'}));
  });
  t.Run();
  const TReferences& refs = *t.Globals.References;
  ASSERT_EQ(refs.Get_SupBookCount(), 2);
  EXPECT_TRUE(refs.IsLocal(0));
  EXPECT_EQ(refs.BookName(1), u"b.xls");
  EXPECT_EQ(refs.GetSupBookRecord(1).ExternNames().Get_Item(0)->Get_Name(), u"RATE");
  EXPECT_EQ(refs.GetSupBookRecord(1).CachedCells().Get_Count(), 1);
  ASSERT_EQ(refs.Get_ExternRefsCount(), 2);
  EXPECT_EQ(refs.GetExternRef(0), (TExternRef{0, 1, 1}));
  EXPECT_EQ(refs.GetExternRef(1), (TExternRef{1, 0, 0}));
  ASSERT_EQ(t.Globals.Names->Get_Count(), 1);
  EXPECT_EQ(t.Globals.Names->Get_Item(0)->Get_Comment(), u"hi");
  EXPECT_EQ(t.Globals.Names->GetNamePos(-1, u"RATE"), 0);
}

TEST(NameLinkRecords, DamagedNameAndLinkRecordsRefuseTheFile) {
  std::vector<uint8_t> longName = NameRate;
  longName[3] = 30;
  std::vector<uint8_t> longFormula = NameRate;
  longFormula[4] = 30;
  longFormula.push_back(0x1C);
  const std::vector<std::function<void(TRecordWriter&)>> cases{
      [](TRecordWriter& w) { w.Rec(0x0023, {0, 0, 0, 0, 0, 0, 1, 0, 'A'}); },     // EXTERNNAME before any SUPBOOK
      [](TRecordWriter& w) { w.Rec(0x0017, {3, 0, 0, 0, 0, 0, 0, 0}); },          // entries past the record
      [](TRecordWriter& w) { w.Rec(0x0017, {}); },                                // no count
      [=](TRecordWriter& w) { w.Rec(0x0018, longName); },                         // name past the record
      [=](TRecordWriter& w) { w.Rec(0x0018, longFormula); },                      // formula past the record
      [](TRecordWriter& w) { w.Rec(0x0018, {0, 0, 0, 4}); },                      // fixed part cut
      [](TRecordWriter& w) { w.Rec(0x0894, {0x94, 0x08, 0, 0}); },                // NAMECMT cut
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TGlobalsRead t(cases[i]);
    EXPECT_EQ(ErrorOf(t), XlsErr::ErrExcelInvalid) << i;
  }
}

namespace {

// A name's formula is written from its tokens: an array constant that opens the formula has its
// seven unused bytes written as 0.
TRec ArrayReservedZero(TRec r) {
  if (r.Body.size() < 15 || (r.Body[14] & 1) != 0) return r;
  const size_t formula = 15 + r.Body[3];
  if (formula + 8 <= r.Body.size() && (r.Body[formula] == 0x20 || r.Body[formula] == 0x40 || r.Body[formula] == 0x60))
    std::fill(r.Body.begin() + static_cast<std::ptrdiff_t>(formula + 1),
              r.Body.begin() + static_cast<std::ptrdiff_t>(formula + 8), 0);
  return r;
}

// NAME records are written by their rules: the reserved word as 0 and the name with one byte per
// character when every character fits. The rest of every record must come back byte for byte.
TRec Normalised(TRec r) {
  if (r.Id != 0x0018 || r.Body.size() < 15) return r;
  r.Body[6] = r.Body[7] = 0;
  const size_t count = r.Body[3];
  if ((r.Body[14] & 1) == 0 || 15 + 2 * count > r.Body.size()) return ArrayReservedZero(std::move(r));
  std::vector<uint8_t> narrow(r.Body.begin(), r.Body.begin() + 14);
  narrow.push_back(0);
  for (size_t i = 0; i < count; ++i) {
    if (r.Body[16 + 2 * i] != 0) return r;
    narrow.push_back(r.Body[15 + 2 * i]);
  }
  narrow.insert(narrow.end(), r.Body.begin() + static_cast<std::ptrdiff_t>(15 + 2 * count), r.Body.end());
  r.Body = std::move(narrow);
  return ArrayReservedZero(std::move(r));
}

std::vector<TRec> Normalised(std::vector<TRec> records) {
  for (auto& r : records) r = Normalised(std::move(r));
  return records;
}

// The workbook opened and saved whole; when it cannot be opened (formulas, drawings), its globals
// alone loaded and saved.
bool Resave(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& saved) {
  try {
    TXlsFile xls;
    morvaine::runtime::TMemoryStream input{std::vector<uint8_t>(bytes)};
    xls.Open(input, TFileFormats::Xls, u',', 1, 1, {});
    morvaine::runtime::TMemoryStream output;
    xls.Save(output, TFileFormats::Xls);
    saved = WorkbookStreamOf(std::vector<uint8_t>(output.Memory().begin(), output.Memory().end()));
    return true;
  } catch (const ESarvexException&) {
  }
  try {
    morvaine::runtime::TReadOnlyMemoryStream input(bytes);
    TOle2File file(input, false);
    if (!file.SelectStream(u"Workbook", true)) return false;
    TWorkbookGlobals globals;
    globals.InitBiff8X();
    TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
    loader.ReadHeader();
    std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
    if (!bof || bof->Get_BOFType() != TBOFRecord::Globals) return false;
    globals.LoadFromStream(loader, std::move(bof));
    globals.DestroyBiff8X();
    globals.SST->FixRefs();
    sarvex::test::TRecordingStream out;
    TSaveData saveData(0, nullptr, globals.Borders.get(), &globals, 0);
    globals.SaveToStream(out, saveData);
    saved = out.Bytes;
    return true;
  } catch (const ESarvexException&) {
    return false; // encrypted, damaged or older formats
  }
}

} // namespace

TEST(NameLinkRecords, CorpusWorkbooksWriteTheirNamesAndLinksBackRecordForRecord) {
  const auto files = morvaine::test::CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no corpus";
  int withNames = 0, withLinks = 0, withExternNames = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadFile(path);
    const std::vector<TRec> in = NameLinkRecords(WorkbookStreamOf(bytes));
    std::vector<uint8_t> saved;
    if (in.empty() || !Resave(bytes, saved)) continue;
    EXPECT_EQ(Normalised(NameLinkRecords(saved)), Normalised(in));
    const auto has = [&](uint16_t id) {
      return std::any_of(in.begin(), in.end(), [&](const TRec& r) { return r.Id == id; });
    };
    withNames += has(0x0018);
    withLinks += has(0x01AE);
    withExternNames += has(0x0023);
  }
  EXPECT_GE(withNames, 8);
  EXPECT_GE(withLinks, 10);
  EXPECT_GE(withExternNames, 2);
}

// Name formulas are read once every name is known: a name token past the list, like a cached row
// of an external sheet whose values run past its record, makes the file invalid; names that use
// each other read.
TEST(NameLinkRecords, DamagedNameFormulasAndCachedRowsRefuseTheFile) {
  // NameRate with a formula of one name token for the name at that 1-based position.
  const auto nameTo = [](uint8_t letter, uint8_t position) {
    std::vector<uint8_t> body = NameRate;
    body[3] = 1;
    body.resize(15);
    body.push_back(letter);
    body[4] = 5;
    for (uint8_t b : {uint8_t{0x23}, position, uint8_t{0}, uint8_t{0}, uint8_t{0}}) body.push_back(b);
    return body;
  };
  const auto parsed = [](TGlobalsRead& t) {
    try {
      t.Run();
      t.Globals.Names->ParseFormulas(t.Globals.FunctionCache.get());
    } catch (const ESarvexXlsAdapterException& e) {
      return e.ErrorCode();
    }
    return XlsErr{-1};
  };
  TGlobalsRead pastTheList([&](TRecordWriter& w) { w.Rec(0x0018, nameTo('A', 2)); });
  EXPECT_EQ(parsed(pastTheList), XlsErr::ErrExcelInvalid);
  TGlobalsRead eachOther([&](TRecordWriter& w) {
    w.Rec(0x0018, nameTo('A', 2));
    w.Rec(0x0018, nameTo('B', 1));
  });
  EXPECT_EQ(parsed(eachOther), XlsErr{-1});
  ASSERT_EQ(eachOther.Globals.Names->Get_Count(), 2);
  EXPECT_EQ(eachOther.Globals.Names->Get_Item(0)->Get_Formula()->Count(), 1);
  const std::vector<std::vector<uint8_t>> crns{
      {1, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, // two columns, one value
      {0, 0, 0, 0, 0x02, 9, 0, 0, 'a', 'b'},             // a text longer than its record
      {0, 1, 0, 0},                                      // last column before the first
      {0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0},        // no such kind of value
  };
  for (size_t i = 0; i < crns.size(); ++i) {
    TGlobalsRead t([&](TRecordWriter& w) {
      w.Rec(0x01AE, TRecordWriter::Cat({1, 0}, TRecordWriter::Cat(TRecordWriter::Text(u"\x01" u"b.xls", false),
                                                                  TRecordWriter::Text(u"Jan", false))));
      w.Rec(0x0059, {1, 0, 0, 0});
      w.Rec(0x005A, crns[i]);
    });
    EXPECT_EQ(ErrorOf(t), XlsErr::ErrExcelInvalid) << i;
  }
}
