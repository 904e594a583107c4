#pragma once
// Packages built in tests around one worksheet part, the sheet read from them into a workbook,
// and the error code an action raises.
#include <functional>
#include <string>

#include "XlsxBytes.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex::test {

using morvaine::runtime::TMemoryStream;

inline const std::string MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline void Part(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& bytes) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The workbook part of a one-sheet package, its sheet "S" the part /xl/worksheets/sheet1.xml
// holding sheetXml, and the relationships that lead to them.
inline void OneSheetWorkbook(TPackageWriter& p, const std::string& sheetXml) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
       "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
  Part(p, u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
       sheetXml);
  p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
}

// A package whose workbook relationship rId1 leads to a sheet part holding the XML; extra adds
// more to it (the sheet's own relationships).
inline TMemoryStream Package(const std::string& sheetXml, const std::function<void(TPackageWriter&)>& extra = {}) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  TPackageWriter p(s);
  Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
       "<workbook xmlns=\"" + MainNs + "\"><sheets/></workbook>");
  p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
  Part(p, u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
       sheetXml);
  p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
  if (extra) extra(p);
  p.Close();
  s.SetPosition(0);
  return s;
}

// A new one-sheet workbook whose sheet is replaced by the sheet part read from the XML.
// Returns the model: once it holds features that were not read, ModelOf (which saves) cannot.
inline TWorkbook& Load(TXlsFile& xls, const std::string& sheetXml, bool dates1904 = false,
                       const std::function<void(TPackageWriter&)>& extra = {}) {
  xls.NewFile(1, TExcelFileFormat::v2016);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  TWorkbook& model = sarvex::test::ModelOf(xls);
  model.Globals->Dates1904 = dates1904;
  TMemoryStream s = Package(sheetXml, extra);
  bool strict = false;
  TOpenXmlReader reader(s, true, nullptr, u"t.xlsx", 0, false, true, strict);
  TXlsxRecordLoader loader(reader, &xls, model.Globals->SST.get());
  model.Sheets->DeleteSheets(0, 1);
  loader.ReadSheet(u"rId1", *model.Sheets, *model.Globals);
  return model;
}


// The code of the error the action raises: 1000 + the code of an XLS adapter error, the core
// code, -2 for another library error, -3 for any other exception; -1 when it raises none.
inline int32_t ErrorCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexXlsAdapterException& e) {
    return 1000 + static_cast<int32_t>(e.ErrorCode());
  } catch (const ESarvexCoreException& e) {
    return static_cast<int32_t>(e.Code());
  } catch (const ESarvexException&) {
    return -2;
  } catch (const std::exception&) {
    return -3;
  }
  return -1;
}

} // namespace sarvex::test
