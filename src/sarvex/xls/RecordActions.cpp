#include "sarvex/xls/RecordActions.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {

struct TIdAction {
  uint16_t Id;
  TRecordAction Action;
  // The record's name, for messages; null where it has none of its own.
  const char16_t* Name;
};

using A = TRecordAction;

// Sorted by id. Ids built as records of their own class are listed so that they are never
// mistaken for unknown ones; the drawing records are read by the drawing layer, OBJ and TXO records
// outside a drawing refuse the file as not supported, and the name, link, merge, hyperlink,
// validation, note and conditional-format records are kept raw in their future places until then.
constexpr auto Table = std::to_array<TIdAction>({
    {0x0006, A::Record, u"FORMULA"},
    {0x000A, A::Record, u"EOF"},
    {0x000C, A::Value, u"CALCCOUNT"},
    {0x000D, A::Value, u"CALCMODE"},
    {0x000E, A::Value, u"PRECISION"},
    {0x000F, A::Value, u"REFMODE"},
    {0x0010, A::Value, u"DELTA"},
    {0x0011, A::Value, u"ITERATION"},
    {0x0012, A::Record, u"PROTECT"},
    {0x0013, A::Record, u"PASSWORD"},
    {0x0014, A::Value, u"HEADER"},
    {0x0015, A::Value, u"FOOTER"},
    {0x0017, A::KeptRaw, u"EXTERNSHEET"},
    {0x0018, A::KeptRaw, u"NAME"},
    {0x0019, A::Record, u"WINDOWPROTECT"},
    {0x001A, A::Record, u"VERTICALPAGEBREAKS"},
    {0x001B, A::Record, u"HORIZONTALPAGEBREAKS"},
    {0x001C, A::KeptRaw, u"NOTE"},
    {0x001D, A::Record, u"SELECTION"},
    {0x0021, A::Record, u"ARRAY"}, // older id
    {0x0022, A::Value, u"DATEMODE"},
    {0x0023, A::KeptRaw, u"EXTERNNAME"},
    {0x0026, A::Value, u"LEFTMARGIN"},
    {0x0027, A::Value, u"RIGHTMARGIN"},
    {0x0028, A::Value, u"TOPMARGIN"},
    {0x0029, A::Value, u"BOTTOMMARGIN"},
    {0x002A, A::Value, u"PRINTHEADERS"},
    {0x002B, A::Value, u"PRINTGRIDLINES"},
    {0x002F, A::FilePass, u"FILEPASS"},
    {0x0031, A::Record, u"FONT"},
    {0x0033, A::Value, u"PRINTSIZE"},
    {0x003C, A::Invalid, u"CONTINUE"}, // not behind a record
    {0x003D, A::Record, u"WINDOW1"},
    {0x0040, A::Value, u"BACKUP"},
    {0x0041, A::Record, u"PANE"},
    {0x0042, A::Record, u"CODEPAGE"},
    {0x004D, A::Record, u"PLS"},
    {0x0050, A::Record, u"DCON"},
    {0x0051, A::Record, u"DCONREF"},
    {0x0052, A::Record, u"DCONNAME"},
    {0x0055, A::Value, u"DEFCOLWIDTH"},
    {0x0059, A::KeptRaw, u"XCT"}, // kept with its SUPBOOK
    {0x005A, A::KeptRaw, u"CRN"}, // kept with its SUPBOOK
    {0x005B, A::Record, u"FILESHARING"},
    {0x005C, A::Record, u"WRITEACCESS"},
    {0x005D, A::Unsupported, u"OBJ"},
    {0x005F, A::Value, u"SAVERECALC"},
    {0x0060, A::Value, u"TEMPLATE"},
    {0x0061, A::Value, u"INTL"},
    {0x0063, A::Record, u"OBJPROTECT"},
    {0x007D, A::Record, u"COLINFO"},
    {0x0080, A::Record, u"GUTS"},
    {0x0081, A::Value, u"WSBOOL"},
    {0x0082, A::Value, u"GRIDSET"},
    {0x0083, A::Value, u"HCENTER"},
    {0x0084, A::Value, u"VCENTER"},
    {0x0085, A::Record, u"BOUNDSHEET"},
    {0x0086, A::Record, u"WRITEPROT"},
    {0x008C, A::Record, u"COUNTRY"},
    {0x008D, A::Value, u"HIDEOBJ"},
    {0x0090, A::Record, u"SORT"},
    {0x0092, A::Record, u"PALETTE"},
    {0x0097, A::Record, u"SYNC"},
    {0x0098, A::Record, u"LPR"},
    {0x0099, A::Value, u"STANDARDWIDTH"},
    {0x009A, A::Record, u"FNGROUPNAME"},
    {0x009B, A::Value, u"FILTERMODE"},
    {0x009C, A::Record, u"FNGROUPCOUNT"},
    {0x009D, A::Value, u"AUTOFILTERINFO"},
    {0x009E, A::Record, u"AUTOFILTER"},
    {0x00A0, A::Record, u"SCL"},
    {0x00A1, A::Record, u"SETUP"},
    {0x00AE, A::Record, u"SCENMAN"},
    {0x00AF, A::Record, u"SCENARIO"},
    {0x00B0, A::Record, u"SXVIEW"},
    {0x00B1, A::Record, u"SXVD"},
    {0x00B2, A::Record, u"SXVI"},
    {0x00B4, A::Record, u"SXIVD"},
    {0x00B5, A::Record, u"SXLI"},
    {0x00B6, A::Record, u"SXPI"},
    {0x00B8, A::Record, u"DOCROUTE"},
    {0x00B9, A::Record, u"RECIPNAME"},
    {0x00BD, A::MulCell, u"MULRK"},
    {0x00BE, A::MulCell, u"MULBLANK"},
    {0x00C5, A::Record, u"SXDI"},
    {0x00CD, A::Record, u"SXSTRING"},
    {0x00D0, A::Record, u"SXTBL"},
    {0x00D1, A::Record, u"SXTBRGIITM"},
    {0x00D2, A::Record, u"SXTBPG"},
    {0x00D3, A::Record, u"OBPROJ"},
    {0x00D5, A::Record, u"SXIDSTM"},
    {0x00D6, A::Cell, u"RSTRING"},
    {0x00D7, A::Dropped, u"DBCELL"},
    {0x00DA, A::Record, u"BOOKBOOL"},
    {0x00DC, A::Record, u"PARAMQRY"}, // or SXEXT
    {0x00DD, A::Record, u"SCENPROTECT"},
    {0x00DE, A::Record, u"OLESIZE"},
    {0x00E0, A::Record, u"XF"},
    {0x00E1, A::Record, u"INTERFACEHDR"},
    {0x00E2, A::Record, u"INTERFACEEND"},
    {0x00E3, A::Record, u"SXVS"},
    {0x00E5, A::KeptRaw, u"MERGEDCELLS"},
    {0x00E9, A::Record, u"BGPIC"},
    {0x00EB, A::Record, u"MSODRAWINGGROUP"},
    {0x00EC, A::Record, u"MSODRAWING"},
    {0x00ED, A::Dropped, u"MSODRAWINGSELECTION"},
    {0x00EF, A::Dropped, u"PHONETIC"},
    {0x00F0, A::Record, u"SXRULE"},
    {0x00F1, A::Record, u"SXEX"},
    {0x00F2, A::Record, u"SXFILT"},
    {0x00F4, A::Record, u"SXDXF"},
    {0x00F5, A::Record, u"SXITM"},
    {0x00F7, A::Record, u"SXSELECT"},
    {0x00FB, A::Record, u"SXFORMAT"},
    {0x00FC, A::Record, u"SST"},
    {0x00FD, A::SharedString, u"LABELSST"},
    {0x00FF, A::Dropped, u"EXTSST"},
    {0x0100, A::Record, u"SXVDEX"},
    {0x013D, A::Record, u"TABID"},
    {0x013F, A::Record, u"RRSORT"},
    {0x015F, A::Record, u"LRNG"},
    {0x0160, A::Value, u"USESELFS"},
    {0x0161, A::Dropped, u"DSF"},
    {0x01A9, A::Record, u"USERBVIEW"},
    {0x01AA, A::Record, u"USERSVIEWBEGIN"},
    {0x01AB, A::Record, u"USERSVIEWEND"},
    {0x01AD, A::Record, u"QSI"},
    {0x01AE, A::KeptRaw, u"SUPBOOK"},
    {0x01AF, A::Record, u"PROT4REV"},
    {0x01B0, A::Record, u"CONDFMT"},
    {0x01B1, A::Record, u"CF"},
    {0x01B2, A::KeptRaw, u"DVAL"},
    {0x01B5, A::Record, u"DCONBIN"},
    {0x01B6, A::Unsupported, u"TXO"},
    {0x01B7, A::Value, u"REFRESHALL"},
    {0x01B8, A::KeptRaw, u"HLINK"},
    {0x01B9, A::Record, u"LEL"},
    {0x01BA, A::Record, u"CODENAME"},
    {0x01BC, A::Record, u"PROT4REVPASS"},
    {0x01BD, A::Record, u"OBNOMACROS"},
    {0x01BE, A::KeptRaw, u"DV"},
    {0x01C0, A::Record, u"EXCEL9FILE"},
    {0x01C1, A::Record, u"RECALCID"},
    {0x01C2, A::Dropped, u"ENTEXU2"},
    {0x0200, A::Record, u"DIMENSIONS"},
    {0x0201, A::SharedBlank, u"BLANK"},
    {0x0203, A::Cell, u"NUMBER"},
    {0x0204, A::Cell, u"LABEL"},
    {0x0205, A::Cell, u"BOOLERR"},
    {0x0207, A::Record, u"STRING"}, // a formula's text result
    {0x0208, A::Record, u"ROW"},
    {0x020B, A::Dropped, u"INDEX"},
    {0x0221, A::Record, u"ARRAY"},
    {0x0223, A::KeptRaw, u"EXTERNNAME"}, // older id
    {0x0225, A::Record, u"DEFAULTROWHEIGHT"},
    {0x0236, A::Record, u"TABLE"},
    {0x023E, A::Record, u"WINDOW2"},
    {0x027E, A::Cell, u"RK"},
    {0x0293, A::Record, u"STYLE"},
    {0x0406, A::Record, u"FORMULA"}, // BIFF4 id: the loader reads it as FORMULA
    {0x0418, A::Record, u"BIGNAME"},
    {0x041E, A::Record, u"FORMAT"},
    {0x043C, A::Record, u"CONTINUEBIGNAME"}, // not behind a record
    {0x04BC, A::Record, u"SHRFMLA"},
    {0x0800, A::KeptRaw, u"HLINKTOOLTIP"},
    {0x0801, A::Record, u"WEBPUB"},
    {0x0802, A::Record, u"QSISXTAG"},
    {0x0803, A::Record, u"DBQUERYEXT"},
    {0x0804, A::Record, u"EXTSTRING"},
    {0x0805, A::Record, u"TXTQUERY"},
    {0x0806, A::Record, u"QSIR"},
    {0x0807, A::Record, u"QSIF"},
    {0x080A, A::Record, u"OLEDBCONN"},
    {0x080B, A::Record, u"WOPT"},
    {0x080C, A::Record, u"SXVIEWEX"},
    {0x080D, A::Record, u"SXTH"},
    {0x080E, A::Record, u"SXPIEX"},
    {0x080F, A::Record, u"SXVDTEX"},
    {0x0810, A::Record, u"SXVIEWEX9"},
    {0x0813, A::Record, u"REALTIMEDATA"},
    {0x0850, A::Record, u"CHARTFRTINFO"},
    {0x0858, A::Record, u"SXVIEWLINK"},
    {0x0859, A::Record, u"PIVOTCHARTBITS"},
    {0x0862, A::Record, u"SHEETEXT"},
    {0x0863, A::Record, u"BOOKEXT"},
    {0x0864, A::Record, u"SXADDL"},
    {0x0866, A::Record, u"HFPICTURE"},
    {0x0867, A::Record, u"FEATHDR"},
    {0x0868, A::Record, u"FEAT"},
    {0x0871, A::Record, u"FEATHDR11"},
    {0x0872, A::Record, u"FEAT11"},
    {0x0874, A::Record, u"DROPDOWNOBJIDS"},
    {0x0876, A::Record, u"DCONN"},
    {0x0877, A::Record, u"LIST12"},
    {0x0878, A::Record, u"FEAT12"},
    {0x0879, A::Record, u"CONDFMT12"},
    {0x087A, A::Record, u"CF12"},
    {0x087B, A::Record, u"CFEX"},
    {0x087C, A::Record, u"XFCRC"},
    {0x087D, A::Record, u"XFEXT"},
    {0x087E, A::Record, u"AUTOFILTER12"},
    {0x0881, A::Record, nullptr}, // pivot-cache record handled like SXADDL
    {0x0884, A::Record, u"MDTINFO"},
    {0x0885, A::Record, u"MDXSTR"},
    {0x0886, A::Record, u"MDXTUPLE"},
    {0x0887, A::Record, u"MDXSET"},
    {0x0888, A::Record, u"MDXPROP"},
    {0x0889, A::Record, u"MDXKPI"},
    {0x088A, A::Record, u"MDB"},
    {0x088B, A::Record, u"PLV"},
    {0x088C, A::Record, u"COMPAT12"},
    {0x088D, A::Record, u"DXF"},
    {0x088E, A::Record, u"TABLESTYLES"},
    {0x088F, A::Record, u"TABLESTYLE"},
    {0x0890, A::Record, u"TABLESTYLEELEMENT"},
    {0x0892, A::Record, u"STYLEEXT"},
    {0x0894, A::KeptRaw, u"NAMECMT"}, // kept with its NAME
    {0x0895, A::Record, u"SORTDATA"},
    {0x0896, A::Record, u"THEME"},
    {0x0897, A::Record, u"GUIDTYPELIB"},
    {0x0898, A::Record, u"FNGRP12"},
    {0x089A, A::Record, u"MTRSETTINGS"},
    {0x089B, A::Record, u"COMPRESSPICTURES"},
    {0x089C, A::Value, u"HEADERFOOTER"},
    {0x089D, A::Record, u"CRTLAYOUT12"},
    {0x089E, A::Record, u"CRTMLFRT"},
    {0x08A3, A::Record, u"FORCEFULLCALCULATION"},
    {0x08A7, A::Record, u"CRTLAYOUT12A"},
    {0x1001, A::Value, u"UNITS"},
    {0x1002, A::Record, u"CHART"},
    {0x1048, A::Record, u"SBASEREF"},
    {0x105C, A::Record, u"CLRTCLIENT"},
    {0x1060, A::Dropped, u"FBI"},
    {0x1065, A::Record, u"SIINDEX"},
    {0x1068, A::Dropped, u"FBI2"},
});

constexpr bool IsSorted() {
  for (size_t i = 1; i < Table.size(); ++i)
    if (Table[i - 1].Id >= Table[i].Id) return false;
  return true;
}
static_assert(IsSorted(), "each id of the record action table is listed once, in order");

// Every record of a file asks: the list is spread over the ids up to the last one listed when the
// library is compiled (about 4 KB of read-only data), so that the question costs one look instead
// of a search, and no table is built or written as a file opens.
constexpr auto ById = [] {
  std::array<TRecordAction, size_t{Table.back().Id} + 1> actions{};
  actions.fill(TRecordAction::Unknown);
  for (const TIdAction& entry : Table) actions[entry.Id] = entry.Action;
  return actions;
}();

} // namespace

std::u16string RecordNameOf(int32_t id) {
  const auto* found = std::lower_bound(Table.begin(), Table.end(), id,
                                       [](const TIdAction& entry, int32_t key) { return entry.Id < key; });
  if (found != Table.end() && found->Id == id && found->Name) return std::u16string(found->Name) + u" record";
  // The BOF records of every version begin a substream; the loader reads them before the table.
  if (id == 0x0809 || id == 0x0409 || id == 0x0209 || id == 0x0009) return u"BOF record";
  constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text = u"record 0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(id >> shift) & 0xF];
  return text;
}

TRecordAction RecordActionOf(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= ById.size()) return TRecordAction::Unknown;
  return ById[static_cast<size_t>(id)];
}

uint8_t ObjFeature(std::span<const uint8_t> body) {
  // The first subrecord of an OBJ is its common data (ft 0x15): the object type follows its
  // 4-byte header.
  if (body.size() >= 6 && body[0] == 0x15 && body[1] == 0) {
    const int32_t objectType = body[4] | (body[5] << 8);
    if (objectType == 0x05) return Charts;
    if (objectType == 0x19) return Notes;
  }
  return DrawingObjects;
}

void RefuseUnsupportedFeatures(uint8_t features) {
  if (features == 0) features = DrawingObjects;
  std::u16string names;
  for (const auto& [bit, name] : {std::pair{DrawingObjects, u"drawing objects"}, std::pair{Charts, u"charts"},
                                  std::pair{Notes, u"notes"}}) {
    if ((features & bit) == 0) continue;
    if (!names.empty()) names += u", ";
    names += name;
  }
  XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {names});
}

namespace {

// Their meaningful fields come first; what follows is reserved.
constexpr auto ReservedTails = std::to_array<TReservedTail>({
    {0x007D, 10, 12, u"COLINFO"},  // options word, then a reserved word
    {0x0200, 12, 14, u"DIMENSIONS"}, // last column + 1, then a reserved word
    {0x023E, 14, 18, u"WINDOW2"},  // zoom of the normal view, then reserved words
    {0x088B, 15, 16, u"PLV"},      // page-layout flags, then a reserved byte
});

constexpr auto OlderIds = std::to_array<TOlderRecordId>({
    {0x0021, 0x0221, u"ARRAY"},
    {0x0223, 0x0023, u"EXTERNNAME"},
    {0x0406, 0x0006, u"FORMULA"},
});

} // namespace

const TReservedTail* PadReservedTail(int32_t id, std::vector<uint8_t>& body) {
  for (const TReservedTail& tail : ReservedTails) {
    if (tail.Id != id) continue;
    if (body.size() < tail.Meaningful || body.size() >= tail.Full) return nullptr;
    body.resize(tail.Full, 0);
    return &tail;
  }
  return nullptr;
}

const TOlderRecordId* OlderRecordIdOf(int32_t id) {
  for (const TOlderRecordId& older : OlderIds)
    if (older.Id == id) return &older;
  return nullptr;
}

bool HasCellPosition(int32_t id) {
  switch (id) {
  case 0x0006: case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x027E: case 0x00D6: case 0x00FD:
    return true;
  default:
    return false;
  }
}

} // namespace sarvex
