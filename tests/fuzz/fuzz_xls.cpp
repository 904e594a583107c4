// libFuzzer harness of the XLS reader: loads a workbook from bytes and saves what loads. Input
// that is not a compound file is taken as the bytes of a "Workbook" stream and wrapped into one,
// so that the fuzzer reaches the record layer directly.
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "../sarvex/records/RecordingStream.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/CompoundFileBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace sarvex;

namespace {

// Loads the workbook as the workbook API does and, when it loads, saves it: the bytes written
// must be exactly what the sizes computed before writing said.
void Load(std::span<const uint8_t> bytes) {
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream, true);
  if (file.NotXls97() || !file.SelectStream(u"Workbook", true)) return;
  TWorkbook book(nullptr);
  TWorkbookGlobals& globals = *book.Globals;
  globals.InitBiff8X();
  TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
  book.LoadFromStream(loader, nullptr);
  globals.DestroyBiff8X();
  sarvex::test::TRecordingStream out;
  TSaveData saveData(0, nullptr, globals.Borders.get(), &globals, 0);
  book.SaveToStream(out, saveData);
  int64_t expected = globals.TotalSize(nullptr, false);
  for (int32_t i = 0; i < book.Sheets->Get_Count(); ++i) expected += book.Sheets->Get_Item(i)->TotalSize(nullptr, false);
  if (expected != static_cast<int64_t>(out.Bytes.size())) std::abort();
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
