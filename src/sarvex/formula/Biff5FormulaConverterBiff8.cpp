// BIFF8 formula tokens written back in the BIFF5 layout of Pocket Excel files.
#include "sarvex/formula/Biff5FormulaConverter.h"

namespace sarvex {

namespace {

using Biff5Bytes::PutWord;
using Biff5Bytes::Word;

// The last row an old token can hold.
constexpr int32_t LastBiff5Row = 16383;

uint8_t FoldClass(uint8_t id) {
  if (id >= 0x60 && id <= 0x7D) return static_cast<uint8_t>(id - 0x40);
  if (id >= 0x40 && id <= 0x5D) return static_cast<uint8_t>(id - 0x20);
  return id;
}

// A BIFF8 row and column word as a BIFF5 row word (the relative flags in its top bits) and
// column byte; false for a row the older grid lacks.
bool OldAddress(uint16_t row, uint16_t col, uint16_t& oldRow, uint8_t& oldCol) {
  if (row > LastBiff5Row) return false;
  oldRow = static_cast<uint16_t>(row | (col & 0xC000));
  oldCol = static_cast<uint8_t>(col);
  return true;
}

} // namespace

std::unique_ptr<TFormulaErrorValue> TBiff5FormulaConverter::LoadBiff8(std::span<const uint8_t> data, int32_t start,
                                                                      const TSheetResolver& sheets) {
  FTokens.clear();
  FExtra.clear();
  const int32_t end = static_cast<int32_t>(data.size());
  int32_t pos = start < 0 ? end : start;
  auto fail = [](uint8_t id) { return std::make_unique<TFormulaErrorValue>(id); };
  while (pos < end) {
    const uint8_t id = data[static_cast<size_t>(pos)];
    const uint8_t base = FoldClass(id);
    // Bytes of the token from pos; false when the formula ends inside it.
    auto fits = [&](int32_t n) { return n >= 1 && n <= end - pos; };
    auto copy = [&](int32_t n) {
      if (!fits(n)) return false;
      FTokens.insert(FTokens.end(), data.begin() + pos, data.begin() + pos + n);
      pos += n;
      return true;
    };
    auto drop = [&](int32_t n) {
      if (!fits(n)) return false;
      pos += n;
      return true;
    };
    bool ok = false;
    if (id >= 0x80) return fail(id);
    switch (base) {
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
    case 0x15: case 0x16:
      ok = copy(1);
      break;
    case 0x17: // PtgStr stays a BIFF8 string: count, option byte, characters
      ok = fits(3) && copy(3 + data[static_cast<size_t>(pos) + 1] * ((data[static_cast<size_t>(pos) + 2] & 1) ? 2 : 1));
      break;
    case 0x19: { // PtgAttr: jumps would point wrong once tokens change size
      if (!fits(4)) return fail(id);
      const uint8_t options = data[static_cast<size_t>(pos) + 1];
      int32_t length = 4;
      if (options & 0x04) length += 2 * (Word(data, static_cast<size_t>(pos) + 2) + 1);
      ok = (options & 0x0E) ? drop(length) : copy(length);
      break;
    }
    case 0x1C: case 0x1D: ok = copy(2); break;
    case 0x1E: ok = copy(3); break;
    case 0x1F: ok = copy(9); break;
    case 0x21: ok = copy(3); break;
    case 0x22: ok = copy(4); break;
    // Memory tokens only measure the expression after them, which stays.
    case 0x26: case 0x27: case 0x28: ok = drop(7); break;
    case 0x29: case 0x2E: case 0x2F: ok = drop(3); break;
    case 0x23: // PtgName
      if (!fits(5)) return fail(id);
      FTokens.push_back(id);
      PutWord(FTokens, Word(data, static_cast<size_t>(pos) + 1));
      FTokens.insert(FTokens.end(), 12, 0);
      pos += 5;
      ok = true;
      break;
    case 0x39: // PtgNameX: the name index follows the reference index
      if (!fits(7)) return fail(id);
      FTokens.push_back(id);
      PutWord(FTokens, 0xFFFF);
      FTokens.insert(FTokens.end(), 8, 0);
      PutWord(FTokens, Word(data, static_cast<size_t>(pos) + 3));
      FTokens.insert(FTokens.end(), 12, 0);
      pos += 7;
      ok = true;
      break;
    case 0x24: case 0x2C: case 0x25: case 0x2D: case 0x3A: case 0x3B: case 0x3C: case 0x3D: {
      const bool area = base == 0x25 || base == 0x2D || base == 0x3B || base == 0x3D;
      const bool threeD = base >= 0x3A;
      const int32_t size = 1 + (threeD ? 2 : 0) + (area ? 8 : 4);
      if (!fits(size)) return fail(id);
      const size_t at = static_cast<size_t>(pos) + 1 + (threeD ? 2 : 0);
      std::vector<uint8_t> out{id};
      if (threeD) {
        int32_t first = 0, last = 0;
        if (!sheets || !sheets(Word(data, static_cast<size_t>(pos) + 1), first, last) || first < 0 || last < first ||
            last > 255)
          return fail(id);
        PutWord(out, 0xFFFF);
        out.insert(out.end(), 8, 0);
        PutWord(out, static_cast<uint32_t>(first));
        PutWord(out, static_cast<uint32_t>(last));
      }
      uint16_t row1 = 0, row2 = 0;
      uint8_t col1 = 0, col2 = 0;
      if (area) {
        if (!OldAddress(Word(data, at), Word(data, at + 4), row1, col1) ||
            !OldAddress(Word(data, at + 2), Word(data, at + 6), row2, col2))
          return fail(id);
        PutWord(out, row1);
        PutWord(out, row2);
        out.push_back(col1);
        out.push_back(col2);
      } else {
        if (!OldAddress(Word(data, at), Word(data, at + 2), row1, col1)) return fail(id);
        PutWord(out, row1);
        out.push_back(col1);
      }
      FTokens.insert(FTokens.end(), out.begin(), out.end());
      pos += size;
      ok = true;
      break;
    }
    case 0x2A: case 0x2B: { // reference errors carry no address
      const bool area = base == 0x2B;
      if (!fits(area ? 9 : 5)) return fail(id);
      FTokens.push_back(id);
      FTokens.insert(FTokens.end(), area ? 6 : 3, 0);
      pos += area ? 9 : 5;
      ok = true;
      break;
    }
    default: return fail(id); // shared-formula and table pointers, arrays and the rest
    }
    if (!ok) return fail(id);
  }
  return nullptr;
}

} // namespace sarvex
