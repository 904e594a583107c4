#pragma once
// The workbook window and calculation settings: the writers of the one-value records that the
// model keeps as plain fields, and the record objects kept with typed access to their bodies.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/records/RawRecord.h"

namespace sarvex {

struct TSaveData;

// Readers of one-value records. A flag is true only for the word 1.
class TBoolRecord {
public:
  static bool Value(std::span<const uint8_t> body) { return body.size() >= 2 && (body[0] | (body[1] << 8)) == 1; }
  static constexpr int32_t StandardSize = 6;
};

class TDoubleRecord {
public:
  // The real at offset 0, or 0 for a body shorter than 8 bytes.
  static double Value(std::span<const uint8_t> body);
};

// One record holding one 16-bit word, written as a header and the word.
void SaveWordRecord(IDataStream& dataStream, uint16_t id, uint16_t value);
void SaveDoubleRecord(IDataStream& dataStream, uint16_t id, double value);

template <uint16_t kId>
struct TWordValueRecord {
  static constexpr uint16_t RecordId = kId;
  static constexpr int32_t StandardSize = 6;
};

struct THideObjRecord : TWordValueRecord<0x008D> {
  static void SaveRecord(IDataStream& s, int32_t value) { SaveWordRecord(s, RecordId, static_cast<uint16_t>(value)); }
};
struct T1904Record : TWordValueRecord<0x0022> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
struct TBackupRecord : TWordValueRecord<0x0040> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
// Stores whether full precision is used: precision as displayed writes 0.
struct TPrecisionRecord : TWordValueRecord<0x000E> {
  static void SaveRecord(IDataStream& s, bool precisionAsDisplayed) {
    SaveWordRecord(s, RecordId, precisionAsDisplayed ? 0 : 1);
  }
  // Precision as displayed unless the word is 1.
  static bool Value(std::span<const uint8_t> body) { return !TBoolRecord::Value(body); }
};
struct TRefreshAllRecord : TWordValueRecord<0x01B7> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
struct TUsesELFsRecord : TWordValueRecord<0x0160> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
struct TCalcModeRecord : TWordValueRecord<0x000D> {
  static void SaveRecord(IDataStream& s, int32_t value) { SaveWordRecord(s, RecordId, static_cast<uint16_t>(value)); }
};
struct TCalcCountRecord : TWordValueRecord<0x000C> {
  static void SaveRecord(IDataStream& s, int32_t value) { SaveWordRecord(s, RecordId, static_cast<uint16_t>(value)); }
};
struct TRefModeRecord : TWordValueRecord<0x000F> {
  static void SaveRecord(IDataStream& s, bool a1) { SaveWordRecord(s, RecordId, a1 ? 1 : 0); }
};
struct TIterationRecord : TWordValueRecord<0x0011> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
struct TDeltaRecord {
  static constexpr uint16_t RecordId = 0x0010;
  static constexpr int32_t StandardSize = 12;
  static void SaveRecord(IDataStream& s, double value) { SaveDoubleRecord(s, RecordId, value); }
};
struct TSaveRecalcRecord : TWordValueRecord<0x005F> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};
struct TGridSetRecord : TWordValueRecord<0x0082> {
  static void SaveRecord(IDataStream& s, bool value) { SaveWordRecord(s, RecordId, value ? 1 : 0); }
};

// Extension data of a workbook window that only the package format carries.
class TWindowFutureStorage {
public:
  virtual ~TWindowFutureStorage() = default;
  virtual std::unique_ptr<TWindowFutureStorage> Clone() const = 0;
};

// WINDOW1 (0x003D): the geometry and options of one workbook window.
class TWindow1Record : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x003D;
  using TxBaseRecord::TxBaseRecord;
  // The default window: 0, 0, 20985 x 12615 twips, options 0x0038, tab ratio 600.
  TWindow1Record();
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  // The width and height are written as read back (0 becomes 1) and the options' high byte
  // is cleared.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel WINDOW1: a zero word and the active sheet.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;

  int32_t Get_xWin() const { return static_cast<int16_t>(SafeWord(Data, 0)); }
  int32_t Get_yWin() const { return static_cast<int16_t>(SafeWord(Data, 2)); }
  int32_t Get_dxWin() const;
  int32_t Get_dyWin() const;
  int32_t Get_Options() const { return static_cast<int32_t>(SafeWord(Data, 8)); }
  int32_t Get_ActiveSheet() const { return static_cast<int32_t>(SafeWord(Data, 10)); }
  int32_t Get_FirstSheetVisible() const { return static_cast<int32_t>(SafeWord(Data, 12)); }
  int32_t Get_SelectedSheets() const { return static_cast<int32_t>(SafeWord(Data, 14)); }
  int32_t Get_TabRatio() const { return static_cast<int32_t>(SafeWord(Data, 16)); }
  void Set_xWin(int32_t v) { Put(0, v); }
  void Set_yWin(int32_t v) { Put(2, v); }
  void Set_dxWin(int32_t v) { Put(4, v); }
  void Set_dyWin(int32_t v) { Put(6, v); }
  void Set_Options(int32_t v) { Put(8, v); }
  // Also shows the first tab and selects one sheet.
  void Set_ActiveSheet(int32_t v);
  void Set_FirstSheetVisible(int32_t v) { Put(12, v); }
  void Set_TabRatio(int32_t v) { Put(16, v); }

  void AddFutureStorage(std::unique_ptr<TWindowFutureStorage> item) { FFutureStorage.push_back(std::move(item)); }
  const std::vector<std::unique_ptr<TWindowFutureStorage>>& FutureStorage() const { return FFutureStorage; }

private:
  void Put(int32_t pos, int32_t value);
  std::vector<uint8_t> NormalizedBody() const;
  std::vector<std::unique_ptr<TWindowFutureStorage>> FFutureStorage;
};

// BOOKBOOL (0x00DA): workbook flags.
class TBookBoolRecord : public TRawRecordOf<TBookBoolRecord> {
public:
  static constexpr int32_t RecordId = 0x00DA;
  static constexpr int32_t HideBordersOfUnselectedLists = 0x100;
  using TRawRecordOf::TRawRecordOf;
  TBookBoolRecord() : TRawRecordOf(RecordId, std::vector<uint8_t>(2, 0)) {}
  bool GetFlag(int32_t mask) const { return (SafeWord(Data, 0) & static_cast<uint32_t>(mask)) != 0; }
  void SetFlag(int32_t mask, bool value);
  bool Get_SaveExternalLinkValues() const { return !GetFlag(1); }
  void Set_SaveExternalLinkValues(bool value) { SetFlag(1, !value); }
  int32_t Get_UpdateLinks() const { return static_cast<int32_t>((SafeWord(Data, 0) >> 5) & 3); }
  // Modes 0 to 2; any other value is ignored.
  void Set_UpdateLinks(int32_t mode);
};

// RECALCID (0x01C1): the build of the calculation engine that last calculated the workbook.
class TRecalcIdRecord : public TRawRecordOf<TRecalcIdRecord> {
public:
  static constexpr int32_t RecordId = 0x01C1;
  using TRawRecordOf::TRawRecordOf;
  explicit TRecalcIdRecord(int64_t buildNumber);
  int64_t Get_RecalcId() const { return Data.size() < 8 ? 0 : SafeCardinal(Data, 4); }
  void Set_RecalcId(int64_t number);
  // The build a recalculation version 2 to 7 stands for; other versions raise the internal error.
  static int64_t GetBuildId(int32_t version);
  // A whole new record for the version.
  static void SaveToStream(IDataStream& dataStream, int32_t version);
  // A whole new record naming the build.
  static void SaveBuildToStream(IDataStream& dataStream, int64_t build);
  using TxBaseRecord::SaveToStream;
};

// BOOKEXT (0x0863): newer workbook switches.
class TBookExtRecord : public TRawRecordOf<TBookExtRecord> {
public:
  static constexpr int32_t RecordId = 0x0863;
  using TRawRecordOf::TRawRecordOf;
  TBookExtRecord();
  bool bit(int32_t n) const { return (SafeCardinal(Data, 16) >> n) & 1; }
  void sbit(int32_t n, bool value);
  bool bitex(int32_t offset, int32_t n) const {
    return static_cast<size_t>(offset) < Data.size() && ((Data[offset] >> n) & 1);
  }
  void sbitex(int32_t offset, int32_t n, bool value);

  bool Get_HidePivotList() const { return bit(1); }
  void Set_HidePivotList(bool v) { sbit(1, v); }
  bool Get_FilterPrivacy() const { return bit(2); }
  void Set_FilterPrivacy(bool v) { sbit(2, v); }
  bool Get_BuggedUserAboutSolution() const { return bitex(20, 0); }
  void Set_BuggedUserAboutSolution(bool v) { sbitex(20, 0, v); }
  bool Get_ShowInkAnnotation() const { return bitex(20, 1); }
  void Set_ShowInkAnnotation(bool v) { sbitex(20, 1, v); }
  bool Get_PublishedBookItems() const { return bitex(21, 1); }
  void Set_PublishedBookItems(bool v) { sbitex(21, 1, v); }
  bool Get_ShowPivotChartFilter() const { return bitex(21, 2); }
  void Set_ShowPivotChartFilter(bool v) { sbitex(21, 2, v); }
};

// A future-record header followed by 32-bit fields.
std::vector<uint8_t> FutureRecordBody(int32_t id, std::initializer_list<uint32_t> fields);

// MTRSETTINGS (0x089A): multithreaded calculation.
class TMTRSettingsRecord : public TRawRecordOf<TMTRSettingsRecord> {
public:
  static constexpr int32_t RecordId = 0x089A;
  static constexpr int32_t MaxThreads = 1024;
  using TRawRecordOf::TRawRecordOf;
  TMTRSettingsRecord() : TRawRecordOf(RecordId, FutureRecordBody(RecordId, {1, 0, 1})) {}
  // 0 disabled, -1 automatic, else the count.
  int32_t Get_NumberOfThreads() const;
  // Counts above 1024 are stored as 1024.
  void Set_NumberOfThreads(int32_t value);
};

template <class Derived, int32_t kId, uint32_t kDefault>
class TFutureFlagRecord : public TRawRecordOf<Derived> {
public:
  static constexpr int32_t RecordId = kId;
  using TRawRecordOf<Derived>::TRawRecordOf;
  TFutureFlagRecord() : TRawRecordOf<Derived>(kId, FutureRecordBody(kId, {kDefault})) {}

protected:
  uint32_t Field() const { return SafeCardinal(this->Data, 12); }
  void SetField(uint32_t v) {
    if (this->Data.size() < 16) this->Data.resize(16, 0);
    for (int i = 0; i < 4; ++i) this->Data[12 + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

class TForceFullCalculationRecord : public TFutureFlagRecord<TForceFullCalculationRecord, 0x08A3, 0> {
public:
  using TFutureFlagRecord::TFutureFlagRecord;
  bool Get_FullRecalc() const { return Field() == 1; }
  void Set_FullRecalc(bool v) { SetField(v ? 1 : 0); }
};

class TCompressPicturesRecord : public TFutureFlagRecord<TCompressPicturesRecord, 0x089B, 1> {
public:
  using TFutureFlagRecord::TFutureFlagRecord;
  bool Get_Compression() const { return Field() == 1; }
  void Set_Compression(bool v) { SetField(v ? 1 : 0); }
};

class TCompat12Record : public TFutureFlagRecord<TCompat12Record, 0x088C, 0> {
public:
  using TFutureFlagRecord::TFutureFlagRecord;
  // True when compatibility is checked on saving (the field is 0).
  bool Get_CompatCheck() const { return Field() == 0; }
  void Set_CompatCheck(bool v) { SetField(v ? 0 : 1); }
};

} // namespace sarvex
