#include "sarvex/chart/XlsxWriterFactory.h"

#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/XlsxDrawingWriter.h"
#include "sarvex/chart/XlsxFormControls.h"
#include "sarvex/chart/XlsxVmlWriter.h"
#include "sarvex/model/ThemeRecord.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {
// The theme part through the drawing writer; a workbook without a THEME record gets the
// default theme.
class TThemeParts : public IXlsxDrawingParts {
public:
  TThemeParts(TOpenXmlWriter& writer, const TThemeRecord* theme, int32_t sheetCount, TExcelFile& xls,
              TWorkbookGlobals& globals)
      : FDataStream(writer), FGlobals(globals), FVml(writer, xls, globals) {
    if (!theme) {
      FDefault = std::make_unique<TThemeRecord>();
      theme = FDefault.get();
    }
    FWriter = std::make_unique<TXlsxDrawingWriter>(writer, *theme, sheetCount);
  }
  void WriteTheme() override { FWriter->WriteTheme(false); }
  std::vector<TXlsxFormControl> FormControls(TSheet& sheet) override { return XlsxFormControls::Get(sheet, FGlobals); }
  void WriteMedia() override { XlsxFormControls::WriteMedia(FDataStream, FGlobals); }
  // The drawing writer queues no web extension yet: the drawings that hold them are refused.
  void WriteWebExtensions() override {}
  bool HasLegacyObjects(TSheet& sheet) override { return TXlsxVmlWriter::HasLegacyObjects(sheet); }
  bool HasHeaderImages(TSheet& sheet) override { return TXlsxVmlWriter::HasHeaderImages(sheet); }
  void WriteLegacyDrawingPart(bool headerFooter, TSheet& sheet, std::u16string_view sheetUri, int32_t relNumber,
                              int32_t vmlNumber) override {
    FVml.WriteLegacyDrawingPart(headerFooter, sheet, sheetUri, relNumber, vmlNumber);
  }
  int64_t NoteShapeId(TSheet& sheet, const TNoteRecord& note) override {
    return TXlsxVmlWriter::NoteShapeId(sheet, note);
  }

private:
  TOpenXmlWriter& FDataStream;
  const TWorkbookGlobals& FGlobals;
  std::unique_ptr<TThemeRecord> FDefault;
  std::unique_ptr<TXlsxDrawingWriter> FWriter;
  TXlsxVmlWriter FVml;
};
} // namespace

void TXlsxWriterFactory::SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target,
                                    bool macros, bool isTemplate) const {
  // Core and extended properties missing from the file properties come from the OLE property
  // sets the workbook keeps.
  const auto ole = [&file](int32_t id) { return file.GetStandardOLEProperty(static_cast<TPropertyId>(id)); };
  if (!properties.Core) properties.Core = TCoreFileProps::FromOle2(ole);
  if (!properties.Extended) properties.Extended = TExtendedFileProps::FromOle2(ole);

  // A workbook the writer cannot save whole is refused before the package starts.
  TXlsxRecordWriter::RefuseMembersNotWritten(file, workbook, macros);
  TOpenXmlWriter writer(&target, file.Get_XlsxExtraCompatibility(),
                        TOpenXmlNamespaces::GetNamespaces(file.Get_StrictOpenXml()));
  {
    TXlsxRecordWriter records(
        writer, file, workbook, properties,
        std::make_unique<TThemeParts>(writer, workbook.Globals->Theme.get(), workbook.Globals->Get_SheetCount(), file,
                                      *workbook.Globals));
    records.UtcNow = file.UtcNow;
    records.Save(macros, isTemplate);
  }
  writer.Close();
}

const IXlsxWriterFactory& BuiltInXlsxWriter() {
  static const TXlsxWriterFactory writer;
  return writer;
}

} // namespace sarvex
