#pragma once
// The built-in empty workbooks, made from their record lists: the "Workbook" stream record by
// record, the two summary streams, all in a compound file of our own writer. User name, author
// and times are fixed neutral values (every save refreshes them).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CompoundFileBuilder.h"
#include "PropertySetBuilder.h"

namespace sarvex::templates {

// Records one after another, each a 4-byte header and its body.
class TRecordWriter {
public:
  std::vector<uint8_t> Bytes;

  TRecordWriter& Rec(uint16_t id, const std::vector<uint8_t>& body) {
    Put16(Bytes, id);
    Put16(Bytes, static_cast<uint16_t>(body.size()));
    Bytes.insert(Bytes.end(), body.begin(), body.end());
    return *this;
  }
  TRecordWriter& Word(uint16_t id, uint16_t value) { return Rec(id, W(value)); }
  size_t Position() const { return Bytes.size(); }

  static void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
  static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
  }
  static std::vector<uint8_t> W(uint16_t x) { return {uint8_t(x), uint8_t(x >> 8)}; }
  static std::vector<uint8_t> Words(std::initializer_list<uint16_t> xs) {
    std::vector<uint8_t> v;
    for (uint16_t x : xs) Put16(v, x);
    return v;
  }
  static std::vector<uint8_t> Double(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::vector<uint8_t> v;
    Put32(v, static_cast<uint32_t>(bits));
    Put32(v, static_cast<uint32_t>(bits >> 32));
    return v;
  }
  // A BIFF8 string: 16-bit (or 8-bit when shortLength) character count, option byte, then the
  // characters, 8-bit when they all fit, else UTF-16.
  static std::vector<uint8_t> Text(const std::u16string& s, bool shortLength) {
    std::vector<uint8_t> v;
    if (shortLength) v.push_back(static_cast<uint8_t>(s.size()));
    else Put16(v, static_cast<uint32_t>(s.size()));
    bool wide = false;
    for (char16_t c : s) wide |= c > 0xFF;
    v.push_back(wide ? 1 : 0);
    for (char16_t c : s) {
      if (wide) Put16(v, c);
      else v.push_back(static_cast<uint8_t>(c));
    }
    return v;
  }
  static std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

struct TTemplateValues {
  // The WRITEACCESS user name and the author of the summary information.
  static constexpr const char16_t* UserName = u"Morvaine";
  // 2024-01-01 00:00:00 UTC as a file time.
  static constexpr int64_t FileTime = 133485408000000000;
};

inline std::vector<uint8_t> Bof(uint16_t type, uint16_t build, uint16_t year, uint32_t history, uint8_t lowest,
                                uint8_t lastSaved) {
  std::vector<uint8_t> v = TRecordWriter::Words({0x0600, type, build, year});
  TRecordWriter::Put32(v, history);
  v.insert(v.end(), {lowest, lastSaved, 0, 0});
  return v;
}

// A 20-byte XF body: vertical alignment bottom, no borders, no fill.
inline std::vector<uint8_t> Xf(uint16_t font, uint16_t format, bool style, uint8_t ignored) {
  std::vector<uint8_t> v = TRecordWriter::Words({font, format, static_cast<uint16_t>(style ? 0xFFF5 : 0x0001)});
  v.insert(v.end(), {0x20, 0x00, 0x00, ignored});
  v.resize(18, 0);
  TRecordWriter::Put16(v, 64 | (65 << 7));
  return v;
}

// The "Workbook" stream of the 97-2003 template, padded with zero bytes to 4096.
inline std::vector<uint8_t> Workbook2003Stream() {
  using R = TRecordWriter;
  R w;
  const std::vector<uint8_t> bofGlobals = Bof(0x0005, 0x1CFE, 0x07CD, 0x000040C1, 6, 1);
  w.Rec(0x0809, bofGlobals);
  w.Word(0x00E1, 1200);  // INTERFACEHDR
  w.Word(0x00C1, 0);     // MMS
  w.Rec(0x00E2, {});     // INTERFACEEND
  std::vector<uint8_t> access = R::Text(TTemplateValues::UserName, false);
  access.resize(112, ' ');
  w.Rec(0x005C, access); // WRITEACCESS
  w.Word(0x0042, 1200);  // CODEPAGE
  w.Word(0x0161, 0);     // DSF
  w.Rec(0x01C0, {});     // EXCEL9FILE
  w.Word(0x013D, 1);     // TABID
  w.Word(0x009C, 14);    // FNGROUPCOUNT
  for (uint16_t id : {0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC}) w.Word(id, 0);
  w.Rec(0x003D, R::Words({480, 135, 19980, 12660, 0x0038, 0, 0, 1, 600})); // WINDOW1
  for (uint16_t id : {0x0040, 0x008D, 0x0022}) w.Word(id, 0);
  w.Word(0x000E, 1);     // PRECISION
  w.Word(0x01B7, 0);     // REFRESHALL
  w.Word(0x00DA, 0);     // BOOKBOOL
  for (int i = 0; i < 4; ++i)
    w.Rec(0x0031, R::Cat(R::Cat(R::Words({200, 0, 0x7FFF, 400, 0}), {0, 0, 0, 0}), R::Text(u"Arial", true)));
  const std::pair<uint16_t, const char16_t*> formats[] = {
      {5, u"#,##0\\ \"\u20AC\";\\-#,##0\\ \"\u20AC\""},
      {6, u"#,##0\\ \"\u20AC\";[Red]\\-#,##0\\ \"\u20AC\""},
      {7, u"#,##0.00\\ \"\u20AC\";\\-#,##0.00\\ \"\u20AC\""},
      {8, u"#,##0.00\\ \"\u20AC\";[Red]\\-#,##0.00\\ \"\u20AC\""},
      {42, u"_-* #,##0\\ \"\u20AC\"_-;\\-* #,##0\\ \"\u20AC\"_-;_-* \"-\"\\ \"\u20AC\"_-;_-@_-"},
      {41, u"_-* #,##0\\ _\u20AC_-;\\-* #,##0\\ _\u20AC_-;_-* \"-\"\\ _\u20AC_-;_-@_-"},
      {44, u"_-* #,##0.00\\ \"\u20AC\"_-;\\-* #,##0.00\\ \"\u20AC\"_-;_-* \"-\"??\\ \"\u20AC\"_-;_-@_-"},
      {43, u"_-* #,##0.00\\ _\u20AC_-;\\-* #,##0.00\\ _\u20AC_-;_-* \"-\"??\\ _\u20AC_-;_-@_-"},
  };
  for (const auto& [id, code] : formats) w.Rec(0x041E, R::Cat(R::W(id), R::Text(code, false)));
  // Style XFs: Normal (all its own), the outline styles (their font only), the number styles
  // (their format only); then the default cell XF.
  w.Rec(0x00E0, Xf(0, 0, true, 0x00));
  for (uint16_t font : {1, 1, 2, 2}) w.Rec(0x00E0, Xf(font, 0, true, 0xF4));
  for (int i = 5; i <= 14; ++i) w.Rec(0x00E0, Xf(0, 0, true, 0xF4));
  w.Rec(0x00E0, Xf(0, 0, false, 0x00));
  for (uint16_t format : {43, 41, 44, 42, 9}) w.Rec(0x00E0, Xf(1, format, true, 0xF8));
  const std::pair<uint16_t, uint8_t> styles[] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
  for (const auto& [xf, builtIn] : styles)
    w.Rec(0x0293, R::Cat(R::W(static_cast<uint16_t>(0x8000 | xf)), {builtIn, 0xFF}));
  w.Word(0x0160, 0);     // USESELFS
  const size_t boundSheet = w.Position() + 4;
  w.Rec(0x0085, R::Cat({0, 0, 0, 0, 0, 0}, std::vector<uint8_t>(R::Text(u"Sheet1", true))));
  w.Rec(0x008C, R::Words({34, 34}));                      // COUNTRY
  w.Rec(0x01C1, R::Cat(R::Words({0x01C1, 0}), {0x60, 0x69, 0x01, 0x00})); // RECALCID 92512
  w.Rec(0x00FC, std::vector<uint8_t>(8, 0));              // SST
  w.Word(0x00FF, 8);                                      // EXTSST
  w.Rec(0x000A, {});

  const uint32_t sheetStart = static_cast<uint32_t>(w.Position());
  for (int i = 0; i < 4; ++i) w.Bytes[boundSheet + i] = static_cast<uint8_t>(sheetStart >> (8 * i));
  w.Rec(0x0809, Bof(0x0010, 0x1CFE, 0x07CD, 0x000040C1, 6, 1));
  const size_t index = w.Position() + 4;
  w.Rec(0x020B, std::vector<uint8_t>(16, 0));             // INDEX, DEFCOLWIDTH position below
  w.Word(0x000D, 1);                                      // CALCMODE
  w.Word(0x000C, 100);                                    // CALCCOUNT
  w.Word(0x000F, 1);                                      // REFMODE
  w.Word(0x0011, 0);                                      // ITERATION
  w.Rec(0x0010, R::Double(0.001));                        // DELTA
  w.Word(0x005F, 1);                                      // SAVERECALC
  w.Word(0x002A, 0);                                      // PRINTHEADERS
  w.Word(0x002B, 0);                                      // PRINTGRIDLINES
  w.Word(0x0082, 1);                                      // GRIDSET
  w.Rec(0x0080, std::vector<uint8_t>(8, 0));              // GUTS
  w.Rec(0x0225, R::Words({0, 255}));                      // DEFAULTROWHEIGHT
  w.Word(0x0081, 0x04C1);                                 // WSBOOL
  w.Rec(0x0014, {});                                      // HEADER
  w.Rec(0x0015, {});                                      // FOOTER
  w.Word(0x0083, 0);                                      // HCENTER
  w.Word(0x0084, 0);                                      // VCENTER
  w.Rec(0x00A1, R::Cat(R::Cat(R::Cat(R::Words({0, 255, 1, 1, 1, 0x0004, 0, 0}), R::Double(0.0)), R::Double(0.0)),
                       R::W(0)));                         // SETUP
  const uint32_t defColWidth = static_cast<uint32_t>(w.Position());
  w.Word(0x0055, 10);                                     // DEFCOLWIDTH
  w.Rec(0x0200, std::vector<uint8_t>(14, 0));             // DIMENSIONS
  w.Rec(0x023E, R::Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0})); // WINDOW2
  w.Rec(0x001D, {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}); // SELECTION
  w.Rec(0x00EF, {0, 0, 0x37, 0, 0, 0});                   // PHONETIC
  w.Rec(0x000A, {});
  for (int i = 0; i < 4; ++i) w.Bytes[index + 12 + i] = static_cast<uint8_t>(defColWidth >> (8 * i));
  w.Bytes.resize(4096, 0);
  return w.Bytes;
}

inline std::vector<uint8_t> SummaryStream() {
  return TPropertySetBuilder::Build(SummaryInformationId,
                                    {{1, TPropValue::I2(1252)},
                                     {0x12, TPropValue::Lpstr("Microsoft Excel")},
                                     {0x0C, TPropValue::FileTime(TTemplateValues::FileTime)},
                                     {0x0D, TPropValue::FileTime(TTemplateValues::FileTime)}});
}

inline std::vector<uint8_t> DocumentSummaryStream() {
  return TPropertySetBuilder::Build(
      DocumentSummaryInformationId,
      {{1, TPropValue::I2(1252)},
       {0x0C, TPropValue::Vector(TPropType::VectorVariant, {TPropValue::Lpstr("Hojas de c\xE1lculo"), TPropValue::I4(1)})},
       {0x0D, TPropValue::Vector(TPropType::VectorLpstr, {TPropValue::Lpstr("Sheet1")})}});
}

// "EmptyWorkbook.xls".
inline std::vector<uint8_t> EmptyWorkbook2003() {
  return TCompoundFileBuilder::Build({{u"Workbook", Workbook2003Stream()},
                                      {u"\x05SummaryInformation", SummaryStream()},
                                      {u"\x05" u"DocumentSummaryInformation", DocumentSummaryStream()}});
}

} // namespace sarvex::templates
