// The loader factory that readers below the XLSX layer obtain their loader from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/DXFRecord.h"
#include "sarvex/model/PageSetup.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

TEST(XlsxRecordLoaderTest, FactoryMakesALoaderOverTheReaderAlone) {
  const std::string xml = "<root/>";
  TMemoryStream s(std::vector<uint8_t>(xml.begin(), xml.end()));
  auto reader = TOpenXmlReader::CreateFromSimpleStream(s);
  TXlsxRecordLoaderFactory factory;
  TBaseXlsxRecordLoaderFactory& base = factory;
  std::unique_ptr<TBaseXlsxRecordLoader> made = base.CreateClass(*reader);
  auto* loader = dynamic_cast<TXlsxRecordLoader*>(made.get());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(&loader->DataStream(), reader.get());
  EXPECT_EQ(loader->Workbook(), nullptr);
  EXPECT_EQ(loader->SharedStrings(), nullptr);
  EXPECT_EQ(&loader->Namespaces(), &reader->Namespaces());
  // Reading parts it does not offer yet says so instead of reading nothing.
  try {
    loader->ReadChartPrintSettings();
    ADD_FAILURE() << "no error";
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr::ErrInternal);
  }
}
