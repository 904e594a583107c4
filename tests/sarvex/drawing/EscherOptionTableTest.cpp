// Shape option tables: typed values read from their bytes, written back sorted by id, the
// setters' sizes, and tables whose sizes lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherXlsxShapeRecord.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/OptionTemplates.h"

#include "EscherTestKit.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Entry(int word, uint32_t value) { return test::OptEntry(word, value); }
Bytes Cat(std::initializer_list<Bytes> parts) { return test::CatBytes(parts); }

// A table read from its bytes, as a loaded record is.
std::unique_ptr<TEscherOPTRecord> Load(int count, const Bytes& data) {
  auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader(3 | (count << 4), 0xF00B, data.size()), nullptr,
                                                nullptr, nullptr);
  opt->AppendData(data);
  opt->AfterCreate();
  return opt;
}

std::string LoadError(int count, const Bytes& data) {
  try {
    Load(count, data);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(loaded)";
}

} // namespace

TEST(EscherOptionTableTest, WritesEntriesByAscendingIdWithComplexDataAfterThem) {
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  opt.SetUIntProperty(0x181, 0x08000040);
  opt.SetUIntProperty(0x1C0, 0x08000041);
  opt.SetIntProperty(0x004, 45 << 16);
  EXPECT_EQ(opt.GetBiff8Data(), Cat({Entry(0x004, 45 << 16), Entry(0x181, 0x08000040), Entry(0x1C0, 0x08000041)}));
  EXPECT_EQ(opt.Instance(), 3);

  // A text option: UTF-16 with its terminator, complex and blip-id flags; 12 bytes more.
  const int64_t before = opt.TotalSizeNoSplit();
  opt.SetStringProperty(0x380, u"Ab");
  EXPECT_EQ(opt.TotalSizeNoSplit(), before + 12);
  EXPECT_EQ(opt.GetByteArrayProp(0x380), (Bytes{0x41, 0, 0x62, 0, 0, 0}));
  EXPECT_EQ(opt.GetBiff8Data(), Cat({Entry(0x004, 45 << 16), Entry(0x181, 0x08000040), Entry(0x1C0, 0x08000041),
                                     Entry(0xC380, 6), {0x41, 0, 0x62, 0, 0, 0}}));
  EXPECT_EQ(opt.GetString(0x380), u"Ab");
  opt.SetStringProperty(0x380, u"");
  EXPECT_EQ(opt.TotalSizeNoSplit(), before);

  // Fixed point, defaults and boolean groups.
  opt.SetInt1616Property(0x100, std::nullopt, -1.5);
  EXPECT_EQ(opt.GetUInt(0x100, 0), 0xFFFE8000u);
  EXPECT_EQ(opt.Get1616(0x100, 0), -1.5);
  opt.SetIntProperty(0x101, 5, 5);
  EXPECT_EQ(opt.GetInt(0x101, 7), 7);
  opt.SetBoolProperty(0x7F, ~uint32_t{0x80 | 0x800000}, true, false);
  opt.SetBoolProperty(0x7F, 0x800000, false, true);
  EXPECT_EQ(opt.GetUInt(0x7F, 0), 0x00800000u);
  EXPECT_FALSE(opt.GetBool(0x7F, uint16_t{0x80}, true));
  EXPECT_TRUE(opt.GetBool(0x13F, uint16_t{0x80}, true));
  EXPECT_THROW(opt.GetBlip(0x104), std::exception);
  opt.SetStringProperty(0x381, u"x");
  EXPECT_THROW(opt.GetInt(0x381, 0), ESarvexException);
}

TEST(EscherOptionTableTest, ReadsKindsAndKeepsWhatItReads) {
  // Unsorted entries, an IMSO array of 3 elements of size -16 (4 bytes each: 18 bytes), a text
  // without the blip-id flag and an empty picture reference.
  const Bytes imso = {3, 0, 3, 0, 0xF0, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Bytes text = {0x41, 0, 0, 0, 0, 0};
  const auto opt = Load(4, Cat({Entry(0x1C0, 7), Entry(0x8145, 1), Entry(0x8380, 6), Entry(0x4104, 0), imso, text}));
  ASSERT_EQ(opt->Get_Count(), 4);
  EXPECT_EQ(opt->GetByteArrayProp(0x145), imso);
  EXPECT_EQ(opt->GetString(0x380), u"A");
  EXPECT_TRUE(opt->Get(0x104)->Get_IsEmptyBlip());
  EXPECT_TRUE(opt->IsPicture.value_or(false));
  // Replacing the text keeps its flags clear; written sorted, with the array's real length.
  opt->SetStringProperty(0x380, u"B");
  EXPECT_EQ(opt->GetBiff8Data(), Cat({Entry(0x4104, 0), Entry(0x8145, 18), Entry(0x1C0, 7), Entry(0x8380, 4), imso,
                                      {0x42, 0, 0, 0}}));
}

TEST(EscherOptionTableTest, RefusesSizesPastTheRecord) {
  const std::string escher = "Error loading Escher record";
  // Fewer bytes than the entries the header counts.
  EXPECT_NE(LoadError(2, Entry(0x1C0, 7)).find(escher), std::string::npos);
  // A complex size of 2^31.
  EXPECT_NE(LoadError(1, Cat({Entry(0x8380, 0x80000000u), {0, 0}})).find(escher), std::string::npos);
  // An IMSO header that claims more than its bytes, and one cut short.
  EXPECT_NE(LoadError(1, Cat({Entry(0x8145, 6), {100, 0, 100, 0, 8, 0}})).find(escher), std::string::npos);
  EXPECT_NE(LoadError(1, Cat({Entry(0x8145, 6), {1, 0}})).find(escher), std::string::npos);
  // A picture reference without a blip store to point into; without the blip-id flag it stays
  // the number it is.
  EXPECT_NE(LoadError(1, Entry(0x4104, 1)).find(escher), std::string::npos);
  EXPECT_EQ(Load(1, Entry(0x104, 1))->GetUInt(0x104, 0), 1u);
  // A second complex entry for one id.
  EXPECT_NE(LoadError(2, Cat({Entry(0x8380, 2), Entry(0x8380, 2), {0, 0, 0, 0}})).find("Duplicated key"),
            std::string::npos);
}

TEST(EscherOptionTableTest, XlsxShapeRecordsKeepAHintLikeAnOptionTable) {
  const auto record = TEscherXlsxShapeRecord::FromHyperlinkHint(u"ab", nullptr, nullptr, nullptr);
  EXPECT_EQ(record->Data, (Bytes{0x8D, 0xC3, 6, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0}));
  EXPECT_EQ(record->Instance(), 1);
  EXPECT_EQ(record->HLinkHint(), u"ab");
  // A definition goes before the hint's complex data, its entry after the hint's entry.
  const Bytes xml = {'<', 'a', '/', '>'};
  record->SetProp(TEscherXlsxShapeRecord::XlsxShapeDefinition, xml, 0);
  EXPECT_EQ(record->Data, Cat({Entry(0xC38D, 6), Entry(0xC3A9, 4), {0x61, 0, 0x62, 0, 0, 0}, xml}));
  EXPECT_EQ(record->ShapeDefinition(), xml);
  record->SetHint(u"");
  EXPECT_EQ(record->Instance(), 1);
  EXPECT_EQ(record->Data, Cat({Entry(0xC3A9, 4), xml}));
  EXPECT_EQ(record->HLinkHint(), u"");
}

TEST(EscherOptionTableTest, NewObjectsStartFromTheTablesOfTheirKind) {
  const auto note = TOptionTemplates::CreateFromDataNote(nullptr, nullptr, nullptr);
  EXPECT_EQ(note->GetBiff8Data(),
            Cat({Entry(0x080, 0), Entry(0x0BF, 0x00080008), Entry(0x158, 0), Entry(0x181, 0x08000050),
                 Entry(0x183, 0x08000050), Entry(0x1BF, 0x00110010), Entry(0x201, 0), Entry(0x23F, 0x00030003),
                 Entry(0x3BF, 0x000A0002)}));
  EXPECT_EQ(note->Instance(), 9);
  EXPECT_TRUE(note->Loaded());
  struct Case {
    TOptionTemplates::TMaker Make;
    int32_t Count;
  };
  const Case cases[] = {{TOptionTemplates::CreateFromDataShape, 6},     {TOptionTemplates::CreateFromDataGroup, 3},
                        {TOptionTemplates::CreateFromDataGlobalGroup, 3}, {TOptionTemplates::CreateFromDataAutoFilter, 4},
                        {TOptionTemplates::CreateFromDataRadioOrCheckbox, 10}, {TOptionTemplates::CreateFromDataButton, 10},
                        {TOptionTemplates::CreateFromDataGroupBox, 8},  {TOptionTemplates::CreateFromDataComboBox, 5},
                        {TOptionTemplates::CreateFromDataListBox, 4},   {TOptionTemplates::CreateFromDataLabel, 9},
                        {TOptionTemplates::CreateFromDataSpinScroll, 3}, {TOptionTemplates::CreateFromDataChart, 5}};
  for (const Case& c : cases) EXPECT_EQ(c.Make(nullptr, nullptr, nullptr)->Get_Count(), c.Count);
  // Comments are hidden and shadowed by default.
  EXPECT_TRUE(note->GetBool(0x3BF, uint16_t{0x0002}, false));
  EXPECT_TRUE(note->GetBool(0x23F, uint16_t{0x0002}, false));

  // A new drawing group holds the defaults and the split-menu colours.
  TDrawingGroup group(0x00EB, 0);
  group.EnsureDwgGroup();
  EXPECT_NE(group.DggContainer->FindRec<TEscherOPTRecord>(), nullptr);
  EXPECT_NE(group.DggContainer->FindRec<TEscherSplitMenuRecord>(), nullptr);
}

TEST(EscherOptionTableTest, HeldBackSettingsReachTheBytesWhenTheRunEnds) {
  const auto opt = TOptionTemplates::CreateFromDataNote(nullptr, nullptr, nullptr);
  const Bytes before = opt->Data;
  {
    const TEscherOPTRecord::TBatch outer(*opt);
    opt->SetIntProperty(0x1C0, 7);
    {
      const TEscherOPTRecord::TBatch inner(*opt);
      opt->SetStringProperty(0x380, u"ab");
    }
    // The inner run ending leaves the bytes to the outer one; the table is current.
    EXPECT_EQ(opt->Data, before);
    EXPECT_EQ(opt->GetInt(0x1C0, 0), 7);
    // A copy taken meanwhile has its bytes and header from its table.
    const auto copy = opt->MemberwiseClone();
    EXPECT_EQ(static_cast<TEscherOPTRecord&>(*copy).Data, opt->GetBiff8Data());
    EXPECT_EQ(copy->Instance(), 11);
    static_cast<TEscherOPTRecord&>(*copy).SetIntProperty(0x1C0, 8);
    EXPECT_EQ(static_cast<TEscherOPTRecord&>(*copy).Data, static_cast<TEscherOPTRecord&>(*copy).GetBiff8Data());
  }
  EXPECT_EQ(opt->Data, opt->GetBiff8Data());
  EXPECT_EQ(opt->Instance(), 11);
  EXPECT_EQ(opt->TotalDataSize, static_cast<int32_t>(opt->Data.size()));
  EXPECT_EQ(opt->GetString(0x380), u"ab");
}

// Gnumeric's BIFF8 pictures (tests/data/peer-files/gnumeric-picture.xls): the picture's entry
// names its place in the picture store without the flag that marks it as one. The picture is
// bound all the same: it opens, saves in both formats and openpyxl finds it in the XLSX save.
namespace file_UnflaggedPictureTest {

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

std::unique_ptr<TXlsFile> Opened(const fs::path& path) {
  auto xls = std::make_unique<TXlsFile>();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  xls->XlsxReader = &BuiltInXlsxReader();
  xls->Drawings = &BuiltInDrawings();
  xls->Charts = &BuiltInCharts();
  xls->Open(path.u16string());
  return xls;
}

// The one picture of the sheet: its type, size and anchor.
std::string Picture(TXlsFile& xls) {
  if (xls.Get_ObjectCount() != 1) return "objects: " + std::to_string(xls.Get_ObjectCount());
  TXlsImgType type = TXlsImgType::Unknown;
  const std::vector<uint8_t> bytes = xls.GetImage(1, u"", type);
  const TClientAnchor anchor = xls.GetObjectProperties(1, true)->Anchor;
  return std::string(type == TXlsImgType::Png ? "PNG " : "other ") + std::to_string(bytes.size()) + " bytes at " +
         std::to_string(anchor.Row1) + "," + std::to_string(anchor.Col1);
}

TEST(EscherOptionTableTest, GnumericPictureWithoutTheBlipFlagIsBoundAndConverts) {
  const morvaine::test::TTempDir dir;
  auto xls = Opened(fs::path(morvaine::test::TestDataDir()) / "peer-files/gnumeric-picture.xls");
  const std::string expected = Picture(*xls);
  EXPECT_EQ(expected.rfind("PNG ", 0), 0u) << expected;
  EXPECT_NE(expected.find(" at 3,2"), std::string::npos) << expected;
  for (const char* name : {"saved.xlsx", "saved.xls"}) {
    const fs::path path = dir.Path / name;
    xls->Save(path.u16string(), path.extension() == ".xls" ? TFileFormats::Xls : TFileFormats::Xlsx, u',');
    EXPECT_EQ(Picture(*Opened(path)), expected) << name;
  }
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  const auto read = Shell("/usr/bin/python3 -c 'import sys, openpyxl\n"
                          "s = openpyxl.load_workbook(sys.argv[1]).active\n"
                          "print(len(s._images), s[\"A2\"].value)' '" +
                          (dir.Path / "saved.xlsx").string() + "'");
  ASSERT_EQ(read.Status, 0);
  EXPECT_EQ(read.Out, "1 42\n");
}

} // namespace file_UnflaggedPictureTest
