// libFuzzer harness of the XLS reader: loads a workbook from bytes. Input that is not a compound
// file is taken as the bytes of a "Workbook" stream and wrapped into one, so that the fuzzer
// reaches the record layer directly.
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/model/BOFRecord.h"
#include "sarvex/model/DataStream.h"
#include "sarvex/model/MacroSheet.h"
#include "sarvex/model/SaveData.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/VevUnsupportedSheet.h"
#include "sarvex/model/WorkSheet.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/model/XFRecordList.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/CompoundFileBuilder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace sarvex;

namespace {

// Counts the bytes written.
class TCountingStream : public IDataStream {
public:
  int64_t Count = 0;
  void WriteHeader(uint16_t, uint16_t) override { Count += 4; }
  void WriteRow(int32_t) override { Count += 2; }
  void WriteCol(int32_t) override { Count += 2; }
  void WriteColByte(int32_t) override { Count += 1; }
  void Write16(uint16_t) override { Count += 2; }
  void Write32(uint32_t) override { Count += 4; }
  void Write32(int32_t) override { Count += 4; }
  void WriteMem(const void*, int32_t count) override { Count += count; }
  void Write(std::span<const uint8_t>, int32_t count) override { Count += count; }
  void Write(std::span<const uint8_t>, int32_t, int32_t count) override { Count += count; }
  void WriteRaw(std::span<const uint8_t>, int32_t count) override { Count += count; }
  void WriteRaw(std::span<const uint8_t>, int32_t, int32_t count) override { Count += count; }
  int64_t Position() override { return Count; }
  std::u16string FileName() override { return {}; }
  TEncryptionData* Encryption() override { return nullptr; }
};

// Reads every substream as the workbook does: the globals placed record by record into the
// workbook globals, worksheets and macro sheets through the sheet model, other substreams as
// unsupported sheets with nested BOF/EOF pairs. Every sheet read is written again, and the bytes
// written must be the size announced.
void Load(std::span<const uint8_t> bytes) {
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream, true);
  if (file.NotXls97() || !file.SelectStream(u"Workbook", true)) return;
  TWorkbookGlobals globals;
  globals.InitBiff8X();
  TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
  TSheetList sheets;
  loader.ReadHeader();
  while (!loader.Get_Eof() && loader.RecordHeader.Id != 0) {
    std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
    if (!bof) {
      if (loader.Dispatcher().LastId() != 0x000A) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      continue;
    }
    const uint16_t type = bof->Get_BOFType();
    if (type == TBOFRecord::Globals) {
      while (!loader.Dispatcher().EOFRead()) loader.LoadRecord(nullptr, true);
    } else {
      std::unique_ptr<TSheet> sheet;
      if (type == TBOFRecord::Worksheet) sheet = std::make_unique<TWorkSheet>(&globals, false, false, TGuid{});
      else if (type == TBOFRecord::MacroSheet) sheet = std::make_unique<TMacroSheet>(&globals, false, false, TGuid{});
      else sheet = std::make_unique<TVevUnsupportedSheet>(&globals, false, false, TGuid{});
      TSheet* added = sheets.Get_Item(sheets.Add(std::move(sheet)));
      added->LoadFromStream(loader, std::move(bof));
    }
  }
  for (int32_t i = 0; i < sheets.Get_Count(); ++i) {
    TSheet& sheet = *sheets.Get_Item(i);
    sheet.DeleteEmptyRowRecords();
    TCountingStream out;
    TSaveData save(0, nullptr, globals.Borders.get(), &globals, 0);
    const int64_t size = sheet.TotalSize(nullptr, false);
    sheet.SaveToStream(out, save);
    if (out.Count != size) __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  static constexpr uint8_t Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  try {
    if (size >= 8 && std::equal(Signature, Signature + 8, data)) {
      Load(bytes);
    } else {
      const std::vector<uint8_t> wrapped = templates::TCompoundFileBuilder::Build(
          {{u"Workbook", std::vector<uint8_t>(bytes.begin(), bytes.end())}});
      Load(wrapped);
    }
  } catch (const ESarvexException&) {
  }
  return 0;
}
