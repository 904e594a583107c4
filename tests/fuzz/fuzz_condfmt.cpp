// libFuzzer harness of the conditional-format records of a sheet. The input is a run of (kind,
// length, body) pieces read in order as a sheet's CONDFMT, CONDFMT12, CF, CF12 and CFEX records
// (kind % 5); the formats loaded are then written, and the bytes written must match the size
// reported beforehand.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "RecordFuzz.h"
#include "sarvex/condfmt/CF12Record.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/XlsConditionalFormatLoader.h"
#include "sarvex/condfmt/XlsConditionalFormatWriter.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using namespace sarvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorkbookGlobals globals;
  TConditionalFormatDXFList list;
  try {
    std::unique_ptr<TXlsConditionalFormatLoader> loader;
    ForEachPiece(data, size, [&](uint8_t kind, std::vector<uint8_t> body) {
      const int32_t which = kind % 5;
      // Rules before any header are refused by the record dispatcher.
      if ((which == 2 || which == 3) && (!loader || loader->HeaderCount() == 0)) return;
      if (!loader) loader = std::make_unique<TXlsConditionalFormatLoader>(list, globals);
      switch (which) {
      case 0:
      case 1: {
        TCondFmtRecord header(which == 0 ? TCondFmtRecord::CondFmtId : TCondFmtRecord::CondFmt12Id, std::move(body),
                              which == 0 ? 0 : TCondFmtRecord::FutureHeaderSize);
        loader->StartNewCondFmt(header);
        break;
      }
      case 2: loader->AddCF(TCFRecord(TCFRecord::RecordId, std::move(body)), *globals.Formats); break;
      case 3: loader->AddCF12(TCF12Record(std::move(body)), *globals.Formats); break;
      default: loader->AddCFEx(std::make_unique<TCFExRecord>(std::move(body)), *globals.Formats); break;
      }
    });
    if (loader) loader->EndAllCondFmt(*globals.Formats, *globals.DXFList);
  } catch (const std::exception&) {
    return 0;
  }
  try {
    const int64_t expected = TXlsConditionalFormatWriter::TotalSize(list, &globals, nullptr);
    TRecordingStream out;
    TSaveData save(0, nullptr, nullptr, &globals, 0);
    TXlsConditionalFormatWriter::SaveToStream(list, &out, save, nullptr);
    Check(static_cast<int64_t>(out.Bytes.size()) == expected);
  } catch (const std::exception&) {
    // A rule read may still hold what the writer refuses (a formula it cannot encode).
  }
  return 0;
}
