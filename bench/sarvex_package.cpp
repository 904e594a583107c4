// Writing and reading a package with one large XML part: the XML writer into a deflated zip
// entry, then the zip reader, inflate and the XML reader over the same part.
#include <benchmark/benchmark.h>

#include <string>

#include "sarvex/core/XmlReader.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

const std::u16string Main = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Leaves a finished package in s: one sheet part with four text cells in each row, and a
// relationship pointing to it.
void WriteSheet(TMemoryStream& s, int rows) {
  TPackageWriter p(s);
  auto part = p.CreatePart(u"/xl/worksheets/sheet1.xml", u"application/xml");
  {
    // The inner block ends the XML writer before the package is closed, while the part it writes
    // into still exists.
    TXmlWriter xml(part->GetStream());
    xml.WriteStartDocument(true, u"utf-8");
    xml.WriteStartElement(u"worksheet", Main);
    xml.WriteStartElement(u"sheetData", Main);
    for (int r = 1; r <= rows; ++r) {
      xml.WriteStartElement(u"row", Main);
      for (const char16_t* col : {u"A", u"B", u"C", u"D"}) {
        xml.WriteStartElement(u"c", Main);
        xml.WriteAttributeString(u"r", std::u16string(col) + u"1");
        // The ampersand and angle brackets make the writer escape text in each cell and the reader
        // undo it; "Text & more <A>" is 15 characters once read back.
        xml.WriteElementString(u"", u"v", Main, u"Text & more <" + std::u16string(col) + u">");
        xml.WriteEndElement();
      }
      xml.WriteEndElement();
    }
    xml.WriteEndElement();
    xml.WriteEndElement();
    xml.Flush();
  }
  p.CreateRelationship(u"", u"xl/worksheets/sheet1.xml", 0, u"t", u"rId1");
  p.Close();
}

void BM_WritePackage(benchmark::State& state) {
  for (auto _ : state) {
    TMemoryStream s;
    WriteSheet(s, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(s.Size());
  }
  // Items are cells, four to a row: Arg(1000) counts 4000 for each iteration.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(BM_WritePackage)->Arg(1000)->Arg(50000);

void BM_ReadPackage(benchmark::State& state) {
  TMemoryStream s;
  WriteSheet(s, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The package is written once, outside the timing; each pass rewinds and opens it anew, so
    // opening is timed too.
    s.SetPosition(0);
    TPackageReader p(s);
    auto part = p.GetPart(u"/xl/worksheets/sheet1.xml");
    TXmlReader xml(part->GetStream());
    // Summing the text lengths gives the loop a result that is used: 1000 rows make 4000 * 15 =
    // 60000.
    int64_t values = 0;
    while (xml.Read())
      if (!xml.IsEndElement() && xml.LocalName() == u"v") values += static_cast<int64_t>(xml.ReadElementContentAsString().size());
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(BM_ReadPackage)->Arg(1000)->Arg(50000);

} // namespace
