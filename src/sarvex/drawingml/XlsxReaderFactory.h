#pragma once
// The library's XLSX reader for workbook objects: the package reader, the record loader and the
// DrawingML reader for the theme, put together. It holds no state, so one object serves every
// workbook.
#include "sarvex/api/XlsxReaderFactory.h"

namespace sarvex {

class TXlsxReaderFactory : public IXlsxReaderFactory {
public:
  bool LoadXlsx(TXlsFile& file, TWorkbook& workbook, TStream& stream, bool tryOnly,
                TXlsxLoadInfo& info) const override;
  bool TryGetBuiltinTableStyle(std::u16string_view name, const TXlsxTableStyleRecord*& style,
                               const TDXFRecordList*& dxfs) const override;
  bool ReadShapeXml(std::span<const uint8_t> package, TObjectProperties& props) const override;
  std::unique_ptr<TBaseXlsxRecordLoader> CreateRecordLoader(TOpenXmlReader& reader) const override;
};

// The one reader a workbook object can be handed (TXlsFile::XlsxReader).
const IXlsxReaderFactory& BuiltInXlsxReader();

} // namespace sarvex
