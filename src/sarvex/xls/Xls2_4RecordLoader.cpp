#include "sarvex/xls/Xls2_4RecordLoader.h"

#include <algorithm>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/OldRecordBodies.h"
#include "sarvex/xls/RecordDispatcher.h"

namespace sarvex {

namespace {

using namespace oldrecords;

void SetDWord(Body& out, size_t pos, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The system colours of the old palettes: 24 the window text, 25 the window background.
uint32_t Colour(uint32_t index) { return index == 24 ? 64 : index == 25 ? 65 : index; }

// The BIFF5 fill and bottom-line word and the other lines from the old 2-byte fill and 4-byte
// borders (top, left, bottom, right: style in bits 0-2, colour in bits 3-7).
void PutFillAndBorders(Body& xf, uint16_t fill, const uint8_t* borders) {
  const uint32_t pattern = fill & 0x3F, fg = Colour((fill >> 6) & 0x1F), bg = Colour((fill >> 11) & 0x1F);
  auto style = [&](int i) -> uint32_t { return borders[i] & 7; };
  auto colour = [&](int i) -> uint32_t { return Colour(borders[i] >> 3); };
  SetDWord(xf, 8, fg | (bg << 7) | (pattern << 16) | (style(2) << 22) | (colour(2) << 25));
  SetDWord(xf, 12, style(0) | (style(1) << 3) | (style(3) << 6) | (colour(0) << 9) | (colour(1) << 16) | (colour(3) << 23));
}

// The BIFF5 cell format of a 4-byte BIFF2 one. A plain one keeps font and protection only.
Body Biff2XF(const Body& old, bool style, bool plain) {
  Body xf(16, 0);
  xf[0] = old[0];
  if (!plain) xf[2] = old[2] & 0x3F;
  uint32_t type = ((old[2] >> 6) & 1) | (((old[2] >> 7) & 1) << 1);
  if (style) type |= 0x0004 | 0xFFF0;
  SetWord(xf, 4, type);
  xf[6] = static_cast<uint8_t>((old[3] & 7) | 0x20);
  xf[7] = 0xB4;
  uint32_t fill = 0x20C0; // pattern colour 64, background 65
  uint32_t lines = 0;
  if (!plain) {
    if (old[3] & 0x80) fill |= 17u << 16; // shaded
    constexpr uint32_t thin = 1, auto64 = 64;
    if (old[3] & 0x08) lines |= (thin << 3) | (auto64 << 16); // left
    if (old[3] & 0x10) lines |= (thin << 6) | (auto64 << 23); // right
    if (old[3] & 0x20) lines |= thin | (auto64 << 9);         // top
    if (old[3] & 0x40) fill |= (thin << 22) | (auto64 << 25); // bottom
  }
  SetDWord(xf, 8, fill);
  SetDWord(xf, 12, lines);
  return xf;
}

Body Biff3XF(const Body& old) {
  Body xf(16, 0);
  xf[0] = old[0];
  xf[2] = old[1];
  SetWord(xf, 4, (Word(old, 4) & 0xFFF0) | (old[2] & 7));
  xf[6] = static_cast<uint8_t>((old[4] & 0x0F) | 0x20);
  xf[7] = static_cast<uint8_t>(old[3] & 0xFC);
  PutFillAndBorders(xf, Word(old, 6), old.data() + 8);
  return xf;
}

Body Biff4XF(const Body& old) {
  Body xf(16, 0);
  xf[0] = old[0];
  xf[2] = old[1];
  SetWord(xf, 4, Word(old, 2));
  xf[6] = static_cast<uint8_t>(old[4] & 0x3F);
  xf[7] = static_cast<uint8_t>((old[5] & 0xFC) | ((old[4] >> 6) & 3));
  PutFillAndBorders(xf, Word(old, 6), old.data() + 8);
  return xf;
}

// The BIFF8 FONT of an old one: height and options, then the colour word (at offset 4, absent in
// BIFF2), the name after it.
Body Biff8Font(const Body& old, bool hasColour, const TEncoding& encoding) {
  const size_t nameAt = hasColour ? 6 : 4;
  Need(old, nameAt + 1);
  const uint16_t options = Word(old, 2);
  Body font = {old[0], old[1], old[2], old[3], 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (hasColour) SetWord(font, 4, Colour(Word(old, 4)));
  SetWord(font, 6, (options & 1) ? 700 : 400);
  font[10] = (options & 4) ? 1 : 0;
  std::u16string name = OldText(old, nameAt + 1, old[nameAt], encoding);
  if (name.size() > 0xFF) name.resize(0xFF);
  font.push_back(static_cast<uint8_t>(name.size()));
  PutChars(font, name);
  return font;
}

// The built-in names of BIFF2, stored with their text; code 7 is the print titles.
constexpr const char16_t* BuiltInNames[] = {u"Consolidate_Area", u"Auto_Open", u"Auto_Close", u"Extract",
                                            u"Database", u"Criteria", u"Print_Area", u"Print_Titles",
                                            u"Recorder", u"Data_Form"};

bool IsWorkbookId(int32_t id) {
  switch (id) {
  case 0x0031: case 0x041E: case 0x0293: case 0x0092: case 0x0018: case 0x003D: case 0x000E: case 0x000F:
  case 0x0010: case 0x0011: case 0x0022: case 0x0040: case 0x005F: case 0x008D: case 0x01B7: case 0x0060:
  case 0x0019: case 0x0086: case 0x01AF: case 0x01BC: case 0x005B: case 0x008C: case 0x005C:
    return true;
  default:
    return false;
  }
}

} // namespace

int32_t TXls2_4RecordLoader::CheckHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return 0;
  const int32_t size = bytes[2] | (bytes[3] << 8);
  if ((size != 4 && size != 6) || bytes[0] != 0x09 || bytes.size() < 4u + static_cast<size_t>(size)) return 0;
  // A worksheet only: workbooks, charts and macro sheets of these versions are not read.
  if ((bytes[6] | (bytes[7] << 8)) != 0x0010) return 0;
  switch (bytes[1]) {
  case 0x00: return 2;
  case 0x02: return 3;
  case 0x04: return 4;
  case 0x08: return bytes[5] == 0x05 ? 5 : 4; // the version word; writers that leave it 0 write BIFF4 records
  default: return 0;
  }
}

TXls2_4RecordLoader::TXls2_4RecordLoader(TRecordStream& dataStream, int32_t version, TWorkbookGlobals* globals,
                                         TSST* sst, TEncryptionData* encryption, const TEncoding* encoding)
    : TXls95RecordLoader(dataStream, globals, sst, encryption, encoding) {
  FVersion = version;
  FFileSheets = &FOwnFileSheets;
}

void TXls2_4RecordLoader::ReadHeader() {
  TXlsRecordLoader::ReadHeader();
  if (FFirstHeader && (RecordHeader.Id & 0xFF) == 0x09) RecordHeader.Id = TBOFRecord::Id_BOF;
  FFirstHeader = false;
}

std::unique_ptr<TBOFRecord> TXls2_4RecordLoader::LoadBOFRecord() {
  Body body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(nullptr, body, chain);
  Dispatcher().SetLastId(id);
  if (id != TBOFRecord::Id_BOF) return nullptr;
  FSheetIndex = 0;
  return TBOFRecord::CreateSheetFromBiff2_4();
}

bool TXls2_4RecordLoader::ToWorkbook(int32_t id) const { return IsWorkbookId(id); }

void TXls2_4RecordLoader::FlushFont() {
  if (FPendingFont.empty() || !FGlobals) return;
  FGlobals->Fonts->Add(std::make_unique<TFontRecord>(0x0031, FPendingFont));
  FPendingFont.clear();
}

Body TXls2_4RecordLoader::Biff2Cell(const Body& body, size_t keepFrom) {
  Need(body, 7);
  int32_t xf = body[4] & 0x3F;
  if (xf == 63 && FIxfe > 0) xf = FIxfe;
  if (FBiff2XFs) xf += 2;
  Body out(body.begin(), body.begin() + 4);
  PutWord(out, static_cast<uint32_t>(xf));
  out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(keepFrom), body.end());
  return out;
}

void TXls2_4RecordLoader::AddXF(int32_t id, const Body& body) {
  if (!FGlobals || !FGlobals->XFMap) Invalid();
  TBiff8XFMap& map = *FGlobals->XFMap;
  auto add = [&](const Body& xf) { map.Add(TXFRecord::LoadFromBiff5(xf, *FGlobals->Borders, *FGlobals->Patterns, &map)); };
  switch (id) {
  case 0x0043:
    Need(body, 4);
    if (!FBiff2XFs) {
      // The first: a style and a plain cell format before it.
      FBiff2XFs = true;
      add(Biff2XF(body, true, true));
      add(Biff2XF(body, false, true));
    }
    add(Biff2XF(body, false, false));
    break;
  case 0x0243: Need(body, 12); add(Biff3XF(body)); break;
  case 0x0443: Need(body, 12); add(Biff4XF(body)); break;
  default: add(body); break; // the BIFF5 layout
  }
  ++XFCount;
}

bool TXls2_4RecordLoader::IsNameBuiltIn(std::u16string_view name, char16_t& code) {
  for (size_t i = 0; i < std::size(BuiltInNames); ++i)
    if (name == BuiltInNames[i]) {
      code = static_cast<char16_t>(i);
      return true;
    }
  return false;
}

bool TXls2_4RecordLoader::Convert(int32_t& id, Body& body, bool inGlobals) {
  if (id == 0x0045) { // FONTCOLOR: the colour of the BIFF2 font just read
    if (!FPendingFont.empty() && body.size() >= 2) SetWord(FPendingFont, 4, Colour(Word(body, 0)));
    FlushFont();
    return false;
  }
  if (id == 0x0032) return false; // a second font record between a font and its colour
  FlushFont();
  const TEncoding& encoding = FEncoding.Get();
  switch (id) {
  // BIFF2 cells: three attribute bytes where later versions have the XF word.
  case 0x0001: body = Biff2Cell(body, 7); id = 0x0201; return true;
  case 0x0002: { // INTEGER
    Body out = Biff2Cell(body, 7);
    out.resize(6);
    const double value = Word(body, 7);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + 8);
    body = std::move(out);
    id = 0x0203;
    return true;
  }
  case 0x0003: Need(body, 15); body = Biff2Cell(body, 7); id = 0x0203; return true;
  case 0x0005: Need(body, 9); body = Biff2Cell(body, 7); id = 0x0205; return true;
  case 0x0004: {
    Need(body, 8);
    Body out = Biff2Cell(body, 7);
    out.resize(6);
    body = Biff8String(std::move(out), OldText(body, 8, body[7], encoding));
    id = 0x0204;
    return true;
  }
  case 0x0007:
    Need(body, 1);
    body = Biff8String({}, OldText(body, 1, body[0], encoding));
    id = 0x0207;
    return true;
  case 0x0006: { // BIFF2 FORMULA: result at 7, recalculation byte, length byte at 16, tokens at 17
    if (FVersion != 2) break;
    Need(body, 17);
    Body out = Biff2Cell(body, 7);
    out.resize(14);
    out.insert(out.end(), 6, 0);
    PutWord(out, 0);
    const int32_t size = AppendFormula(out, body, 17, body[16], CellEncoding(out), false);
    SetWord(out, 20, static_cast<uint32_t>(size));
    body = std::move(out);
    return true;
  }
  case 0x0206:
  case 0x0406: { // length word at 16, tokens at 18
    Need(body, 18);
    Body out(body.begin(), body.begin() + 16);
    out.insert(out.end(), 4, 0);
    PutWord(out, 0);
    const int32_t size = AppendFormula(out, body, 18, Word(body, 16), CellEncoding(body), false);
    SetWord(out, 20, static_cast<uint32_t>(size));
    body = std::move(out);
    id = 0x0006;
    return true;
  }
  case 0x0021:
  case 0x0221: { // ARRAY: BIFF2 length byte at 7 and tokens at 8; later a length word at 8
    const bool biff2 = id == 0x0021 && FVersion == 2;
    Need(body, biff2 ? 8 : 10);
    Body out(body.begin(), body.begin() + (biff2 ? 7 : 8));
    out.resize(14, 0);
    const int32_t size = biff2 ? AppendFormula(out, body, 8, body[7], encoding, false)
                               : AppendFormula(out, body, 10, Word(body, 8), encoding, false);
    SetWord(out, 12, static_cast<uint32_t>(size));
    body = std::move(out);
    id = 0x0221;
    return true;
  }
  case 0x0008: { // BIFF2 ROW
    if (FVersion != 2) break;
    Need(body, 8);
    Body out(body.begin(), body.begin() + 8);
    out.resize(16, 0);
    if (body.size() >= 18 && body[10] == 1) SetWord(out, 14, Word(body, 16) & 0x0FFF);
    body = std::move(out);
    id = 0x0208;
    return true;
  }
  case 0x0043: case 0x0243: case 0x0443: case 0x00E0:
    AddXF(id, body);
    return false;
  case 0x0044: FIxfe = Word(body, 0); return false;
  case 0x0031:
    if (FVersion != 2) break;
    FPendingFont = Biff8Font(body, false, encoding);
    return false;
  case 0x0231: body = Biff8Font(body, true, encoding); id = 0x0031; return true;
  case 0x001E:
  case 0x041E: {
    const size_t at = id == 0x001E ? 0 : 2;
    Need(body, at + 1);
    Body out;
    PutWord(out, static_cast<uint32_t>(FFormatCount++));
    body = Biff8String(std::move(out), OldText(body, at + 1, body[at], encoding));
    id = 0x041E;
    return true;
  }
  case 0x0018:
  case 0x0218: { // NAME
    if (id == 0x0018 && FVersion != 2) break;
    const bool biff2 = id == 0x0018;
    const size_t nameAt = biff2 ? 5 : 6;
    Need(body, nameAt);
    int32_t options = biff2 ? 0 : body[0];
    if (biff2) {
      if (body[0] & 0x02) options |= 0x08;
      if (body[1] == 1) options |= 0x02;
      if (body[0] & 0x04) options |= 0x10;
    }
    std::u16string name = OldText(body, nameAt, body[3], encoding);
    char16_t code = 0;
    if (biff2 && IsNameBuiltIn(name, code)) {
      name = std::u16string(1, code);
      options |= 0x20;
    }
    const uint8_t shortcut = (body[2] != 0 && (options & 0x08) && !(options & 0x02)) ? body[2] : 0;
    const size_t formulaAt = nameAt + body[3];
    Body formula;
    int32_t size = 0;
    if (formulaAt < body.size()) {
      const int32_t length = biff2 ? body[4] : Word(body, 4);
      size = AppendFormula(formula, body, static_cast<int32_t>(formulaAt), length, encoding, true);
    }
    if (name.size() > 0xFF) Invalid();
    const int32_t scope = (options & 0x20) ? 1 : 0;
    Body out = {static_cast<uint8_t>(options), static_cast<uint8_t>(options >> 8), shortcut,
                static_cast<uint8_t>(name.size())};
    PutWord(out, static_cast<uint32_t>(size));
    PutWord(out, 0);
    PutWord(out, static_cast<uint32_t>(scope));
    out.insert(out.end(), 4, 0);
    PutChars(out, name);
    out.insert(out.end(), formula.begin(), formula.end());
    body = std::move(out);
    id = 0x0018;
    return true;
  }
  case 0x0017:
    Need(body, 1);
    FOwnFileSheets.Add(OldText(body, 1, body[0], encoding));
    return false;
  case 0x003D: { // WINDOW1
    if (body.size() >= 18) break;
    Need(body, 9);
    Body out(body.begin(), body.begin() + 8);
    out.resize(18, 0);
    out[8] = static_cast<uint8_t>((body[8] & 1) | 0x38);
    SetWord(out, 14, 1);
    SetWord(out, 16, 600);
    body = std::move(out);
    return true;
  }
  case 0x003E: { // BIFF2 WINDOW2: five flag bytes, top row, left column
    Need(body, 9);
    Body out;
    uint32_t options = 0;
    for (int i = 0; i < 5; ++i)
      if (body[static_cast<size_t>(i)]) options |= 1u << i;
    PutWord(out, options);
    PutWord(out, Word(body, 5));
    PutWord(out, Word(body, 7));
    PutWord(out, 64);
    out.resize(18, 0);
    body = std::move(out);
    id = 0x023E;
    return true;
  }
  case 0x00A1: { // SETUP
    if (body.size() >= 34) break;
    Need(body, 12);
    Body out(body.begin(), body.begin() + 10);
    PutWord(out, Word(body, 10) & 0x0F);
    out.resize(34, 0);
    body = std::move(out);
    return true;
  }
  case 0x0024: { // BIFF2 COLWIDTH
    Need(body, 4);
    Body out;
    PutWord(out, body[0]);
    PutWord(out, body[1]);
    PutWord(out, Word(body, 2));
    PutWord(out, 0);
    PutWord(out, 0x0002); // the width was set
    PutWord(out, 0);
    body = std::move(out);
    id = 0x007D;
    return true;
  }
  case 0x0025: { // BIFF2 DEFAULTROWHEIGHT
    Body out;
    PutWord(out, 0);
    PutWord(out, Word(body, 0) & 0x7FFF);
    body = std::move(out);
    id = 0x0225;
    return true;
  }
  case 0x0020: // COLUMNDEFAULT: first column, the column after the last, 3 attribute bytes each
    LoadColumnDefaults(body);
    return false;
  case 0x0036:
  case 0x0037: { // TABLEOP, TABLEOP2: the BIFF8 TABLE of one or two input cells
    const bool twoInputs = id == 0x0037;
    Need(body, twoInputs ? 16 : 12);
    Body out(body.begin(), body.begin() + 7);
    out.resize(16, 0);
    if (twoInputs) out[6] |= 0x08;
    else if (body[7] != 0) out[6] |= 0x04; // the input cell is a row input
    std::copy(body.begin() + 8, body.begin() + (twoInputs ? 16 : 12), out.begin() + 8);
    body = std::move(out);
    id = 0x0236;
    return true;
  }
  case 0x0009: case 0x0209: case 0x0409:
    id = TBOFRecord::Id_BOF;
    break;
  case 0x000C: case 0x000D: // the calculation settings of the sheet's workbook
    return true;
  default: break;
  }
  return TXls95RecordLoader::Convert(id, body, inGlobals);
}

void TXls2_4RecordLoader::LoadColumnDefaults(const Body& body) {
  Need(body, 4);
  const int32_t first = Word(body, 0), end = Word(body, 2);
  TSheet* sheet = Dispatcher().CurrentSheet();
  if (!sheet || !FGlobals) Invalid();
  // A BIFF2 sheet has 256 columns; the formats of the range must be in the record.
  if (end > 256 || first > end) Invalid();
  Need(body, 4 + 3 * static_cast<size_t>(end - first));
  for (int32_t col = first; col < end; ++col) {
    int32_t xf = body[4 + 3 * static_cast<size_t>(col - first)] & 0x3F;
    if (xf == 0) continue; // the column keeps the standard format
    if (FBiff2XFs) xf += 2;
    if (FGlobals->XFMap) xf = FGlobals->XFMap->GetCellXF2007(xf);
    FColumnDefaults.push_back({sheet, col, xf});
  }
}

void TXls2_4RecordLoader::FinishLoading() {
  FlushFont();
  if (!FGlobals) return;
  // The column formats go on once the column widths are read: a COLWIDTH after them would
  // otherwise put the standard format back.
  for (const TColumnDefault& d : FColumnDefaults) d.Sheet->SetColFormat(d.Col, d.XF, false);
  FColumnDefaults.clear();
  // The globals were read inside the sheet: what their own load does at its end is done now.
  FGlobals->Names->ParseFormulas(FGlobals->FunctionCache.get());
  // Cell formats of files without a style format take a plain one as their parent.
  if (FGlobals->StyleXF->Get_Count() == 0 && FGlobals->XFMap)
    AddXF(0x00E0, {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0});
  FGlobals->EnsureRequiredRecords(true);
  FGlobals->MakeXFUnique();
  TReferencesTarget target(*FGlobals->References);
  FSheetReferences.AddReferences(FGlobals->Get_SheetCount(), target, false);
}

} // namespace sarvex
