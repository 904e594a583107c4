/*
 * Decodes and patches the packed fields of a format record directly in the caller's buffer.
 * Getters load a byte, word or double word at a fixed offset, then shift and mask out their bits;
 * setters replace a whole option word and leave the packing to the caller. Getters ending in 95
 * read the older layout, and the caller has to pick the matching set, since the class does not
 * check which one it was given.
 */
#pragma once
// Field access over the bytes of a BIFF8 (or BIFF5) XF record body, little-endian and in place.
// Every read and write is checked against the body.
#include <cstdint>
#include <span>

namespace sarvex {

class TXFDat {
public:
  // Only the view is kept: the bytes have to outlive this object, and setters change them.
  explicit TXFDat(std::span<uint8_t> data) : FData(data) {}

  int32_t Get_Font() const { return Word(0); }
  void Set_Font(int32_t value) { SetWord(0, value); }
  int32_t Get_Format() const { return Word(2); }
  void Set_Format(int32_t value) { SetWord(2, value); }
  int32_t Get_Options4() const { return Word(4); }
  void Set_Options4(int32_t value) { SetWord(4, value); }
  bool Get_IsStyle() const { return (Word(4) & 0x0004) != 0; }
  // The upper 12 bits; a word of 0x0014 gives parent 1 with the style bit set.
  int32_t Get_Parent() const { return (Word(4) >> 4) & 0x0FFF; }
  int32_t Get_Options6() const { return Word(6); }
  void Set_Options6(int32_t value) { SetWord(6, value); }
  int32_t Get_HAlign() const { return Word(6) & 0x07; }
  int32_t Get_VAlign() const { return (Word(6) >> 4) & 0x07; }
  int32_t Get_Options8() const { return Word(8); }
  void Set_Options8(int32_t value) { SetWord(8, value); }
  int32_t Get_Options10() const { return Word(10); }
  void Set_Options10(int32_t value) { SetWord(10, value); }
  void Set_Options12(int32_t value) { SetWord(12, value); }
  uint32_t Get_Options14() const { return Cardinal(14); }
  void Set_Options14(uint32_t value);
  int32_t Get_Options18() const { return Word(18); }
  void Set_Options18(int32_t value) { SetWord(18, value); }
  // The top six bits of the double word: 0x04000000 gives 1.
  int32_t Get_CellPattern() const { return static_cast<int32_t>(Cardinal(14) >> 26) & 0x3F; }
  // Two 7-bit indexes share this word: 0x20C0 holds 64 here and 65 in the background getter.
  int32_t Get_CellFgColorIndex() const { return Word(18) & 0x7F; }
  int32_t Get_CellBgColorIndex() const { return (Word(18) >> 7) & 0x7F; }
  // Reads four bytes from 12, though the two bits wanted lie at the top of the first word.
  int32_t Get_DiagonalStyle() const { return static_cast<int32_t>(Cardinal(12) >> 14) & 0x03; }
  int32_t GetBorderStyle(int32_t offset, int32_t shift) const { return (Byte(offset) >> shift) & 0x0F; }
  int32_t GetBorderColorIndex(int32_t offset, int32_t shift) const { return (Word(offset) >> shift) & 0x7F; }
  // The Ext forms load four bytes, for fields whose shift lies beyond a 16-bit word.
  int32_t GetBorderStyleExt(int32_t offset, int32_t shift) const {
    return static_cast<int32_t>(Cardinal(offset) >> shift) & 0x0F;
  }
  int32_t GetBorderColorIndexExt(int32_t offset, int32_t shift) const {
    return static_cast<int32_t>(Cardinal(offset) >> shift) & 0x7F;
  }
  int32_t GetBorderStyle95(int32_t offset, int32_t shift) const { return (Word(offset) >> shift) & 0x07; }
  int32_t Get_CellPattern95() const { return Word(10) & 0x3F; }
  int32_t Get_CellFgColorIndex95() const { return Word(8) & 0x7F; }
  int32_t Get_CellBgColorIndex95() const { return (Word(8) >> 7) & 0x7F; }

private:
  void Need(int32_t pos, int32_t width) const;
  int32_t Byte(int32_t pos) const;
  int32_t Word(int32_t pos) const;
  uint32_t Cardinal(int32_t pos) const;
  void SetWord(int32_t pos, int32_t value);

  std::span<uint8_t> FData;
};

} // namespace sarvex
