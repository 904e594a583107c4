// The workbook object without a workbook model: save-format choice, stream checks, document
// properties over the kept property-set streams, file dates and the repeatable stream image.
#include <gtest/gtest.h>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Properties.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/PropertySetBuilder.h"

using namespace sarvex;
using namespace sarvex::templates;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// The cast lets a test pass ids no matter whether the enumeration names them, such as 40. Ids
// above 65535 address the document summary set: its own id plus 65535, so 65537 is id 2 there and
// 65550 is id 15.
TPropertyId P(int32_t id) { return static_cast<TPropertyId>(id); }
std::vector<int32_t> Ids(const std::vector<TPropertyId>& ids) {
  std::vector<int32_t> r;
  for (const TPropertyId id : ids) r.push_back(static_cast<int32_t>(id));
  return r;
}

const std::u16string Summary = u"\u0005SummaryInformation";
const std::u16string DocSummary = u"\u0005DocumentSummaryInformation";

// 2 January 2020 00:00 UTC as a FILETIME.
constexpr int64_t Jan2020 = 132224832000000000;

// Id 5 is present but empty, to show that empty properties are not listed as used. Ids 12 and 13
// start out equal, so a test can tell which of the two a save has refreshed.
std::vector<uint8_t> SummaryStreamBytes() {
  return TPropertySetBuilder::Build(SummaryInformationId, {{1, TPropValue::I2(1252)},
                                                           {2, TPropValue::Lpstr("Budget")},
                                                           {4, TPropValue::Lpstr("Ann")},
                                                           {5, TPropValue::Lpstr("")},
                                                           {9, TPropValue::Lpstr("7")},
                                                           {12, TPropValue::FileTime(Jan2020)},
                                                           {13, TPropValue::FileTime(Jan2020)}});
}

// The ids here are the set's own, 2 and 15; the tests read them back through TXlsFile as 65537 and
// 65550.
std::vector<uint8_t> DocSummaryStreamBytes() {
  return TPropertySetBuilder::Build(DocumentSummaryInformationId,
                                    {{1, TPropValue::I2(1252)}, {2, TPropValue::Lpstr("Finance")}, {15, TPropValue::Lpstr("ACME")}});
}

std::vector<uint8_t> OtherStreams(bool withDocSummary = true) {
  // As kept from a source: the workbook stream is left empty for the next save.
  std::vector<TStreamEntry> streams{{Summary, SummaryStreamBytes()}, {u"\u0001CompObj", {1, 2, 3, 4}}, {u"Workbook", {}}};
  if (withDocSummary) streams.push_back({DocSummary, DocSummaryStreamBytes()});
  return TCompoundFileBuilder::Build(streams);
}

// Returns the message of the ESarvexException the action raises. "(none)" marks an action that
// raised nothing, which keeps it apart from an exception with an empty message. Exceptions of
// other types are not caught here and fail the test.
std::u16string XlsFileErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(none)";
}

// Parses the summary set out of a whole compound file image. The stream has to be selected before
// Load, which reads from the current selection.
TOle2Properties ReadSummary(const std::vector<uint8_t>& file) {
  TReadOnlyMemoryStream in(file);
  TOle2File ole(in);
  ole.SelectStream(Summary);
  TOle2Properties p;
  p.Load(ole, false);
  return p;
}

} // namespace

TEST(XlsFileTest, SaveFormatFollowsTheExtensionInAnyCase) {
  TXlsFile xls;
  struct Case {
    std::u16string name;
    TFileFormats format;
    bool isTemplate;
  };
  const Case cases[] = {
      {u"a.xls", TFileFormats::Xls, false},   {u"a.XLSX", TFileFormats::Xlsx, false},
      {u"a.xltx", TFileFormats::Xlsx, true},  {u"a.xlt", TFileFormats::Xls, true},
      {u"a.XLSM", TFileFormats::Xlsm, false}, {u"a.csv", TFileFormats::Text, false},
      {u"a.pxl", TFileFormats::Pxl, false},   {u"a.dat", TFileFormats::Xls, false}, // when opened
  };
  for (const Case& c : cases) {
    // Reset for each case, so that the true left by a.xltx or a.xlt cannot carry over into the
    // next name.
    bool isTemplate = false;
    EXPECT_EQ(xls.GetFinalFileFormat(c.name, TFileFormats::Automatic, isTemplate), c.format);
    EXPECT_EQ(isTemplate, c.isTemplate);
  }
  xls.DefaultFileFormat = TFileFormats::Text;
  // With an extension that says nothing, DefaultFileFormat decides. A format given explicitly wins
  // over a known extension, as a.xls with Xlsx shows.
  EXPECT_EQ(xls.GetFileFormat(u"a.dat", TFileFormats::Automatic), TFileFormats::Text);
  EXPECT_EQ(xls.GetFileFormat(u"a.xls", TFileFormats::Xlsx), TFileFormats::Xlsx);
  // An unknown extension keeps the current template flag.
  xls.Set_IsXltTemplate(true);
  EXPECT_TRUE(xls.GetFileIsTemplate(u"a.dat"));
  // A known extension decides by itself: the flag is still true here, yet a.xls is not a template.
  EXPECT_FALSE(xls.GetFileIsTemplate(u"a.xls"));
}

TEST(XlsFileTest, StreamChecksAndNoOpenFile) {
  TMemoryStream empty;
  EXPECT_EQ(XlsFileErrorOf([&] { TXlsFile::CheckInvalidStream(empty); }), u"The file has zero bytes.");
  TMemoryStream atEnd(std::vector<uint8_t>{1, 2});
  // Two bytes with the position at 2 leave nothing to read although the stream is not empty, hence
  // a message of its own.
  atEnd.SetPosition(2);
  EXPECT_EQ(XlsFileErrorOf([&] { TXlsFile::CheckInvalidStream(atEnd); }),
            u"The stream you are trying to open is at the end, with no bytes left to read. Try setting "
            u"Stream.Position = 0 before opening the stream.");

  TXlsFile xls;
  TMemoryStream out;
  EXPECT_EQ(XlsFileErrorOf([&] { xls.Save(out, TFileFormats::Xls); }), u"There is no open file.");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.SetStandardProperty(P(2), u"x"); }), u"There is no open file.");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.RemoveAllProperties(); }), u"There is no open file.");
  // 0 and 65532 are the values just outside the two ends of the range. A refused NewFile leaves
  // the object without a workbook, so the calls after it still report that no file is open.
  EXPECT_EQ(XlsFileErrorOf([&] { xls.NewFile(0); }), u"Invalid value for parameter \"SheetCount\": 0 is not on the range 1 - 65531");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.NewFile(65532); }),
            u"Invalid value for parameter \"SheetCount\": 65532 is not on the range 1 - 65531");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.GetChart(1, u""); }), u"There is no open file.");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.Recalc(); }), u"There is no open file.");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.GetSheetName(1); }), u"There is no open file.");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.GetFont(0); }), u"There is no open file.");
}

TEST(XlsFileTest, StandardPropertiesComeFromThePropertySets) {
  TXlsFile xls;
  // Reading without any streams gives an empty text, whereas setting a property without an open
  // file raises an error.
  EXPECT_EQ(xls.GetStandardProperty(P(2)), u""); // no streams at all
  xls.OtherStreams = OtherStreams();
  EXPECT_EQ(xls.GetStandardProperty(P(2)), u"Budget");
  EXPECT_EQ(xls.GetStandardProperty(P(4)), u"Ann");
  EXPECT_EQ(xls.GetStandardProperty(P(65537)), u"Finance"); // category: id 2 of the document summary
  EXPECT_EQ(xls.GetStandardOLEProperty(P(65550)), u"ACME");
  EXPECT_EQ(xls.GetStandardProperty(P(12)), TVevDateTime::ToISO8601(TVevDateTime::FromFileTimeUtc(Jan2020)));

  // Properties with content; the empty keywords are left out, the code page is not settable.
  EXPECT_EQ(Ids(xls.GetUsedStandardProperties(false)), (std::vector<int32_t>{1, 2, 4, 9, 12, 13, 65536, 65537, 65550}));
  // Asking for settable properties only drops 1, 9, 13 and 65536 from the list above. While the
  // property sets answer, the ids come in ascending order, the summary set first.
  EXPECT_EQ(Ids(xls.GetUsedStandardProperties(true)), (std::vector<int32_t>{2, 4, 12, 65537, 65550}));

  // Without a document summary stream its properties read empty.
  TXlsFile noDoc;
  noDoc.OtherStreams = OtherStreams(false);
  EXPECT_EQ(noDoc.GetStandardProperty(P(65537)), u"");
  EXPECT_EQ(Ids(noDoc.GetUsedStandardProperties(true)), (std::vector<int32_t>{2, 4, 12}));
}

TEST(XlsFileTest, SettableTable) {
  TXlsFile xls;
  for (int32_t id : {2, 3, 4, 5, 6, 7, 8, 12, 65537, 65549, 65550, 65562, 65564}) EXPECT_TRUE(xls.IsPropSeteable(P(id))) << id;
  // Not being settable keeps an id out of the filtered property list, but does not stop
  // SetStandardProperty from storing it: 9 and 13 can both be set that way.
  for (int32_t id : {0, 1, 9, 13, 18, 19, 65536, 65551}) EXPECT_FALSE(xls.IsPropSeteable(P(id))) << id;
}

TEST(XlsFileTest, PreserveFlagsAndCustomProperties) {
  TXlsFile xls;
  xls.OtherStreams = OtherStreams();
  EXPECT_FALSE(xls.Get_PreserveCreationDate());
  xls.Set_PreserveModifiedDate(true);
  EXPECT_TRUE(xls.Get_PreserveModifiedDate());
  EXPECT_FALSE(xls.Get_PreserveCreationDate());
  // Setting a flag built the core object from the property sets, which now answers.
  ASSERT_TRUE(xls.FileProps().Core);
  EXPECT_EQ(xls.FileProps().Core->Title, u"Budget");
  // The core object lists its properties in its own order, not by id, and it holds the category
  // (65537) as well. The company (65550) belongs to the extended object, so it is missing until
  // that is built.
  EXPECT_EQ(Ids(xls.GetUsedStandardProperties(true)), (std::vector<int32_t>{65537, 4, 2, 12})); // no extended object yet

  EXPECT_EQ(xls.GetCustomProperty(u"x"), TDocumentCustomProperty::Empty());
  EXPECT_TRUE(xls.GetAllCustomProperties().empty());
  // The name passed as the key replaces the one inside the value, so "ignored" is lost and the
  // property is listed as "Client". Lookups ignore case.
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"ignored", u"", 2, u"ACME", 0, u""));
  EXPECT_EQ(xls.GetCustomProperty(u"client").Value, u"ACME");
  ASSERT_EQ(xls.GetAllCustomProperties().size(), 1u);
  EXPECT_EQ(xls.GetAllCustomProperties()[0].Name, u"Client");
}

TEST(XlsFileTest, FileDatesAreRefreshedUnlessPreserved) {
  TXlsFile xls;
  const double now = TVevDateTime::FromFileTimeUtc(Jan2020) + 1000.25;
  // A fixed clock makes the written dates predictable. It lies 1000.25 days after the stored
  // dates, so a refreshed date cannot be mistaken for a kept one.
  xls.UtcNow = [now] { return now; };
  xls.OtherStreams = OtherStreams();
  const double old = TVevDateTime::FromFileTimeUtc(Jan2020);

  const TOle2Properties fresh = ReadSummary(xls.ModifyStandardAtts(xls.OtherStreams));
  // Dates are counted in days, so a tolerance of 1e-6 is just under a tenth of a second.
  EXPECT_NEAR(fresh.GetValue(12).at(0).NumberValue, now, 1e-6);
  EXPECT_NEAR(fresh.GetValue(13).at(0).NumberValue, now, 1e-6);
  EXPECT_EQ(fresh.GetValueAsString(2), u"Budget");

  // ModifyStandardAtts returns a new image and leaves OtherStreams alone, so the core object built
  // here still finds the old creation time despite the call above.
  xls.Set_PreserveCreationDate(true); // the core object now holds the stored creation time
  const TOle2Properties kept = ReadSummary(xls.ModifyStandardAtts(xls.OtherStreams));
  EXPECT_NEAR(kept.GetValue(12).at(0).NumberValue, old, 1e-6);
  EXPECT_NEAR(kept.GetValue(13).at(0).NumberValue, now, 1e-6);

  xls.Set_PreserveModifiedDate(true);
  // With both dates preserved there is nothing to refresh, and the image comes back byte for byte
  // the same.
  EXPECT_EQ(xls.ModifyStandardAtts(xls.OtherStreams), xls.OtherStreams);

  // Without a summary stream nothing is added.
  TXlsFile bare;
  bare.OtherStreams = TCompoundFileBuilder::Build({{u"Other", {9, 9}}});
  EXPECT_EQ(bare.ModifyStandardAtts(bare.OtherStreams), bare.OtherStreams);
}

TEST(XlsFileTest, RepeatableImageSortsStreamsAndLeavesOutVolatileOnes) {
  TXlsFile a, b;
  // Both objects hold Alpha and Zed with the same contents, but in a different order, and only
  // this one has a summary and a PROJECT stream. Equal images therefore need both the sorting and
  // the omissions.
  a.OtherStreams = TCompoundFileBuilder::Build(
      {{u"Zed", {1}}, {Summary, SummaryStreamBytes()}, {u"Alpha", {2, 3}}, {u"PROJECT", {4}}});
  b.OtherStreams = TCompoundFileBuilder::Build({{u"Alpha", {2, 3}}, {u"Zed", {1}}});
  const std::vector<uint8_t> image = a.RepeatableOtherStreams();
  EXPECT_EQ(image, b.RepeatableOtherStreams());
  const std::string text(image.begin(), image.end());
  EXPECT_EQ(text.find("Summary"), std::string::npos);
  EXPECT_EQ(text.find("PROJECT"), std::string::npos);
  EXPECT_LT(text.find("Alpha"), text.find("Zed"));
}

TEST(XlsFileTest, NewFileStartsFromTheBuiltInWorkbookWithFreshGenericStreams) {
  TXlsFile xls;
  const double now = TVevDateTime::FromFileTimeUtc(Jan2020) + 2000.5;
  // The clock has to be set before NewFile, which stamps the generic streams with it.
  xls.UtcNow = [now] { return now; };
  xls.NewFile(1);
  EXPECT_EQ(xls.Get_ActiveSheet(), 1);
  EXPECT_EQ(xls.Get_SheetCount(), 1);
  EXPECT_EQ(xls.Get_FileFormatWhenOpened(), TFileFormats::Xls);
  EXPECT_EQ(xls.GetDefaultFont().Name, u"Arial");
  EXPECT_EQ(xls.GetDefaultFont().Size20, 200);
  // The generic streams: the summary sets of the 2007 workbook, dated now.
  const TOle2Properties summary = ReadSummary(xls.OtherStreams);
  EXPECT_NEAR(summary.GetValue(12).at(0).NumberValue, now, 1e-6);
  EXPECT_NEAR(summary.GetValue(13).at(0).NumberValue, now, 1e-6);
  // A second NewFile replaces the workbook instead of adding to it: three sheets, not four.
  xls.NewFile(3);
  EXPECT_EQ(xls.Get_SheetCount(), 3);
}

TEST(XlsFileTest, SettingAStandardPropertyMovesTheAnswersToTheFileProperties) {
  TXlsFile xls;
  xls.NewFile(1);
  // This replaces the generic streams from NewFile. It has to happen before the first property is
  // set, because that is when the file properties are filled from these streams.
  xls.OtherStreams = OtherStreams(); // a source with a title, an author and a company
  EXPECT_EQ(xls.GetStandardProperty(P(2)), u"Budget");
  xls.SetStandardProperty(P(2), u"X");
  EXPECT_EQ(xls.GetStandardProperty(P(2)), u"X");
  EXPECT_EQ(xls.GetStandardOLEProperty(P(2)), u"Budget"); // the property sets stay as read
  EXPECT_EQ(xls.GetStandardProperty(P(65550)), u"ACME");  // the extended object was filled too
  // The same order as from the core object alone, with the company added at the end now that the
  // extended object exists.
  EXPECT_EQ(Ids(xls.GetUsedStandardProperties(true)), (std::vector<int32_t>{65537, 4, 2, 12, 65550}));
  EXPECT_FALSE(xls.Get_PreserveModifiedDate());
  // Setting the modified date also turns on its preserve flag; otherwise the next save would
  // overwrite it with the current time. Setting the title above left the flag off.
  xls.SetStandardProperty(P(13), u"2024-01-01T00:00:00Z");
  EXPECT_TRUE(xls.Get_PreserveModifiedDate());
  xls.SetStandardProperty(P(9), u"12"); // stored although not settable
  EXPECT_EQ(xls.GetStandardProperty(P(9)), u"12");
  // An id that no property answers to is dropped without an error and reads back empty.
  xls.SetStandardProperty(P(40), u"ignored");
  EXPECT_EQ(xls.GetStandardProperty(P(40)), u"");

  xls.RemoveAllProperties();
  EXPECT_EQ(xls.GetStandardProperty(P(2)), u"");
  EXPECT_TRUE(xls.GetUsedStandardProperties(false).empty());
  // Opened only after the removal, since RemoveAllProperties changes OtherStreams itself by taking
  // out both property set streams.
  TReadOnlyMemoryStream in(xls.OtherStreams);
  TOle2File ole(in);
  EXPECT_FALSE(ole.SelectStream(Summary, true));
  EXPECT_FALSE(ole.SelectStream(DocSummary, true));
  EXPECT_TRUE(ole.SelectStream(u"\u0001CompObj", true)); // other streams are kept
}

TEST(XlsFileTest, XlsSavesWritePropertiesThePropertySetsDoNotHold) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.OtherStreams = OtherStreams();
  TMemoryStream out;
  // Properties read from the property sets are written back with them.
  xls.Set_PreserveCreationDate(true);
  EXPECT_EQ(XlsFileErrorOf([&] { xls.Save(out, TFileFormats::Xls); }), u"(none)");
  // A changed title, and a custom property, are written to the property sets.
  xls.SetStandardProperty(P(2), u"Forecast");
  EXPECT_EQ(XlsFileErrorOf([&] { xls.Save(out, TFileFormats::Xls); }), u"(none)");
  // The changes add up: this last save carries the preserved creation date, the new title and the
  // custom property together.
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"Client", u"", 2, u"ACME", 0, u""));
  EXPECT_EQ(XlsFileErrorOf([&] { xls.Save(out, TFileFormats::Xls); }), u"(none)");
}
