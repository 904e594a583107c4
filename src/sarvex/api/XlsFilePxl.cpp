// Pocket Excel workbooks through the workbook object: opened into a new file, saved as version 2.
#include <algorithm>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/ExternSheetList.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xls/Ole2Properties.h"
#include "sarvex/xls/PxlRecordLoader.h"
#include "sarvex/xls/Xls95RecordLoader.h"

namespace sarvex {

// Reads the rest of the stream into memory and tests its header. Without a Pocket Excel header the
// stream goes back to where it stood and the result is false, with this object untouched;
// otherwise ReadPxl replaces the workbook, and a failure there restores the saved state and is
// thrown on.
bool TXlsFile::OpenPxl(TStream& stream) {
  const int64_t start = stream.Position();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(stream.Size() - start, 0)));
  for (size_t done = 0; done < bytes.size();) {
    // A read may return fewer bytes than asked, hence the loop; the cap of 1 << 30 keeps each
    // request within int32_t.
    const int32_t n = stream.Read(bytes.data() + done, static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 30)));
    if (n <= 0) {
      // The stream ended early: the unread tail, still zeros, is cut off so that it is not parsed
      // as records.
      bytes.resize(done);
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!TPxlRecordLoader::CheckHeader(bytes)) {
    stream.Seek(start, morvaine::runtime::TSeekOrigin::Beginning);
    return false;
  }

  // A failed read leaves this object as it was, as a failed XLS or XLSX open does: what making the
  // new file replaced is put back.
  std::shared_ptr<TWorkbook> previousWorkbook = FWorkbook;
  const std::shared_ptr<std::vector<TXlsFile*>> previousFiles = FModelFiles;
  // Remembered now because the new file replaces FWorkbook: only a workbook that belonged to this
  // object gets it back as owner after a failure.
  const bool ownedModel = FWorkbook && FWorkbook->Globals->Workbook == this;
  const std::shared_ptr<TFileProps> previousProps = FFileProps;
  // A separate object takes whatever the read does to the file properties, so the previous ones
  // are still intact after a failure.
  FFileProps = std::make_shared<TFileProps>();
  std::vector<uint8_t> previousStreams = OtherStreams, previousMacros = MacroData;
  std::unique_ptr<TOle2Properties> previousSummary = std::move(FSummaryProps);
  std::unique_ptr<TOle2Properties> previousDocumentSummary = std::move(FDocumentSummaryProps);
  const int32_t previousActive = FActiveSheet;
  const TFileFormats previousFormat = FFileFormatWhenOpened;
  try {
    ReadPxl(bytes);
  } catch (...) {
    // A different list means that this object changed lists during the read: it leaves the new one
    // and rejoins the old. With the same list nothing is added, or it would stand there twice.
    if (FModelFiles != previousFiles) {
      std::erase(*FModelFiles, this);
      previousFiles->push_back(this);
      FModelFiles = previousFiles;
    }
    FWorkbook = std::move(previousWorkbook);
    if (ownedModel) FWorkbook->SetOwner(this);
    FFileProps = previousProps;
    OtherStreams = std::move(previousStreams);
    MacroData = std::move(previousMacros);
    FSummaryProps = std::move(previousSummary);
    FDocumentSummaryProps = std::move(previousDocumentSummary);
    FActiveSheet = previousActive;
    FFileFormatWhenOpened = previousFormat;
    throw;
  }
  // The file's properties are cleared, as an XLS open clears them.
  FFileProps = previousProps;
  FFileProps->Clear();
  return true;
}

void TXlsFile::ReadPxl(const std::vector<uint8_t>& bytes) {
  // The file is read into a workbook of its own, then merged into a new file, whose cell formats
  // it replaces.
  NewFile(1, TExcelFileFormat::v2003);
  TWorkbookGlobals& target = Globals();
  RowColSize sizes(100, 1.0, 1.0, FWorkbook->Sheets->Get_Item(0));
  const double colMult = TExcelMetrics::ColMult(sizes);
  std::shared_ptr<TWorkbook> loaded = std::make_shared<TWorkbook>(this);
  TWorkbookGlobals& globals = *loaded->Globals;
  globals.XFMap = std::make_unique<TPxlXFMap>(*globals.StyleXF, *globals.CellXF, 0);
  // The tokens of the file's formulas are kept by the cache of the workbook they end up in.
  std::swap(globals.FunctionCache, target.FunctionCache);
  const bool virtualRead = VirtualCellMode;
  // In virtual mode the loader gets a string table of its own, which ends with this method, in
  // place of the new file's.
  std::unique_ptr<TSST> virtualSST = virtualRead ? std::make_unique<TSST>() : nullptr;
  std::unique_ptr<TVirtualReader> virtualReader =
      virtualRead ? std::make_unique<TVirtualReader>(this, loaded.get()) : nullptr;
  TExternSheetList sheetReferences;
  TBytesRecordStream records(bytes);
  // Records being read ask this object about their workbook: the one being read stands in.
  std::swap(FWorkbook, loaded);
  // Each swap is its own inverse, so this must run exactly once, on success or failure; afterwards
  // FWorkbook is the new file and loaded the one read.
  const auto restore = [&] {
    std::swap(FWorkbook, loaded);
    std::swap(globals.FunctionCache, target.FunctionCache);
    globals.DestroyBiff8X();
  };
  try {
    TPxlRecordLoader loader(records, &globals, virtualRead ? virtualSST.get() : target.SST.get(), sheetReferences,
                            FOpeningFileName, colMult);
    loader.VirtualReader = virtualReader.get();
    FLoading = true;
    // Clears the flag however the block is left; on an exception the destructor runs before the
    // catch body, so restore already sees FLoading false.
    struct TLoadingEnd {
      bool& Flag;
      ~TLoadingEnd() { Flag = false; }
    } loadingEnd{FLoading};
    FWorkbook->LoadFromStream(loader, nullptr);
  } catch (...) {
    restore();
    throw;
  }
  restore();

  const int32_t sheetCount = loaded->Get_SheetCount();
  // A file without sheets, or whose two sheet counts differ, is refused; OpenPxl catches this and
  // puts the previous workbook back.
  if (sheetCount < 1 || sheetCount != globals.Get_SheetCount()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // The new file has one sheet, so a file of 3 sheets needs 2 more before the merge.
  if (sheetCount > 1) InsertAndCopySheets(0, 2, sheetCount - 1, nullptr);
  FWorkbook->MergeFromPxlWorkbook(*loaded);
  // The references the formulas collected, each at the index their tokens hold.
  TReferencesTarget references(*Globals().References);
  sheetReferences.AddReferences(Get_SheetCount(), references, true);

  int32_t active = globals.Get_ActiveSheet();
  // An index outside the sheets falls back to the first. The workbook counts from 0 and
  // FActiveSheet from 1: index 2 becomes sheet 3.
  if (active < 0 || active >= FWorkbook->Get_SheetCount()) active = 0;
  FWorkbook->Set_ActiveSheet(active);
  FActiveSheet = active + 1;
  FFileFormatWhenOpened = TFileFormats::Pxl;
}

void TXlsFile::ReportLeftOutOfPxl() {
  // Reporting is all this method does, so without listeners the sheets need not be scanned.
  if (!TSarvexTrace::Get_HasListeners()) return;
  constexpr int32_t PxlRows = 16384, PxlCols = 256;
  const auto report = [&](const std::u16string& member, const std::u16string& sheet, const std::u16string& message) {
    TSarvexTrace::Write(
        std::make_unique<TSaveMemberLeftOutError>(message, FActiveFileName, member, sheet, u"Pocket Excel has no place for it"));
  };
  for (int32_t sheet = 1; sheet <= Get_SheetCount(); ++sheet) {
    const std::u16string name = GetSheetName(sheet);
    if (!FWorkbook->IsWorkSheet(sheet - 1)) {
      report(u"sheet \"" + name + u"\"", u"", u"The sheet \"" + name + u"\" is no worksheet: Pocket Excel has no place for it.");
      continue;
    }
    // One report per sheet, even when both limits are passed; exactly 16384 rows and 256 columns
    // still fit.
    if (GetRowCount(sheet) > PxlRows || GetColCount(sheet, true) > PxlCols)
      report(u"cells past row 16384 or column 256", name, u"The cells of sheet \"" + name +
                                 u"\" past row 16384 or column 256 have no place in Pocket Excel: they were left out.");
  }
}

void TXlsFile::SavePxl(TStream& stream) {
  ReportLeftOutOfPxl();
  TWorkbookGlobals& globals = Globals();
  // A named variable, not a temporary, because saveData is given its address and is used until the
  // end of the save.
  const TXFGlobals xfGlobals = globals.XFGlobals();
  TPxlSaveData saveData(&globals, &xfGlobals, globals.Palette.get());
  // Written in memory first: a failing writer leaves the target as it was.
  morvaine::runtime::TMemoryStream bytes;
  TPxlStream pxl(bytes);
  FWorkbook->SaveToPxl(pxl, saveData);
  // Tested after SaveToPxl, to which saveData was handed; one report gives the total instead of
  // one for each cell.
  if (saveData.CutTexts > 0 && TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
        u"Cell texts longer than the 255 characters a Pocket Excel cell holds were cut: " +
            morvaine::runtime::Utf8ToUtf16(std::to_string(saveData.CutTexts)) + u".",
        FActiveFileName, u"cell text", u"", u"a Pocket Excel cell holds 255 characters: cut"));
  const auto data = bytes.Memory();
  if (!data.empty()) stream.Write(data.data(), static_cast<int32_t>(data.size()));
}

} // namespace sarvex
