#pragma once
// A stand-in workbook for the Excel-to-IIF command: its "file format" is a marker line followed by
// TAB-separated rows, which it reads into cells as text; saving as text writes the active sheet
// through the delimited-text writer, as the library's workbook object does.
#include "runtime/Stream.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/api/TextWorkbook.h"
#include "sarvex/core/XlsMessages.h"

#include <memory>
#include <string>
#include <vector>

namespace morvaine::test {

inline constexpr std::string_view FakeWorkbookMarker = "FAKEBOOK\n";

class TFakeIIFWorkbook : public sarvex::test::TTextWorkbook {
public:
  using TExcelFile::Open;
  using TExcelFile::Save;
  // Workbooks alive; the command releases every one it makes.
  static inline int Alive = 0;
  TFakeIIFWorkbook() { ++Alive; }
  ~TFakeIIFWorkbook() override { --Alive; }

  void Open(runtime::TStream& stream, sarvex::TFileFormats, char16_t, int32_t, int32_t,
            std::span<const sarvex::ColumnImportType>, std::span<const std::u16string>, const sarvex::TEncoding*,
            bool) override {
    std::string head(FakeWorkbookMarker.size(), '\0');
    if (stream.Read(head.data(), static_cast<int32_t>(head.size())) != static_cast<int32_t>(head.size()) ||
        head != FakeWorkbookMarker)
      sarvex::XlsMessages::ThrowException(sarvex::XlsErr::ErrInvalidFileFormat);
    sarvex::TSarvexStreamReader reader(stream, true, nullptr);
    const std::vector<sarvex::ColumnImportType> text(16, sarvex::ColumnImportType::Text);
    sarvex::TextDelim::Read(reader, *this, u'\t', u'"', 1, 1, text, {});
  }
  void Save(runtime::TStream& stream, sarvex::TFileFormats format, char16_t delimiter,
            const sarvex::TEncoding* encoding) override {
    if (format != sarvex::TFileFormats::Text) sarvex::XlsMessages::ThrowException(sarvex::XlsErr::ErrInvalidFileFormat);
    sarvex::TXmlStreamWriter writer(stream, encoding, 4096, true);
    sarvex::TextDelim::Write(writer, *this, delimiter, true);
    writer.Flush();
  }

  static std::unique_ptr<sarvex::TExcelFile> Make() { return std::make_unique<TFakeIIFWorkbook>(); }
};

} // namespace morvaine::test
