// Text read into and written from the open workbook through any text reader or writer, and the
// XLSX record loader handed out to whoever reads a package for this workbook.
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/TextReader.h"
#include "runtime/TextWriter.h"
#include "runtime/Unicode.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/api/TextFixedWidth.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxReaderFactory.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/workbook/BaseXlsxRecordLoader.h"

namespace sarvex {

namespace {

using morvaine::runtime::TMemoryStream;

// The importers read from the library's stream reader: the reader's text as UTF-16 bytes.
std::vector<uint8_t> TextBytes(TExcelFile::TTextReader& reader) {
  // Reads the whole text into memory. The byte order chosen here must match the Unicode encoding
  // both Import methods give their stream reader; changing one without the other would garble the
  // text.
  const std::string bytes = morvaine::runtime::EncodeUtf16Bytes(reader.ReadToEnd(), false);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Runs write over a buffered writer of UTF-8 and hands the text to the caller's writer.
template <class TWrite>
void WriteThrough(TExcelFile::TTextWriter& writer, TWrite write) {
  // Everything is collected here first, so if write throws, the caller's writer has received
  // nothing.
  TMemoryStream buffer;
  {
    TXmlStreamWriter text(buffer, &TEncoding::UTF8(), 8192, false);
    write(text);
    // Text still held by the writer would be missing from the buffer without this; the inner block
    // then ends the writer before the buffer is read.
    text.Flush();
  }
  // A view into the buffer and not a copy, so the buffer must stay alive and unchanged until the
  // text is converted.
  const std::span<const uint8_t> bytes = buffer.Memory();
  // Converted in one piece, so a character of several UTF-8 bytes cannot be cut in two.
  writer.Write(morvaine::runtime::Utf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

} // namespace

void TXlsFile::Import(TTextReader& reader, int32_t firstRow, int32_t firstCol, char16_t delimiter,
                      char16_t textQualifier, std::span<const ColumnImportType> columnFormats,
                      std::span<const std::u16string> dateFormats) {
  // Comes before the reader is touched, so a call without an open file does not use up the
  // caller's text.
  CheckFileOpen();
  TMemoryStream stream(TextBytes(reader));
  // Reads from the stream declared above, which must therefore outlive it; the order of the two
  // declarations sees to that.
  TSarvexStreamReader text(stream, false, &TEncoding::Unicode());
  TextDelim::Read(text, *this, delimiter, textQualifier, firstRow, firstCol, columnFormats, dateFormats);
}

void TXlsFile::Import(TTextReader& reader, int32_t firstRow, int32_t firstCol, std::span<const int32_t> columnWidths,
                      std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats) {
  CheckFileOpen();
  TMemoryStream stream(TextBytes(reader));
  TSarvexStreamReader text(stream, false, &TEncoding::Unicode());
  // The same route as the delimited import, with column widths in place of the delimiter and
  // qualifier.
  TextFixedWidth::Read(text, *this, columnWidths, firstRow, firstCol, columnFormats, dateFormats);
}

void TXlsFile::Export(TTextWriter& writer, const TXlsCellRange& range, char16_t delimiter,
                      bool exportHiddenRowsOrColumns) {
  CheckFileOpen();
  WriteThrough(writer, [&](TXmlStreamWriter& text) {
    // The delimited form is given the workbook's own settings, or the current ones if it has none,
    // through Culture.
    TextDelim::Write(text, *this, delimiter, range, exportHiddenRowsOrColumns, Culture());
  });
}

void TXlsFile::Export(TTextWriter& writer, const TXlsCellRange& range, int32_t charactersForFirstColumn,
                      std::span<const int32_t> columnWidths, bool exportHiddenRowsOrColumns, bool useCellFormats) {
  CheckFileOpen();
  // The lambda captures by reference, which is sound because WriteThrough runs it before returning
  // and does not keep it.
  WriteThrough(writer, [&](TXmlStreamWriter& text) {
    TextFixedWidth::Write(text, *this, range, columnWidths, charactersForFirstColumn, exportHiddenRowsOrColumns,
                          useCellFormats);
  });
}

std::unique_ptr<TBaseXlsxRecordLoader> TXlsFile::CreateXlsxRecordLoader(TOpenXmlReader& reader) {
  // Without a reader factory there is no loader. A factory that returns null is treated the same
  // way, so the caller either gets a usable pointer or an invalid file format exception, and never
  // null.
  std::unique_ptr<TBaseXlsxRecordLoader> loader = XlsxReader ? XlsxReader->CreateRecordLoader(reader) : nullptr;
  if (!loader) XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
  return loader;
}

} // namespace sarvex
