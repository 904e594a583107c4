#include "sarvex/drawingml/XlsxReaderFactory.h"

#include <optional>
#include <stdexcept>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxVmlReader.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/BuiltinTableStyles.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {
class TThemeReader : public IXlsxThemeReader {
public:
  void ReadTheme(TOpenXmlReader& reader, TThemeRecord& theme) override { TXlsxDrawingLoader(reader).ReadTheme(theme); }
};

// The objects of each sheet, for one load: its legacy (VML) shapes, header and footer pictures and
// drawing objects, merged with its form controls, and its comments.
class TShapeXmlReader : public IXlsxShapeXmlReader {
public:
  explicit TShapeXmlReader(TOpenXmlReader& reader) : FReader(reader) {}
  bool ReadDownRevDrawing(TObjectProperties& props) override {
    return TXlsxDrawingLoader(FReader).ReadDownRevDrawing(props);
  }

private:
  TOpenXmlReader& FReader;
};

class TDrawingReader : public IXlsxDrawingReader {
public:
  TDrawingReader(TOpenXmlReader& reader, TExcelFile& workbook) : FVml(reader, &workbook) {}

  void ReadSheetObjects(TXlsxRecordLoader& loader, TSheet& sheet, int32_t sheetNumber, TLegacyInfo& legacy) override {
    TLegacyContext context(legacy);
    TCommentLocator comments;
    context.SetSheet(&sheet);
    if (TExcelFile* workbook = loader.Workbook()) TXlsxDrawingLoader::SetControlAnchors(context, legacy, sheet, *workbook);
    // The legacy drawings fill context.Loader() first; the DrawingML drawings then take the
    // legacy shape and control of each object's shape id through context.
    FVml.ReadLegacyDrawingHF(sheet, legacy.LegacyDrawingHFIds);
    FVml.ReadLegacyDrawing(sheet, legacy.LegacyDrawingIds, context.Loader(), comments);
    // A strict package may draw comment boxes in its drawing parts: its comments wait there by
    // shape id, and those no drawing object takes keep their place by cell.
    const bool strict = loader.DataStream().Namespaces().Strict;
    if (strict) {
      FVml.ReadComments(sheet, comments);
      context.SetComments(&comments);
    }
    TExcelFile* workbook = loader.Workbook();
    for (const std::u16string& id : legacy.DrawingIds)
      TXlsxDrawingLoader(loader.DataStream(), workbook, &loader).ReadDrawing(id, sheet, sheetNumber, &context);
    if (workbook && context.Loader().HasRemaining()) {
      // A workbook object without drawings notes the shapes rather than failing the open.
      if (!sheet.Globals || !sheet.Globals->DrawingFactory) sheet.NoteUnreadFeature(u"drawing objects");
      else if (auto* drawing = dynamic_cast<TDrawing*>(&sheet.EnsureDrawing(false)))
        for (int32_t i = context.AddRemainingLegacyObjects(*drawing, *workbook, sheetNumber, &sheet); i > 0; --i)
          sheet.NoteUnreadFeature(u"OLE objects");
    }
    // A form control without a shape has no caption or look to show: the sheet names it.
    const int32_t untaken = context.UntakenControlCount();
    for (int32_t i = 0; i < untaken; ++i) sheet.NoteUnreadFeature(u"form controls");
    if (strict) FVml.AddUnplacedComments(sheet, comments);
    else FVml.ReadComments(sheet, comments);
  }

private:
  TXlsxVmlReader FVml;
};
} // namespace

bool TXlsxReaderFactory::LoadXlsx(TXlsFile& file, TWorkbook& workbook, TStream& stream, bool tryOnly,
                                  TXlsxLoadInfo& info) const {
  const int64_t start = stream.Position();
  bool strict = false;
  // Outside the try, so that a refusal can name the part and the element being read.
  std::optional<TOpenXmlReader> opened;
  try {
    TOpenXmlReader& reader =
        opened.emplace(stream, tryOnly, std::make_unique<TEncryptionData>(&file.Protection(), &file),
                       file.Get_ActiveFileName(), file.ErrorActions, file.IgnoreErrorActions, true, strict);
    if (reader.NotAPackage()) {
      stream.SetPosition(start);
      return false;
    }
    TThemeReader theme;
    TXlsxRecordLoader loader(reader, &file, info.SharedStrings ? info.SharedStrings : workbook.Globals->SST.get());
    loader.ThemeReader = &theme;
    // Without a drawing layer notes and legacy drawings are noted as not read.
    TDrawingReader drawings(reader, file);
    if (file.Drawings) loader.DrawingReader = &drawings;
    loader.VirtualReader = info.VirtualReader;
    // The file's properties are replaced only by those of a package read completely.
    TFileProps props;
    loader.FileProps = &props;
    workbook.LoadFromXlsx(loader, info.Macros);
    loader.FixStructRefs();
    TFileProps& target = file.FileProps();
    target.Core = std::move(props.Core);
    target.Extended = std::move(props.Extended);
    target.Custom = std::move(props.Custom);
    // The password that opened the package stays with the workbook, so that a save encrypts
    // again rather than writing the data in the clear.
    if (reader.IsEncrypted() && reader.Encryption()) {
      file.Protection().Set_OpenPassword(reader.Encryption()->Password);
      file.Protection().Set_EncryptionType(EncryptionTypeStandard);
    }
    info.Strict = strict;
    info.FullCalcOnLoad = loader.FullCalcOnLoad;
  } catch (const EXmlFormatError& e) {
    if (opened) opened->MarkupInvalid(e);
    throw;
  } catch (const std::out_of_range& e) {
    // Lookups of entries a broken package lacks.
    if (opened) opened->FileInvalid(TOpenXmlReader::OutOfRangeDetail(e));
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                        TOpenXmlReader::OutOfRangeDetail(e), u"The package");
  }
  return true;
}

const IXlsxReaderFactory& BuiltInXlsxReader() {
  static const TXlsxReaderFactory reader;
  return reader;
}

bool TXlsxReaderFactory::TryGetBuiltinTableStyle(std::u16string_view name, const TXlsxTableStyleRecord*& style,
                                                 const TDXFRecordList*& dxfs) const {
  return BuiltinTableStyles::TryGetValue(name, style, dxfs);
}

bool TXlsxReaderFactory::ReadShapeXml(std::span<const uint8_t> package, TObjectProperties& props) const {
  morvaine::runtime::TReadOnlyMemoryStream stream(package);
  bool strict = false;
  TOpenXmlReader reader(stream, true, nullptr, u"", 0, true, false, strict);
  if (reader.NotAPackage()) return false;
  TXlsxRecordLoader loader(reader, nullptr, nullptr);
  TShapeXmlReader shapes(reader);
  loader.ShapeXmlReader = &shapes;
  return loader.ReadShapeXml(props);
}

std::unique_ptr<TBaseXlsxRecordLoader> TXlsxReaderFactory::CreateRecordLoader(TOpenXmlReader& reader) const {
  return TXlsxRecordLoaderFactory().CreateClass(reader);
}

} // namespace sarvex
