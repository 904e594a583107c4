// libFuzzer harness of the workbook and sheet settings records: the input is a run of
// (kind, length, body) pieces; each body is read as its record through every accessor, and a
// record that reads is written with its size checked against the bytes written.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/xls/FilePassRecord.h"
#include "RecordFuzz.h"

using namespace sarvex;
using namespace sarvex::fuzz;

namespace {

// The kind is taken modulo 10, so any byte selects a case: 23 goes to case 3, and 9 or 19 to the
// default. A body that its record refuses with one of the three caught exceptions ends this call
// quietly; any other exception escapes to the fuzzer as a failure.
void ReadOne(uint8_t kind, const std::vector<uint8_t>& body) {
  // Stays empty: each body stands as a whole record with no continuation behind it.
  std::unique_ptr<TContinueRecord> none;
  try {
    switch (kind % 10) {
    case 0: {
      TBoundSheetRecord sheet(0x85, body, none);
      const std::u16string name = sheet.Get_SheetName();
      sheet.Get_OptionFlags();
      sheet.SetOffset(12345);
      Written(sheet);
      // Written a second time because the name may now differ in length from the one read, and the
      // computed size has to follow it.
      sheet.Set_SheetName(TSheetNameList::MakeValidSheetName(name));
      Written(sheet);
      break;
    }
    case 1: {
      TWindow1Record window(0x3D, body, none);
      window.Get_dxWin();
      // Feeding one field's value into another's setter gives the setter numbers that come from
      // the input.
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
      // A body that does not parse is an ordinary outcome here, not an exception.
      if (!parsed) break;
      TRecordingStream out;
      THeaderFooterExtRecord::SaveRecord(out, parsed->View, parsed->Texts);
      Check(static_cast<int32_t>(out.Bytes.size()) == THeaderFooterExtRecord::StandardSize(parsed->Texts));
      break;
    }
    case 4: {
      const std::u16string text = TPageHeaderFooterRecord::Text(body);
      TRecordingStream out;
      TPageHeaderFooterRecord::SaveRecord(out, 0x14, text);
      // The size is computed from the decoded text, not from the body, so the two lengths need not
      // agree.
      Check(static_cast<int32_t>(out.Bytes.size()) == TPageHeaderFooterRecord::StandardSize(text));
      break;
    }
    case 5: {
      if (!TSheetProtectUserRangesRecord::IsProtectUserRangeRecord(body)) break;
      const TProtectedRange range = TSheetProtectUserRangesRecord::GetProtectedRange(body);
      TRecordingStream out;
      TSheetProtectUserRangesRecord::SaveRecord(out, range);
      Check(static_cast<int32_t>(out.Bytes.size()) == TSheetProtectUserRangesRecord::Biff8Size(range));
      break;
    }
    case 6: {
      auto header = TFeatHdrRecord::CreateAndCheck(0x867, body, none);
      // Only a header that turns out to be sheet protection has option 3 flipped; other kinds are
      // written as they were read.
      if (auto* sheet = dynamic_cast<TSheetProtectRecord*>(header.get())) sheet->SetProtect(3, !sheet->GetProtect(3));
      Written(*header);
      break;
    }
    case 7: {
      TWriteAccessRecord access(0x5C, body, none);
      access.Set_UserName(access.Get_UserName());
      Written(access);
      // Reads the same body as a second record, reached only if the first one raised nothing.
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
      // The answer is dropped, so decoding runs whether or not the password matches.
      engine->CheckHash(u"");
      const std::vector<uint8_t> plain = engine->Decode(body, 0, 100, static_cast<int32_t>(body.size()), 10);
      // Decoding must keep the length: 40 bytes in, 40 bytes out.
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
  // Since ReadOne swallows the expected exceptions itself, a refused piece does not stop the ones
  // after it.
  ForEachPiece(data, size, ReadOne);
  return 0;
}
