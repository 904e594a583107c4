// The loader factory that readers below the XLSX layer obtain their loader from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

// Goes through a reference to the base factory, as a caller that knows nothing of XLSX types
// would. The loader gets just the reader, so its workbook and shared strings stay null, and the
// stream and namespaces are compared by address: it must use the reader's own objects, not copies
// of them.
TEST(XlsxRecordLoaderTest, FactoryMakesALoaderOverTheReaderAlone) {
  const std::string xml = "<root/>";
  TMemoryStream s(std::vector<uint8_t>(xml.begin(), xml.end()));
  auto reader = TOpenXmlReader::CreateFromSimpleStream(s);
  TXlsxRecordLoaderFactory factory;
  TBaseXlsxRecordLoaderFactory& base = factory;
  std::unique_ptr<TBaseXlsxRecordLoader> made = base.CreateClass(*reader);
  // The result stays owned by made; loader is a borrowed view of it, and the assertion stops the
  // test before a failed cast could be dereferenced.
  auto* loader = dynamic_cast<TXlsxRecordLoader*>(made.get());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(&loader->DataStream(), reader.get());
  EXPECT_EQ(loader->Workbook(), nullptr);
  EXPECT_EQ(loader->SharedStrings(), nullptr);
  EXPECT_EQ(&loader->Namespaces(), &reader->Namespaces());
}

// A chart part's print settings: its margins name their sides by letter; unknown children go.
TEST(XlsxRecordLoaderTest, ChartPrintSettingsReadMarginsSetupAndHeaders) {
  const std::string xml =
      "<c:printSettings xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:headerFooter differentFirst=\"1\"><c:oddHeader>&amp;CTitle</c:oddHeader></c:headerFooter>"
      "<c:pageMargins b=\"0.75\" l=\"0.7\" r=\"0.6\" t=\"0.8\" header=\"0.3\" footer=\"0.2\"/>"
      "<c:pageSetup paperSize=\"9\" orientation=\"landscape\" copies=\"2\"/>"
      "<c:legacyDrawingHF r:id=\"rId9\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
      "</c:printSettings>";
  TMemoryStream s(std::vector<uint8_t>(xml.begin(), xml.end()));
  auto reader = TOpenXmlReader::CreateFromSimpleStream(s);
  // The chart reader reads its part with the chart namespace as the default.
  reader->SetDefaultNamespace(u"http://schemas.openxmlformats.org/drawingml/2006/chart");
  TXlsxRecordLoader loader(*reader, nullptr, nullptr);
  // Puts the reader on the printSettings element, where ReadChartPrintSettings expects to start.
  ASSERT_TRUE(reader->NextTag());
  const std::unique_ptr<TPageSetup> p = loader.ReadChartPrintSettings();
  ASSERT_NE(p, nullptr);
  // The four margins and the two below all differ, so a side taken from the wrong letter shows up.
  EXPECT_DOUBLE_EQ(p->LeftMargin, 0.7);
  EXPECT_DOUBLE_EQ(p->RightMargin, 0.6);
  EXPECT_DOUBLE_EQ(p->TopMargin, 0.8);
  EXPECT_DOUBLE_EQ(p->BottomMargin, 0.75);
  ASSERT_NE(p->Setup, nullptr);
  // Header and footer margins come from the pageMargins element but are kept in Setup, beside what
  // the later pageSetup element gives, so reading the second element must not discard the first.
  EXPECT_DOUBLE_EQ(p->Setup->Get_HeaderMargin(), 0.3);
  EXPECT_DOUBLE_EQ(p->Setup->Get_FooterMargin(), 0.2);
  EXPECT_EQ(p->Setup->Get_PaperSize(), 9);
  EXPECT_EQ(p->Setup->Get_Copies(), 2);
  EXPECT_EQ(p->HeaderAndFooter.Get_DefaultHeader(), u"&CTitle");
  EXPECT_TRUE(p->HeaderAndFooter.DiffFirstPage);
  // The end of input shows that the unknown last child was passed over and the closing tag
  // consumed.
  EXPECT_TRUE(reader->Eof());
}
