/*
 * Converts cell and style formats between TVevFormat, the in-memory TXFRecord and the XF bodies of
 * several file formats. A record holds indexes into the shared font, number format, border and
 * pattern tables of TXFGlobals, so it has meaning only together with those tables. On reading, a
 * Load function unpacks the body with palette colours, and AddExt then replaces them with the full
 * colours of the XFEXT record. On writing, SaveToBiff8 packs the nearest older equivalent and
 * SaveXFExt adds what the 20 bytes cannot hold. The colour caches link both directions: AddExt
 * fills them and SaveToBiff8 hands them to the colour lookup.
 */
#include "sarvex/records/XFRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/Biff8GradientConverter.h"
#include "sarvex/styles/BuiltInStyles.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/styles/UsedColorDictionary.h"

namespace sarvex {

namespace {

// Reads two bytes, low byte first, with no bounds check; the callers test the body size
// beforehand.
uint32_t Word(std::span<const uint8_t> b, size_t pos) { return b[pos] | (b[pos + 1] << 8); }
uint32_t Dword(std::span<const uint8_t> b, size_t pos) { return Word(b, pos) | (Word(b, pos + 2) << 16); }
void XFRecordPutWord(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<uint8_t>(v);
  b[pos + 1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  XFRecordPutWord(b, pos, v & 0xFFFF);
  XFRecordPutWord(b, pos + 2, v >> 16);
}

TVevOneBorder Side(int32_t style, int32_t colorIndex) {
  return TVevOneBorder::Create(static_cast<TVevBorderStyle>(style), TExcelColor::FromBiff8ColorIndex(colorIndex));
}

// Link flag n of the attribute bits (bit set: the group is the format's own).
void ReadLinks(TLinkedStyle& links, uint32_t bits) {
  links.NumberFormatFromStyle = (bits & 1) == 0;
  links.FontFromStyle = (bits & 2) == 0;
  links.AlignmentFromStyle = (bits & 4) == 0;
  links.BorderFromStyle = (bits & 8) == 0;
  links.FillFromStyle = (bits & 16) == 0;
  links.ProtectionFromStyle = (bits & 32) == 0;
  links.AutoLinks = false;
}

// The inverse of ReadLinks: a set bit means the format has its own value, so a format linked to
// its style in all six groups writes 0. AutoLinks has no bit in the file.
uint32_t WriteLinks(const TLinkedStyle& links) {
  return (links.NumberFormatFromStyle ? 0 : 1) | (links.FontFromStyle ? 0 : 2) | (links.AlignmentFromStyle ? 0 : 4) |
         (links.BorderFromStyle ? 0 : 8) | (links.FillFromStyle ? 0 : 16) | (links.ProtectionFromStyle ? 0 : 32);
}

// The result is cut to 7 bits because the callers pack it next to other fields, where a larger
// number would spill into its neighbour. The cache is used only when there is a workbook whose
// palette it can be checked against.
int32_t ColorIndex(const TExcelColor& color, TExcelFile* workbook, TAutomaticColor kind, TColorIndexCache& cache) {
  const int32_t index = workbook ? color.GetBiff8ColorIndex(workbook, kind, cache) : color.GetBiff8ColorIndex(nullptr, kind);
  return index & 0x7F;
}

int32_t BorderColorIndex(const TVevOneBorder& side, TExcelFile* workbook, TColorIndexCache& cache) {
  const int32_t index = ColorIndex(side.Color, workbook, TAutomaticColor::DefaultForeground, cache);
  // A side that has a line but whose colour comes out as index 0 is written with 0x40 instead. A
  // side without a line keeps 0.
  return side.Style != TVevBorderStyle::None && index == 0 ? 0x40 : index;
}

// In pieces an enciphering stream takes in one call.
void WriteZeros(IDataStream& stream, int32_t count) {
  static constexpr uint8_t zeros[16] = {};
  while (count > 0) {
    // A count of 12 goes out in one call, and 32 in two calls of 16. A count of zero or less
    // writes nothing.
    const int32_t n = std::min(count, 16);
    stream.WriteMem(zeros, n);
    count -= n;
  }
}

// Writes the low half first and then the high half, so the eight bytes appear in the little-endian
// order the file uses.
void WriteDouble(IDataStream& stream, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  stream.Write32(static_cast<uint32_t>(bits));
  stream.Write32(static_cast<uint32_t>(bits >> 32));
}

// The 32-bit colour value of an extension property: red, green, blue, 0xFF for RGB; the theme
// number for a theme colour.
uint32_t SpecialColorValue(const TExcelColor& color) {
  if (color.ColorType() == TColorType::RGB) {
    const uint32_t rgb = color.RGB();
    // Swaps red and blue: 0x112233 becomes 0xFF332211, whose bytes, lowest first, are 11, 22, 33,
    // FF.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
  }
  return static_cast<uint32_t>(static_cast<int32_t>(color.Theme()));
}

void TraceBadProperty(int32_t recordId, int32_t position) {
  // Without a listener the function returns before any of the message text is built. The four
  // lookups below print the record id as hexadecimal digits, so 0x087D reads as 087D.
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TRecoveryInvalidRecordProperty>(
      u"A property of record " + std::u16string(1, u"0123456789ABCDEF"[(recordId >> 12) & 15]) +
          std::u16string(1, u"0123456789ABCDEF"[(recordId >> 8) & 15]) +
          std::u16string(1, u"0123456789ABCDEF"[(recordId >> 4) & 15]) +
          std::u16string(1, u"0123456789ABCDEF"[recordId & 15]) +
          u" is shorter than its header or runs past the record; the rest of the record was not read.",
      recordId, position));
}

} // namespace

const std::array<uint8_t, 20> TXFRecord::DefaultOutlineBody = {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20,
                                                               0x00, 0x00, 0xF4, 0x00, 0x00, 0x00, 0x00,
                                                               0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};

// Takes ownership of the record and returns its position, which is the number that cell formats
// store as Parent.
int32_t TXFGlobals::AddStyleFormat(std::unique_ptr<TXFRecord> record) {
  StyleXF->Add(std::move(record));
  return StyleXF->Get_Count() - 1;
}

void TXFRecord::Init(int32_t id) {
  Id = id;
  LinkedStyle = TLinkedStyle::Create();
  LinkedStyle.AutoLinks = false;
}

// A style keeps the number found in the file. A cell format's parent is a position in the file's
// single XF list, so with a map it is translated to a position in the separate list of styles.
// IsStyle must already be set when this is called.
void TXFRecord::ReadParent(int32_t fileParent, const TBiff8XFMap* map) {
  Parent = IsStyle || !map ? fileParent : map->GetStyleXF2007(fileParent);
}

// Unpacks the 20-byte body field by field. Borders and fill are added to the shared lists and the
// record keeps just the returned indexes. The colours are palette entries at this stage; AddExt
// may replace them later.
std::unique_ptr<TXFRecord> TXFRecord::LoadFromBiff8(std::span<const uint8_t> body, TBorderList& borders,
                                                    TPatternList& patterns, const TBiff8XFMap* map) {
  // This one test covers the unchecked reads below, the last of which ends at byte 20.
  if (body.size() < 20) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::unique_ptr<TXFRecord> r(new TXFRecord());
  r->FontIndex = static_cast<int32_t>(Word(body, 0));
  r->FormatIndex = static_cast<int32_t>(Word(body, 2));
  // Each name gives the offset in the body. All are 16-bit words except o14, which takes four
  // bytes because the top, bottom and diagonal border fields and the fill pattern share them.
  const uint32_t o4 = Word(body, 4), o6 = Word(body, 6), o8 = Word(body, 8), o10 = Word(body, 10),
                 o12 = Word(body, 12), o14 = Dword(body, 14), o18 = Word(body, 18);
  r->Protection.Locked = (o4 & 1) != 0;
  r->Protection.Hidden = (o4 & 2) != 0;
  r->IsStyle = (o4 & 4) != 0;
  r->QuotePrefix = (o4 & 8) != 0;
  // Has to follow the reading of IsStyle, which decides whether the number is mapped. The parent
  // is the upper 12 bits of the word.
  r->ReadParent(static_cast<int32_t>(o4 >> 4), map);
  // As an example, 0x0029 in this word gives horizontal alignment 1, wrapped text (8) and vertical
  // alignment 2 (0x20), with rotation 0 from the high byte.
  r->Alignment.HAlignment = static_cast<THVevAlignment>(o6 & 7);
  r->Alignment.WrapText = (o6 & 8) != 0;
  r->Alignment.VAlignment = static_cast<TVVevAlignment>((o6 >> 4) & 7);
  r->Alignment.JustLast = (o6 & 0x80) != 0;
  r->Alignment.Rotation = static_cast<uint8_t>(o6 >> 8);
  r->Alignment.Indent = static_cast<uint8_t>(o8 & 15);
  r->Alignment.ShrinkToFit = (o8 & 16) != 0;
  r->Alignment.ReadingOrder = static_cast<TVevReadingOrder>((o8 >> 6) & 3);
  // The six link flags are the top bits of the word, so the shift brings the number format flag to
  // bit 0, where ReadLinks expects it.
  ReadLinks(r->LinkedStyle, o8 >> 10);
  TVevBorders b = TVevBorders::Create();
  // Line styles take 4 bits each and colours 7 bits each. The left and right colours are in the
  // word at 12, together with the direction of the diagonal; the other three colours and the
  // diagonal's line style are in the four bytes at 14.
  b.Left = Side(o10 & 15, o12 & 0x7F);
  b.Right = Side((o10 >> 4) & 15, (o12 >> 7) & 0x7F);
  b.Top = Side((o10 >> 8) & 15, o14 & 0x7F);
  b.Bottom = Side((o10 >> 12) & 15, (o14 >> 7) & 0x7F);
  b.Diagonal = Side((o14 >> 21) & 15, (o14 >> 14) & 0x7F);
  b.DiagonalStyle = static_cast<TVevDiagonalBorder>((o12 >> 14) & 3);
  r->BorderIndex = borders.Add(b);
  TVevFillPattern fill = TVevFillPattern::Create();
  // Pattern numbers in the file are one lower than those of the enumeration, so 1 in the file
  // becomes 2 here. SaveToBiff8 subtracts the one again.
  fill.Pattern = static_cast<TVevPatternStyle>(((o14 >> 26) & 0x3F) + 1);
  fill.FgColor = TExcelColor::FromBiff8ColorIndex(o18 & 0x7F);
  fill.BgColor = TExcelColor::FromBiff8ColorIndex((o18 >> 7) & 0x7F);
  r->PatternIndex = patterns.Add(fill);
  r->PivotButton = (o18 & 0x4000) != 0;
  return r;
}

// Reads the older 16-byte body. It has the same first three words as the 20-byte one but packs the
// rest differently. Fields that are not set here, such as the quote prefix, the indent and the
// diagonal border, keep their default values.
std::unique_ptr<TXFRecord> TXFRecord::LoadFromBiff5(std::span<const uint8_t> body, TBorderList& borders,
                                                    TPatternList& patterns, const TBiff8XFMap* map) {
  if (body.size() < 16) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::unique_ptr<TXFRecord> r(new TXFRecord());
  r->FontIndex = static_cast<int32_t>(Word(body, 0));
  r->FormatIndex = static_cast<int32_t>(Word(body, 2));
  const uint32_t o4 = Word(body, 4), o6 = body[6], o7 = body[7], o8 = Word(body, 8), o10 = Word(body, 10),
                 o12 = Word(body, 12), o14 = Word(body, 14);
  r->Protection.Locked = (o4 & 1) != 0;
  r->Protection.Hidden = (o4 & 2) != 0;
  r->IsStyle = (o4 & 4) != 0;
  r->ReadParent(static_cast<int32_t>(o4 >> 4), map);
  r->Alignment.HAlignment = static_cast<THVevAlignment>(o6 & 7);
  r->Alignment.WrapText = (o6 & 8) != 0;
  r->Alignment.VAlignment = static_cast<TVVevAlignment>((o6 >> 4) & 7);
  // Only four orientations exist in this format, so its 2-bit code is turned into a rotation
  // value: code 2 becomes 90 and code 3 becomes 180. Code 1 becomes 255, the value that Wraps
  // tests for.
  static constexpr uint8_t rotations[4] = {0, 255, 90, 180};
  r->Alignment.Rotation = rotations[o7 & 3];
  // The two lowest bits of this byte were the orientation; the six above them are the link flags
  // in the order ReadLinks takes.
  ReadLinks(r->LinkedStyle, o7 >> 2);
  TVevBorders b = TVevBorders::Create();
  // Line styles have 3 bits here instead of 4. The bottom colour is the upper 7 bits of the word
  // at 10, which is why byte 11 is shifted by one; the top colour lies the same way in byte 13.
  b.Bottom = Side((o10 >> 6) & 7, body[11] >> 1);
  b.Top = Side(o12 & 7, body[13] >> 1);
  b.Left = Side((o12 >> 3) & 7, o14 & 0x7F);
  b.Right = Side((o12 >> 6) & 7, (o14 >> 7) & 0x7F);
  r->BorderIndex = borders.Add(b);
  TVevFillPattern fill = TVevFillPattern::Create();
  fill.Pattern = static_cast<TVevPatternStyle>((o10 & 0x3F) + 1);
  fill.FgColor = TExcelColor::FromBiff8ColorIndex(o8 & 0x7F);
  fill.BgColor = TExcelColor::FromBiff8ColorIndex((o8 >> 7) & 0x7F);
  r->PatternIndex = patterns.Add(fill);
  return r;
}

// Builds a record from a complete format, adding its font, number format, borders and fill to the
// tables in globals and keeping the indexes. The tables therefore change even if the caller drops
// the record. A cell format also needs its parent style, which is looked up by name.
TXFRecord::TXFRecord(const TVevFormat& format, bool replaceFont0, TXFGlobals& globals, bool createMissingStyle) {
  Init(RecordId);
  const TVevFont font = format.Font.IsNull() ? TVevFont::Create() : format.Font;
  // Replacing font 0 changes the entry that other records may already point to, so the workbook's
  // default font changes with it. An empty font table gets the font as its first entry instead.
  if (replaceFont0) {
    FontIndex = 0;
    if (globals.Fonts->Get_Count() == 0)
      globals.Fonts->Add(std::make_unique<TFontRecord>(font));
    else
      globals.Fonts->SetFont(0, font);
  } else {
    FontIndex = globals.Fonts->AddFont(font);
  }
  FormatIndex = globals.Formats->AddFormat(format.Format);
  if (format.IsStyle) {
    Parent = StyleParent;
  } else {
    const std::u16string parentName = format.Get_NotNullParentStyle();
    Parent = globals.Styles->GetStyle(parentName);
    // A name that is not found, or that points outside the list of styles, falls back to style 0.
    // With createMissingStyle the built-in style of that name is added and becomes the parent
    // instead.
    if (Parent < 0 || !globals.StyleXF || Parent >= globals.StyleXF->Get_Count()) {
      Parent = 0;
      if (createMissingStyle) Parent = AddBuiltIntStyle(globals, parentName);
    }
  }
  BorderIndex = globals.Borders->Add(format.Borders.IsNull() ? TVevBorders::Create() : format.Borders);
  PatternIndex = globals.Patterns->Add(format.FillPattern);
  IsStyle = format.IsStyle;
  Alignment.HAlignment = format.HAlignment;
  Alignment.VAlignment = format.VAlignment;
  Protection.Locked = format.Locked;
  Protection.Hidden = format.Hidden;
  Alignment.WrapText = format.WrapText;
  Alignment.ShrinkToFit = format.ShrinkToFit;
  QuotePrefix = format.QuotePrefix;
  Alignment.Rotation = format.Rotation;
  Alignment.ReadingOrder = format.ReadingOrder;
  Alignment.Indent = format.Indent;
  LinkedStyle = format.LinkedStyle;
  // With AutoLinks each group is linked to the parent only if its values are the same there. A
  // format that differs from its parent in wrapping alone gets its own alignment while its other
  // five groups stay linked. When there is no parent to compare with, the links given in the
  // format stand.
  if (!IsStyle && format.LinkedStyle.AutoLinks && globals.StyleXF && Parent >= 0 &&
      Parent < globals.StyleXF->Get_Count()) {
    const TXFRecord& p = *globals.StyleXF->Get_Item(Parent);
    LinkedStyle.AlignmentFromStyle = Alignment.HAlignment == p.Alignment.HAlignment &&
                                     Alignment.WrapText == p.Alignment.WrapText &&
                                     Alignment.VAlignment == p.Alignment.VAlignment &&
                                     Alignment.JustLast == p.Alignment.JustLast &&
                                     Alignment.Rotation == p.Alignment.Rotation &&
                                     Alignment.Indent == p.Alignment.Indent &&
                                     Alignment.ShrinkToFit == p.Alignment.ShrinkToFit &&
                                     Alignment.ReadingOrder == p.Alignment.ReadingOrder;
    // Borders and fills are compared by content, so equal entries at different positions still
    // count as linked. Fonts and number formats below are compared by index.
    LinkedStyle.BorderFromStyle =
        globals.Borders->Get_Item(BorderIndex).Equals(globals.Borders->Get_Item(p.BorderIndex));
    LinkedStyle.FillFromStyle =
        globals.Patterns->Get_Item(PatternIndex).Equals(globals.Patterns->Get_Item(p.PatternIndex));
    LinkedStyle.FontFromStyle = FontIndex == p.FontIndex;
    LinkedStyle.NumberFormatFromStyle = FormatIndex == p.FormatIndex;
    LinkedStyle.ProtectionFromStyle = Protection == p.Protection;
  }
  // AutoLinks is a request to this constructor, not a property of the stored record, so it is
  // cleared whether or not the comparison was made.
  LinkedStyle.AutoLinks = false;
}

// For callers that already have the table indexes: nothing is looked up or added, and the indexes
// are not checked. A style gets the fixed style parent and no quote prefix, whatever was passed
// in.
TXFRecord::TXFRecord(int32_t fontIndex, int32_t formatIndex, int32_t patternIndex, int32_t borderIndex, bool isStyle,
                     int32_t parent, THVevAlignment hAlignment, TVVevAlignment vAlignment, bool locked, bool hidden,
                     bool wrapText, bool shrinkToFit, bool quotePrefix, uint8_t rotation, TVevReadingOrder readOrder,
                     uint8_t indent, bool pivotButton, const TLinkedStyle& linkedStyle) {
  Init(RecordId);
  FontIndex = fontIndex;
  FormatIndex = formatIndex;
  PatternIndex = patternIndex;
  BorderIndex = borderIndex;
  IsStyle = isStyle;
  Parent = isStyle ? StyleParent : parent;
  QuotePrefix = isStyle ? false : quotePrefix;
  Alignment.HAlignment = hAlignment;
  Alignment.VAlignment = vAlignment;
  Protection.Locked = locked;
  Protection.Hidden = hidden;
  Alignment.WrapText = wrapText;
  Alignment.ShrinkToFit = shrinkToFit;
  Alignment.Rotation = rotation;
  Alignment.ReadingOrder = readOrder;
  Alignment.Indent = indent;
  PivotButton = pivotButton;
  LinkedStyle = linkedStyle;
  LinkedStyle.AutoLinks = false;
}

// Turns a stored font index into a position in the font list. File numbering leaves out 4, so
// index 5 is position 4, while 0 to 3 stay as they are. An index outside the list gives 0, also
// for an empty list, so callers test the font count before fetching the entry.
int32_t TXFRecord::GetActualFontIndex(const TFontRecordList& fonts) const {
  const int32_t position = FontIndex >= 4 ? FontIndex - 1 : FontIndex;
  return position < 0 || position >= fonts.Get_Count() ? 0 : position;
}

// The way back from table indexes to a complete format. A border or pattern index outside its
// table leaves the default of TVevFormat in place instead of raising an error. JustLast and
// PivotButton are not passed on, so they do not survive a trip through TVevFormat.
TVevFormat TXFRecord::VevFormat(const TStyleRecordList& styles, const TFontRecordList& fonts,
                                const TFormatRecordList& formats, const TBorderList& borders,
                                const TPatternList& patterns) const {
  TVevFormat f = TVevFormat::Create();
  if (BorderIndex >= 0 && BorderIndex < borders.Get_Count()) f.Borders = borders.Get_Item(BorderIndex).Clone();
  if (PatternIndex >= 0 && PatternIndex < patterns.Get_Count()) f.FillPattern = patterns.Get_Item(PatternIndex).Clone();
  if (fonts.Get_Count() > 0) f.Font = fonts.Get_Item(GetActualFontIndex(fonts))->VevFont();
  f.Format = formats.Format(FormatIndex);
  f.HAlignment = Alignment.HAlignment;
  f.VAlignment = Alignment.VAlignment;
  f.WrapText = Alignment.WrapText;
  f.ShrinkToFit = Alignment.ShrinkToFit;
  f.Rotation = Alignment.Rotation;
  f.Indent = Alignment.Indent;
  f.ReadingOrder = Alignment.ReadingOrder;
  f.Locked = Protection.Locked;
  f.Hidden = Protection.Hidden;
  f.IsStyle = IsStyle;
  f.LinkedStyle = LinkedStyle;
  f.QuotePrefix = QuotePrefix;
  // Styles have no parent, so theirs is an empty name.
  f.Parent = IsStyle ? std::u16string() : styles.GetStyleNameFromXF(Parent);
  return f;
}

// Justified and distributed text is broken into lines in either direction, even when the wrap flag
// is off.
bool TXFRecord::Get_WillWrap() const {
  return Alignment.WrapText || Alignment.HAlignment == THVevAlignment::Justify ||
         Alignment.HAlignment == THVevAlignment::Distributed || Alignment.VAlignment == TVVevAlignment::Justify ||
         Alignment.VAlignment == TVVevAlignment::Distributed;
}

// Adds two cases to Get_WillWrap: the horizontal alignment the caller asks about, and rotation
// 255.
bool TXFRecord::Wraps(THVevAlignment alignment) const {
  return Alignment.HAlignment == alignment || Get_WillWrap() || Alignment.Rotation == 255;
}

// A solid fill paints the cell with its foreground colour, so an automatic foreground there has to
// mean the window background. Gradients follow the same rule because they are saved as solid
// fills. GetDefaultBgAutoColor is the mirror image and must be changed together with this one.
TAutomaticColor TXFRecord::GetDefaultFgAutoColor(TVevPatternStyle pattern) {
  return pattern == TVevPatternStyle::Solid || pattern == TVevPatternStyle::Gradient
             ? TAutomaticColor::DefaultBackground
             : TAutomaticColor::DefaultForeground;
}

TAutomaticColor TXFRecord::GetDefaultBgAutoColor(TVevPatternStyle pattern) {
  return pattern == TVevPatternStyle::Solid || pattern == TVevPatternStyle::Gradient
             ? TAutomaticColor::DefaultForeground
             : TAutomaticColor::DefaultBackground;
}

// Packs the record into the 20-byte layout that LoadFromBiff8 reads. Values that do not fit are
// reduced to the nearest thing the layout can hold, and SaveXFExt writes the full values
// separately.
std::vector<uint8_t> TXFRecord::SaveToBiff8(TExcelFile* workbook, const TXFGlobals* globals,
                                            std::span<const int32_t> styleMap) const {
  std::vector<uint8_t> body(20, 0);
  XFRecordPutWord(body, 0, static_cast<uint32_t>(FontIndex));
  XFRecordPutWord(body, 2, static_cast<uint32_t>(FormatIndex));
  // Styles are written with the fixed style parent, and so are cell formats when there is no style
  // map. Otherwise the map gives the position of the parent in the file: with a map of 0, 15, 16,
  // a Parent of 2 is written as 16. A parent outside the map becomes 0.
  int32_t parent = StyleParent;
  if (!IsStyle && !styleMap.empty())
    parent = Parent >= 0 && static_cast<size_t>(Parent) < styleMap.size() ? styleMap[static_cast<size_t>(Parent)] : 0;
  XFRecordPutWord(body, 4,
          (Protection.Locked ? 1u : 0u) | (Protection.Hidden ? 2u : 0u) | (IsStyle ? 4u : 0u) |
              (QuotePrefix ? 8u : 0u) | (static_cast<uint32_t>(parent & 0xFFF) << 4));
  XFRecordPutWord(body, 6,
          (static_cast<uint32_t>(Alignment.HAlignment) & 7) | (Alignment.WrapText ? 8u : 0u) |
              ((static_cast<uint32_t>(Alignment.VAlignment) & 7) << 4) | (Alignment.JustLast ? 0x80u : 0u) |
              (static_cast<uint32_t>(Alignment.Rotation) << 8));
  // The indent field has 4 bits, so an indent of 20 is written as 15 here. NeedsXFExt then reports
  // that an extension is needed, and the extension carries the 20.
  XFRecordPutWord(body, 8,
          std::min<uint32_t>(Alignment.Indent, 15) | (Alignment.ShrinkToFit ? 16u : 0u) |
              ((static_cast<uint32_t>(Alignment.ReadingOrder) & 3) << 6) | (WriteLinks(LinkedStyle) << 10));

  // Falls back to the default borders when there are no tables or the index lies outside them, so
  // the body can still be written.
  const TVevBorders borders = globals && globals->Borders && BorderIndex >= 0 &&
                                      BorderIndex < globals->Borders->Get_Count()
                                  ? globals->Borders->Get_Item(BorderIndex)
                                  : TVevBorders::Create();
  const auto style = [](const TVevOneBorder& side) { return static_cast<uint32_t>(side.Style) & 15; };
  XFRecordPutWord(body, 10, style(borders.Left) | (style(borders.Right) << 4) | (style(borders.Top) << 8) |
                        (style(borders.Bottom) << 12));
  // Each side has its own colour cache, because each side may have been read with a different
  // palette index.
  XFRecordPutWord(body, 12,
          static_cast<uint32_t>(BorderColorIndex(borders.Left, workbook, LeftColorCache)) |
              (static_cast<uint32_t>(BorderColorIndex(borders.Right, workbook, RightColorCache)) << 7) |
              ((static_cast<uint32_t>(borders.DiagonalStyle) & 3) << 14));

  const TVevFillPattern fill = globals && globals->Patterns && PatternIndex >= 0 &&
                                       PatternIndex < globals->Patterns->Get_Count()
                                   ? globals->Patterns->Get_Item(PatternIndex)
                                   : TVevFillPattern::Create();
  // Undoes the one that LoadFromBiff8 adds. The lower limit keeps a pattern value of 0 from
  // turning into -1, which the mask would make 63.
  uint32_t pattern = static_cast<uint32_t>(std::max(static_cast<int32_t>(fill.Pattern) - 1, 0)) & 0x3F;
  TExcelColor fg = fill.FgColor, bg = fill.BgColor;
  // This layout has no gradients, so one is written as a solid fill in the colour of its first
  // stop. The gradient itself goes into the extension record, and AddExt relies on this choice
  // when it caches the first stop's colour.
  if (fill.Pattern == TVevPatternStyle::Gradient) {
    pattern = 1;
    bg = TExcelColor::Automatic();
    const IExcelGradient* gradient = fill.Get_Gradient();
    if (gradient && !gradient->Stops().empty()) fg = gradient->Stops()[0].Color;
  }
  // Bit 25 of the word at 14 announces that an extension record exists for this format. It is set
  // for cell formats only, and the caller has to write the matching record.
  const bool ext = !IsStyle && globals && NeedsXFExt(*globals);
  PutDword(body, 14,
           static_cast<uint32_t>(BorderColorIndex(borders.Top, workbook, TopColorCache)) |
               (static_cast<uint32_t>(BorderColorIndex(borders.Bottom, workbook, BottomColorCache)) << 7) |
               (static_cast<uint32_t>(BorderColorIndex(borders.Diagonal, workbook, DiagonalColorCache)) << 14) |
               ((static_cast<uint32_t>(borders.Diagonal.Style) & 15) << 21) | (ext ? 1u << 25 : 0u) |
               (pattern << 26));
  // The automatic colours are chosen by the real pattern, not by the replaced number, so a
  // gradient is treated as solid here too.
  XFRecordPutWord(body, 18,
          static_cast<uint32_t>(ColorIndex(fg, workbook, GetDefaultFgAutoColor(fill.Pattern), FgColorCache)) |
              (static_cast<uint32_t>(ColorIndex(bg, workbook, GetDefaultBgAutoColor(fill.Pattern), BgColorCache))
               << 7) |
              (PivotButton ? 0x4000u : 0u));
  return body;
}

// Writes the record and adds its body, without the header, to the checksum. The caller passes the
// same crc through all XF records in the order they are written and then gives it to
// TXFCRCRecord::Save; a record written without updating it would make the total wrong.
void TXFRecord::SaveToStream(IDataStream& dataStream, TExcelFile* workbook, const TXFGlobals* globals, uint32_t& crc,
                             std::span<const int32_t> styleMap) const {
  const std::vector<uint8_t> body = SaveToBiff8(workbook, globals, styleMap);
  dataStream.WriteHeader(RecordId, 20);
  dataStream.Write(body, 20);
  TXFCRCRecord::UpdateCRC(body, crc);
}

void TXFRecord::SaveDefaultOutline(IDataStream& dataStream, uint32_t& crc) {
  dataStream.WriteHeader(RecordId, 20);
  dataStream.Write(DefaultOutlineBody, 20);
  // The fixed body counts in the checksum just like a body built from a record.
  TXFCRCRecord::UpdateCRC(DefaultOutlineBody, crc);
}

// The general save call has no room for the checksum and the style map, so reaching it is an
// internal error. The overload with those arguments is the one to use.
void TXFRecord::SaveToStream(IDataStream&, TSaveData&, int32_t) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}

// Writes the Pocket Excel form of the format. Its fields and flag bits differ from those of
// SaveToBiff8, so nothing is shared with that layout. Only the four outer borders are stored, as
// one presence bit and one colour each, without their line styles.
void TXFRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData& saveData) const {
  const TXFGlobals* globals = saveData.XFGlobals;
  TExcelFile* workbook = saveData.Get_Workbook();
  pxlStream.WriteByte(0xE0);
  pxlStream.Write16(static_cast<uint16_t>(FontIndex > 4 ? FontIndex - 1 : FontIndex));
  int32_t pxlFormat = 0;
  // This format numbers its number formats separately, so the index is turned into the format text
  // and looked up again. Without a format table 0 is written.
  if (globals && globals->Formats) pxlFormat = globals->Formats->GetPxlIndex(globals->Formats->Format(FormatIndex));
  pxlStream.Write16(static_cast<uint16_t>(pxlFormat));
  static constexpr uint8_t Unused[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  pxlStream.Write(Unused, 0, 4);
  pxlStream.Write16(static_cast<uint16_t>((Protection.Locked ? 2 : 0) | (Protection.Hidden ? 4 : 0) | (QuotePrefix ? 8 : 0)));

  const TVevBorders borders = globals && globals->Borders && BorderIndex >= 0 &&
                                      BorderIndex < globals->Borders->Get_Count()
                                  ? globals->Borders->Get_Item(BorderIndex)
                                  : TVevBorders::Create();
  const auto present = [](const TVevOneBorder& side) { return side.Style != TVevBorderStyle::None; };
  // The bit order of the sides is top, left, bottom, right, the same order in which their colours
  // are written at the end.
  const uint32_t sides = (present(borders.Top) ? 1u : 0u) | (present(borders.Left) ? 2u : 0u) |
                         (present(borders.Bottom) ? 4u : 0u) | (present(borders.Right) ? 8u : 0u);
  // Horizontal alignment 2 with wrapping gives 0xA, vertical alignment 1 is stored one higher as
  // 0x20, and a top border alone adds 0x100, which makes 0x12A in total.
  const uint32_t alignment = ((static_cast<uint32_t>(Alignment.HAlignment) + (Alignment.WrapText ? 8u : 0u)) & 0xF) |
                             (((static_cast<uint32_t>(Alignment.VAlignment) & 3) + 1) << 4) | (sides << 8);
  pxlStream.Write16(static_cast<uint16_t>(alignment));
  pxlStream.Write16(0x00FF);

  const TVevFillPattern fill = globals && globals->Patterns && PatternIndex >= 0 &&
                                       PatternIndex < globals->Patterns->Get_Count()
                                   ? globals->Patterns->Get_Item(PatternIndex)
                                   : TVevFillPattern::Create();
  // Both the value 0 and None count as no fill and are written as 0x00FF instead of a colour
  // index.
  const bool noFill = static_cast<int32_t>(fill.Pattern) == 0 || fill.Pattern == TVevPatternStyle::None;
  // 22 bytes after the id, as the reader takes them: the border colours follow the fill word.
  pxlStream.Write16(noFill ? 0x00FF : fill.FgColor.GetPxlColorIndex(workbook));
  pxlStream.WriteByte(borders.Top.Color.GetPxlColorIndex(workbook));
  pxlStream.WriteByte(borders.Left.Color.GetPxlColorIndex(workbook));
  pxlStream.WriteByte(borders.Bottom.Color.GetPxlColorIndex(workbook));
  pxlStream.WriteByte(borders.Right.Color.GetPxlColorIndex(workbook));
  pxlStream.Write16(0);
}

// FutureStorage has to go through Clone, so the members are listed by hand. A field added to the
// class must be added here as well, or copies will silently have its default value.
TXFRecord::TXFRecord(const TXFRecord& other)
    : TBaseRecord(other), Id(other.Id), FontIndex(other.FontIndex), BorderIndex(other.BorderIndex),
      PatternIndex(other.PatternIndex), FormatIndex(other.FormatIndex), QuotePrefix(other.QuotePrefix),
      PivotButton(other.PivotButton), LinkedStyle(other.LinkedStyle), IsStyle(other.IsStyle), Parent(other.Parent),
      CachedHash(other.CachedHash), FgColorCache(other.FgColorCache), BgColorCache(other.BgColorCache),
      LeftColorCache(other.LeftColorCache), TopColorCache(other.TopColorCache),
      RightColorCache(other.RightColorCache), BottomColorCache(other.BottomColorCache),
      DiagonalColorCache(other.DiagonalColorCache), Alignment(other.Alignment), Protection(other.Protection),
      FutureStorage(TFutureStorage::Clone(other.FutureStorage.get())) {}

std::unique_ptr<TBaseRecord> TXFRecord::MemberwiseClone() const {
  std::unique_ptr<TXFRecord> copy(new TXFRecord(*this));
  return copy;
}

std::unique_ptr<TBaseRecord> TXFRecord::DoCopyTo(TSheetInfo*) const {
  std::unique_ptr<TXFRecord> copy(new TXFRecord(*this));
  // Init below replaces the copied links with the default ones. The links are part of the hash, so
  // the hash copied from the source no longer applies.
  copy->CachedHash = 0;
  copy->Init(Id);
  return copy;
}

// Compares the format itself and leaves out the colour caches and the cached hash, which do not
// change what the format means. Two records without FutureStorage are equal in that respect; one
// with and one without are not.
bool TXFRecord::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TXFRecord*>(other);
  if (!o) return false;
  return FontIndex == o->FontIndex && FormatIndex == o->FormatIndex && Alignment == o->Alignment &&
         Protection == o->Protection && QuotePrefix == o->QuotePrefix && PivotButton == o->PivotButton &&
         IsStyle == o->IsStyle && Parent == o->Parent && PatternIndex == o->PatternIndex &&
         LinkedStyle.Equals(o->LinkedStyle) && BorderIndex == o->BorderIndex &&
         (FutureStorage ? o->FutureStorage && FutureStorage->Equals(o->FutureStorage.get()) : !o->FutureStorage);
}

int32_t TXFRecord::GetHashCode() const {
  // Zero stands for not yet calculated, so a hash that happens to be 0 is worked out again on each
  // call.
  if (CachedHash != 0) return CachedHash;
  // FutureStorage is left out, so records that differ only there share a hash and Equals tells
  // them apart. A field may be added here only if Equals compares it too, otherwise equal records
  // could get different hashes.
  CachedHash = HashCoder::GetHashObj(
      {FontIndex, BorderIndex, FormatIndex, static_cast<int32_t>(Alignment.HAlignment),
       static_cast<int32_t>(Alignment.VAlignment), Protection.Locked, Protection.Hidden, Alignment.WrapText,
       Alignment.ShrinkToFit, QuotePrefix, static_cast<int32_t>(Alignment.Rotation), Alignment.JustLast,
       static_cast<int32_t>(Alignment.ReadingOrder), static_cast<int32_t>(Alignment.Indent), PivotButton,
       PatternIndex, LinkedStyle.GetHashCode(), IsStyle, Parent});
  return CachedHash;
}

// Replaces each group that is linked to the style with the parent's value and leaves the other
// groups alone. Both records must use the same tables, since plain indexes are copied: a linked
// font index 7 with a parent index of 2 becomes 2.
void TXFRecord::MergeWithParentStyle(const TXFRecord& parent) {
  if (LinkedStyle.NumberFormatFromStyle) FormatIndex = parent.FormatIndex;
  if (LinkedStyle.FontFromStyle) FontIndex = parent.FontIndex;
  if (LinkedStyle.AlignmentFromStyle) {
    // The relative indent belongs to this format and not to the style, so it is put back after the
    // whole alignment has been overwritten.
    const int32_t relative = Alignment.RelativeIndent;
    Alignment = parent.Alignment;
    Alignment.RelativeIndent = relative;
  }
  if (LinkedStyle.BorderFromStyle) BorderIndex = parent.BorderIndex;
  if (LinkedStyle.FillFromStyle) PatternIndex = parent.PatternIndex;
  if (LinkedStyle.ProtectionFromStyle) Protection = parent.Protection;
}

// An index is only valid for its own file, so the border and fill are added to the other file's
// lists and the new indexes kept. Font and number format indexes are not touched. Call it once per
// record: afterwards the indexes no longer refer to the source lists.
void TXFRecord::MoveBordersAndPatternsToOtherFile(const TBorderList& sourceBorders, const TPatternList& sourcePatterns,
                                                  TBorderList& destBorders, TPatternList& destPatterns) {
  // Both indexes are tested before either is changed, so an error here leaves the record as it
  // was.
  if (BorderIndex < 0 || BorderIndex >= sourceBorders.Get_Count() || PatternIndex < 0 ||
      PatternIndex >= sourcePatterns.Get_Count())
    throw ERangeError(u"Range check error");
  BorderIndex = destBorders.Add(sourceBorders.Get_Item(BorderIndex));
  PatternIndex = destPatterns.Add(sourcePatterns.Get_Item(PatternIndex));
}

// Creates the built-in style of the given name and returns its position among the styles. A name
// that is not built in gives 0, the first style, and adds nothing.
int32_t TXFRecord::AddBuiltIntStyle(TXFGlobals& globals, std::u16string_view name) {
  int32_t level = 0;
  const int32_t id = TBuiltInStyles::GetIdAndLevel(name, level);
  if (id < 0) return 0;
  TVevFormat style = TBuiltInStyles::GetDefaultStyle(id, globals.Workbook);
  style.IsStyle = true;
  // The format is marked as a style, so the constructor does not look for a parent and cannot come
  // back to this function. The name is registered only afterwards, because it needs the position
  // of the new entry.
  const int32_t index = globals.AddStyleFormat(std::make_unique<TXFRecord>(style, false, globals, false));
  globals.Styles->SetStyle(name, index);
  return index;
}

// Collects the colours this format shows, for building a palette. Indexed colours set their flag
// in used, and every colour marked that is not automatic also goes into the dictionary if one is
// given. Calls for several formats add up, because nothing is reset.
void TXFRecord::FillUsedColors(std::vector<bool>& used, const TFontRecordList& fonts, const TBorderList& borders,
                               const TPatternList& patterns, TUsedColorDictionary* colors,
                               TExcelFile* workbook) const {
  const auto mark = [&](const TExcelColor& color) {
    const bool indexed = color.ColorType() == TColorType::Indexed;
    // Automatic colours stand for the system's and take no palette entry.
    if (colors && !color.Get_IsAutomatic()) colors->AddColor(color.ToColor(workbook).ToArgb(), indexed);
    if (!indexed) return;
    const int32_t index = color.Index();
    // An index beyond the end of used is ignored, so the caller's vector decides which entries are
    // tracked.
    if (index >= 0 && static_cast<size_t>(index) < used.size()) used[static_cast<size_t>(index)] = true;
  };
  if (BorderIndex >= 0 && BorderIndex < borders.Get_Count()) {
    const TVevBorders b = borders.Get_Item(BorderIndex);
    for (const TVevOneBorder* side : {&b.Left, &b.Right, &b.Top, &b.Bottom, &b.Diagonal})
      if (side->Style != TVevBorderStyle::None) mark(side->Color);
  }
  if (PatternIndex >= 0 && PatternIndex < patterns.Get_Count()) {
    const TVevFillPattern fill = patterns.Get_Item(PatternIndex);
    if (const IExcelGradient* gradient = fill.Get_Gradient()) {
      // Only the first stop counts, because that is the colour SaveToBiff8 writes for a gradient.
      if (!gradient->Stops().empty()) mark(gradient->Stops()[0].Color);
    } else if (fill.Pattern != TVevPatternStyle::None && static_cast<int32_t>(fill.Pattern) != 0) {
      mark(fill.FgColor);
      // The background colour of a solid fill is not visible, so it is marked only for real
      // patterns.
      if (fill.Pattern != TVevPatternStyle::Solid) mark(fill.BgColor);
    }
  }
  if (fonts.Get_Count() > 0) mark(fonts.Get_Item(GetActualFontIndex(fonts))->Color);
}

// ---- XFEXT ----

bool TXFRecord::SpecialColor(const TExcelColor& color) {
  // These two kinds cannot be expressed exactly by a palette index, so they are what the extension
  // record is needed for. Automatic and indexed colours fit in the XF body.
  return color.ColorType() == TColorType::RGB || color.ColorType() == TColorType::Theme;
}

void TXFRecord::CheckSpecialColor(const TExcelColor& color, int32_t& length, int32_t& count) {
  if (!SpecialColor(color)) return;
  ++count;
  // WriteSpecialColor writes 20 bytes for each such colour: type, size, colour kind and tint at 2
  // bytes each, the value at 4, and 8 zeros.
  length += 20;
}

// Decides whether an extension is written, using the same conditions under which XFExtLen counts a
// property. The two have to stay in step: a condition missing here leaves bit 25 of the XF body
// clear although there is something to write.
bool TXFRecord::NeedsXFExt(const TXFGlobals& globals) const {
  if (globals.XlsBiffVersion == 1) return false;
  if (globals.Patterns && PatternIndex >= 0 && PatternIndex < globals.Patterns->Get_Count()) {
    const TVevFillPattern fill = globals.Patterns->Get_Item(PatternIndex);
    if (SpecialColor(fill.FgColor) || SpecialColor(fill.BgColor) || fill.Get_Gradient()) return true;
  }
  if (globals.Borders && BorderIndex >= 0 && BorderIndex < globals.Borders->Get_Count()) {
    const TVevBorders b = globals.Borders->Get_Item(BorderIndex);
    for (const TVevOneBorder* side : {&b.Top, &b.Bottom, &b.Left, &b.Right, &b.Diagonal})
      if (SpecialColor(side->Color)) return true;
  }
  if (globals.Fonts && globals.Fonts->Get_Count() > 0) {
    const TFontRecord* font = globals.Fonts->Get_Item(GetActualFontIndex(*globals.Fonts));
    if (SpecialColor(font->Color) || font->Scheme != TFontScheme::None) return true;
  }
  return Alignment.Indent > 15;
}

int32_t TXFRecord::CalcGradientLength(const IExcelGradient* gradient) {
  // The 52 fixed bytes are the property header (4), the gradient kind (4), the angle and the four
  // edges (40), and the number of stops (4). Each stop adds 22: colour kind 2, value 4, position 8
  // and tint 8. Two stops make 96.
  return 52 + 22 * (gradient ? static_cast<int32_t>(gradient->Stops().size()) : 0);
}

// Calculates the record length and the number of properties without writing anything. The apply
// flags let a caller with a partial format leave out groups it does not set. An RGB font colour
// with an indent of 20 gives a count of 2 and a length of 20 + 6 + 20 = 46.
int32_t TXFRecord::XFExtLen(const TVevFillPattern& fill, const TVevBorders& borders, const TExcelColor& fontColor,
                            int32_t& count, bool applyIndent, bool applyScheme, bool applyFontColor,
                            const TVevApplyBorders& applyBorders, const TCondFmtApplyFill& applyFill, int32_t indent,
                            TFontScheme scheme) {
  count = 0;
  int32_t length = 0;
  if (applyFill.FgColor) CheckSpecialColor(fill.FgColor, length, count);
  if (applyFill.BgColor) CheckSpecialColor(fill.BgColor, length, count);
  if (applyFill.Pattern && fill.Get_Gradient()) {
    ++count;
    length += CalcGradientLength(fill.Get_Gradient());
  }
  if (applyBorders.HasValue()) {
    if (applyBorders.ApplyTop) CheckSpecialColor(borders.Top.Color, length, count);
    if (applyBorders.ApplyBottom) CheckSpecialColor(borders.Bottom.Color, length, count);
    if (applyBorders.ApplyLeft) CheckSpecialColor(borders.Left.Color, length, count);
    if (applyBorders.ApplyRight) CheckSpecialColor(borders.Right.Color, length, count);
    if (applyBorders.ApplyDiagonal) CheckSpecialColor(borders.Diagonal.Color, length, count);
  }
  if (applyFontColor) CheckSpecialColor(fontColor, length, count);
  if (applyScheme && scheme != TFontScheme::None) {
    ++count;
    // The 4-byte property header and one byte for the scheme; the indent below takes the header
    // and a 2-byte word.
    length += 5;
  }
  if (applyIndent && indent > 15) {
    ++count;
    length += 6;
  }
  // The extra 20 bytes are the id (2), zeros (12), the XF number (2), a zero word (2) and the
  // count (2). With no properties there is no record, so the length is 0.
  return count == 0 ? 0 : length + 20;
}

namespace {

struct TXFExtSource {
  TVevFillPattern Fill = TVevFillPattern::Create();
  TVevBorders Borders = TVevBorders::Create();
  TExcelColor FontColor;
  TFontScheme Scheme = TFontScheme::None;
};

// Gathers what the extension needs from the tables. An index outside its table leaves the default,
// so length and content are worked out from the same values even for a damaged record.
TXFExtSource ExtSource(const TXFRecord& r, const TXFGlobals& globals) {
  TXFExtSource s;
  if (globals.Patterns && r.PatternIndex >= 0 && r.PatternIndex < globals.Patterns->Get_Count())
    s.Fill = globals.Patterns->Get_Item(r.PatternIndex);
  if (globals.Borders && r.BorderIndex >= 0 && r.BorderIndex < globals.Borders->Get_Count())
    s.Borders = globals.Borders->Get_Item(r.BorderIndex);
  if (globals.Fonts && globals.Fonts->Get_Count() > 0) {
    const TFontRecord* font = globals.Fonts->Get_Item(r.GetActualFontIndex(*globals.Fonts));
    s.FontColor = font->Color;
    s.Scheme = font->Scheme;
  }
  return s;
}

} // namespace

// A whole format applies all its groups, so all the flags are true. SaveXFExt below passes the
// same set, which keeps the length equal to what it writes.
int32_t TXFRecord::XFExtLen(const TXFGlobals& globals, int32_t& count) const {
  const TXFExtSource s = ExtSource(*this, globals);
  return XFExtLen(s.Fill, s.Borders, s.FontColor, count, true, true, true, TVevApplyBorders::Create(true),
                  TCondFmtApplyFill(true), Alignment.Indent, s.Scheme);
}

void TXFRecord::SaveXFExt(int32_t xf, IDataStream& dataStream, const TXFGlobals& globals) const {
  const TXFExtSource s = ExtSource(*this, globals);
  SaveXFExt(xf, dataStream, s.Fill, s.Borders, s.FontColor, true, true, true, TVevApplyBorders::Create(true),
            TCondFmtApplyFill(true), true, Alignment.Indent, s.Scheme);
}

// Writes the count, and with writeHeader the length, before the properties themselves. The tests
// below must therefore match those in XFExtLen exactly; a property written but not counted would
// shift everything a reader finds after it.
void TXFRecord::SaveXFExt(int32_t xf, IDataStream& dataStream, const TVevFillPattern& fill, const TVevBorders& borders,
                          const TExcelColor& fontColor, bool applyIndent, bool applyScheme, bool applyFontColor,
                          const TVevApplyBorders& applyBorders, const TCondFmtApplyFill& applyFill, bool writeHeader,
                          int32_t indent, TFontScheme scheme) {
  int32_t count = 0;
  const int32_t length = XFExtLen(fill, borders, fontColor, count, applyIndent, applyScheme, applyFontColor,
                                   applyBorders, applyFill, indent, scheme);
  // With nothing special to store, not even the header is written.
  if (count == 0) return;
  // Without the header the output starts at the XF number, for a caller that embeds the same data
  // in a record of its own.
  if (writeHeader) {
    dataStream.WriteHeader(XFExtId, static_cast<uint16_t>(length));
    dataStream.Write16(XFExtId);
    WriteZeros(dataStream, 12);
  }
  dataStream.Write16(static_cast<uint16_t>(xf));
  dataStream.Write16(0);
  dataStream.Write16(static_cast<uint16_t>(count));
  if (applyFill.FgColor) WriteSpecialColor(dataStream, 4, fill.FgColor);
  if (applyFill.BgColor) WriteSpecialColor(dataStream, 5, fill.BgColor);
  if (applyFill.Pattern && fill.Get_Gradient()) WriteGradient(dataStream, *fill.Get_Gradient());
  if (applyBorders.HasValue()) {
    if (applyBorders.ApplyTop) WriteSpecialColor(dataStream, 7, borders.Top.Color);
    if (applyBorders.ApplyBottom) WriteSpecialColor(dataStream, 8, borders.Bottom.Color);
    if (applyBorders.ApplyLeft) WriteSpecialColor(dataStream, 9, borders.Left.Color);
    if (applyBorders.ApplyRight) WriteSpecialColor(dataStream, 10, borders.Right.Color);
    if (applyBorders.ApplyDiagonal) WriteSpecialColor(dataStream, 11, borders.Diagonal.Color);
  }
  if (applyFontColor) WriteSpecialColor(dataStream, 13, fontColor);
  if (applyScheme) WriteSpecialFont(dataStream, scheme);
  if (applyIndent) WriteSpecialIdent(dataStream, indent);
}

// Scales a tint from -1 to 1 to a signed word from -32767 to 32767 and holds values outside that
// range at the ends. A tint of 0.5 is 16383.5, which the default rounding mode takes to the even
// 16384.
int16_t TXFRecord::TintWord(double tint) {
  if (tint > 1) return 0x7FFF;
  if (tint < -1) return static_cast<int16_t>(-0x7FFF);
  return static_cast<int16_t>(std::nearbyint(tint * 32767));
}

void TXFRecord::WriteNTint(IDataStream& dataStream, const TExcelColor& color) {
  dataStream.Write16(static_cast<uint16_t>(TintWord(color.Tint())));
}

void TXFRecord::WriteSpecialColor(IDataStream& dataStream, int32_t type, const TExcelColor& color) {
  // Ordinary colours write nothing, in step with CheckSpecialColor, which does not count them.
  if (!SpecialColor(color)) return;
  dataStream.Write16(static_cast<uint16_t>(type));
  // The size includes the 4 bytes of type and size, as GetProp and AddExt expect.
  dataStream.Write16(20);
  dataStream.Write16(color.ColorType() == TColorType::RGB ? 2 : 3);
  WriteNTint(dataStream, color);
  dataStream.Write32(SpecialColorValue(color));
  WriteZeros(dataStream, 8);
}

// Both gradient kinds fill the same 44 bytes after the property header, so the stops start at a
// fixed place and CalcGradientLength needs no case for the kind. Any other kind raises the
// internal error.
void TXFRecord::WriteGradient(IDataStream& dataStream, const IExcelGradient& gradient) {
  dataStream.Write16(6);
  dataStream.Write16(static_cast<uint16_t>(CalcGradientLength(&gradient)));
  if (const auto* linear = dynamic_cast<const TExcelLinearGradient*>(&gradient)) {
    dataStream.Write32(0u);
    WriteDouble(dataStream, linear->RotationAngle);
    // Fills the place of the four edges, which a linear gradient does not have. The rectangular
    // case likewise writes 8 zeros where the angle would be.
    WriteZeros(dataStream, 32);
  } else if (const auto* rect = dynamic_cast<const TExcelRectangularGradient*>(&gradient)) {
    dataStream.Write32(1u);
    WriteZeros(dataStream, 8);
    WriteDouble(dataStream, rect->Left());
    WriteDouble(dataStream, rect->Right());
    WriteDouble(dataStream, rect->Top());
    WriteDouble(dataStream, rect->Bottom());
  } else {
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  }
  const auto stops = gradient.Stops();
  dataStream.Write32(static_cast<uint32_t>(stops.size()));
  for (const TGradientStop& stop : stops) {
    const TExcelColor& c = stop.Color;
    switch (c.ColorType()) {
    case TColorType::Automatic:
      dataStream.Write16(0);
      dataStream.Write32(0u);
      break;
    case TColorType::Indexed:
      dataStream.Write16(1);
      // Palette entries count from 1 in memory, while in the file the first one is 8, so entry 1
      // is written as 8 and entry 56 as 63.
      dataStream.Write32(static_cast<uint32_t>(c.Index() - 1 + 8));
      break;
    case TColorType::RGB:
      dataStream.Write16(2);
      dataStream.Write32(SpecialColorValue(c));
      break;
    case TColorType::Theme:
      dataStream.Write16(3);
      dataStream.Write32(SpecialColorValue(c));
      break;
    }
    WriteDouble(dataStream, stop.Position());
    // Stops keep their tint as a full double, unlike the single colours, which use TintWord.
    WriteDouble(dataStream, c.Tint());
  }
}

void TXFRecord::WriteSpecialFont(IDataStream& dataStream, TFontScheme scheme) {
  if (scheme == TFontScheme::None) return;
  dataStream.Write16(14);
  dataStream.Write16(5);
  // Major is 1 and any other scheme is 2; None has already returned above.
  const uint8_t value = scheme == TFontScheme::Major ? 1 : 2;
  dataStream.WriteMem(&value, 1);
}

void TXFRecord::WriteSpecialIdent(IDataStream& dataStream, int32_t indent) {
  // Up to 15 the indent fits in the XF body, so this test mirrors the one for more than 15 in
  // XFExtLen.
  if (indent < 16) return;
  dataStream.Write16(15);
  dataStream.Write16(6);
  dataStream.Write16(static_cast<uint16_t>(std::min(indent, MaxXFExtIndent)));
}

// Remembers, when a palette colour is about to be replaced by its full colour, which palette entry
// the file had used. It must be called before the replacement, while present still holds the
// indexed colour. If present is of another kind, or there is no workbook, the cache stays as it
// is.
void TXFRecord::CacheTrueColor(const TExcelColor& present, TExcelFile* workbook, TColorIndexCache& cache,
                               const TExcelColor& newColor) {
  if (present.ColorType() != TColorType::Indexed || !workbook) return;
  const int32_t entry = present.Index();
  // Only entries from 1 to the palette size have a colour that can be looked up below.
  if (entry < 1 || entry > TExcelFile::ColorPaletteCount) return;
  cache.CachedColor = newColor;
  cache.PaletteVersion = workbook->GetColorPaletteVersion();
  // The cache holds while its palette entry keeps the colour it had when read, so it remembers
  // that entry's colour, not the full colour: the full colour rarely equals a palette entry, and
  // the save is to write the file's own index back, not the nearest one.
  cache.CachedArgb = workbook->GetColorPalette(entry).ToArgb();
  // Taking 7 off turns the file's number back into one that counts from 1, so the first palette
  // entry, 8 in the file, is cached as 1.
  cache.CachedIndex = present.GetBiff8ColorIndex(nullptr, TAutomaticColor::DefaultForeground) - 7;
  // A theme number alone does not show whether the theme has changed, so the colour it stands for
  // now is kept with it.
  if (newColor.ColorType() == TColorType::Theme) cache.CachedThemeColor = workbook->GetColorTheme(newColor.Theme());
}

// Applies the properties of an extension record to a format already loaded from its XF body.
// Borders and fill are changed in local copies and put back into the tables once, at the end;
// fonts are changed in their table at once. The border and pattern indexes must be valid
// beforehand.
void TXFRecord::AddExt(const TXFExtRecord& ext, TXFGlobals& globals) {
  TVevBorders borders = globals.Borders->Get_Item(BorderIndex);
  TVevFillPattern fill = globals.Patterns->Get_Item(PatternIndex).Clone();
  const std::span<const uint8_t> body(ext.Data);
  const int32_t count = ext.Get_Count();
  int32_t pos = TXFExtRecord::FirstPropPos;
  // The order matters: the cache is filled from the palette colour in target before the full
  // colour overwrites it. Data shorter than 8 bytes is ignored and the palette colour stays.
  const auto color = [&](std::span<const uint8_t> data, TExcelColor& target, TColorIndexCache& cache) {
    if (data.size() < 8) return;
    const TExcelColor c = TExcelColor::FromBiff8(data);
    CacheTrueColor(target, globals.Workbook, cache, c);
    target = c;
  };
  for (int32_t i = 0; i < count; ++i) {
    // A damaged property ends the reading, because the place of the next one depends on its size.
    // Unlike GetProps this does not raise an error, and the properties already read are still
    // applied after the loop.
    if (static_cast<size_t>(pos) + 4 > body.size()) {
      TraceBadProperty(ext.Id, pos);
      break;
    }
    const int32_t type = static_cast<int32_t>(Word(body, static_cast<size_t>(pos)));
    const int32_t size = static_cast<int32_t>(Word(body, static_cast<size_t>(pos) + 2));
    if (size < 4 || static_cast<size_t>(pos) + static_cast<size_t>(size) > body.size()) {
      TraceBadProperty(ext.Id, pos);
      break;
    }
    // The size counts the property header: at position 20 with a size of 20 the data is the 16
    // bytes from 24, and the next property starts at 40. The test for a size of at least 4 keeps
    // the length from going negative.
    const std::span<const uint8_t> data = body.subspan(static_cast<size_t>(pos) + 4, static_cast<size_t>(size - 4));
    pos += size;
    switch (type) {
    case 4: color(data, fill.FgColor, FgColorCache); break;
    case 5: color(data, fill.BgColor, BgColorCache); break;
    case 6: {
      std::shared_ptr<IExcelGradient> gradient;
      TBiff8GradientConverter::FromBiff8(data, 0, gradient);
      fill.Set_Gradient(gradient.get());
      // The XF body holds the first stop's colour as its foreground, so that stop is cached
      // against the foreground colour and its cache.
      if (gradient && !gradient->Stops().empty())
        CacheTrueColor(fill.FgColor, globals.Workbook, FgColorCache, gradient->Stops()[0].Color);
      break;
    }
    case 7: color(data, borders.Top.Color, TopColorCache); break;
    case 8: color(data, borders.Bottom.Color, BottomColorCache); break;
    case 9: color(data, borders.Left.Color, LeftColorCache); break;
    case 10: color(data, borders.Right.Color, RightColorCache); break;
    case 11: color(data, borders.Diagonal.Color, DiagonalColorCache); break;
    case 13: {
      if (data.size() < 8 || globals.Fonts->Get_Count() == 0) break;
      // The font is a shared table entry, so the new colour reaches every format that uses the
      // same font. Its cache is therefore kept in the font and not in this record.
      TFontRecord* font = globals.Fonts->Get_Item(GetActualFontIndex(*globals.Fonts));
      const TExcelColor c = TExcelColor::FromBiff8(data);
      CacheTrueColor(font->Color, globals.Workbook, font->ColorCache, c);
      font->SetColor(globals.Fonts, c);
      break;
    }
    case 14: {
      if (data.empty() || globals.Fonts->Get_Count() == 0) break;
      TFontRecord* font = globals.Fonts->Get_Item(GetActualFontIndex(*globals.Fonts));
      font->SetScheme(globals.Fonts, data[0] == 1 ? TFontScheme::Major : data[0] == 2 ? TFontScheme::Minor
                                                                                     : TFontScheme::None);
      break;
    }
    case 15:
      // Replaces the indent from the XF body, which cannot be more than 15.
      if (!data.empty()) Alignment.Indent = data[0];
      break;
    // Unknown types are skipped without harm, because pos has already moved past them.
    default: break;
    }
  }
  // The table may answer with a different index than the one passed in, so the result has to be
  // stored.
  BorderIndex = globals.Borders->AddOrReplaceBorder(BorderIndex, borders);
  PatternIndex = globals.Patterns->AddOrReplacePattern(PatternIndex, fill);
}

} // namespace sarvex
