#pragma once
// The workbook's theme with its BIFF8 carrier, the THEME record: a future-record header, a theme
// version and, for a custom theme, the theme as an Office theme package. The package itself is
// read and written by the package layer through IThemePackageIO.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/records/BaseRecord.h"
#include "sarvex/styles/Theme.h"

namespace sarvex {

class TThemeRecord;

// Elements of the theme part that the theme reader does not model, each the XML text of one
// element, in document order.
using TThemeKeptXml = std::vector<std::u16string>;

// The theme package reader and writer as the record needs them; implemented above the model.
class IThemePackageIO {
public:
  virtual ~IThemePackageIO() = default;
  // Loads the package into record.Theme, reporting unknown XML to the record's Add operations.
  virtual void ReadThemePackage(std::span<const uint8_t> package, TThemeRecord& record) = 0;
  // A package with a theme-manager part and the record's theme with its kept XML; the sheet
  // count of the workbook numbers the theme's relationship.
  virtual std::vector<uint8_t> WriteThemePackage(const TThemeRecord& record, int32_t sheetCount) = 0;
};

class TThemeRecord : public TBaseRecord {
public:
  static constexpr int32_t Id = 0x0896;
  static constexpr int32_t ContinueFrt12Id = 0x087F;
  static constexpr int32_t HeaderSize = 16;    // future-record header and theme version
  static constexpr int32_t FrtHeaderSize = 12; // header of each continuation
  static constexpr int32_t MaxFirstBody = 8223;
  static constexpr int32_t MaxContinueData = 8211;

  // A new default theme and no data.
  TThemeRecord();
  // A body read from a file with the bodies of the continuation records that followed it.
  TThemeRecord(std::vector<uint8_t> data, std::vector<std::vector<uint8_t>> continues, IThemePackageIO* packageIO);
  TThemeRecord(const TThemeRecord& other);
  TThemeRecord& operator=(const TThemeRecord&) = delete;

  void LoadFromBiff8(std::vector<std::vector<uint8_t>> continues, IThemePackageIO* packageIO);
  void JoinContinues(const std::vector<std::vector<uint8_t>>& continues);
  int32_t CalcContinues() const;
  // Before an XLS save: builds Data from a non-standard theme when there is none.
  void CalcData(IThemePackageIO& packageIO, int32_t sheetCount);
  // The theme changed: the next save rebuilds the bytes.
  void InvalidateData();

  void AddFutureStorage(std::u16string_view xml) { ThemeFuture.emplace_back(xml); }
  void AddElementsFutureStorage(std::u16string_view xml) { ElementsFuture.emplace_back(xml); }
  void AddColorFutureStorage(std::u16string_view xml) { ColorFuture.emplace_back(xml); }
  void AddFontFutureStorage(std::u16string_view xml) { FontFuture.emplace_back(xml); }
  // To the major or minor font's list by which font of the scheme the object is.
  void AddMajorMinorFontFutureStorage(const TThemeFont* font, std::u16string_view xml);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return MemberwiseClone(); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return Id; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override { return static_cast<int32_t>(Data.size()); }

  TThemeKeptXml ThemeFuture;
  TThemeKeptXml ElementsFuture;
  TThemeKeptXml ColorFuture;
  TThemeKeptXml FontFuture;
  TThemeKeptXml MajorFontFuture;
  TThemeKeptXml MinorFontFuture;
  std::vector<uint8_t> Data;
  IThemePtr Theme;
};

} // namespace sarvex
