/*
 * Turns the records of a Pocket Excel file into BIFF8 bodies for the placing code of the base
 * loader. Reading runs one header ahead: ReadHeader must be called once to start, then ReadRecord
 * takes the body and tail of the record under the header and reads the next header. The first BOF
 * sets the version, on which body sizes, character width and several layouts depend. LoadRecord
 * passes a record through Convert to PlaceRecord, while LoadBOFRecord builds its BIFF8 body
 * itself. MoveToSheet skips along the same reading path and finds its sheet by the count of BOFs
 * read.
 */
#include "sarvex/xls/PxlRecordLoader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sarvex/formula/Biff5FormulaConverter.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/OldRecordBodies.h"
#include "sarvex/xls/RecordDispatcher.h"

namespace sarvex {

namespace {

using namespace oldrecords;

// One Pocket Excel record kind: its id, the BIFF8 id it becomes and its fixed body size in
// version 1 and version 2.
struct TPxlRecordKind {
  uint8_t PxlId;
  uint16_t Biff8Id;
  uint8_t Length1;
  uint8_t Length2;
};

// The sizes leave out the id byte and the tail. A defined name (0x18) has 5 fixed bytes in version
// 1 and 7 in version 2, before its text and tokens.
constexpr TPxlRecordKind PxlRecordKinds[] = {
    {0x01, 0x0201, 5, 5},  {0x03, 0x0203, 13, 13}, {0x04, 0x0204, 7, 7},   {0x05, 0x0205, 7, 7},
    {0x06, 0x0006, 16, 16}, {0x07, 0x0207, 2, 2},  {0x08, 0x0208, 8, 8},   {0x09, 0x0809, 4, 4},
    {0x0A, 0x000A, 0, 0},  {0x18, 0x0018, 5, 7},   {0x1D, 0x001D, 9, 9},   {0x1E, 0x041E, 1, 1},
    {0x25, 0x0225, 4, 4},  {0x2F, 0x002F, 14, 14}, {0x31, 0x0031, 15, 15}, {0x3D, 0x003D, 4, 4},
    {0x3E, 0x023E, 3, 5},  {0x41, 0x0041, 9, 9},   {0x42, 0x0042, 2, 2},   {0x55, 0x0055, 6, 6},
    {0x7D, 0x007D, 6, 9},  {0x85, 0x0085, 2, 2},   {0x8C, 0x008C, 4, 4},   {0xE0, 0x00E0, 22, 22},
};

const TPxlRecordKind* FindKind(int32_t pxlId) {
  for (const TPxlRecordKind& kind : PxlRecordKinds)
    if (kind.PxlId == pxlId) return &kind;
  return nullptr;
}

constexpr int32_t PxlEOF = 0x0A, PxlBOF = 0x09;
// The header after the last record: an EOF that reads nothing.
constexpr int32_t NoRecord = -1;

// The count is a single byte, so both it and the text are cut at 255 characters.
void PutShortString(Body& out, std::u16string_view text) {
  out.push_back(static_cast<uint8_t>(std::min<size_t>(text.size(), 0xFF)));
  PutChars(out, text.substr(0, std::min<size_t>(text.size(), 0xFF)));
}

} // namespace

int32_t TPxlXFMap::GetCellXF2007(int32_t pxlXF) const {
  if (pxlXF < 0 || pxlXF >= FCellXF.Get_Count()) return 0;
  return GetPxlCellXF2007(pxlXF, FBaseXF);
}

// The five bytes are the BOF's id and two words, low byte first, so 0F 01 is version 0x010F. The
// versions accepted here must match those in SetVersion.
bool TPxlRecordLoader::CheckHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 5) return false;
  const int32_t version = bytes[1] | (bytes[2] << 8);
  const int32_t type = bytes[3] | (bytes[4] << 8);
  return bytes[0] == PxlBOF && (version == 9 || version == 0x010E || version == 0x010F) && type == TBOFRecord::Globals;
}

// Colours below 128 move up by 8 and wrap around: 0 becomes 8, 119 becomes 127 and 120 becomes 0.
int32_t TPxlRecordLoader::GetColor(int32_t pxlColor) { return pxlColor >= 128 ? 64 : (pxlColor + 8) % 128; }

int32_t TPxlRecordLoader::GetLength(int32_t pxlId, TPxlVersion version) {
  const TPxlRecordKind* kind = FindKind(pxlId);
  if (!kind) return -1;
  // An unknown version gets the version 2 size; for the first BOF, read in that state, both are 4.
  return version == TPxlVersion::Version1 ? kind->Length1 : kind->Length2;
}

int32_t TPxlRecordLoader::GetId(int32_t pxlId) {
  const TPxlRecordKind* kind = FindKind(pxlId);
  return kind ? kind->Biff8Id : 0;
}

TPxlRecordLoader::TPxlRecordLoader(TRecordStream& stream, TWorkbookGlobals* globals, TSST* sst,
                                   TExternSheetList& sheetReferences, std::u16string fileName, double colMult)
    : TXlsRecordLoader(stream, globals ? globals->XFMap.get() : nullptr, sst, nullptr, globals), FStream(stream),
      FSize(stream.Length()), FPosition(stream.Position()), FSheetReferences(sheetReferences),
      FFileName(std::move(fileName)), FColMult(colMult), FGlobals(globals) {}

// ---- Reading ----------------------------------------------------------------------------------------

bool TPxlRecordLoader::Get_Eof() { return FPosition >= FSize; }

// The loader's reads from the stream go through here, which keeps FPosition in step with it. The
// error carries the number of bytes short: 13 wanted with 9 left gives 4.
void TPxlRecordLoader::ReadBytes(Body& into, int64_t count) {
  // Checked before anything is allocated: a size past the stream's end is the stream's read error.
  const int64_t left = FSize - FPosition;
  if (count > left) XlsMessages::ThrowException(XlsErr::ErrEofReached, {count - left});
  into.resize(static_cast<size_t>(count));
  if (count > 0) FStream.Read(into.data(), count);
  FPosition += count;
}

// Sets FPxlId for this class and RecordHeader, with the BIFF8 id, for the base loader. The size
// given there leaves out the tail.
void TPxlRecordLoader::ReadHeader() {
  if (Get_Eof()) {
    FPxlId = NoRecord;
    RecordHeader.Id = Id_EOF;
    RecordHeader.Size = 0;
    return;
  }
  Body id;
  ReadBytes(id, 1);
  FPxlId = id[0];
  // Lengths before the version is known are those of the workbook BOF, the same in both.
  const int32_t length = GetLength(FPxlId, FVersion);
  // Without a size the start of the next record cannot be found, so an unknown id ends the load.
  if (length < 0) XlsMessages::ThrowException(XlsErr{59}, {FPxlId});
  RecordHeader.Id = static_cast<uint16_t>(GetId(FPxlId));
  RecordHeader.Size = static_cast<uint16_t>(length);
}

// The result is in bytes. Text lengths in the body count characters and are multiplied by their
// width, while token lengths are bytes already: in version 2 a name of 4 characters with 11 token
// bytes gives 2 * 4 + 11 = 19.
int64_t TPxlRecordLoader::TailSize(int32_t pxlId, const Body& b) const {
  const int64_t chars = CharSize();
  const bool v1 = FVersion == TPxlVersion::Version1;
  switch (pxlId) {
  case 0x04: return chars * Word(b, 5);
  case 0x06: return Word(b, 14);
  case 0x07: return chars * (v1 ? b[0] : Word(b, 0));
  case 0x18: return v1 ? b[0] + int64_t{Word(b, 1)} : chars * b[2] + Word(b, 3);
  case 0x1E: return chars * b[0];
  case 0x31: return chars * b[14];
  case 0x85: return chars * b[1];
  default: return 0;
  }
}

void TPxlRecordLoader::SetVersion(int32_t versionWord) {
  if (versionWord == 9) FVersion = TPxlVersion::Version1;
  else if (versionWord == 0x010E || versionWord == 0x010F) FVersion = TPxlVersion::Version2;
  else XlsMessages::ThrowException(XlsErr{58});
}

TPxlRecordLoader::TPxlRecord TPxlRecordLoader::ReadRecord() {
  TPxlRecord record;
  if (FPxlId == NoRecord) {
    record.PxlId = PxlEOF;
    return record;
  }
  record.PxlId = FPxlId;
  ReadBytes(record.Body, RecordHeader.Size);
  // The first BOF fixes the layouts of everything after it.
  if (record.PxlId == PxlBOF) {
    // This must come before TailSize and ReadHeader, which depend on the version. The version word
    // of later BOFs is not looked at.
    if (FVersion == TPxlVersion::Unknown) SetVersion(Word(record.Body, 0));
    ++FBofsRead;
  }
  ReadBytes(record.Tail, TailSize(record.PxlId, record.Body));
  ReadHeader();
  return record;
}

std::u16string TPxlRecordLoader::ReadString(const Body& data, size_t pos, size_t count) const {
  if (FVersion == TPxlVersion::Version1) {
    // Letters above 127 are those of the ANSI code page the device wrote.
    Need(data, pos + count);
    return FAnsi.GetString(std::span<const uint8_t>(data).subspan(pos, count));
  }
  Need(data, pos + 2 * count);
  std::u16string text(count, u'\0');
  for (size_t i = 0; i < count; ++i)
    text[i] = static_cast<char16_t>(data[pos + 2 * i] | (data[pos + 2 * i + 1] << 8));
  return text;
}

std::u16string TPxlRecordLoader::ReadName(const Body& data, size_t count, bool& wide) const {
  std::u16string name;
  if (FVersion == TPxlVersion::Version1) {
    Need(data, count);
    // Version 1 bytes become characters one to one, without the code page, so wide is false for
    // them. In version 2 a single unit above 0xFF sets it for the whole name.
    name.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
  } else {
    name = ReadString(data, 0, count);
  }
  wide = std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0xFF; });
  return name;
}

Body TPxlRecordLoader::ReadBiff5Formula(Body prefix, const Body& tokens, size_t sizeAt) {
  if (FGlobals) FSheetReferences.SheetCount = FGlobals->BoundSheets->Count();
  TBiff5FormulaConverter converter;
  converter.LoadBiff5(tokens, 0, false, 5, FAnsi, FVersion == TPxlVersion::Version1, nullptr, FSheetReferences,
                      static_cast<int32_t>(tokens.size()));
  // The size word covers the tokens without their extra data. It has 16 bits, so a larger result
  // is refused rather than cut.
  const int32_t size = converter.Get_Size() - converter.Get_ExtraSize();
  if (size > 0xFFFF) Invalid();
  SetWord(prefix, sizeAt, static_cast<uint32_t>(size));
  converter.AppendTo(prefix);
  return prefix;
}

// ---- Converting ---------------------------------------------------------------------------------------

Body TPxlRecordLoader::GetXFData(const Body& b) const {
  const bool v1 = FVersion == TPxlVersion::Version1;
  // Version 1 has the number format, alignment and border bytes two places further on; the fill
  // colour is read from byte 14 in both versions.
  const size_t s = v1 ? 2 : 0;
  Need(b, 22);
  Body out(20, 0);
  out[0] = b[0];
  out[1] = b[1];
  out[2] = b[s + 2];
  out[3] = b[s + 3];
  out[4] = 0x01; // a locked cell format with parent style 0
  const uint8_t align = b[s + 10];
  // BIFF8 numbers top, centre, bottom and justify from 0 to 3: centre comes as 2 and gives (2 + 3)
  // % 4 = 1.
  const int32_t vertical = (((align >> 4) & 3) + 3) % 4; // 1, 2, 3, 0: top, centre, bottom, justify
  out[6] = static_cast<uint8_t>((align & 0x0F) | (vertical << 4));
  out[9] = 0xFC;
  const uint8_t sides = b[s + 11];
  const auto style = [&](int bit) { return (sides >> bit) & 1; };
  // Bits 0 to 3 are top, left, bottom and right, and each becomes a 4-bit line style, 1 being
  // thin. With top and bottom set, sides is 5, out[10] is 0 and out[11] is 0x11.
  out[10] = static_cast<uint8_t>(style(1) | (style(3) << 4));
  out[11] = static_cast<uint8_t>(style(0) | (style(2) << 4));
  uint32_t top = 64, left = 64, bottom = 64, right = 64;
  if (!v1) {
    top = static_cast<uint32_t>(GetColor(b[16]));
    left = static_cast<uint32_t>(GetColor(b[17]));
    bottom = static_cast<uint32_t>(GetColor(b[18]));
    right = static_cast<uint32_t>(GetColor(b[19]));
  }
  // Two 7-bit colours share a word. GetColor stays within 0 to 127, so they cannot overlap: left 8
  // and right 10 give 8 + 10 * 128 = 1288.
  SetWord(out, 12, left | (right << 7));
  SetWord(out, 14, top | (bottom << 7));
  uint32_t patternColor = 64;
  // 0xFF means no fill. The pattern takes the upper six bits of byte 17, hence the shift by 2.
  if (b[14] != 0xFF) {
    out[17] = 1 << 2; // solid
    patternColor = static_cast<uint32_t>(GetColor(b[14]));
  }
  SetWord(out, 18, patternColor | (65u << 7));
  return out;
}

bool TPxlRecordLoader::Convert(int32_t biff8Id, TPxlRecord& r, Body& out) {
  const Body& b = r.Body;
  const bool v1 = FVersion == TPxlVersion::Version1;
  // Row, column and format of a cell: the column becomes a word.
  const auto cellPrefix = [&](size_t size) {
    // Row 04 00, column 02 and format 0F 00 become 04 00 02 00 0F 00; a larger size leaves zeros
    // for the caller to fill.
    Need(b, 5);
    Body cell(size, 0);
    cell[0] = b[0];
    cell[1] = b[1];
    cell[2] = b[2];
    cell[4] = b[3];
    cell[5] = b[4];
    return cell;
  };
  switch (biff8Id) {
  case 0x0201: out = cellPrefix(6); return true;
  case 0x0203:
    out = cellPrefix(6);
    out.insert(out.end(), b.begin() + 5, b.begin() + 13);
    return true;
  case 0x0204: out = Biff8String(cellPrefix(6), ReadString(r.Tail, 0, Word(b, 5))); return true;
  case 0x0205:
    out = cellPrefix(6);
    out.push_back(b[5]);
    out.push_back(b[6]);
    return true;
  case 0x0006: {
    Body prefix = cellPrefix(22);
    // The eight result bytes move up by one because the column grew by a byte. The token size goes
    // into the prefix's last word, at 20.
    std::copy(b.begin() + 5, b.begin() + 13, prefix.begin() + 6);
    prefix[14] = static_cast<uint8_t>(b[13] & 0x5B);
    out = ReadBiff5Formula(std::move(prefix), r.Tail, 20);
    return true;
  }
  case 0x0207: out = Biff8String({}, ReadString(r.Tail, 0, v1 ? b[0] : Word(b, 0))); return true;
  case 0x0208: {
    out.assign(16, 0);
    SetWord(out, 0, Word(b, 0));
    const int32_t height = Word(b, 2);
    // BIFF8 heights are in twentieths of a point. Version 1 values are multiplied by 15, so 17
    // becomes 255, and from 2185 on the result is held at 0x7FFF.
    SetWord(out, 6, v1 ? static_cast<uint32_t>(std::min(height * 15, 0x7FFF)) : static_cast<uint32_t>(height));
    // Both values mark a custom height and an explicit format; 0xE0 adds the bit for a hidden row.
    out[12] = (b[4] & 1) ? 0xE0 : 0xC0;
    SetWord(out, 14, Word(b, 6) & 0x0FFFu);
    return true;
  }
  case 0x000A: out.clear(); return true;
  case 0x0018: {
    const size_t nameLength = v1 ? b[0] : b[2];
    const int32_t sheet = v1 ? Word(b, 3) : Word(b, 5);
    bool wide = false;
    const std::u16string name = ReadName(r.Tail, nameLength, wide);
    const size_t nameBytes = nameLength * static_cast<size_t>(CharSize());
    // The tokens follow the name: after 4 characters they start at byte 4 in version 1 and byte 8
    // in version 2.
    const Body tokens(r.Tail.begin() + static_cast<std::ptrdiff_t>(nameBytes), r.Tail.end());
    Body prefix(15, 0);
    prefix[0] = v1 ? 0 : static_cast<uint8_t>(b[0] & 1);
    prefix[3] = static_cast<uint8_t>(nameLength);
    // 0xFFFF marks a name that belongs to the whole workbook, which BIFF8 writes as 0.
    const uint32_t scope = sheet == 0xFFFF ? 0 : static_cast<uint32_t>(sheet);
    SetWord(prefix, 6, scope);
    SetWord(prefix, 8, scope);
    prefix[14] = wide ? 1 : 0;
    for (char16_t c : name) {
      prefix.push_back(static_cast<uint8_t>(c));
      if (wide) prefix.push_back(static_cast<uint8_t>(c >> 8));
    }
    out = ReadBiff5Formula(std::move(prefix), tokens, 4);
    return true;
  }
  case 0x001D:
    out.assign(15, 0);
    // Pane 3 is the upper left one. The active cell comes from bytes 6 to 8, and the single
    // selected range takes its rows from words 0 and 3 and its columns from bytes 2 and 5.
    out[0] = 3;
    SetWord(out, 1, Word(b, 6));
    out[3] = b[8];
    SetWord(out, 7, 1);
    SetWord(out, 9, Word(b, 0));
    SetWord(out, 11, Word(b, 3));
    out[13] = b[2];
    out[14] = b[5];
    return true;
  case 0x041E: {
    // Formats are numbered in the order they come, from the first number Pocket Excel gives.
    Body prefix;
    // GetXFData copies format numbers unchanged, so the counter must follow the file's order: the
    // first format gets 233, the next 234.
    PutWord(prefix, static_cast<uint32_t>(FFormatCounter++));
    out = Biff8String(std::move(prefix), ReadString(r.Tail, 0, b[0]));
    return true;
  }
  case 0x0225:
    out.assign(4, 0);
    out[0] = (b[0] & 1) ? 2 : 0;
    SetWord(out, 2, Word(b, 2));
    return true;
  case 0x002F: XlsMessages::ThrowException(XlsErr::ErrFileIsPasswordProtected, {FFileName});
  case 0x0031: {
    out.assign(b.begin(), b.begin() + 14);
    SetWord(out, 4, static_cast<uint32_t>(GetColor(b[4])));
    PutShortString(out, ReadString(r.Tail, 0, b[14]));
    return true;
  }
  case 0x003D:
    out.assign(18, 0);
    // Shows both scroll bars and the sheet tabs; word 10 is the active sheet.
    out[8] = 0x38;
    SetWord(out, 10, Word(b, 2));
    SetWord(out, 16, 600);
    return true;
  case 0x023E: {
    out.assign(18, 0);
    // Shows grid lines, headings, zeros and outline symbols. A version 1 body has 3 bytes, so the
    // bits for frozen panes, in bytes 3 and 4, are read in version 2 only.
    uint32_t options = 0x00B6;
    if (!v1) {
      if (b[3] & 0x08) options |= 0x0008;
      if (b[4] & 0x01) options |= 0x0100;
    }
    SetWord(out, 0, options);
    SetWord(out, 2, Word(b, 0));
    out[4] = b[2];
    out[6] = 64;
    return true;
  }
  case 0x0041:
    out.assign(b.begin(), b.begin() + 9);
    out.push_back(0);
    return true;
  case 0x0042:
  case 0x008C: out = b; return true;
  case 0x0055: out = {b[3], 0}; return true;
  case 0x007D: {
    out.assign(12, 0);
    if (v1) {
      const int32_t widthWord = Word(b, 2);
      SetWord(out, 0, Word(b, 0));
      SetWord(out, 2, Word(b, 0));
      // The low 14 bits are the width and bit 14 means hidden: 0x4040 is a hidden column of width
      // 64. The small addition keeps a product just under a whole number from losing one when
      // truncated.
      const double width = (widthWord & 0x3FFF) * FColMult + 0.00001;
      SetWord(out, 4, static_cast<uint32_t>(std::clamp(std::trunc(width), 0.0, 65535.0)));
      SetWord(out, 6, Word(b, 4));
      out[8] = (widthWord & 0x4000) ? 1 : 0;
    } else {
      std::copy(b.begin(), b.begin() + 6, out.begin());
      SetWord(out, 6, Word(b, 6));
      out[8] = b[8] & 1;
    }
    return true;
  }
  case 0x0085: {
    // A visible worksheet; its stream position means nothing here.
    out.assign(6, 0);
    PutShortString(out, ReadString(r.Tail, 0, b[1]));
    return true;
  }
  case 0x00E0: out = GetXFData(b); return true;
  default: XlsMessages::ThrowException(XlsErr{58}); // a BOF inside a substream
  }
}

void TPxlRecordLoader::LoadRecord(TRCX* rcx, bool inGlobals) {
  TPxlRecord record = ReadRecord();
  // ReadRecord has already read the next header, so the id must come from the record and not from
  // RecordHeader.
  const int32_t id = GetId(record.PxlId);
  if (rcx) {
    rcx->Row = record.Body.size() > 2 ? Word(record.Body, 0) : 0;
    rcx->Col = 0;
    rcx->XF = 0;
  }
  Body body;
  Convert(id, record, body);
  std::unique_ptr<TContinueRecord> none;
  PlaceRecord(rcx, inGlobals, id, std::move(body), none);
}

std::unique_ptr<TBOFRecord> TPxlRecordLoader::LoadBOFRecord() {
  const TPxlRecord record = ReadRecord();
  Dispatcher().SetLastId(GetId(record.PxlId));
  // The record has been consumed even when null is returned.
  if (record.PxlId != PxlBOF) return nullptr;
  Body body(16, 0);
  SetWord(body, 0, 0x0600);
  SetWord(body, 2, Word(record.Body, 2));
  SetWord(body, 4, 0x18D3);
  SetWord(body, 6, 0x07CD);
  SetWord(body, 12, 0x0306);
  return std::make_unique<TBOFRecord>(TBOFRecord::Id_BOF, std::move(body));
}

void TPxlRecordLoader::LoadUnsupportedRecord() { Invalid(); }

void TPxlRecordLoader::LoadUnsupportedRecord(TMiscRecordList&, int32_t&) { Invalid(); }

std::unique_ptr<TBaseRecord> TPxlRecordLoader::LoadChartRecord(TRCX*) { XlsMessages::ThrowException(XlsErr{58}); }

std::unique_ptr<TxBaseRecord> TPxlRecordLoader::LoadxBaseRecord() { XlsMessages::ThrowException(XlsErr::ErrInternal); }

std::unique_ptr<TBaseRecord> TPxlRecordLoader::LoadDrawingRecord() { XlsMessages::ThrowException(XlsErr::ErrInternal); }

TCell TPxlRecordLoader::LoadCellForChartRecord(TRCX*) { XlsMessages::ThrowException(XlsErr{58}); }

void TPxlRecordLoader::MoveToSheet(int32_t sheetIndex, const TWorkbookGlobals& globals) {
  // Sheets lie in the order of their BOUNDSHEET records, each from a worksheet BOF on; the BOF
  // under the header counts as the one of the sheet after those loaded.
  if (sheetIndex < 0 || sheetIndex >= globals.Get_SheetCount()) Invalid();
  while (FPxlId != NoRecord) {
    if (FPxlId == PxlBOF) {
      // With only the workbook's BOF read, FBofsRead is 1 and the BOF under the header belongs to
      // sheet 0. Reading goes forward, so a sheet already passed is an error.
      const int32_t sheet = FBofsRead - 1;
      if (sheet == sheetIndex) return;
      if (sheet > sheetIndex) Invalid();
    }
    ReadRecord();
  }
  Invalid();
}

} // namespace sarvex
