#include "sarvex/chart/XlsxReaderFactory.h"

#include <stdexcept>

#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/XlsxDrawingLoader.h"
#include "sarvex/chart/XlsxVmlReader.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/BuiltinTableStyles.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {
class TThemeReader : public IXlsxThemeReader {
public:
  void ReadTheme(TOpenXmlReader& reader, TThemeRecord& theme) override { TXlsxDrawingLoader(reader).ReadTheme(theme); }
};

// The parts of a sheet that need the drawing layer, for one load.
class TDrawingReader : public IXlsxDrawingReader {
public:
  TDrawingReader(TOpenXmlReader& reader, TExcelFile& workbook) : FVml(reader, &workbook) {}
  void ReadLegacyDrawing(TXlsxRecordLoader&, TSheet& sheet, const std::vector<std::u16string>& ids) override {
    FVml.Clear();
    FVml.ReadLegacyDrawing(sheet, ids);
  }
  void ReadLegacyDrawingHF(TXlsxRecordLoader&, TSheet& sheet, const std::vector<std::u16string>& ids) override {
    FVml.ReadLegacyDrawingHF(sheet, ids);
  }
  void AddRemainingLegacyObjects(TXlsxRecordLoader&, TSheet& sheet, int32_t sheetIndex) override {
    FVml.AddRemainingLegacyObjects(sheet, sheetIndex);
  }
  void ReadComments(TXlsxRecordLoader&, TSheet& sheet) override {
    FVml.ReadComments(sheet);
    FVml.Clear();
  }

private:
  TXlsxVmlReader FVml;
};
} // namespace

bool TXlsxReaderFactory::LoadXlsx(TXlsFile& file, TWorkbook& workbook, TStream& stream, bool tryOnly,
                                  TXlsxLoadInfo& info) const {
  const int64_t start = stream.Position();
  bool strict = false;
  try {
    TOpenXmlReader reader(stream, tryOnly, std::make_unique<TEncryptionData>(&file.Protection(), &file),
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
  } catch (const std::out_of_range&) {
    // Lookups of entries a broken package lacks.
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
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

} // namespace sarvex
