/*
 * Looks up paper sizes by number in a constant table sorted by that number. PaperSizeName and
 * Create both go through Find, a binary search, and Create then converts the row's width and
 * height from the row's unit to hundredths of an inch. For an unlisted number PaperSizeName
 * answers an empty view, but Create answers a size called Undefined with zero measures, the same
 * as for 0.
 */
#include "sarvex/core/PaperDimensions.h"

#include <algorithm>
#include <array>

#include "sarvex/core/TableText.h"

namespace sarvex {

namespace {

enum class TUnit : uint8_t { None, In, Mm };

// The names are held in the rows (TTableText): the table needs no relocating at program start.
struct TPaperEntry {
  // The number a TPaperSize is cast to for the search. The values have gaps, such as 48 and 49, so
  // it is not the row's index.
  int32_t Value;
  // 19 is the length of the longest names here, such as DblJapanesePostcard; a longer one needs a
  // larger size.
  TTableText<19> Name;
  TUnit Unit;
  // Not necessarily the shorter side: Tabloid is 11 by 17, Ledger 17 by 11.
  double Width;
  double Height;
};

// Sorted by value; widths first, in the unit given.
constexpr std::array Papers = std::to_array<TPaperEntry>({
    {0, u"Undefined", TUnit::None, 0, 0},
    {1, u"Letter", TUnit::In, 8.5, 11},
    {2, u"Lettersmall", TUnit::In, 8.5, 11},
    {3, u"Tabloid", TUnit::In, 11, 17},
    {4, u"Ledger", TUnit::In, 17, 11},
    {5, u"Legal", TUnit::In, 8.5, 14},
    {6, u"Statement", TUnit::In, 5.5, 8.5},
    {7, u"Executive", TUnit::In, 7.25, 10.5},
    {8, u"A3", TUnit::Mm, 297, 420},
    {9, u"A4", TUnit::Mm, 210, 297},
    {10, u"A4small", TUnit::Mm, 210, 297},
    {11, u"A5", TUnit::Mm, 148, 210},
    {12, u"B4_JIS", TUnit::Mm, 257, 364},
    {13, u"B5_JIS", TUnit::Mm, 182, 257},
    {14, u"Folio", TUnit::In, 8.5, 13},
    {15, u"Quarto", TUnit::Mm, 215, 275},
    {16, u"s10x14", TUnit::In, 10, 14},
    {17, u"s11x17", TUnit::In, 11, 17},
    {18, u"Note", TUnit::In, 8.5, 11},
    {19, u"Envelope9", TUnit::In, 3.875, 8.875},
    {20, u"Envelope10", TUnit::In, 4.125, 9.5},
    {21, u"Envelope11", TUnit::In, 4.5, 10.375},
    {22, u"Envelope12", TUnit::In, 4.75, 11},
    {23, u"Envelope14", TUnit::In, 5, 11.5},
    {24, u"C", TUnit::In, 17, 22},
    {25, u"D", TUnit::In, 22, 34},
    {26, u"E", TUnit::In, 34, 44},
    {27, u"EnvelopeDL", TUnit::Mm, 110, 220},
    {28, u"EnvelopeC5", TUnit::Mm, 162, 229},
    {29, u"EnvelopeC3", TUnit::Mm, 324, 458},
    {30, u"EnvelopeC4", TUnit::Mm, 229, 324},
    {31, u"EnvelopeC6", TUnit::Mm, 114, 162},
    {32, u"EnvelopeC6_C5", TUnit::Mm, 114, 229},
    {33, u"B4_ISO", TUnit::Mm, 250, 353},
    {34, u"B5_ISO", TUnit::Mm, 176, 250},
    {35, u"B6_ISO", TUnit::Mm, 125, 176},
    {36, u"EnvelopeItaly", TUnit::Mm, 110, 230},
    {37, u"EnvelopeMonarch", TUnit::In, 3.875, 7.5},
    {38, u"s63_4Envelope", TUnit::In, 3.625, 6.5},
    {39, u"USStandardFanfold", TUnit::In, 14.875, 11},
    {40, u"GermanStdFanfold", TUnit::In, 8.5, 12},
    {41, u"GermanLegalFanfold", TUnit::In, 8.5, 13},
    {42, u"B4_ISO_2", TUnit::Mm, 250, 353},
    {43, u"JapanesePostcard", TUnit::Mm, 100, 148},
    {44, u"s9x11", TUnit::In, 9, 11},
    {45, u"s10x11", TUnit::In, 10, 11},
    {46, u"s15x11", TUnit::In, 15, 11},
    {47, u"EnvelopeInvite", TUnit::Mm, 220, 220},
    {50, u"LetterExtra", TUnit::In, 9.5, 12},
    {51, u"LegalExtra", TUnit::In, 9.5, 15},
    {52, u"TabloidExtra", TUnit::In, 11.6875, 18},
    {53, u"A4Extra", TUnit::Mm, 235, 322},
    {54, u"LetterTransverse", TUnit::In, 8.5, 11},
    {55, u"A4Transverse", TUnit::Mm, 210, 297},
    {56, u"LetterExtraTransv", TUnit::In, 9.5, 12},
    {57, u"SuperA_A4", TUnit::Mm, 227, 356},
    {58, u"SuperB_A3", TUnit::Mm, 305, 487},
    {59, u"LetterPlus", TUnit::In, 8.5, 12.6875},
    {60, u"A4Plus", TUnit::Mm, 210, 330},
    {61, u"A5Transverse", TUnit::Mm, 148, 210},
    {62, u"B5_JIS_Transverse", TUnit::Mm, 182, 257},
    {63, u"A3Extra", TUnit::Mm, 322, 445},
    {64, u"A5Extra", TUnit::Mm, 174, 235},
    {65, u"B5_ISO_Extra", TUnit::Mm, 201, 276},
    {66, u"A2", TUnit::Mm, 420, 594},
    {67, u"A3Transverse", TUnit::Mm, 297, 420},
    {68, u"A3ExtraTransverse", TUnit::Mm, 322, 445},
    {69, u"DblJapanesePostcard", TUnit::Mm, 200, 148},
    {70, u"A6", TUnit::Mm, 105, 148},
    {75, u"LetterRotated", TUnit::In, 11, 8.5},
    {76, u"A3Rotated", TUnit::Mm, 420, 297},
    {77, u"A4Rotated", TUnit::Mm, 297, 210},
    {78, u"A5Rotated", TUnit::Mm, 210, 148},
    {79, u"B4_JIS_Rotated", TUnit::Mm, 364, 257},
    {80, u"B5_JIS_Rotated", TUnit::Mm, 257, 182},
    {81, u"JapanesePostcardRot", TUnit::Mm, 148, 100},
    {82, u"DblJapPostcardRot", TUnit::Mm, 148, 200},
    {83, u"A6Rotated", TUnit::Mm, 148, 105},
    {88, u"B6_JIS", TUnit::Mm, 128, 182},
    {89, u"B6_JIS_Rotated", TUnit::Mm, 182, 128},
    {90, u"s12x11", TUnit::In, 12, 11},
});

// Find relies on this order, so a row in the wrong place stops the build. Equal neighbours would
// pass, and the search would then find the first of them.
static_assert(std::ranges::is_sorted(Papers, {}, &TPaperEntry::Value));

const TPaperEntry* Find(TPaperSize value) {
  const auto v = static_cast<int32_t>(value);
  const auto* it = std::ranges::lower_bound(Papers, v, {}, &TPaperEntry::Value);
  // lower_bound stops at the first value not below v, which need not be v: 48 lands on the row for
  // 50 and gives null. Above 90 it returns the end, which must be ruled out before the row is
  // read.
  return it != Papers.end() && it->Value == v ? it : nullptr;
}

double ToHundredths(TUnit unit, double x) {
  switch (unit) {
  // Letter, 8.5 by 11 inches, becomes 850 by 1100.
  case TUnit::In: return x * 100;
  case TUnit::Mm: return TPaperDimensions::mm(x);
  case TUnit::None: break;
  }
  return 0;
}

} // namespace

std::u16string_view PaperSizeName(TPaperSize value) {
  const TPaperEntry* e = Find(value);
  // The view refers to the text inside the constant table, so it stays valid after the call. An
  // empty one tells an unlisted number from 0, whose name is Undefined.
  return e ? e->Name : std::u16string_view();
}

TPaperDimensions TPaperDimensions::Create(TPaperSize paperSize) {
  const TPaperEntry* e = Find(paperSize);
  if (!e) return {u"Undefined", 0, 0};
  return {std::u16string(e->Name), ToHundredths(e->Unit, e->Width), ToHundredths(e->Unit, e->Height)};
}

} // namespace sarvex
