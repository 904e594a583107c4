#pragma once
// The XLSX package reader as the workbook object sees it. The reader lives in the package layer
// above this one, so a workbook object is handed one (XlsxReader of TXlsFile); without one, no
// package is recognised and an XLSX file is reported as of an unknown format.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/Stream.h"
#include "sarvex/workbook/BaseXlsxRecordLoader.h"

namespace sarvex {

using morvaine::runtime::TStream;

class TXlsFile;
class TWorkbook;

class TSST;
class TVirtualReader;
class TDXFRecordList;
class TXlsxTableStyleRecord;
class TObjectProperties;
class TOpenXmlReader;

// What a load reads into besides the workbook, and what the package said about itself.
struct TXlsxLoadInfo {
  // In virtual mode: the reader the cells go to and the table of their strings; else null, and
  // the strings go to the workbook's table.
  TVirtualReader* VirtualReader = nullptr;
  TSST* SharedStrings = nullptr;
  bool Strict = false;
  bool Macros = false;
  bool FullCalcOnLoad = false;
};

class IXlsxReaderFactory {
public:
  virtual ~IXlsxReaderFactory() = default;
  // Reads the package (plain, or encrypted with the file's open password) into workbook, a new
  // model standing in for the file's while it loads. With tryOnly, a stream that is neither a
  // zip package nor an encrypted one gives false and is left at its position; everything else
  // raises.
  virtual bool LoadXlsx(TXlsFile& file, TWorkbook& workbook, TStream& stream, bool tryOnly,
                        TXlsxLoadInfo& info) const = 0;
  // A table style the applications provide by name (ignoring case): its record and the formats
  // its elements point to. False when the name is not one; without the package layer none is.
  virtual bool TryGetBuiltinTableStyle(std::u16string_view name, const TXlsxTableStyleRecord*& style,
                                       const TDXFRecordList*& dxfs) const {
    return false;
  }
  // Fills props from the shape XML of the small package a BIFF8 shape keeps (its first anchor's
  // object, not placed). False, props untouched, when the package holds no shape or picture XML.
  virtual bool ReadShapeXml(std::span<const uint8_t> package, TObjectProperties& props) const { return false; }
  // A record loader over the package reader (which must outlive it); null without the package
  // layer.
  virtual std::unique_ptr<TBaseXlsxRecordLoader> CreateRecordLoader(TOpenXmlReader& reader) const { return nullptr; }
};

} // namespace sarvex
