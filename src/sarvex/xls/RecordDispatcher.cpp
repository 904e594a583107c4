/*
 * Places the records read from the workbook's globals into the workbook model and reports unusual
 * record forms that were accepted. A record with an object of its own goes through
 * LoadIntoWorkbook, which rebuilds it as its class or moves it whole into a list; a record that is
 * just a setting goes through LoadValueIntoWorkbook, which stores the decoded value. Ids that no
 * case claims fall through to the pivot list, the open interface block or the unknown records, in
 * that order. Reading state for the current sheet sits in FCurrentSheet and FInfo, which
 * PushCurrentSheet and PopCurrentSheet save and restore in pairs.
 */
#include "sarvex/workbook/ReadLimits.h"
#include "sarvex/xls/RecordDispatcher.h"

#include <algorithm>
#include <string>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"

namespace sarvex {

// Each form is one bit of FFormsReported, so a file with thousands of such records yields one
// message per form. This works only while the enumerators of TRecordForm have distinct single bits
// that fit in a byte.
void RecordDispatcher::ReportRecordForm(TRecordForm form) {
  const auto bit = static_cast<uint8_t>(form);
  if ((FFormsReported & bit) != 0) return;
  FFormsReported |= bit;
  const char16_t* text = u"";
  // There is no default: a form added to the enumeration needs its own case here, or the message
  // goes out with the empty text set above.
  switch (form) {
  case TRecordForm::ShortHeaderFooter:
    text = u"HEADER or FOOTER records of 2 bytes, an empty text without its option byte, were read as empty.";
    break;
  case TRecordForm::RepeatedRow:
    text = u"Rows given by more than one ROW record were read with the last of them.";
    break;
  case TRecordForm::NameTextsWithoutOptionBytes:
    text = u"NAME records whose texts (a description, a menu, help or status bar text) lack their option bytes "
           u"were read with those texts in 8-bit characters.";
    break;
  }
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(SarvexError::RecoveryInvalidRecordProperty, text));
}

namespace {

// Whether the id was reported before in this load; marks it reported.
bool ReportedBefore(std::vector<uint16_t>& reported, uint16_t id) {
  // A linear search is enough, as the list holds no id twice and its callers pass only the few ids
  // of the reserved-tail and older-id tables.
  if (std::find(reported.begin(), reported.end(), id) != reported.end()) return true;
  reported.push_back(id);
  return false;
}

// Four hex digits with leading zeros, highest nibble first: for 0x0223 the shifts 12, 8, 4 and 0
// give 0, 2, 2 and 3.
std::u16string HexId(uint16_t id) {
  constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text = u"0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(id >> shift) & 0xF];
  return text;
}

} // namespace

// Shares FIdsReported with ReportOlderId. The two tables these forms come from have no id in
// common, so neither report silences the other; an id put in both would get just the first
// message.
void RecordDispatcher::ReportShortRecord(const TReservedTail& form) {
  if (ReportedBefore(FIdsReported, form.Id)) return;
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      std::u16string(form.Name) + u" records without the reserved bytes at their end were read with those bytes as 0."));
}

// Remembered under the older id, so the BIFF8 id of the same record can still be reported for
// another reason.
void RecordDispatcher::ReportOlderId(const TOlderRecordId& form) {
  if (ReportedBefore(FIdsReported, form.Id)) return;
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      std::u16string(form.Name) + u" records under the older record id " + HexId(form.Id) + u" were read as the " +
          form.Name + u" records of id " + HexId(form.Biff8Id) + u" they hold."));
}

// Copies the two numbers out, because the caller passes a temporary that is gone after the call. A
// second XFCRC record overwrites the first.
void TWorkbookLoader::TakeXFCRC(const TXFCRCRecord& record) {
  XFCountFromCRC = record.XFCount;
  CRCFromCRC = record.CRC;
}

// Saves the sheet and its reading state on two stacks that must stay equally deep. FInfo is moved
// out and then replaced by a fresh one, so the nested substream starts with nothing left over,
// such as an EOFRead already set.
void RecordDispatcher::PushCurrentSheet(TSheet* sheet) {
  FSheetStack.push_back(FCurrentSheet);
  FInfoStack.push_back(std::move(FInfo));
  FCurrentSheet = sheet;
  FInfo = TLoaderInfo{};
}

void RecordDispatcher::PopCurrentSheet() {
  // A pop without its push is a fault of the caller, not of the file.
  if (FSheetStack.empty()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Testing the sheet stack alone covers both, since a push adds to each. The top is read before
  // pop_back destroys it.
  FCurrentSheet = FSheetStack.back();
  FSheetStack.pop_back();
  FInfo = std::move(FInfoStack.back());
  FInfoStack.pop_back();
}

} // namespace sarvex

namespace sarvex {

namespace {

// Only the exact word 1 counts as true: the bytes 01 00 give true, while 02 00, 01 01 or a body
// under 2 bytes give false.
bool BoolValue(const std::vector<uint8_t>& body) { return body.size() >= 2 && (body[0] | (body[1] << 8)) == 1; }
// Low byte first, so 64 00 gives 100. The result lies between 0 and 65535 and is never negative; a
// body too short for a word gives 0.
int32_t WordValue(const std::vector<uint8_t>& body) { return body.size() >= 2 ? (body[0] | (body[1] << 8)) : 0; }

} // namespace

namespace {

// The record as the class of its slot: same id, body and continuation pieces.
template <class T>
std::unique_ptr<T> As(TxBaseRecord& record) {
  // The body is moved, not copied: after this call the source record must not be read for its data
  // again. Its Id remains usable.
  return std::make_unique<T>(record.Id, std::move(record.Data), record.Continue);
}

// The body with its continuation pieces joined, for records whose fields may run on.
std::vector<uint8_t> WholeBody(const TxBaseRecord& record) {
  // Works on a copy, so the record keeps its body and pieces. The pieces are appended in chain
  // order: a body of 8000 bytes with pieces of 300 and 20 gives 8320 bytes.
  std::vector<uint8_t> body = record.Data;
  for (const TxBaseRecord* p = record.Continue.get(); p; p = p->Continue.get())
    body.insert(body.end(), p->Data.begin(), p->Data.end());
  return body;
}

// Keeps the last record read in a single-record slot.
template <class T>
void Slot(std::unique_ptr<T>& slot, TxBaseRecord& record) {
  // Assigning frees the record an earlier call left in the slot.
  slot = As<T>(record);
}

// Pivot-cache, query-table and data-consolidation records met in the globals substream.
bool IsGlobalsPivotRecord(int32_t id) {
  // Asked only after the switch of LoadIntoWorkbook found no case, so an id given a case there no
  // longer reaches this list.
  switch (id) {
  case 0x0051: case 0x0052: case 0x01B5: // DCONREF, DCONNAME, DCONBIN
  case 0x00B1: case 0x00B2: case 0x00B4: case 0x00B5: case 0x00B6: case 0x00C5: case 0x00C6: case 0x00C7:
  case 0x00C8: case 0x00C9: case 0x00CA: case 0x00CB: case 0x00CC: case 0x00CD: case 0x00CE: case 0x00CF:
  case 0x00D0: case 0x00D1: case 0x00D2: case 0x00D5: case 0x00D8: case 0x00D9: case 0x00DC: case 0x00E3:
  case 0x00F0: case 0x00F1: case 0x00F2: case 0x00F4: case 0x00F5: case 0x00F7: case 0x00FB: case 0x0100:
  case 0x0802: case 0x0803: case 0x0804: case 0x0805: case 0x0806: case 0x0807: case 0x080A: case 0x080C:
  case 0x080D: case 0x080E: case 0x080F: case 0x0810: case 0x0864: case 0x0881:
    return true;
  default:
    return false;
  }
}

} // namespace

// Owns the record. A case either takes its contents through r, after which the emptied shell is
// freed on return, or moves the record itself into a list, after which r must not be used. Each
// case returns, so only ids without one reach the fallbacks at the end.
void RecordDispatcher::LoadIntoWorkbook(std::unique_ptr<TxBaseRecord> record) {
  TWorkbookGlobals& g = *FGlobals;
  TxBaseRecord& r = *record;
  const int32_t id = r.Id;
  switch (id) {
  case 0x000A:
    // Every SUPBOOK is read now: EXTERNNAME records that came before them find their owner.
    if (const int32_t placed = g.References->PlaceEarlyExternNames())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRecordProperty,
          Convert::ToString(static_cast<int64_t>(placed)) +
              u" EXTERNNAME records before the first SUPBOOK were read as the names of the one add-in SUPBOOK "
              u"that can own them."));
    // The flag belongs to the FInfo of the current substream, so a pop brings back the outer one's
    // own value.
    FInfo.EOFRead = true;
    g.SetEOF(As<TEOFRecord>(r));
    return;
  case 0x0031: g.Fonts->Add(std::make_unique<TFontRecord>(id, r.Data)); return;
  case 0x041E: g.Formats->SetBucket(std::make_unique<TFormatRecord>(r.Data)); return;
  case 0x00E0:
    // XF records are added to a map that must exist beforehand; its absence is an internal error,
    // not a fault of the file.
    if (!g.XFMap) XlsMessages::ThrowException(XlsErr::ErrInternal);
    g.XFMap->Add(TXFRecord::LoadFromBiff8(r.Data, *g.Borders, *g.Patterns, g.XFMap.get()));
    return;
  case 0x0293: g.Styles->Add(std::make_unique<TStyleRecord>(r.Data, g.XFMap.get(), nullptr)); return;
  case 0x0892: g.Styles->AddStyleEx(*As<TStyleExRecord>(r)); return;
  case 0x088D: g.DXFList->Add(std::make_unique<TDXFRecord>(id, r.Data)); return;
  case 0x088E: case 0x088F: case 0x0890: g.TableStyles->Add(std::move(record)); return;
  case 0x0085: g.BoundSheets->AddFromFile(As<TBoundSheetRecord>(r)); return;
  case 0x013D: g.BoundSheets->AddTabIdFromFile(r.Data); return;
  case 0x00FC: {
    // The pieces the loader left in the stream come as the table reaches them.
    TSSTRecord sst(std::move(r.Data), FLoader.PendingContinues());
    // The pieces already attached to the record are handed over before Load runs, since the
    // strings may run on into them.
    sst.Continue = std::move(r.Continue);
    // A string takes at least 3 bytes: more distinct strings than the bytes of all the pieces
    // can hold is a damaged table, not a hint. Those bytes are known once every piece is read, so
    // the count is checked after the strings; its fault, or one reading the pieces, is the one
    // reported when a string failed too.
    const auto checkCount = [&sst] {
      sst.TakeRest();
      // With 30 string bytes the limit is 30 / 3 + 1 = 11, so a count of 12 is refused.
      if (sst.Get_Count() > sst.StringBytes() / 3 + 1) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    };
    try {
      (FLoader.SST ? *FLoader.SST : *g.SST).Load(sst);
    } catch (...) {
      // If this throws, its exception replaces the one being handled; if it returns, the bare
      // throw below passes the original on unchanged.
      checkCount();
      throw;
    }
    checkCount();
    return;
  }
  case 0x087C:
    // Without a workbook loader to receive it, the checksum record is dropped; XFEXT below follows
    // the same rule.
    if (FWorkbookLoader) FWorkbookLoader->TakeXFCRC(TXFCRCRecord(id, r.Data));
    return;
  case 0x087D:
    if (FWorkbookLoader) FWorkbookLoader->XFExt.Add(std::make_unique<TXFExtRecord>(std::move(r.Data)));
    return;
  // The file-encryption group.
  case 0x0086: g.FileEncryption->SetWriteProt(As<TWriteProtRecord>(r)); return;
  case 0x005C: Slot(g.FileEncryption->WriteAccess, r); return;
  case 0x005B: g.FileEncryption->SetFileSharing(As<TFileSharingRecord>(r)); return;
  case 0x00E1:
    // From here until INTERFACEEND, records that nothing else claims join the block. Those with a
    // case of their own still go to their usual place.
    g.InInterfaceBlock = true;
    g.FileEncryption->InterfaceBlock.push_back(As<TInterfaceHdrRecord>(r));
    return;
  case 0x00E2:
    g.FileEncryption->InterfaceBlock.push_back(As<TInterfaceEndRecord>(r));
    g.InInterfaceBlock = false;
    return;
  // Workbook protection.
  case 0x0019: Slot(g.WorkbookProtection->WindowProtect, r); return;
  case 0x0012: Slot(g.WorkbookProtection->Protect, r); return;
  case 0x0013: Slot(g.WorkbookProtection->Password, r); return;
  case 0x01AF: Slot(g.WorkbookProtection->Prot4Rev, r); return;
  case 0x01BC: Slot(g.WorkbookProtection->Prot4RevPass, r); return;
  // Lists.
  case 0x01B9: g.LelRecords->Add(As<TLelRecord>(r)); return;
  case 0x009A: case 0x009C: case 0x0898: g.FnGroupNames->Add(As<TFnGroupRecord>(r)); return;
  case 0x00B8: case 0x00B9: g.RoutingRecords->Add(std::move(record)); return;
  case 0x01A9: g.UserViews->Add(As<TUserBViewRecord>(r)); return;
  case 0x0884: case 0x0885: case 0x0886: case 0x0887: case 0x0888: case 0x0889: case 0x088A:
    g.MetaData->Add(As<TMetaDataRecord>(r));
    return;
  case 0x0813: g.RealTimeData->Add(As<TRTDRecord>(r)); return;
  case 0x00EB:
  case 0x0866: {
    // The drawing group and the group of header and footer pictures read their whole trees.
    std::unique_ptr<TxBaseRecord> first;
    // The record is converted first because LoadFromStream takes it as the start of the tree and
    // reads on from FLoader, which moves the loader's position past this record.
    if (id == 0x00EB) first = As<TDrawingGroupRecord>(r);
    else first = As<THeaderImageGroupRecord>(r);
    g.EnsureDrawingGroup(id == 0x0866).LoadFromStream(FLoader, std::move(first));
    return;
  }
  case 0x0801: g.WebPublish->Add(As<TWebPubRecord>(r)); return;
  case 0x0867: g.FeatureHeaders->Add(As<TFeatHdrRecord>(r)); return;
  case 0x0876: g.DataConnections->Add(As<TDConnRecord>(r)); return;
  // External books, their names and cached cells, the sheet-reference table and defined names.
  case 0x01AE: g.References->AddSupBook(As<TSupBookRecord>(r)); return;
  case 0x0023: case 0x0223: g.References->AddExternName(As<TExternNameRecord>(r)); return;
  case 0x0059: case 0x005A: g.References->AddCachedCells(std::move(record)); return;
  case 0x0017: g.References->AddExternRef(r); return;
  case 0x0018: {
    bool textsWithoutOptionBytes = false;
    // Parsed from the joined body because the formula and texts of a name can cross into a
    // continuation piece. The flag comes back through the pointer and is reported after the name
    // is stored.
    g.Names->Add(TNameRecord::CreateFromBiff8(id, WholeBody(r), &textsWithoutOptionBytes));
    if (textsWithoutOptionBytes) ReportRecordForm(TRecordForm::NameTextsWithoutOptionBytes);
    return;
  }
  case 0x0894: g.Names->AddComment(std::make_unique<TNameCmtRecord>(WholeBody(r))); return;
  // Single-record slots keep the last one read.
  case 0x0042: Slot(g.CodePage, r); return;
  case 0x01C0: Slot(g.Excel9File, r); return;
  case 0x00D3: Slot(g.ObProj, r); return;
  case 0x01BD: Slot(g.ObNoMacros, r); return;
  case 0x01BA: Slot(g.CodeName, r); return;
  case 0x00DE: Slot(g.OleSize, r); return;
  case 0x003D:
    // Unlike the slots, each WINDOW1 adds a window: a new entry is appended and then replaced by
    // the record read, so the windows keep file order.
    g.AddNewWindow1();
    g.Windows.back() = As<TWindow1Record>(r);
    return;
  case 0x00DA: Slot(g.BookBool, r); return;
  case 0x0092: g.Palette = std::make_unique<TPaletteRecord>(id, std::move(r.Data)); return;
  case 0x105C: Slot(g.ClrtClient, r); return;
  case 0x089A: Slot(g.MtrSettings, r); return;
  case 0x08A3: Slot(g.ForceFullCalculation, r); return;
  case 0x008C: Slot(g.Country, r); return;
  case 0x01C1: Slot(g.RecalcId, r); return;
  case 0x080B: Slot(g.WOpt, r); return;
  case 0x0863: Slot(g.BookExt, r); return;
  case 0x0896: {
    std::vector<std::vector<uint8_t>> continues;
    // The pieces are passed as separate vectors, not joined as WholeBody would do, so the theme
    // record still sees where each one began.
    for (const TxBaseRecord* p = r.Continue.get(); p; p = p->Continue.get()) continues.push_back(p->Data);
    g.Theme = std::make_unique<TThemeRecord>(std::move(r.Data), std::move(continues), nullptr);
    return;
  }
  case 0x089B: Slot(g.CompressPictures, r); return;
  case 0x088C: Slot(g.Compat12, r); return;
  case 0x0897: Slot(g.GuidTypeLib, r); return;
  default: break;
  }
  // Tested before the interface block, so a pivot record met inside that block still goes to the
  // pivot list.
  if (IsGlobalsPivotRecord(id)) {
    g.PivotCacheRecords->Add(std::move(record));
    return;
  }
  // Inside the interface block every other record belongs to it.
  if (g.InInterfaceBlock) g.FileEncryption->InterfaceBlock.push_back(std::move(record));
  else g.UnknownRecords->Add(std::move(record));
}

// Decodes the body straight into a field and keeps no record object. A repeated id overwrites the
// earlier value.
void RecordDispatcher::LoadValueIntoWorkbook(int32_t id, const std::vector<uint8_t>& body) {
  TWorkbookGlobals& g = *FGlobals;
  switch (id) {
  // The presence of the record is the whole information; its body is not looked at.
  case 0x0060: g.HasTemplate = true; break;
  case 0x008D: g.HideObj = WordValue(body); break;
  case 0x0022: g.Dates1904 = BoolValue(body); break;
  case 0x0040: g.Backup = BoolValue(body); break;
  case 0x01B7: g.RefreshAll = BoolValue(body); break;
  // The stored flag is the reverse of the record's: a word of 1 means full precision and gives
  // false, a word of 0 gives true.
  case 0x000E: g.PrecisionAsDisplayed = !BoolValue(body); break;
  case 0x0160: g.UsesElfs = BoolValue(body); break;
  case 0x000D: g.CalcOptions->CalcMode = WordValue(body); break;
  // The count passes through ClampRead with IterationLimit before it is stored, while the
  // calculation mode above is kept as read.
  case 0x000C: g.CalcOptions->CalcCount = ClampRead(WordValue(body), IterationLimit, u"CALCCOUNT"); break;
  case 0x000F: g.CalcOptions->RefMode = BoolValue(body); break;
  case 0x0011: g.CalcOptions->Iteration = BoolValue(body); break;
  case 0x005F: g.CalcOptions->SaveRecalc = BoolValue(body); break;
  // The one setting here that is read as a floating-point number instead of a word.
  case 0x0010: g.CalcOptions->Delta = TDoubleRecord::Value(body); break;
  default: break; // values of sheets are placed with the sheets
  }
}

} // namespace sarvex
