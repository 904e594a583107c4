#pragma once
// Reads a whole BIFF8 workbook stream into globals and sheets, the way the workbook's loading
// loop does, and splits a stream into its substreams' records, for tests of the sheet.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/Guid.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/SaveData.h"
#include "../records/RecordingStream.h"
#include "sarvex/workbook/MacroSheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/VevUnsupportedSheet.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"

namespace sarvex::test {

struct TSheetRead {
  // cfb: a compound file with a "Workbook" stream.
  explicit TSheetRead(std::vector<uint8_t> cfb) : Cfb(std::move(cfb)), Input(Cfb), File(Input, false) {
    File.SelectStream(u"Workbook");
    Globals.InitBiff8X();
    Loader = std::make_unique<TXlsRecordLoader>(File, Globals.XFMap.get(), Globals.SST.get(), nullptr, &Globals);
  }

  // Globals, then one sheet per BOF, as many as the globals announce.
  void Run() {
    Loader->ReadHeader();
    bool globalsRead = false;
    while (!Loader->Get_Eof() && Loader->RecordHeader.Id != 0) {
      const int32_t id = Loader->RecordHeader.Id;
      std::unique_ptr<TBOFRecord> bof = Loader->LoadBOFRecord();
      if (id != TBOFRecord::Id_BOF) {
        if (id != 0x000A) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
        continue;
      }
      if (bof->Get_BOFType() == TBOFRecord::Globals) {
        Loader->SetWorkbookLoader(&WorkbookLoader);
        while (!Loader->Dispatcher().EOFRead()) Loader->LoadRecord(nullptr, true);
        Loader->SetWorkbookLoader(nullptr);
        globalsRead = true;
      } else {
        Loader->CurrentSheet = Sheets.Get_Count();
        std::unique_ptr<TSheet> sheet;
        switch (bof->Get_BOFType()) {
        case TBOFRecord::Worksheet: sheet = std::make_unique<TWorkSheet>(&Globals, false, false, NewGuid()); break;
        case TBOFRecord::MacroSheet: sheet = std::make_unique<TMacroSheet>(&Globals, false, false, NewGuid()); break;
        default: sheet = std::make_unique<TVevUnsupportedSheet>(&Globals, false, false, NewGuid()); break;
        }
        TSheet* added = Sheets.Get_Item(Sheets.Add(std::move(sheet)));
        added->LoadFromStream(*Loader, std::move(bof));
      }
      if (globalsRead && Globals.BoundSheets && Sheets.Get_Count() > 0 &&
          Sheets.Get_Count() >= BoundSheetCount())
        break;
    }
  }
  int32_t BoundSheetCount() const { return Globals.BoundSheets->Count(); }

  std::vector<uint8_t> Cfb;
  morvaine::runtime::TReadOnlyMemoryStream Input;
  TOle2File File;
  TWorkbookGlobals Globals;
  TWorkbookLoader WorkbookLoader;
  std::unique_ptr<TXlsRecordLoader> Loader;
  TSheetList Sheets;
};

// One record of a stream: id, body size and where its header starts.
struct TStreamRecord {
  uint16_t Id;
  uint16_t Size;
  size_t Offset;
};

// The records of each substream, nested BOF/EOF blocks kept inside their substream; records
// after the last EOF (padding) are left out.
inline std::vector<std::vector<TStreamRecord>> Substreams(std::span<const uint8_t> stream) {
  std::vector<std::vector<TStreamRecord>> result;
  int level = 0;
  size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    const TStreamRecord r{static_cast<uint16_t>(stream[pos] | (stream[pos + 1] << 8)),
                          static_cast<uint16_t>(stream[pos + 2] | (stream[pos + 3] << 8)), pos};
    if (r.Id == 0 && level == 0) break;
    if (r.Id == 0x0809 && level++ == 0) result.emplace_back();
    if (!result.empty() && level > 0) result.back().push_back(r);
    if (r.Id == 0x000A && level > 0) --level;
    pos += 4 + r.Size;
  }
  return result;
}

// The workbook stream of read written again: the original globals with the shared strings as the
// save numbers them and the sheet positions of the new stream, followed by each sheet as the
// model writes it (rows given their row records first, as every save does).
inline std::vector<uint8_t> RewrittenWorkbook(TSheetRead& read, std::span<const uint8_t> stream,
                                              std::vector<int64_t>* announcedSizes = nullptr) {
  const auto subs = Substreams(stream);
  read.Globals.StyleFormatCount = read.Globals.StyleXF->Get_Count();
  std::vector<uint8_t> out;
  std::vector<size_t> boundSheets;
  bool inSST = false;
  for (const auto& r : subs.at(0)) {
    if (r.Id != 0x003C) inSST = r.Id == 0x00FC;
    if (inSST || r.Id == 0x00FF) continue;
    if (r.Id == 0x000A) {
      TRecordingStream sst;
      TSaveData save(0, nullptr, read.Globals.Borders.get(), &read.Globals, 0);
      read.Globals.SST->SaveToStream(sst, save);
      out.insert(out.end(), sst.Bytes.begin(), sst.Bytes.end());
    }
    if (r.Id == 0x0085) boundSheets.push_back(out.size() + 4);
    out.insert(out.end(), stream.begin() + static_cast<long>(r.Offset),
               stream.begin() + static_cast<long>(r.Offset) + 4 + r.Size);
  }
  for (int32_t i = 0; i < read.Sheets.Get_Count(); ++i) {
    TSheet& sheet = *read.Sheets.Get_Item(i);
    sheet.DeleteEmptyRowRecords();
    if (static_cast<size_t>(i) < boundSheets.size())
      for (int b = 0; b < 4; ++b) out[boundSheets[static_cast<size_t>(i)] + b] = static_cast<uint8_t>(out.size() >> (8 * b));
    if (announcedSizes) announcedSizes->push_back(sheet.TotalSize(nullptr, false));
    TRecordingStream written;
    TSaveData save(0, nullptr, read.Globals.Borders.get(), &read.Globals, 0);
    save.CurrentSheet = &sheet;
    sheet.SaveToStream(written, save);
    out.insert(out.end(), written.Bytes.begin(), written.Bytes.end());
  }
  return out;
}

} // namespace sarvex::test
