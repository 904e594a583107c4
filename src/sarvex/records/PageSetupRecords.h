#pragma once
// The page setup records of a sheet: SETUP and PLS as record objects, and the readers and
// writers of HEADER, FOOTER, HCENTER, VCENTER, the four margins, PRINTSIZE and HEADERFOOTER.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/HeaderAndFooter.h"
#include "sarvex/records/RawRecord.h"
#include "sarvex/records/WorkbookSettingsRecords.h"

namespace sarvex {

class TEncoding;
class TExcelFile;
class THtmlFontEventArgs;
class TSarvexFormatSettings;
class TSarvexObject;
enum class THtmlVersion : int32_t;

// SETUP (0x00A1): paper, scaling, orientation and print resolution.
class TSetupRecord : public TRawRecordOf<TSetupRecord> {
public:
  static constexpr int32_t RecordId = 0x00A1;
  static constexpr int32_t BodySize = 34;
  using TRawRecordOf::TRawRecordOf;
  // The default body: printer fields not initialised.
  TSetupRecord();

  int32_t Get_PaperSize() const;
  void Set_PaperSize(int32_t value);
  int32_t Get_Scale() const;
  void Set_Scale(int32_t value);
  std::optional<int32_t> Get_PageStart() const;
  void Set_PageStart(std::optional<int32_t> value);
  bool Get_PageStartInitialized() const { return (Options() & 0x80) != 0; }
  int32_t Get_FitWidth() const { return static_cast<int32_t>(SafeWord(Data, 6)); }
  void Set_FitWidth(int32_t value);
  int32_t Get_FitHeight() const { return static_cast<int32_t>(SafeWord(Data, 8)); }
  void Set_FitHeight(int32_t value);
  int32_t Get_HPrintRes() const;
  void Set_HPrintRes(int32_t value);
  int32_t Get_VPrintRes() const;
  void Set_VPrintRes(int32_t value);
  double Get_HeaderMargin() const { return GetReal(16); }
  void Set_HeaderMargin(double value) { SetReal(16, value); }
  double Get_FooterMargin() const { return GetReal(24); }
  void Set_FooterMargin(double value) { SetReal(24, value); }
  int32_t Get_Copies() const;
  void Set_Copies(int32_t value);
  bool Get_PrintOptionsNotInit() const { return (Options() & 0x04) != 0; }

  bool GetPageLandscape(bool defaultValue) const;
  void SetPageLandscape(bool landscape);
  int32_t GetPrintOptions(bool portraitWhenNotInit) const;
  void SetPrintOptions(int32_t bits);
  void InitPrintOptions();
  void UnInitPrintOptions();
  void InitXlsx();

private:
  uint32_t Options() const { return SafeWord(Data, 10); }
  void PutWord(int32_t pos, int32_t value);
  double GetReal(int32_t pos) const;
  void SetReal(int32_t pos, double value);
  void SetChecked(int32_t pos, int32_t value, const char16_t* property, bool init);
};

// PLS (0x004D): the printer driver's data, kept byte for byte.
class TPlsRecord : public TRawRecordOf<TPlsRecord> {
public:
  static constexpr int32_t RecordId = 0x004D;
  static constexpr int32_t BlockSize = 8224;
  using TRawRecordOf::TRawRecordOf;
  // Blocks of at most 8224 bytes: the first the PLS body, the others CONTINUE records.
  static std::unique_ptr<TPlsRecord> FromLongData(std::span<const uint8_t> bytes);
  // Takes the next block of the stream; returns its length.
  static int32_t GetNextBlock(std::span<const uint8_t>& rest, std::vector<uint8_t>& block);
};

// HEADER (0x0014) and FOOTER (0x0015).
class TPageHeaderFooterRecord {
public:
  static constexpr int32_t HeaderId = 0x0014;
  static constexpr int32_t FooterId = 0x0015;
  static constexpr int32_t MaxLength = 255;
  static std::u16string Text(std::span<const uint8_t> body);
  // Bytes written, header included; a text over 255 characters raises XlsErr 62.
  static int32_t StandardSize(std::u16string_view text);
  static void SaveRecord(IDataStream& dataStream, int32_t id, std::u16string_view text);
  // The text with its "&" codes as HTML with inline styles (PageHeaderFooterHtml.cpp). The
  // workbook gives the sheet and file names and resolves colours; now (a date-time serial) and
  // settings give the date and time codes. imageTag stands for the picture code, encoding
  // (UTF-8 when null) decides which characters become numeric references, and fontEvent may
  // change each font family.
  static std::u16string AsHtml(TExcelFile* workbook, std::u16string_view text, std::u16string_view imageTag,
                               int32_t currentPage, int32_t pageCount, THtmlVersion version,
                               const TEncoding* encoding,
                               const std::function<void(TSarvexObject*, THtmlFontEventArgs&)>& fontEvent,
                               double now, const TSarvexFormatSettings& settings);
};

struct THCenterRecord {
  static constexpr uint16_t RecordId = 0x0083;
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
struct TVCenterRecord {
  static constexpr uint16_t RecordId = 0x0084;
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};

class TMarginRecord {
public:
  static constexpr double MaxMargin = 49;
  // Nothing for a negative margin; margins above 49 are written as 49.
  static void SaveMargins(int32_t id, IDataStream& dataStream, double value);
  static int32_t StandardSize(double value) { return value < 0 ? 0 : 12; }
};
struct TLeftMarginRecord {
  static void SaveRecord(IDataStream& s, double v) { TMarginRecord::SaveMargins(0x0026, s, v); }
};
struct TRightMarginRecord {
  static void SaveRecord(IDataStream& s, double v) { TMarginRecord::SaveMargins(0x0027, s, v); }
};
struct TTopMarginRecord {
  static void SaveRecord(IDataStream& s, double v) { TMarginRecord::SaveMargins(0x0028, s, v); }
};
struct TBottomMarginRecord {
  static void SaveRecord(IDataStream& s, double v) { TMarginRecord::SaveMargins(0x0029, s, v); }
};

// PRINTSIZE (0x0033); -1 means not set.
struct TPrintSizeRecord {
  static constexpr uint16_t RecordId = 0x0033;
  static int32_t StandardSize(int32_t value) { return value == -1 ? 0 : 6; }
  static void SaveRecord(IDataStream& s, int32_t value) {
    if (value != -1) SaveWordRecord(s, RecordId, static_cast<uint16_t>(value));
  }
};

using TViewId = std::array<uint8_t, 16>;

// HEADERFOOTER (0x089C): even-page and first-page texts with their flags.
class THeaderFooterExtRecord {
public:
  static constexpr int32_t RecordId = 0x089C;
  // The view the record belongs to and its texts and flags; nothing for a body under 28 bytes.
  // Which page setup the view names is the sheet's to decide.
  struct TParsed {
    TViewId View{};
    THeaderAndFooter Texts;
  };
  static std::optional<TParsed> Parse(std::span<const uint8_t> body);
  static bool NeedsToSave(const THeaderAndFooter& texts);
  static int32_t StandardSize(const THeaderAndFooter& texts);
  static int32_t SizeOneString(std::u16string_view text);
  static void SaveRecord(IDataStream& dataStream, const TViewId& view, const THeaderAndFooter& texts);
};

} // namespace sarvex
