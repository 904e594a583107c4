#include "sarvex/xls/Xls95RecordLoader.h"

#include <algorithm>
#include <array>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/formula/Biff5FormulaConverter.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/OldRecordBodies.h"
#include "sarvex/xls/RecordDispatcher.h"

namespace sarvex {

namespace {

using namespace oldrecords;

// The same with a 1-byte count.
void PutShortString(Body& out, std::u16string text) {
  if (text.size() > 0xFF) text.resize(0xFF);
  out.push_back(static_cast<uint8_t>(text.size()));
  PutChars(out, text);
}

Body Prefix(const Body& body, size_t size) {
  Need(body, size);
  return Body(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(size));
}

void Dropped(const std::u16string& what) {
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(SarvexError::RecoveryDrawingObject, what));
}

struct TCharSetCodePage {
  uint8_t CharSet;
  uint16_t CodePage;
};

constexpr TCharSetCodePage CharSetCodePages[] = {
    {128, 932}, {129, 949}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
    {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {238, 1250},
};

// The page-break ids; a vertical break runs down every row, a horizontal one across every column.
constexpr int32_t Id_VPAGEBREAKS = 0x001A, Id_HPAGEBREAKS = 0x001B;

} // namespace

// ---- Encodings ------------------------------------------------------------------------------------

int32_t TFontCodepageCache::CodePageOfCharSet(int32_t charSet) {
  for (const TCharSetCodePage& c : CharSetCodePages)
    if (c.CharSet == charSet) return c.CodePage;
  return 0;
}

const TEncoding* TFontCodepageCache::Get(int32_t charSet) {
  const int32_t codePage = CodePageOfCharSet(charSet);
  if (codePage == 0) return nullptr;
  if (charSet != FCharSet) {
    FEncoding = std::make_unique<TEncoding>(codePage);
    FCharSet = charSet;
  }
  return FEncoding.get();
}

const TEncoding& TWorkbookEncoding::Ansi() {
  static const TEncoding ansi(1252);
  return ansi;
}

void TWorkbookEncoding::SetCodePage(int32_t codePage) {
  if (FSupplied) return;
  switch (codePage) {
  case 1200:
    // UTF-16 holds no 8-bit text: a writer that names it (Gnumeric, copying the code page of a BIFF8
    // source) wrote its texts in the ANSI code page.
    Dropped(u"The code page 1200 (UTF-16) of the file cannot hold its 8-bit texts: they were read in the current "
            u"code page.");
    return;
  case 367: codePage = 20127; break;
  case 32768: codePage = 10000; break; // Mac Roman, as Excel writes it
  case 32769: codePage = 1252; break;  // Windows ANSI
  default: break;
  }
  auto encoding = std::make_unique<TEncoding>(codePage);
  try {
    const std::array<uint8_t, 1> probe{0x41};
    encoding->GetString(probe);
  } catch (const EConvertError&) {
    Dropped(u"The code page " + morvaine::runtime::Utf8ToUtf16(std::to_string(codePage)) +
            u" of the file cannot be read: its texts were read in the current code page.");
    return;
  }
  FOwn = std::move(encoding);
}

int32_t TReferencesTarget::AddSheet(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet) {
  return FReferences.AddSheet(sheetCount, firstSheet, lastSheet);
}

int32_t TReferencesTarget::AddSheetFromExternalFile(const std::u16string& fileName, const std::u16string& firstSheetName,
                                                    const std::u16string& lastSheetName) {
  return FReferences.AddSheetFromExternalFile(fileName, firstSheetName, lastSheetName);
}

// ---- The loader -----------------------------------------------------------------------------------

TXls95RecordLoader::TXls95RecordLoader(TOle2File& dataStream, TWorkbookGlobals* globals, TSST* sst,
                                       TEncryptionData* encryption, const TEncoding* encoding)
    : TXlsRecordLoader(dataStream, globals ? globals->XFMap.get() : nullptr, sst, encryption, globals),
      FEncoding(encoding), FGlobals(globals) {}

TXls95RecordLoader::TXls95RecordLoader(TRecordStream& dataStream, TWorkbookGlobals* globals, TSST* sst,
                                       TEncryptionData* encryption, const TEncoding* encoding)
    : TXlsRecordLoader(dataStream, globals ? globals->XFMap.get() : nullptr, sst, encryption, globals),
      FEncoding(encoding), FGlobals(globals) {}

std::unique_ptr<TBOFRecord> TXls95RecordLoader::LoadBOFRecord() {
  Body body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(nullptr, body, chain);
  Dispatcher().SetLastId(id);
  if (id != TBOFRecord::Id_BOF) return nullptr;
  std::unique_ptr<TBOFRecord> bof = TBOFRecord::CreateFromBiff5(body);
  if (bof->Get_BOFType() != TBOFRecord::Globals) ++FSheetIndex;
  if (bof->Get_BOFType() == TBOFRecord::Chart) {
    Dropped(u"A chart sheet of the file was left empty: its chart was not read.");
    FChartSheetPending = true;
  }
  return bof;
}

void TXls95RecordLoader::LoadUnsupportedRecord(TMiscRecordList& list, int32_t& level) {
  Body body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(nullptr, body, chain);
  Dispatcher().SetLastId(id);
  if (id == TBOFRecord::Id_BOF) {
    list.Add(TBOFRecord::CreateFromBiff5(body));
    ++level;
  } else if (id == Id_EOF) {
    list.Add(std::make_unique<TEOFRecord>());
    --level;
  }
}

std::unique_ptr<TBaseRecord> TXls95RecordLoader::LoadChartRecord(TRCX* rcx) {
  Body body;
  std::unique_ptr<TContinueRecord> chain;
  Dispatcher().SetLastId(ProcessHeader(rcx, body, chain));
  if (TSheet* sheet = FChartSheetPending ? Dispatcher().CurrentSheet() : nullptr) {
    ++sheet->ChartsNotRead;
    FChartSheetPending = false;
  }
  return nullptr;
}

std::unique_ptr<TxBaseRecord> TXls95RecordLoader::LoadxBaseRecord() { XlsMessages::ThrowException(XlsErr::ErrInternal); }

std::unique_ptr<TBaseRecord> TXls95RecordLoader::LoadDrawingRecord() { XlsMessages::ThrowException(XlsErr::ErrInternal); }

void TXls95RecordLoader::LoadRecord(TRCX* rcx, bool inGlobals) {
  const int32_t id = RecordHeader.Id;
  const int64_t start = RecordStart();
  try {
    LoadOlderRecord(rcx, inGlobals);
  } catch (...) {
    RethrowLocated(id, start, inGlobals);
  }
}

void TXls95RecordLoader::LoadOlderRecord(TRCX* rcx, bool inGlobals) {
  Body body;
  std::unique_ptr<TContinueRecord> chain;
  int32_t id = ProcessHeader(rcx, body, chain);
  // A picture object is kept only for the record right after it.
  std::unique_ptr<TxBaseRecord> pending = std::move(FPendingPicture);
  bool keep = false;
  try {
    if (id == 0x005D || id == 0x007F) LoadPictureRecord(id, std::move(body), chain, std::move(pending));
    else keep = Convert(id, body, inGlobals);
  } catch (const ERangeError&) {
    Invalid();
  }
  if (!keep) {
    Dispatcher().SetLastId(id);
    return;
  }
  if (!inGlobals && ToWorkbook(id)) PlaceRecord(nullptr, true, id, std::move(body), chain);
  else PlaceRecord(rcx, inGlobals, id, std::move(body), chain);
}

std::u16string TXls95RecordLoader::CurrentSheetName() const {
  if (!FGlobals || FSheetIndex < 0 || FSheetIndex >= FGlobals->BoundSheets->Count()) return {};
  return FGlobals->BoundSheets->BoundSheets.GetSheetName(FSheetIndex);
}

void TXls95RecordLoader::LoadPictureRecord(int32_t id, Body body, std::unique_ptr<TContinueRecord>& chain,
                                           std::unique_ptr<TxBaseRecord> pending) {
  TSheet* sheet = Dispatcher().CurrentSheet();
  if (!sheet) return; // objects belong to sheets
  const IDrawingFactory* factory = FGlobals ? FGlobals->DrawingFactory : nullptr;
  if (id == 0x005D) {
    if (factory) FPendingPicture = factory->CreateOldObject(std::move(body), FGlobals->Workbook, chain);
    // Without a drawing layer a picture cannot be kept: the IMDATA after it refuses the file.
    else if (Word(body, 4) == 8) FPendingPicture = std::make_unique<TxBaseRecord>(id, std::move(body), chain);
    return;
  }
  if (factory) {
    factory->LoadOldPicture(*sheet, CurrentSheetName(), std::move(pending), std::move(body), chain);
    return;
  }
  if (pending) ThrowUnsupportedMember(u"drawing objects");
  Dropped(u"A picture on sheet \"" + CurrentSheetName() + u"\" was left out: no picture object comes before it.");
}

void TXls95RecordLoader::SkipSubstream() {
  // The stream's end reads as EOF records, so this ends on a cut stream too.
  int32_t depth = 1;
  while (depth > 0) {
    Body body;
    std::unique_ptr<TContinueRecord> chain;
    const int32_t id = ProcessHeader(nullptr, body, chain);
    if (id == TBOFRecord::Id_BOF) ++depth;
    else if (id == Id_EOF) --depth;
  }
}

const TEncoding& TXls95RecordLoader::CellEncoding(const Body& body) {
  if (body.size() < 6 || !FGlobals || !FGlobals->XFMap || !FGlobals->Fonts) return FEncoding.Get();
  const size_t xf = Word(body, 4);
  const TBiff8XFMap& map = *FGlobals->XFMap;
  if (xf >= map.Positions.size()) return FEncoding.Get();
  const TBiff8XFPos& pos = map.Positions[xf];
  const int32_t font = pos.List->Get_Item(pos.ListIndex)->FontIndex;
  if (font < 0 || font == 4 || FGlobals->Fonts->IndexToPosition(font) >= FGlobals->Fonts->Get_Count() ||
      FGlobals->Fonts->Get_Count() == 0)
    return FEncoding.Get();
  const TEncoding* encoding = FFontCodepages.Get(FGlobals->Fonts->GetFontRecord(font)->CharSet);
  return encoding ? *encoding : FEncoding.Get();
}

Body TXls95RecordLoader::ConvertFormula(const Body& body, int32_t lengthPos, const TEncoding& encoding, bool nameFlag) {
  const int32_t size = Word(body, static_cast<size_t>(lengthPos));
  Body out = Prefix(body, static_cast<size_t>(lengthPos));
  out.push_back(0);
  out.push_back(0);
  const int32_t converted = AppendFormula(out, body, lengthPos + 2, size, encoding, nameFlag);
  out[static_cast<size_t>(lengthPos)] = static_cast<uint8_t>(converted);
  out[static_cast<size_t>(lengthPos) + 1] = static_cast<uint8_t>(converted >> 8);
  return out;
}

int32_t TXls95RecordLoader::AppendFormula(Body& out, const Body& source, int32_t start, int32_t size,
                                          const TEncoding& encoding, bool nameFlag) {
  if (start < 0 || size < 0 || start + size > static_cast<int32_t>(source.size())) Invalid();
  if (FGlobals) FSheetReferences.SheetCount = FGlobals->BoundSheets->Count();
  TBiff5FormulaConverter converter;
  converter.LoadBiff5(source, start, nameFlag, FVersion, encoding, true, FFileSheets, FSheetReferences, start + size);
  const int32_t tokens = converter.Get_Size() - converter.Get_ExtraSize();
  if (tokens > 0xFFFF) Invalid();
  converter.AppendTo(out);
  return tokens;
}

Body TXls95RecordLoader::ConvertName(const Body& body) {
  // Options, shortcut, name length, formula length, a word, sheet index and the lengths of the
  // menu, description, help and status texts; then the name, the formula and the four texts.
  Need(body, 14);
  const TEncoding& encoding = FEncoding.Get();
  const size_t nameLength = body[3];
  std::u16string name = OldText(body, 14, nameLength, encoding);
  size_t pos = 14 + nameLength;
  Body formula;
  int32_t formulaSize = 0;
  const bool hasTexts = body[10] || body[11] || body[12] || body[13];
  if (pos < body.size()) {
    const int32_t size = Word(body, 4);
    if (pos + static_cast<size_t>(size) > body.size()) Invalid();
    // Without texts everything after the name is the formula, its array values included.
    const size_t end = hasTexts ? pos + static_cast<size_t>(size) : body.size();
    Body source(body.begin() + static_cast<std::ptrdiff_t>(pos), body.begin() + static_cast<std::ptrdiff_t>(end));
    formulaSize = AppendFormula(formula, source, 0, size, encoding, true);
    pos = end;
  }
  std::u16string texts[4];
  for (int i = 0; i < 4; ++i) {
    const size_t length = body[10 + i];
    if (pos >= body.size() || length == 0) continue;
    texts[i] = OldText(body, pos, length, encoding);
    pos += length;
  }
  Body out = Prefix(body, 4);
  // Gnumeric writes the auto-filter's range as a name spelled "_FilterDatabase" without the
  // built-in flag; it is the built-in name the filter is found by.
  if (!(body[0] & 0x20) && name == u"_FilterDatabase") {
    out[0] |= 0x20;
    name = std::u16string(1, u'\x0D');
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidName,
          u"The name \"_FilterDatabase\" is stored without the built-in flag; it is read as the built-in name of the auto-filter's range."));
  }
  if (name.size() > 0xFF) Invalid();
  out[3] = static_cast<uint8_t>(name.size());
  PutWord(out, static_cast<uint32_t>(formulaSize));
  PutWord(out, 0);
  out.push_back(body[8]);
  out.push_back(body[9]);
  for (std::u16string& text : texts) {
    if (text.size() > 0xFF) text.resize(0xFF);
    out.push_back(static_cast<uint8_t>(text.size()));
  }
  PutChars(out, name);
  out.insert(out.end(), formula.begin(), formula.end());
  for (const std::u16string& text : texts)
    if (!text.empty()) PutChars(out, text);
  return out;
}

Body TXls95RecordLoader::ConvertFilterCriteria(const Body& body, const TEncoding& encoding) {
  // The column, the options and two conditions of 10 bytes; a text condition (type 6) gives its
  // length at byte 6 and its characters follow the conditions, in their order.
  Body out = Prefix(body, 24);
  size_t pos = 24;
  for (int i = 0; i < 2; ++i) {
    const size_t d = 4 + 10 * static_cast<size_t>(i);
    if (out[d] != 6) continue;
    const size_t length = out[d + 6];
    PutChars(out, OldText(body, pos, length, encoding));
    pos += length;
  }
  return out;
}

Body TXls95RecordLoader::ConvertValidation(const Body& body, const TEncoding& encoding) {
  // The options; four texts with a 2-byte count and 8-bit characters; two formulas, each its
  // length, a word and its tokens; then the cell ranges, as in BIFF8.
  Body out = Prefix(body, 4);
  size_t pos = 4;
  for (int i = 0; i < 4; ++i) {
    Need(body, pos + 2);
    const size_t length = Word(body, pos);
    out = Biff8String(std::move(out), OldText(body, pos + 2, length, encoding));
    pos += 2 + length;
  }
  for (int i = 0; i < 2; ++i) {
    Need(body, pos + 4);
    const int32_t size = Word(body, pos);
    const size_t at = out.size();
    PutWord(out, 0);
    PutWord(out, Word(body, pos + 2));
    SetWord(out, at, static_cast<uint32_t>(AppendFormula(out, body, static_cast<int32_t>(pos) + 4, size, encoding, false)));
    pos += 4 + static_cast<size_t>(size);
  }
  out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(pos), body.end());
  return out;
}

void TXls95RecordLoader::AddNote(const Body& body) {
  TSheet* sheet = Dispatcher().CurrentSheet();
  if (!sheet) return; // a note outside a sheet has no cell
  const int32_t row = Word(body, 0), col = Word(body, 2);
  const std::u16string text = OldText(body, 6, Word(body, 4), FEncoding.Get());
  // A text too long for one record goes on in notes of row 0xFFFF.
  if (row == 0xFFFF && !FNotes.empty() && FNotes.back().Sheet == sheet) {
    FNotes.back().Text += text;
    return;
  }
  FNotes.push_back({sheet, row, col, text});
}

bool TXls95RecordLoader::Convert(int32_t& id, Body& body, bool inGlobals) {
  const TEncoding& encoding = FEncoding.Get();
  switch (id) {
  case 0x0006:
    Need(body, 22);
    body = ConvertFormula(body, 20, CellEncoding(body), false);
    return true;
  case 0x0406: { // an older layout: the length at 16, no chain word
    Need(body, 18);
    Body old = Prefix(body, 16);
    old.insert(old.end(), 4, 0);
    old.insert(old.end(), body.begin() + 16, body.end());
    body = ConvertFormula(old, 20, CellEncoding(body), false);
    id = 0x0006;
    return true;
  }
  case 0x04BC: // its strings are read in the workbook's code page: the record has no cell format
    body = ConvertFormula(body, 8, encoding, false);
    return true;
  case 0x0021:
  case 0x0221:
    body = ConvertFormula(body, 12, encoding, false);
    id = 0x0221;
    return true;
  case 0x0204:
    body = Biff8String(Prefix(body, 6), OldText(body, 8, Word(body, 6), CellEncoding(body)));
    return true;
  case 0x00D6: { // RSTRING: the text, then a count byte and runs of character and font bytes
    const size_t length = Word(body, 6);
    Body out = Biff8String(Prefix(body, 6), OldText(body, 8, length, CellEncoding(body)));
    const size_t runsAt = 8 + length;
    Need(body, runsAt + 1);
    const size_t runs = body[runsAt];
    Need(body, runsAt + 1 + 2 * runs);
    PutWord(out, static_cast<uint32_t>(runs));
    for (size_t i = 0; i < runs; ++i) {
      PutWord(out, body[runsAt + 1 + 2 * i]);
      PutWord(out, body[runsAt + 2 + 2 * i]);
    }
    body = std::move(out);
    return true;
  }
  case 0x0207:
    body = Biff8String({}, OldText(body, 2, Word(body, 0), encoding));
    return true;
  case 0x0018:
    body = ConvertName(body);
    return true;
  case 0x0085: {
    Need(body, 7);
    Body out = Prefix(body, 6);
    PutShortString(out, OldText(body, 7, body[6], encoding));
    body = std::move(out);
    return true;
  }
  case 0x0031: {
    Need(body, 15);
    Body out = Prefix(body, 14);
    PutShortString(out, OldText(body, 15, body[14], encoding));
    body = std::move(out);
    return true;
  }
  case 0x041E:
    Need(body, 3);
    body = Biff8String(Prefix(body, 2), OldText(body, 3, body[2], encoding));
    return true;
  case 0x00E0:
    if (!inGlobals || !FGlobals || !FGlobals->XFMap) Invalid();
    FGlobals->XFMap->Add(TXFRecord::LoadFromBiff5(body, *FGlobals->Borders, *FGlobals->Patterns, FGlobals->XFMap.get()));
    TXFCRCRecord::UpdateCRC(body, XFCRC);
    ++XFCount;
    return false;
  case 0x0293:
    // A built-in style has the BIFF8 layout; a user style's name is an 8-bit text.
    if (Word(body, 0) & 0x8000) return true;
    Need(body, 3);
    body = Biff8String(Prefix(body, 2), OldText(body, 3, body[2], encoding));
    return true;
  case 0x0042:
    FEncoding.SetCodePage(Word(body, 0));
    return false;
  case 0x023E: { // the BIFF8 window of the sheet: flags, top row and left column kept
    Body out = Prefix(body, 6);
    PutWord(out, 64);
    out.resize(18, 0);
    body = std::move(out);
    return true;
  }
  case 0x007D:
    Need(body, 10);
    body[8] |= 0x02; // the width was set
    return true;
  case Id_VPAGEBREAKS:
  case Id_HPAGEBREAKS: {
    // The count is taken from the size: a stored count past the record end reads no further.
    Need(body, 2);
    const size_t count = (body.size() - 2) / 2;
    Body out;
    PutWord(out, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      PutWord(out, Word(body, 2 + 2 * i));
      PutWord(out, 0);
      PutWord(out, id == Id_VPAGEBREAKS ? 0xFFFF : 0xFF);
    }
    body = std::move(out);
    return true;
  }
  case 0x0014:
  case 0x0015:
    if (body.empty()) return true;
    body = Biff8String({}, OldText(body, 1, body[0], encoding));
    return true;
  case 0x005B:
    Need(body, 5);
    body = Biff8String(Prefix(body, 4), OldText(body, 5, body[4], encoding));
    return true;
  case 0x005C: {
    Need(body, 1);
    std::u16string user = OldText(body, 1, body[0], encoding);
    // 112 bytes: count, option byte and the name, padded with spaces.
    const bool wide = std::any_of(user.begin(), user.end(), [](char16_t c) { return c > 0xFF; });
    const size_t room = wide ? 54 : 109;
    if (user.size() > room) user.resize(room);
    Body out = Biff8String({}, user);
    out.resize(112, 0x20);
    body = std::move(out);
    return true;
  }
  case 0x001C:
    AddNote(body);
    return false;
  case 0x009E: // AUTOFILTER: the texts of its conditions have no option byte
    body = ConvertFilterCriteria(body, encoding);
    return true;
  case 0x01BE: // a data validation, as Gnumeric writes one in BIFF7
    body = ConvertValidation(body, encoding);
    return true;
  case 0x003C: Invalid();
  case 0x002F: XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported);
  case TBOFRecord::Id_BOF:
    // A substream inside a sheet is an embedded chart.
    Dropped(u"A chart of an old-format sheet was left out: charts of such files are not read.");
    if (TSheet* sheet = Dispatcher().CurrentSheet()) ++sheet->ChartsNotRead;
    SkipSubstream();
    return false;
  // Records whose BIFF5 body is the BIFF8 one.
  case 0x0236: case 0x0201: case 0x0203: case 0x027E: case 0x0205: case 0x00BD: case 0x00BE: case 0x0208:
  case 0x087C: case 0x087D: case 0x0892: case 0x0092: case 0x003D: case 0x0041: case 0x001D: case 0x00A0:
  case 0x00A1: case 0x0026: case 0x0027: case 0x0028: case 0x0029: case 0x002A: case 0x002B: case 0x0083:
  case 0x0084: case 0x0081: case 0x0082: case 0x0055: case 0x0099: case 0x00AB: case 0x0061: case 0x0080:
  case 0x0225: case 0x000C: case 0x000D: case 0x000E: case 0x000F: case 0x0010: case 0x0011: case 0x0022:
  case 0x0040: case 0x005F: case 0x008D: case 0x01B7: case 0x0012: case 0x0013: case 0x0019: case 0x0086:
  case 0x01AF: case 0x01BC: case 0x0063: case 0x00DD: case 0x008C: case 0x00DA: case 0x00E5: case 0x0060:
  case 0x01B2: case 0x009B: case 0x009D: case Id_EOF:
    return true;
  default:
    return false; // EXTERNSHEET, DIMENSIONS, INDEX and the rest are rebuilt or not kept
  }
}

void TXls95RecordLoader::FinishLoading() {
  if (!FGlobals) return;
  // A workbook lists at least one sheet; a stream that ends before any is no workbook.
  if (FGlobals->Get_SheetCount() == 0) Invalid();
  TReferencesTarget target(*FGlobals->References);
  FSheetReferences.AddReferences(FGlobals->Get_SheetCount(), target, true);
}

} // namespace sarvex
