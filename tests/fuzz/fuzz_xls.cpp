// libFuzzer harness of the XLS reader: loads a workbook from bytes. Input that is not a compound
// file is taken as the bytes of a "Workbook" stream and wrapped into one, so that the fuzzer
// reaches the record layer directly.
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/model/BOFRecord.h"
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

// Reads every substream as the workbook does: the globals placed record by record into the
// workbook globals, worksheets record by record up to their EOF, other substreams as unsupported
// sheets with nested BOF/EOF pairs.
void Load(std::span<const uint8_t> bytes) {
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream, true);
  if (file.NotXls97() || !file.SelectStream(u"Workbook", true)) return;
  TWorkbookGlobals globals;
  globals.InitBiff8X();
  TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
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
    } else if (type == TBOFRecord::Worksheet) {
      while (loader.LoadxBaseRecord()->Id != 0x000A) {
      }
    } else {
      std::vector<std::unique_ptr<TBaseRecord>> records;
      int32_t level = 1;
      while (level > 0) loader.LoadUnsupportedRecord(records, level);
    }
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
