#include "sarvex/formula/Biff5FormulaConverter.h"

#include <algorithm>

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/ExternSheetList.h"

namespace sarvex {

namespace {

using Biff5Bytes::PutWord;
using Biff5Bytes::Word;

// A reference into sheets the workbook cannot name reads as #REF! in every format.
constexpr uint16_t NoSheet = 0xFFFF;

void PutZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

// The class bits folded: value (0x40-0x5D) and array (0x60-0x7D) ids to their reference id.
uint8_t BaseId(uint8_t id) {
  if (id >= 0x60 && id <= 0x7D) return static_cast<uint8_t>(id - 0x40);
  if (id >= 0x40 && id <= 0x5D) return static_cast<uint8_t>(id - 0x20);
  return id;
}

// The characters of text, compressed to one byte each when none needs two.
void PutChars(std::vector<uint8_t>& out, std::u16string_view text) {
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  out.push_back(wide ? 1 : 0);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    if (wide) out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

} // namespace

bool XlsTokens::Is_tk_Operand(uint8_t id) {
  switch (BaseId(id)) {
  case 0x20: case 0x23: case 0x24: case 0x25: case 0x2A: case 0x2B: case 0x2C: case 0x2D:
  case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D:
    return true;
  default:
    return false;
  }
}

void TBiff5FormulaConverter::Fail(uint8_t id) { XlsMessages::ThrowException(XlsErr::ErrBadToken, {static_cast<int32_t>(id)}); }

void TBiff5FormulaConverter::LoadBiff5(std::span<const uint8_t> data, int32_t start, bool nameFlag, int32_t version,
                                       const TEncoding& encoding, bool eightBitStrings,
                                       const TExternSheetInFileList* fileSheets, TExternSheetList& sheetReferences,
                                       int32_t end) {
  if (start < 0 || end < start || static_cast<size_t>(end) > data.size()) Fail(0);
  FVersion = version;
  FNameFlag = nameFlag;
  FEncoding = &encoding;
  FFileSheets = fileSheets;
  FSheets = &sheetReferences;
  FPrefix = -1;
  FArrayPos = 0;
  FTokens.clear();
  FExtra.assign(data.begin() + end, data.end());
  const int32_t v = version;
  int32_t pos = start;
  while (pos < end) {
    const uint8_t id = data[static_cast<size_t>(pos)];
    auto need = [&](int32_t n) {
      if (n < 1 || n > end - pos) Fail(id);
    };
    auto copy = [&](int32_t n) {
      need(n);
      FTokens.insert(FTokens.end(), data.begin() + pos, data.begin() + pos + n);
      pos += n;
    };
    auto drop = [&](int32_t n) {
      need(n);
      pos += n;
    };
    auto pad = [&]() { FTokens.push_back(0); };
    if (id >= 0x80) Fail(id);
    if (XlsTokens::Is_tk_Operand(id)) {
      FTokens.push_back(id);
      ++pos;
      ConvertOperand(data, pos, end, id);
      continue;
    }
    switch (BaseId(id)) {
    case 0x01: case 0x02: // PtgExp, PtgTbl: the column widens to 2 bytes in BIFF2
      if (v == 2) {
        copy(4);
        pad();
      } else {
        copy(5);
      }
      break;
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
    case 0x15: case 0x16:
      copy(1);
      break;
    case 0x17: // PtgStr
      if (eightBitStrings) {
        need(2);
        const int32_t length = data[static_cast<size_t>(pos) + 1];
        need(2 + length);
        std::u16string text = encoding.GetString(data.subspan(static_cast<size_t>(pos) + 2, static_cast<size_t>(length)));
        if (text.size() > 0xFF) text.resize(0xFF);
        FTokens.push_back(id);
        FTokens.push_back(static_cast<uint8_t>(text.size()));
        PutChars(FTokens, text);
        pos += 2 + length;
      } else {
        need(3);
        const uint8_t options = data[static_cast<size_t>(pos) + 2];
        if (options & 0x0C) Fail(id); // formatting runs and phonetics have no place in a formula
        copy(3 + data[static_cast<size_t>(pos) + 1] * ((options & 1) ? 2 : 1));
      }
      break;
    case 0x19: { // PtgAttr
      need(2);
      const uint8_t options = data[static_cast<size_t>(pos) + 1];
      int32_t length = v == 2 ? 3 : 4;
      if (options & 0x04) { // Choose carries its jump table
        need(length);
        length += v == 2 ? data[static_cast<size_t>(pos) + 2] + 1 : 2 * (Word(data, static_cast<size_t>(pos) + 2) + 1);
      }
      // Jumps would point wrong once tokens change size; the function token after them stays.
      if ((options & 0x0E) || ((v == 2 || v == 3) && (options & 0x40))) {
        drop(length);
      } else {
        copy(length);
        if (v == 2) pad();
      }
      break;
    }
    case 0x1A: // sheet prefix: the references up to its end lie on an EXTERNSHEET entry's sheet
      need(v == 2 ? 8 : 11);
      FPrefix = data[static_cast<size_t>(pos) + (v == 2 ? 5 : 7)] - 1;
      pos += v == 2 ? 8 : 11;
      break;
    case 0x1B:
      drop(v == 2 ? 4 : 5);
      FPrefix = -1;
      break;
    case 0x1C: case 0x1D: copy(2); break;
    case 0x1E: copy(3); break;
    case 0x1F: copy(9); break;
    case 0x21: case 0x22: { // PtgFunc, PtgFuncVar: the function index widens to 2 bytes before BIFF4
      const int32_t count = BaseId(id) == 0x22 ? 1 : 0;
      if (v == 2 || v == 3) {
        copy(2 + count);
        pad();
      } else if (v == 4 || v == 5) {
        copy(3 + count);
      } else {
        XlsMessages::ThrowException(XlsErr::ErrInternal);
      }
      break;
    }
    // Memory tokens only measure the expression after them, which stays.
    case 0x26: case 0x27: case 0x28: drop(v == 2 ? 5 : 7); break;
    case 0x29: case 0x2E: case 0x2F: drop(v == 2 ? 2 : 3); break;
    default: Fail(id);
    }
  }
}

void TBiff5FormulaConverter::ConvertOperand(std::span<const uint8_t> data, int32_t& pos, int32_t end, uint8_t id) {
  const uint8_t base = BaseId(id);
  const uint8_t cls = static_cast<uint8_t>(id - base);
  const int32_t v = FVersion;
  const bool threeD = FNameFlag || FPrefix >= 0;
  auto source = [&](int32_t n) {
    if (n > end - pos) Fail(id);
    const std::span<const uint8_t> s = data.subspan(static_cast<size_t>(pos), static_cast<size_t>(n));
    pos += n;
    return s;
  };
  auto setId = [&](uint8_t newBase) { FTokens.back() = static_cast<uint8_t>(newBase + cls); };
  auto refError = [&]() {
    setId(0x2A);
    PutZeros(FTokens, 4);
  };
  // The entry of a 2-D reference made 3-D: the only sheet of the file, or the sheet of the other
  // file an open prefix names.
  auto twoDTo3D = [&]() -> int32_t {
    if (!FFileSheets || FPrefix < 0 || FFileSheets->IsRefToLocalSheet(FPrefix)) return FSheets->AddExternSheet(0, 0);
    const std::u16string sheet = FFileSheets->SheetName(FPrefix);
    return FSheets->AddExternSheet(FFileSheets->FileName(FPrefix), sheet, sheet);
  };
  switch (base) {
  case 0x20: // PtgArray
    source(v == 2 ? 6 : 7);
    PutZeros(FTokens, 7);
    ConvertArray();
    return;
  case 0x23: { // PtgName
    const std::span<const uint8_t> s = source(v == 2 ? 7 : v <= 4 ? 10 : 14);
    const uint16_t name = Word(s, 0);
    if (FPrefix < 0) {
      PutWord(FTokens, name);
      PutZeros(FTokens, 2);
    } else if (FFileSheets && !FFileSheets->IsAddin(FPrefix) && FFileSheets->IsRefToLocalSheet(FPrefix)) {
      setId(0x39);
      PutWord(FTokens, static_cast<uint32_t>(FSheets->AddExternSheet(0, 0)));
      PutWord(FTokens, name);
      PutZeros(FTokens, 2);
    } else {
      refError();
    }
    return;
  }
  case 0x39: // PtgNameX: its EXTERNNAME records are not read, so the name cannot be found
    source(24);
    refError();
    return;
  case 0x24: case 0x2C: {
    const std::span<const uint8_t> s = source(3);
    if (threeD) {
      setId(0x3A);
      PutWord(FTokens, static_cast<uint32_t>(twoDTo3D()));
    }
    RowsAndCols(s, false, base == 0x2C);
    return;
  }
  case 0x25: case 0x2D: {
    const std::span<const uint8_t> s = source(6);
    if (threeD) {
      setId(0x3B);
      PutWord(FTokens, static_cast<uint32_t>(twoDTo3D()));
    }
    RowsAndCols(s, true, base == 0x2D);
    return;
  }
  case 0x2A: case 0x2B: {
    const bool area = base == 0x2B;
    source(area ? 6 : 3);
    if (threeD) {
      setId(area ? 0x3D : 0x3C);
      PutWord(FTokens, NoSheet);
    }
    PutZeros(FTokens, area ? 8 : 4);
    return;
  }
  case 0x3A: case 0x3B: case 0x3C: case 0x3D: {
    const bool area = base == 0x3B || base == 0x3D;
    const std::span<const uint8_t> s = source(14 + (area ? 6 : 3));
    const int16_t book = static_cast<int16_t>(Word(s, 0));
    const int32_t first = Word(s, 10), last = Word(s, 12);
    // Negative: this workbook. Another workbook's EXTERNSHEET entries are not read, so such a
    // reference, like one into a deleted sheet, becomes its error form.
    if (book < 0 && first <= last && last < NoSheet && (FSheets->SheetCount <= 0 || last < FSheets->SheetCount)) {
      PutWord(FTokens, static_cast<uint32_t>(FSheets->AddExternSheet(first, last)));
    } else {
      if (base == 0x3A || base == 0x3B) setId(area ? 0x3D : 0x3C);
      PutWord(FTokens, NoSheet);
    }
    RowsAndCols(s.subspan(14), area, false);
    return;
  }
  default: Fail(id);
  }
}

void TBiff5FormulaConverter::RowsAndCols(std::span<const uint8_t> src, bool area, bool relative) {
  // An old row word: bits 0-13 the row, bit 14 column relative, bit 15 row relative. The row of a
  // relative reference of a shared formula is a 14-bit signed offset.
  auto row = [&](uint16_t word, bool last) -> uint16_t {
    uint16_t r = word & 0x3FFF;
    if (relative && (word & 0x8000) && (r & 0x2000)) r |= 0xC000;
    if (last && r == 0x3FFF) r = 0xFFFF; // the last old row: whole columns stay whole columns
    return r;
  };
  if (!area) {
    const uint16_t rw = Word(src, 0);
    PutWord(FTokens, row(rw, false));
    PutWord(FTokens, static_cast<uint32_t>(src[2] | (rw & 0xC000)));
    return;
  }
  const uint16_t rw1 = Word(src, 0), rw2 = Word(src, 2);
  PutWord(FTokens, row(rw1, false));
  PutWord(FTokens, row(rw2, true));
  PutWord(FTokens, static_cast<uint32_t>(src[4] | (rw1 & 0xC000)));
  PutWord(FTokens, static_cast<uint32_t>(src[5] | (rw2 & 0xC000)));
}

void TBiff5FormulaConverter::ConvertArray() {
  const std::vector<uint8_t>& e = FExtra;
  const size_t p = static_cast<size_t>(FArrayPos);
  if (p + 3 > e.size()) Fail(0x20);
  const int32_t cols = e[p] == 0 ? 256 : e[p];
  const int32_t rows = Word(e, p + 1);
  if (rows == 0) Fail(0x20);
  std::vector<uint8_t> out(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(p));
  out.push_back(static_cast<uint8_t>(cols - 1));
  PutWord(out, static_cast<uint32_t>(rows - 1));
  size_t q = p + 3;
  // Every value takes at least two bytes, so a count past the data stops at its end.
  for (int64_t i = 0, n = static_cast<int64_t>(cols) * rows; i < n; ++i) {
    if (q >= e.size()) Fail(0x20);
    const uint8_t type = e[q];
    switch (type) {
    case 0x00: case 0x01: case 0x04: case 0x10:
      if (q + 9 > e.size()) Fail(0x20);
      out.insert(out.end(), e.begin() + static_cast<std::ptrdiff_t>(q), e.begin() + static_cast<std::ptrdiff_t>(q + 9));
      q += 9;
      break;
    case 0x02: {
      if (q + 2 > e.size()) Fail(0x20);
      const size_t length = e[q + 1];
      if (q + 2 + length > e.size()) Fail(0x20);
      const std::u16string text = FEncoding->GetString(std::span<const uint8_t>(e).subspan(q + 2, length));
      out.push_back(0x02);
      PutWord(out, static_cast<uint32_t>(text.size()));
      PutChars(out, text);
      q += 2 + length;
      break;
    }
    default: Fail(type);
    }
  }
  FArrayPos = static_cast<int32_t>(out.size());
  out.insert(out.end(), e.begin() + static_cast<std::ptrdiff_t>(q), e.end());
  FExtra = std::move(out);
}

void TBiff5FormulaConverter::CopyToPtr(std::span<uint8_t> dest, int32_t destStart) const {
  if (destStart < 0 || static_cast<size_t>(destStart) + FTokens.size() + FExtra.size() != dest.size())
    XlsMessages::ThrowException(XlsErr::ErrInternal); // the result must fill the destination exactly
  std::copy(FTokens.begin(), FTokens.end(), dest.begin() + destStart);
  std::copy(FExtra.begin(), FExtra.end(), dest.begin() + destStart + static_cast<std::ptrdiff_t>(FTokens.size()));
}

void TBiff5FormulaConverter::AppendTo(std::vector<uint8_t>& dest) const {
  dest.insert(dest.end(), FTokens.begin(), FTokens.end());
  dest.insert(dest.end(), FExtra.begin(), FExtra.end());
}

} // namespace sarvex
