#pragma once
// The built-in empty workbooks, made from their record lists with the library's own record
// classes (EmptyWorkbooks.cpp): the "Workbook" stream record by record, the summary streams, all
// in a compound file of our own writer. User name, author and times are fixed neutral values
// (every save refreshes them). TRecordWriter, Bof and Xf serve tests that build small streams by
// hand.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "CompoundFileBuilder.h"
#include "PropertySetBuilder.h"
#include "sarvex/core/ExcelFile.h"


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

// The "Workbook" stream of a template; the 97-2003 one is padded with zero bytes to 4096.
std::vector<uint8_t> WorkbookStream(TExcelFileFormat format);
inline std::vector<uint8_t> Workbook2003Stream() { return WorkbookStream(TExcelFileFormat::v2003); }
std::vector<uint8_t> SummaryStream();
std::vector<uint8_t> DocumentSummaryStream(TExcelFileFormat format);
// The "\x01CompObj" stream: the OLE class of a BIFF8 workbook.
std::vector<uint8_t> CompObjStream();
// The file name of the template.
const char* TemplateFileName(TExcelFileFormat format);
// The whole file.
std::vector<uint8_t> EmptyWorkbook(TExcelFileFormat format);
// "EmptyWorkbook.xls".
inline std::vector<uint8_t> EmptyWorkbook2003() { return EmptyWorkbook(TExcelFileFormat::v2003); }

inline constexpr TExcelFileFormat AllTemplateFormats[] = {TExcelFileFormat::v2003, TExcelFileFormat::v2007,
                                                          TExcelFileFormat::v2010, TExcelFileFormat::v2013,
                                                          TExcelFileFormat::v2016};

} // namespace sarvex::templates
