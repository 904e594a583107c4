// libFuzzer harness of the workbook and sheet settings records: the input is a run of
// (kind, length, body) pieces; each body is read as its record through every accessor, and a
// record that reads is written with its size checked against the bytes written.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/model/BoundSheetRecord.h"
#include "sarvex/model/DataStream.h"
#include "sarvex/model/FileEncryption.h"
#include "sarvex/model/OtherRecords.h"
#include "sarvex/model/PageSetupRecords.h"
#include "sarvex/model/ProtectionRecords.h"
#include "sarvex/model/SaveData.h"
#include "sarvex/model/WorkbookSettingsRecords.h"
#include "sarvex/xls/FilePassRecord.h"

using namespace sarvex;

namespace {

class TBytes : public IDataStream {
public:
  std::vector<uint8_t> Out;
  void WriteHeader(uint16_t id, uint16_t size) override {
    Write16(id);
    Write16(size);
  }
  void WriteRow(int32_t row) override { Write16(static_cast<uint16_t>(row)); }
  void WriteCol(int32_t col) override { Write16(static_cast<uint16_t>(col)); }
  void WriteColByte(int32_t col) override { Out.push_back(static_cast<uint8_t>(col)); }
  void Write16(uint16_t v) override { Out.insert(Out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void Write32(uint32_t v) override {
    for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Write32(int32_t v) override { Write32(static_cast<uint32_t>(v)); }
  void WriteMem(const void* s, int32_t n) override {
    Out.insert(Out.end(), static_cast<const uint8_t*>(s), static_cast<const uint8_t*>(s) + n);
  }
  void Write(std::span<const uint8_t> b, int32_t n) override { Write(b, 0, n); }
  void Write(std::span<const uint8_t> b, int32_t o, int32_t n) override {
    Out.insert(Out.end(), b.begin() + o, b.begin() + o + n);
  }
  void WriteRaw(std::span<const uint8_t> b, int32_t n) override { Write(b, 0, n); }
  void WriteRaw(std::span<const uint8_t> b, int32_t o, int32_t n) override { Write(b, o, n); }
  int64_t Position() override { return static_cast<int64_t>(Out.size()); }
  std::u16string FileName() override { return {}; }
  TEncryptionData* Encryption() override { return nullptr; }
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Written(const TBaseRecord& record) {
  TBytes stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(stream, saveData, 0);
  Check(static_cast<int32_t>(stream.Out.size()) == record.TotalSize());
  return stream.Out;
}

void ReadOne(uint8_t kind, const std::vector<uint8_t>& body) {
  std::unique_ptr<TContinueRecord> none;
  try {
    switch (kind % 10) {
    case 0: {
      TBoundSheetRecord sheet(0x85, body, none);
      const std::u16string name = sheet.Get_SheetName();
      sheet.Get_OptionFlags();
      sheet.SetOffset(12345);
      Written(sheet);
      sheet.Set_SheetName(TSheetNameList::MakeValidSheetName(name));
      Written(sheet);
      break;
    }
    case 1: {
      TWindow1Record window(0x3D, body, none);
      window.Get_dxWin();
      window.Set_ActiveSheet(window.Get_TabRatio());
      Written(window);
      break;
    }
    case 2: {
      TSetupRecord setup(0xA1, body, none);
      setup.Get_PageStart();
      setup.GetPrintOptions(true);
      setup.Set_PaperSize(setup.Get_Scale());
      setup.Set_HeaderMargin(setup.Get_FooterMargin());
      Written(setup);
      break;
    }
    case 3: {
      const auto parsed = THeaderFooterExtRecord::Parse(body);
      if (!parsed) break;
      TBytes out;
      THeaderFooterExtRecord::SaveRecord(out, parsed->View, parsed->Texts);
      Check(static_cast<int32_t>(out.Out.size()) == THeaderFooterExtRecord::StandardSize(parsed->Texts));
      break;
    }
    case 4: {
      const std::u16string text = TPageHeaderFooterRecord::Text(body);
      TBytes out;
      TPageHeaderFooterRecord::SaveRecord(out, 0x14, text);
      Check(static_cast<int32_t>(out.Out.size()) == TPageHeaderFooterRecord::StandardSize(text));
      break;
    }
    case 5: {
      if (!TSheetProtectUserRangesRecord::IsProtectUserRangeRecord(body)) break;
      const TProtectedRange range = TSheetProtectUserRangesRecord::GetProtectedRange(body);
      TBytes out;
      TSheetProtectUserRangesRecord::SaveRecord(out, range);
      Check(static_cast<int32_t>(out.Out.size()) == TSheetProtectUserRangesRecord::Biff8Size(range));
      break;
    }
    case 6: {
      auto header = TFeatHdrRecord::CreateAndCheck(0x867, body, none);
      if (auto* sheet = dynamic_cast<TSheetProtectRecord*>(header.get())) sheet->SetProtect(3, !sheet->GetProtect(3));
      Written(*header);
      break;
    }
    case 7: {
      TWriteAccessRecord access(0x5C, body, none);
      access.Set_UserName(access.Get_UserName());
      Written(access);
      TFileSharingRecord sharing(0x5B, body, none);
      sharing.Get_User();
      Written(sharing);
      break;
    }
    case 8: {
      TSheetExtRecord ext(0x862, body);
      Written(ext);
      TCodeNameRecord code(0x1BA, body, none);
      code.Get_SheetName();
      break;
    }
    default: {
      TFilePassRecord filePass(0x2F, body, none);
      auto engine = filePass.CreateEncryptionEngine(u"");
      engine->CheckHash(u"");
      const std::vector<uint8_t> plain = engine->Decode(body, 0, 100, static_cast<int32_t>(body.size()), 10);
      Check(plain.size() == body.size());
      break;
    }
    }
  } catch (const ERangeError&) {
  } catch (const EConvertError&) {
  } catch (const ESarvexException&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t kind = data[pos];
    const size_t length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    const size_t n = std::min(length, size - pos);
    ReadOne(kind, std::vector<uint8_t>(data + pos, data + pos + n));
    pos += n;
  }
  return 0;
}
