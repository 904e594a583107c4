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
};

using A = TRecordAction;

// Sorted by id. Ids built as records of their own class are listed so that they are never
// mistaken for unknown ones; the drawing records are read by the drawing layer, OBJ and TXO records
// outside a drawing refuse the file as not supported, and the name, link, merge, hyperlink,
// validation, note and conditional-format records are kept raw in their future places until then.
constexpr auto Table = std::to_array<TIdAction>({
    {0x0006, A::Record},    // FORMULA
    {0x000A, A::Record},    // EOF
    {0x000C, A::Value},     // CALCCOUNT
    {0x000D, A::Value},     // CALCMODE
    {0x000E, A::Value},     // PRECISION
    {0x000F, A::Value},     // REFMODE
    {0x0010, A::Value},     // DELTA
    {0x0011, A::Value},     // ITERATION
    {0x0012, A::Record},    // PROTECT
    {0x0013, A::Record},    // PASSWORD
    {0x0014, A::Value},     // HEADER
    {0x0015, A::Value},     // FOOTER
    {0x0017, A::KeptRaw},   // EXTERNSHEET
    {0x0018, A::KeptRaw},   // NAME
    {0x0019, A::Record},    // WINDOWPROTECT
    {0x001A, A::Record},    // VERTICALPAGEBREAKS
    {0x001B, A::Record},    // HORIZONTALPAGEBREAKS
    {0x001C, A::KeptRaw},   // NOTE
    {0x001D, A::Record},    // SELECTION
    {0x0021, A::Record},    // ARRAY (older id)
    {0x0022, A::Value},     // DATEMODE
    {0x0023, A::KeptRaw},   // EXTERNNAME
    {0x0026, A::Value},     // LEFTMARGIN
    {0x0027, A::Value},     // RIGHTMARGIN
    {0x0028, A::Value},     // TOPMARGIN
    {0x0029, A::Value},     // BOTTOMMARGIN
    {0x002A, A::Value},     // PRINTHEADERS
    {0x002B, A::Value},     // PRINTGRIDLINES
    {0x002F, A::FilePass},  // FILEPASS
    {0x0031, A::Record},    // FONT
    {0x0033, A::Value},     // PRINTSIZE
    {0x003C, A::Invalid},   // CONTINUE not behind a record
    {0x003D, A::Record},    // WINDOW1
    {0x0040, A::Value},     // BACKUP
    {0x0041, A::Record},    // PANE
    {0x0042, A::Record},    // CODEPAGE
    {0x004D, A::Record},    // PLS
    {0x0050, A::Record},    // DCON
    {0x0051, A::Record},    // DCONREF
    {0x0052, A::Record},    // DCONNAME
    {0x0055, A::Value},     // DEFCOLWIDTH
    {0x0059, A::KeptRaw},   // XCT: kept with its SUPBOOK
    {0x005A, A::KeptRaw},   // CRN: kept with its SUPBOOK
    {0x005B, A::Record},    // FILESHARING
    {0x005C, A::Record},    // WRITEACCESS
    {0x005D, A::Unsupported}, // OBJ
    {0x005F, A::Value},     // SAVERECALC
    {0x0060, A::Value},     // TEMPLATE
    {0x0061, A::Value},     // INTL
    {0x0063, A::Record},    // OBJPROTECT
    {0x007D, A::Record},    // COLINFO
    {0x0080, A::Record},    // GUTS
    {0x0081, A::Value},     // WSBOOL
    {0x0082, A::Value},     // GRIDSET
    {0x0083, A::Value},     // HCENTER
    {0x0084, A::Value},     // VCENTER
    {0x0085, A::Record},    // BOUNDSHEET
    {0x0086, A::Record},    // WRITEPROT
    {0x008C, A::Record},    // COUNTRY
    {0x008D, A::Value},     // HIDEOBJ
    {0x0090, A::Record},    // SORT
    {0x0092, A::Record},    // PALETTE
    {0x0097, A::Record},    // SYNC
    {0x0098, A::Record},    // LPR
    {0x0099, A::Value},     // STANDARDWIDTH
    {0x009A, A::Record},    // FNGROUPNAME
    {0x009B, A::Value},     // FILTERMODE
    {0x009C, A::Record},    // FNGROUPCOUNT
    {0x009D, A::Value},     // AUTOFILTERINFO
    {0x009E, A::Record},    // AUTOFILTER
    {0x00A0, A::Record},    // SCL
    {0x00A1, A::Record},    // SETUP
    {0x00AE, A::Record},    // SCENMAN
    {0x00AF, A::Record},    // SCENARIO
    {0x00B0, A::Record},    // SXVIEW
    {0x00B1, A::Record},    // SXVD
    {0x00B2, A::Record},    // SXVI
    {0x00B4, A::Record},    // SXIVD
    {0x00B5, A::Record},    // SXLI
    {0x00B6, A::Record},    // SXPI
    {0x00B8, A::Record},    // DOCROUTE
    {0x00B9, A::Record},    // RECIPNAME
    {0x00BD, A::MulCell},   // MULRK
    {0x00BE, A::MulCell},   // MULBLANK
    {0x00C5, A::Record},    // SXDI
    {0x00CD, A::Record},    // SXSTRING
    {0x00D0, A::Record},    // SXTBL
    {0x00D1, A::Record},    // SXTBRGIITM
    {0x00D2, A::Record},    // SXTBPG
    {0x00D3, A::Record},    // OBPROJ
    {0x00D5, A::Record},    // SXIDSTM
    {0x00D6, A::Cell},      // RSTRING
    {0x00D7, A::Dropped},   // DBCELL
    {0x00DA, A::Record},    // BOOKBOOL
    {0x00DC, A::Record},    // PARAMQRY / SXEXT
    {0x00DD, A::Record},    // SCENPROTECT
    {0x00DE, A::Record},    // OLESIZE
    {0x00E0, A::Record},    // XF
    {0x00E1, A::Record},    // INTERFACEHDR
    {0x00E2, A::Record},    // INTERFACEEND
    {0x00E3, A::Record},    // SXVS
    {0x00E5, A::KeptRaw},   // MERGEDCELLS
    {0x00E9, A::Record},    // BGPIC
    {0x00EB, A::Record},    // MSODRAWINGGROUP
    {0x00EC, A::Record},    // MSODRAWING
    {0x00ED, A::Dropped},   // MSODRAWINGSELECTION
    {0x00EF, A::Dropped},   // PHONETIC
    {0x00F0, A::Record},    // SXRULE
    {0x00F1, A::Record},    // SXEX
    {0x00F2, A::Record},    // SXFILT
    {0x00F4, A::Record},    // SXDXF
    {0x00F5, A::Record},    // SXITM
    {0x00F7, A::Record},    // SXSELECT
    {0x00FB, A::Record},    // SXFORMAT
    {0x00FC, A::Record},    // SST
    {0x00FD, A::SharedString}, // LABELSST
    {0x00FF, A::Dropped},   // EXTSST
    {0x0100, A::Record},    // SXVDEX
    {0x013D, A::Record},    // TABID
    {0x013F, A::Record},    // RRSORT
    {0x015F, A::Record},    // LRNG
    {0x0160, A::Value},     // USESELFS
    {0x0161, A::Dropped},   // DSF
    {0x01A9, A::Record},    // USERBVIEW
    {0x01AA, A::Record},    // USERSVIEWBEGIN
    {0x01AB, A::Record},    // USERSVIEWEND
    {0x01AD, A::Record},    // QSI
    {0x01AE, A::KeptRaw},   // SUPBOOK
    {0x01AF, A::Record},    // PROT4REV
    {0x01B0, A::Record},   // CONDFMT
    {0x01B1, A::Record},   // CF
    {0x01B2, A::KeptRaw},   // DVAL
    {0x01B5, A::Record},    // DCONBIN
    {0x01B6, A::Unsupported}, // TXO
    {0x01B7, A::Value},     // REFRESHALL
    {0x01B8, A::KeptRaw},   // HLINK
    {0x01B9, A::Record},    // LEL
    {0x01BA, A::Record},    // CODENAME
    {0x01BC, A::Record},    // PROT4REVPASS
    {0x01BD, A::Record},    // OBNOMACROS
    {0x01BE, A::KeptRaw},   // DV
    {0x01C0, A::Record},    // EXCEL9FILE
    {0x01C1, A::Record},    // RECALCID
    {0x01C2, A::Dropped},   // ENTEXU2
    {0x0200, A::Record},    // DIMENSIONS
    {0x0201, A::SharedBlank}, // BLANK
    {0x0203, A::Cell},      // NUMBER
    {0x0204, A::Cell},      // LABEL
    {0x0205, A::Cell},      // BOOLERR
    {0x0207, A::Record},    // STRING (a formula's text result)
    {0x0208, A::Record},    // ROW
    {0x020B, A::Dropped},   // INDEX
    {0x0221, A::Record},    // ARRAY
    {0x0223, A::KeptRaw},   // EXTERNNAME (older id)
    {0x0225, A::Record},    // DEFAULTROWHEIGHT
    {0x0236, A::Record},    // TABLE
    {0x023E, A::Record},    // WINDOW2
    {0x027E, A::Cell},      // RK
    {0x0293, A::Record},    // STYLE
    {0x0406, A::Record},    // FORMULA (BIFF4 id): the loader reads it as FORMULA
    {0x0418, A::Record},    // BIGNAME
    {0x041E, A::Record},    // FORMAT
    {0x043C, A::Record},    // CONTINUEBIGNAME not behind a record
    {0x04BC, A::Record},    // SHRFMLA
    {0x0800, A::KeptRaw},   // HLINKTOOLTIP
    {0x0801, A::Record},    // WEBPUB
    {0x0802, A::Record},    // QSISXTAG
    {0x0803, A::Record},    // DBQUERYEXT
    {0x0804, A::Record},    // EXTSTRING
    {0x0805, A::Record},    // TXTQUERY
    {0x0806, A::Record},    // QSIR
    {0x0807, A::Record},    // QSIF
    {0x080A, A::Record},    // OLEDBCONN
    {0x080B, A::Record},    // WOPT
    {0x080C, A::Record},    // SXVIEWEX
    {0x080D, A::Record},    // SXTH
    {0x080E, A::Record},    // SXPIEX
    {0x080F, A::Record},    // SXVDTEX
    {0x0810, A::Record},    // SXVIEWEX9
    {0x0813, A::Record},    // REALTIMEDATA
    {0x0850, A::Record},    // CHARTFRTINFO
    {0x0858, A::Record},    // SXVIEWLINK
    {0x0859, A::Record},    // PIVOTCHARTBITS
    {0x0862, A::Record},    // SHEETEXT
    {0x0863, A::Record},    // BOOKEXT
    {0x0864, A::Record},    // SXADDL
    {0x0866, A::Record},    // HFPICTURE
    {0x0867, A::Record},    // FEATHDR
    {0x0868, A::Record},    // FEAT
    {0x0871, A::Record},    // FEATHDR11
    {0x0872, A::Record},    // FEAT11
    {0x0874, A::Record},    // DROPDOWNOBJIDS
    {0x0876, A::Record},    // DCONN
    {0x0877, A::Record},    // LIST12
    {0x0878, A::Record},    // FEAT12
    {0x0879, A::Record},   // CONDFMT12
    {0x087A, A::Record},   // CF12
    {0x087B, A::Record},   // CFEX
    {0x087C, A::Record},    // XFCRC
    {0x087D, A::Record},    // XFEXT
    {0x087E, A::Record},    // AUTOFILTER12
    {0x0881, A::Record},    // pivot-cache record handled like SXADDL
    {0x0884, A::Record},    // MDTINFO
    {0x0885, A::Record},    // MDXSTR
    {0x0886, A::Record},    // MDXTUPLE
    {0x0887, A::Record},    // MDXSET
    {0x0888, A::Record},    // MDXPROP
    {0x0889, A::Record},    // MDXKPI
    {0x088A, A::Record},    // MDB
    {0x088B, A::Record},    // PLV
    {0x088C, A::Record},    // COMPAT12
    {0x088D, A::Record},    // DXF
    {0x088E, A::Record},    // TABLESTYLES
    {0x088F, A::Record},    // TABLESTYLE
    {0x0890, A::Record},    // TABLESTYLEELEMENT
    {0x0892, A::Record},    // STYLEEXT
    {0x0894, A::KeptRaw},   // NAMECMT: kept with its NAME
    {0x0895, A::Record},    // SORTDATA
    {0x0896, A::Record},    // THEME
    {0x0897, A::Record},    // GUIDTYPELIB
    {0x0898, A::Record},    // FNGRP12
    {0x089A, A::Record},    // MTRSETTINGS
    {0x089B, A::Record},    // COMPRESSPICTURES
    {0x089C, A::Value},     // HEADERFOOTER
    {0x089D, A::Record},    // CRTLAYOUT12
    {0x089E, A::Record},    // CRTMLFRT
    {0x08A3, A::Record},    // FORCEFULLCALCULATION
    {0x08A7, A::Record},    // CRTLAYOUT12A
    {0x1001, A::Value},     // UNITS
    {0x1002, A::Record},    // CHART
    {0x1048, A::Record},    // SBASEREF
    {0x105C, A::Record},    // CLRTCLIENT
    {0x1060, A::Dropped},   // FBI
    {0x1065, A::Record},    // SIINDEX
    {0x1068, A::Dropped},   // FBI2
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
