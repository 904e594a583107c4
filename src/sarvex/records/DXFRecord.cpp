/*
 * Reads, writes, compares and applies differential formats, in which apply flags tell the values
 * that count from those left unspecified. LoadBiff walks the typed properties of a record through
 * TReader and sets each value together with its flag; WriteProps does the reverse through TWriter,
 * and Body puts the fixed header in front. The Modify methods lay flagged values over a cell's own
 * format. TDXFRecordList owns the records and uses its Cache, keyed by record content, to give
 * equal formats one position. The Cache holds raw pointers into the list, so the two must change
 * together.
 */
#include "sarvex/records/DXFRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/XFRecord.h"

namespace sarvex {

namespace {

constexpr int32_t BoldWeight = 700;
constexpr int32_t NormalWeight = 400;
constexpr int32_t MaxFontNameLength = 32;
constexpr int32_t MaxFormatLength = 255;

// ---- reading ----

struct TReader {
  // The bytes this reader may look at: the whole body for the header walk, or one property without
  // its four header bytes. Positions are relative to this span.
  std::span<const uint8_t> D;
  bool Has(size_t n) const { return D.size() >= n; }
  // A byte past the end reads as 0, and the wider reads are built on this one. A property that is
  // too short therefore gives zeros instead of reading into the next property.
  uint32_t Byte(size_t p) const { return p < D.size() ? D[p] : 0; }
  uint32_t Word(size_t p) const { return Byte(p) | (Byte(p + 1) << 8); }
  uint32_t Dword(size_t p) const { return Word(p) | (Word(p + 2) << 16); }
  double Double(size_t p) const {
    uint64_t bits = static_cast<uint64_t>(Dword(p)) | (static_cast<uint64_t>(Dword(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Colour data at p: type in bits 1-7 of the first byte. plain is the kind the writer gives an
  // automatic colour of no kind of its own.
  TExcelColor Color(size_t p, TAutomaticColor plain = TAutomaticColor::DefaultForeground) const {
    // A colour takes eight bytes and subspan below needs all of them, so a shorter one is taken as
    // automatic.
    if (!Has(p + 8)) return TExcelColor::Automatic();
    const int32_t type = static_cast<int32_t>(Byte(p) >> 1);
    if (type > 3) return TExcelColor::Automatic();
    // An automatic colour keeps the kind its index names (as an indexed one does), so that what
    // the writer gives for it reads back the same; the writer's default index stays plain.
    if (type == 0) {
      const TAutomaticColor kind = TExcelColor::GetAutomaticTypeFromIndex(static_cast<int32_t>(Byte(p + 1)));
      // Pass as plain the same kind that WriteProps passes for this property: DefaultBackground
      // for gradient stops, DefaultForeground elsewhere. With a different kind, a plain automatic
      // colour would come back from a file as a specific one.
      return kind == TAutomaticColor::None || kind == plain
                 ? TExcelColor::Automatic()
                 : TExcelColor::FromAutomatic(kind);
    }
    return TExcelColor::FromBiff8(D.subspan(p, 8), 0, 2, type, true, 1, 4);
  }
  TVevOneBorder Border() const {
    // The colour fills bytes 0 to 7 and the style word follows at 8; only its low four bits are
    // used.
    return TVevOneBorder::Create(static_cast<TVevBorderStyle>(Word(8) & 15), Color(0));
  }
  // Character count, then UTF-16LE; bounded by the data.
  std::u16string String() const {
    // The stored count is not relied on: 10 bytes that claim 9 characters give (10 - 2) / 2 = 4.
    // With fewer than two bytes the string is empty, and the size test also keeps the unsigned
    // subtraction from wrapping.
    const size_t count = std::min<size_t>(Word(0), D.size() >= 2 ? (D.size() - 2) / 2 : 0);
    std::u16string s(count, u'\0');
    for (size_t i = 0; i < count; ++i) s[i] = static_cast<char16_t>(Word(2 + 2 * i));
    return s;
  }
};

TVevUnderline UnderlineFromCode(uint32_t code) {
  switch (code) {
  case 1: return TVevUnderline::Single;
  case 2: return TVevUnderline::Double;
  case 0x21: return TVevUnderline::SingleAccounting;
  case 0x22: return TVevUnderline::DoubleAccounting;
  // Unknown codes read as no underline. UnderlineCode must stay the inverse of this switch for the
  // four styles named here.
  default: return TVevUnderline::None;
  }
}

uint16_t UnderlineCode(TVevUnderline underline) {
  switch (underline) {
  case TVevUnderline::Single: return 1;
  case TVevUnderline::Double: return 2;
  case TVevUnderline::SingleAccounting: return 0x21;
  case TVevUnderline::DoubleAccounting: return 0x22;
  default: return 0;
  }
}

void SetStyle(TVevFont& font, TVevApplyFont& apply, TVevFontStyles flag, bool on) {
  if (on)
    font.Style |= flag;
  else
    font.Style &= ~flag;
  // The mask is set for an off value too. That is how a format can say "not bold", as opposed to
  // saying nothing about bold.
  apply.StyleMask |= flag;
}

// ---- writing ----

struct TWriter {
  // The buffer is appended to and not cleared; Body passes one that already holds the fixed
  // header.
  std::vector<uint8_t>& Out;
  // Needed only to resolve colours. When it is null, indexed and theme colours get zero colour
  // bytes but take the same space.
  TExcelFile* Workbook;
  int32_t Count = 0;

  // Starts a property and counts it. cb includes these four header bytes, so the caller must
  // append exactly cb - 4 more; a mismatch would make a reader take the following bytes for a
  // wrong property header.
  void Head(int32_t type, int32_t cb) {
    ++Count;
    Put16(static_cast<uint32_t>(type));
    Put16(static_cast<uint32_t>(cb));
  }
  void Put8(uint32_t v) { Out.push_back(static_cast<uint8_t>(v)); }
  void Put16(uint32_t v) {
    Put8(v);
    Put8(v >> 8);
  }
  void Put32(uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }
  void PutDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Put32(static_cast<uint32_t>(bits));
    Put32(static_cast<uint32_t>(bits >> 32));
  }
  // Appends exactly eight bytes: kind, index, a tint word, then red, green, blue and alpha. Color,
  // Border and the gradient stops count on that length in their cb values, and TReader::Color
  // reads the same layout.
  void ColorData(const TExcelColor& c, TAutomaticColor automaticKind) {
    uint32_t type = 0, index = 0;
    switch (c.ColorType()) {
    case TColorType::Automatic:
      type = 0;
      index = static_cast<uint32_t>(c.GetBiff8ColorIndex(Workbook, automaticKind));
      break;
    case TColorType::Indexed:
      type = 1;
      // Index() counts palette entries from 1 while the stored index starts at 8, so entry 1 is
      // written as 8 and entry 3 as 10.
      index = static_cast<uint32_t>(c.Index() - 1 + 8);
      break;
    case TColorType::RGB:
      type = 2;
      index = 0xFF;
      break;
    case TColorType::Theme:
      type = 3;
      index = static_cast<uint32_t>(static_cast<int32_t>(c.Theme()));
      break;
    }
    // The type sits above bit 0, which is always set here: an RGB colour, type 2, gives 1 | 4 = 5,
    // and the reader gets 2 back by shifting right once.
    Put8(1 | (type << 1));
    Put8(index);
    Put16(static_cast<uint16_t>(TXFRecord::TintWord(c.Tint())));
    // The colour's own value, without its tint: the tint travels in its own word.
    uint32_t argb = 0;
    if (c.ColorType() == TColorType::RGB)
      argb = c.RGB();
    else if (Workbook && c.ColorType() == TColorType::Indexed)
      argb = TExcelColor::FromIndex(c.Index()).ToColor(Workbook).ToArgb();
    else if (Workbook && c.ColorType() == TColorType::Theme)
      argb = TExcelColor::FromTheme(c.Theme()).ToColor(Workbook).ToArgb();
    Put8((argb >> 16) & 0xFF);
    Put8((argb >> 8) & 0xFF);
    Put8(argb & 0xFF);
    // An automatic colour has alpha 0, the other kinds 255.
    Put8(c.Get_IsAutomatic() ? 0 : 0xFF);
  }
  void Color(int32_t type, const TExcelColor& c, TAutomaticColor kind) {
    Head(type, 12);
    ColorData(c, kind);
  }
  void Border(int32_t type, const TVevOneBorder& b) {
    // 4 header bytes, 8 of colour and 2 of style make 14.
    Head(type, 14);
    ColorData(b.Color, TAutomaticColor::DefaultForeground);
    Put16(static_cast<uint32_t>(b.Style));
  }
  void Byte(int32_t type, uint32_t v) {
    Head(type, 5);
    Put8(v);
  }
  void Word(int32_t type, uint32_t v) {
    Head(type, 6);
    Put16(v);
  }
  void String(int32_t type, std::u16string_view s, size_t max) {
    // The cut comes before the size and the count are written, so both describe the shortened
    // text. A font name of 40 characters keeps 32 and takes 6 + 64 = 70 bytes.
    s = s.substr(0, std::min(s.size(), max));
    Head(type, 6 + 2 * static_cast<int32_t>(s.size()));
    Put16(static_cast<uint32_t>(s.size()));
    for (char16_t ch : s) Put16(ch);
  }
};

void TraceBadProperty(int32_t position) {
  // Leaves before the message object is built when nobody listens.
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TRecoveryInvalidRecordProperty>(
      u"A property of a DXF record is shorter than its header or runs past the record; the rest of the record was "
      u"not read.",
      TDXFRecord::RecordId, position));
}

// A null flag set counts as a freshly created one, so a record that never had font flags can equal
// one whose flags were created and left alone.
bool FontApplyEquals(const TVevApplyFont& a, const TVevApplyFont& b) {
  const TVevApplyFont na = a.IsNull() ? TVevApplyFont::Create() : a;
  const TVevApplyFont nb = b.IsNull() ? TVevApplyFont::Create() : b;
  return na.Equals(nb);
}

// Compares only what apply marks. It takes the flags of one side, so Equals first checks with
// FontApplyEquals that both sides have the same flags.
bool FontEqualsWithApply(const TVevFont& a, const TVevFont& b, const TVevApplyFont& apply) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  if (apply.IsNull()) return true;
  // Styles are compared under the mask: if only Bold is in it, a difference in Italic does not
  // count.
  return (!apply.ApplyName || a.Name == b.Name) && (!apply.ApplySize || a.Size20 == b.Size20) &&
         (!apply.ApplyColor || a.Color == b.Color) && (a.Style & apply.StyleMask) == (b.Style & apply.StyleMask) &&
         (!apply.ApplyUnderline || a.Underline == b.Underline) && (!apply.ApplyFamily || a.Family == b.Family) &&
         (!apply.ApplyCharSet || a.CharSet == b.CharSet) && (!apply.ApplyScheme || a.Scheme == b.Scheme);
}

// Values without a flag go in as 0, because FontEqualsWithApply ignores them; hashing them would
// give equal fonts different hashes. A property added to the comparison can be added here under
// the same flag.
int32_t FontHashWithApply(const TVevFont& f, const TVevApplyFont& apply) {
  if (f.IsNull()) return 0x5B49;
  if (apply.IsNull()) return 0x5B4A;
  return HashCoder::GetHash({apply.ApplyName ? HashCoder::Hash(f.Name) : 0, apply.ApplySize ? f.Size20 : 0,
                             apply.ApplyColor ? f.Color.GetHashCode() : 0,
                             static_cast<int32_t>(f.Style & apply.StyleMask),
                             apply.ApplyUnderline ? static_cast<int32_t>(f.Underline) : 0,
                             apply.ApplyFamily ? f.Family : 0, apply.ApplyCharSet ? f.CharSet : 0,
                             apply.ApplyScheme ? static_cast<int32_t>(f.Scheme) : 0});
}

bool FillEqualsWithApply(const TVevFillPattern& a, const TVevFillPattern& b, const TCondFmtApplyFill& apply) {
  if (apply.Pattern) {
    // Two fills that both specify no pattern are equal whatever their colours, and two gradients
    // are settled by the gradients alone. FillHashWithApply returns early in the same two cases.
    if (a.Pattern == TVevPatternStyle::None) return b.Pattern == TVevPatternStyle::None;
    if (a.Pattern != b.Pattern) return false;
    if (a.Pattern == TVevPatternStyle::Gradient) return GradientEquals(a.Get_Gradient(), b.Get_Gradient());
  }
  if (apply.FgColor && !(a.FgColor == b.FgColor)) return false;
  if (apply.BgColor && !(a.Pattern == TVevPatternStyle::Solid && b.Pattern == TVevPatternStyle::Solid) &&
      !(a.BgColor == b.BgColor))
    return false;
  return true;
}

// Leaves out what equality may ignore: the background colour (ignored between solid fills) and
// everything but the pattern of a fill without one or with a gradient.
int32_t FillHashWithApply(const TVevFillPattern& f, const TCondFmtApplyFill& apply) {
  if (apply.Pattern) {
    if (f.Pattern == TVevPatternStyle::None) return HashCoder::GetHash({1});
    if (f.Pattern == TVevPatternStyle::Gradient)
      return HashCoder::GetHash({40, f.Get_Gradient() ? f.Get_Gradient()->GetHashCode() : 0});
  }
  return HashCoder::GetHash({apply.Pattern ? static_cast<int32_t>(f.Pattern) : 0,
                             apply.FgColor ? f.FgColor.GetHashCode() : 0});
}

// Treats a null flag set and one without flags alike. Equality and hashing both go through this
// test, so they agree on what counts as having no borders.
bool HasBorderFlags(const TVevApplyBorders& apply) { return !apply.IsNull() && !apply.Get_IsEmpty(); }

bool BordersEquals(const TVevBorders& a, const TVevBorders& b, const TVevApplyBorders& apply) {
  // With nothing flagged there is nothing to compare, even if the stored borders differ.
  if (!HasBorderFlags(apply)) return true;
  // Null borders stand for the defaults, so they can equal borders that were created but not
  // changed.
  const TVevBorders na = a.IsNull() ? TVevBorders::Create() : a;
  const TVevBorders nb = b.IsNull() ? TVevBorders::Create() : b;
  return (!apply.ApplyLeft || na.Left == nb.Left) && (!apply.ApplyRight || na.Right == nb.Right) &&
         (!apply.ApplyTop || na.Top == nb.Top) && (!apply.ApplyBottom || na.Bottom == nb.Bottom) &&
         (!apply.ApplyDiagonal || na.Diagonal == nb.Diagonal) &&
         (!apply.ApplyDiagonalStyle || na.DiagonalStyle == nb.DiagonalStyle);
}

int32_t BordersHashWithApply(const TVevBorders& b, const TVevApplyBorders& apply) {
  if (!HasBorderFlags(apply)) return 0xAC7F;
  const TVevBorders n = b.IsNull() ? TVevBorders::Create() : b;
  return HashCoder::GetHash({apply.ApplyLeft ? n.Left.GetHashCode() : 0, apply.ApplyRight ? n.Right.GetHashCode() : 0,
                             apply.ApplyTop ? n.Top.GetHashCode() : 0, apply.ApplyBottom ? n.Bottom.GetHashCode() : 0,
                             apply.ApplyDiagonal ? n.Diagonal.GetHashCode() : 0,
                             apply.ApplyDiagonalStyle ? static_cast<int32_t>(n.DiagonalStyle) : 0});
}

// A missing object and one without content are the same for equality and for the hash.
bool OutsideEmpty(const TVevOutsideBorders* o) { return !o || o->IsEmpty(); }

} // namespace

// Alignments are compared and hashed in full, flagged or not, so this default is part of what
// makes two otherwise empty records equal.
TDXFRecord::TDXFRecord() { CellAlignment.VAlignment = TVVevAlignment::Bottom; }

TDXFRecord::TDXFRecord(int32_t, std::span<const uint8_t> body) : TDXFRecord() { LoadBiff(body); }

TDXFRecord::~TDXFRecord() = default;

// Font and ApplyFont are created together, and Font alone decides whether that is needed. Call
// this before setting either one; later calls keep what was set.
void TDXFRecord::EnsureFont() {
  if (!Font.IsNull()) return;
  Font = TVevFont::Create();
  ApplyFont = TVevApplyFont::Create();
}

void TDXFRecord::EnsureBorders() {
  if (!ApplyBorders.IsNull()) return;
  ApplyBorders = TVevApplyBorders::Create();
  OutsideBorders = std::make_unique<TVevOutsideBorders>();
}

// Borders, flags and OutsideBorders all exist after a call that creates them. LoadBiff calls this
// for types 6 to 12 and then dereferences OutsideBorders for 11 and 12 without a null test.
void TDXFRecord::EnsureAllBorders() {
  if (!Borders.IsNull()) return;
  Borders = TVevBorders::Create();
  ApplyBorders = TVevApplyBorders::Create();
  OutsideBorders = std::make_unique<TVevOutsideBorders>();
}

void TDXFRecord::SetFormat(int32_t formatId, std::u16string_view code) {
  NumFormat = std::make_unique<TFormatRecord>(std::u16string(code), formatId, true, u"");
}

// Replaces the flags as a whole; flags from an earlier fill are not merged in.
void TDXFRecord::SetFill(const TVevFillPattern& fill, const TCondFmtApplyFill& applyFill) {
  Fill = fill.Clone();
  ApplyFill = applyFill;
}

int32_t TDXFRecord::Get_FontWeight() const {
  const bool bold = HasStyles(Font.Style, TVevFontStyles::Bold);
  // The weight read from a file is kept only while it agrees with the Bold style. A weight of 500
  // is returned as 500 while Bold is off; once Bold is switched on the answer is 700. A negative
  // FontWeight means that none is stored.
  if (FontWeight >= 0 && (FontWeight == BoldWeight) == bold) return FontWeight;
  return bold ? BoldWeight : NormalWeight;
}

// Lays the flagged parts of the fill over target, starting with the pattern, because the colour
// handling below depends on the pattern that results.
void TDXFRecord::ModifyPattern(TVevFillPattern& target) const {
  if (ApplyFill.Pattern) {
    target.Pattern = Fill.Pattern;
    if (Fill.Pattern == TVevPatternStyle::Gradient) {
      target.Set_Gradient(Fill.Get_Gradient());
      // Set again after Set_Gradient, so the pattern is Gradient whatever that call leaves in it.
      // Plain colours do not apply to a gradient, hence the return.
      target.Pattern = TVevPatternStyle::Gradient;
      return;
    }
  }
  // Evaluated after the pattern was applied, so it describes the resulting pattern and not the
  // cell's former one.
  const bool solidLike = target.Pattern == TVevPatternStyle::Solid || target.Pattern == TVevPatternStyle::None ||
                         static_cast<int32_t>(target.Pattern) == 0;
  if (solidLike || (!ApplyFill.Pattern && target.Pattern == TVevPatternStyle::Gradient)) {
    // A differential fill holds its solid colour as the background, while a cell's solid fill
    // shows its foreground, so the two are swapped. A format that flags only a yellow BgColor
    // turns an unfilled cell into a solid fill with a yellow FgColor.
    if (ApplyFill.BgColor) target.FgColor = Fill.BgColor;
    if (ApplyFill.FgColor) target.BgColor = Fill.FgColor;
    // If neither colour is flagged the pattern stays, so a gradient is not lost to a format
    // without fill colours.
    if (ApplyFill.BgColor || ApplyFill.FgColor) target.Pattern = TVevPatternStyle::Solid;
  } else {
    // Under a real pattern both colours mean the same on either side and are copied straight.
    if (ApplyFill.FgColor) target.FgColor = Fill.FgColor;
    if (ApplyFill.BgColor) target.BgColor = Fill.BgColor;
  }
}

void TDXFRecord::ModifyBorders(TVevBorders& target) const {
  // Without both the flags and the values there is nothing to apply, and target stays as it is.
  if (ApplyBorders.IsNull() || Borders.IsNull()) return;
  if (ApplyBorders.ApplyLeft) target.Left = Borders.Left;
  if (ApplyBorders.ApplyTop) target.Top = Borders.Top;
  if (ApplyBorders.ApplyRight) target.Right = Borders.Right;
  if (ApplyBorders.ApplyBottom) target.Bottom = Borders.Bottom;
}

void TDXFRecord::ModifyFont(TVevFont& target) const {
  if (Font.IsNull() || ApplyFont.IsNull()) return;
  const auto copy = [&](TVevFontStyles flags) {
    // Replaces only the named bits: those bits are cleared in target and taken from Font, so a
    // format can switch a style off as well as on, and the other styles survive.
    target.Style = (target.Style & ~flags) | (Font.Style & flags);
  };
  if (ApplyFont.ApplySize) target.Size20 = Font.Size20;
  if (ApplyFont.HasStyleBoldAndItalic()) copy(TVevFontStyles::Bold | TVevFontStyles::Italic);
  if (ApplyFont.HasStyleStrikeout()) copy(TVevFontStyles::StrikeOut);
  if (ApplyFont.HasStyleSubSuperscript()) copy(TVevFontStyles::Superscript | TVevFontStyles::Subscript);
  if (ApplyFont.ApplyUnderline) target.Underline = Font.Underline;
  if (ApplyFont.ApplyColor) target.Color = Font.Color;
}

// The copy is independent of its source: the format, outside borders and kept storage are
// duplicated, not shared. A new field must be added here, or it is silently lost whenever a format
// is cloned.
std::unique_ptr<TBaseRecord> TDXFRecord::DoCopyTo(TSheetInfo*) const {
  auto copy = std::make_unique<TDXFRecord>();
  copy->Font = Font;
  copy->ApplyFont = ApplyFont;
  if (NumFormat) copy->NumFormat.reset(static_cast<TFormatRecord*>(NumFormat->DoCopyTo(nullptr).release()));
  copy->Fill = Fill.Clone();
  copy->ApplyFill = ApplyFill;
  copy->CellAlignment = CellAlignment;
  copy->ApplyCellAlignment = ApplyCellAlignment;
  copy->Borders = Borders;
  copy->ApplyBorders = ApplyBorders;
  if (OutsideBorders) copy->OutsideBorders = std::make_unique<TVevOutsideBorders>(OutsideBorders->Clone());
  copy->Protection = Protection;
  copy->ApplyLocked = ApplyLocked;
  copy->ApplyHidden = ApplyHidden;
  // Kept content takes part in Equals, so a copy without it would no longer equal its source.
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  copy->FontWeight = FontWeight;
  return copy;
}

bool TDXFRecord::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TDXFRecord*>(other);
  if (!o) return false;
  if (!FontApplyEquals(ApplyFont, o->ApplyFont) || !FontEqualsWithApply(Font, o->Font, ApplyFont)) return false;
  // A weight counts only when Bold is specified. Weights 600 and 400 are both read as not bold,
  // yet the records differ, since each would be written with its own weight.
  if (!ApplyFont.IsNull() && HasStyles(ApplyFont.StyleMask, TVevFontStyles::Bold) && !Font.IsNull() &&
      Get_FontWeight() != o->Get_FontWeight())
    return false;
  if (static_cast<bool>(NumFormat) != static_cast<bool>(o->NumFormat)) return false;
  if (NumFormat && !NumFormat->Equals(o->NumFormat.get())) return false;
  if (!(ApplyFill == o->ApplyFill) || !FillEqualsWithApply(Fill, o->Fill, ApplyFill)) return false;
  if (!(CellAlignment == o->CellAlignment) || !(ApplyCellAlignment == o->ApplyCellAlignment)) return false;
  if (HasBorderFlags(ApplyBorders) != HasBorderFlags(o->ApplyBorders)) return false;
  if (HasBorderFlags(ApplyBorders) &&
      (!ApplyBorders.Equals(o->ApplyBorders) || !BordersEquals(Borders, o->Borders, ApplyBorders)))
    return false;
  // Equality of emptiness is checked first, so past this line either both sides have content or
  // neither does, and the dereference of the other side's pointer below is valid.
  if (OutsideEmpty(OutsideBorders.get()) != OutsideEmpty(o->OutsideBorders.get())) return false;
  if (!OutsideEmpty(OutsideBorders.get()) && !OutsideBorders->Equals(*o->OutsideBorders)) return false;
  return Protection == o->Protection && ApplyLocked == o->ApplyLocked && ApplyHidden == o->ApplyHidden &&
         (FutureStorage ? o->FutureStorage && FutureStorage->Equals(o->FutureStorage.get()) : !o->FutureStorage);
}

int32_t TDXFRecord::GetHashCode() const {
  // The exact font weight is left out of the hash. Records that differ only there collide and
  // Equals separates them.
  const bool fontFlags = !ApplyFont.IsNull() && !ApplyFont.Get_IsEmpty();
  return HashCoder::GetHash(
      {FontHashWithApply(Font, ApplyFont), fontFlags ? ApplyFont.GetHashCode() : 0x13915,
       NumFormat ? NumFormat->GetHashCode() : 0x5579, FillHashWithApply(Fill, ApplyFill), ApplyFill.GetHashCode(),
       CellAlignment.GetHashCode(), ApplyCellAlignment.GetHashCode(), BordersHashWithApply(Borders, ApplyBorders),
       HasBorderFlags(ApplyBorders) ? ApplyBorders.GetHashCode() : 0xC3CB,
       OutsideEmpty(OutsideBorders.get()) ? 0xEC4BA7 : OutsideBorders->GetHashCode(), Protection.GetHashCode(),
       HashCoder::GetHash({ApplyLocked ? 1 : 0, ApplyHidden ? 1 : 0}), 
       // Equal kept XML has equal counts (none counts as 0).
       FutureStorage ? FutureStorage->Count() : 0});
}

// ---- the BIFF8 record ----

void TDXFRecord::LoadBiff(std::span<const uint8_t> body) {
  // Reads a body of fixed header and counted properties into this record. Each property sets its
  // value and its flag, so those not in the body stay unspecified. Damage in the property list
  // ends the loop but keeps what was already read; only a body shorter than the fixed header
  // raises.
  const TReader head{body};
  if (!head.Has(FixedSize)) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const int32_t count = static_cast<int32_t>(head.Word(16));
  size_t pos = FixedSize;
  // Stops arrive as separate properties, and the format code and its number do too, so they are
  // collected here and joined after the loop.
  std::vector<TGradientStop> stops;
  std::u16string formatCode;
  int32_t formatId = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (pos + 4 > body.size()) {
      TraceBadProperty(static_cast<int32_t>(pos));
      break;
    }
    const int32_t type = static_cast<int32_t>(head.Word(pos));
    const size_t cb = head.Word(pos + 2);
    // The length includes the header, so anything under 4 is invalid: cb - 4 would wrap, and a
    // length of 0 would leave the walk at the same place.
    if (cb < 4 || pos + cb > body.size()) {
      TraceBadProperty(static_cast<int32_t>(pos));
      break;
    }
    const TReader d{body.subspan(pos + 4, cb - 4)};
    // Advanced before the switch, so an unknown or skipped type still leads to the next property.
    pos += cb;
    // Runs before the switch, whose font and border cases write into these objects. Type 5, the
    // font colour, lies outside this range and makes its own call.
    if (type >= 24 && type <= 37) EnsureFont();
    if (type >= 6 && type <= 12) EnsureAllBorders();
    switch (type) {
    case 0:
      // Stored one lower than the enumeration: byte 1 becomes pattern 2, and WriteProps subtracts
      // the 1 again.
      Fill.Pattern = static_cast<TVevPatternStyle>(d.Byte(0) + 1);
      ApplyFill.Pattern = true;
      break;
    case 1:
      Fill.FgColor = d.Color(0);
      ApplyFill.FgColor = true;
      break;
    case 2:
      Fill.BgColor = d.Color(0);
      ApplyFill.BgColor = true;
      break;
    case 3: {
      // A kind dword and five doubles make 4 + 5 * 8 = 44 bytes. A shorter gradient is skipped
      // without setting the flag.
      if (!d.Has(44)) break;
      if ((d.Dword(0) & 0xFFFF) == 0) {
        TExcelLinearGradient linear;
        linear.RotationAngle = d.Double(4);
        Fill.Set_Gradient(&linear);
      } else {
        TExcelRectangularGradient rect;
        rect.Set_Left(d.Double(12));
        rect.Set_Right(d.Double(20));
        rect.Set_Top(d.Double(28));
        rect.Set_Bottom(d.Double(36));
        Fill.Set_Gradient(&rect);
      }
      ApplyFill.Pattern = true;
      break;
    }
    case 4:
      // Two bytes are passed over, then come the position as a double and eight colour bytes: 2 +
      // 8 + 8 = 18. A shorter stop is dropped.
      if (d.Has(18)) stops.push_back(TGradientStop::Create(d.Color(10, TAutomaticColor::DefaultBackground), d.Double(2)));
      break;
    case 5:
      EnsureFont();
      Font.Color = d.Color(0);
      ApplyFont.ApplyColor = true;
      break;
    case 6: Borders.Top = d.Border(); ApplyBorders.ApplyTop = true; break;
    case 7: Borders.Bottom = d.Border(); ApplyBorders.ApplyBottom = true; break;
    case 8: Borders.Left = d.Border(); ApplyBorders.ApplyLeft = true; break;
    case 9: Borders.Right = d.Border(); ApplyBorders.ApplyRight = true; break;
    case 10: Borders.Diagonal = d.Border(); ApplyBorders.ApplyDiagonal = true; break;
    case 11:
      OutsideBorders->Vertical = d.Border();
      OutsideBorders->HasVertical = true;
      break;
    case 12:
      OutsideBorders->Horizontal = d.Border();
      OutsideBorders->HasHorizontal = true;
      break;
    case 15:
      CellAlignment.HAlignment = static_cast<THVevAlignment>(d.Byte(0) & 7);
      ApplyCellAlignment.HAlignment = true;
      break;
    case 16:
      // Values above 4 are held at 4, so the cast stays within the range this reader accepts; the
      // reading order below is limited to 2 in the same way.
      CellAlignment.VAlignment = static_cast<TVVevAlignment>(std::min<uint32_t>(d.Byte(0), 4));
      ApplyCellAlignment.VAlignment = true;
      break;
    case 17:
      CellAlignment.Rotation = static_cast<uint8_t>(d.Byte(0));
      ApplyCellAlignment.Rotation = true;
      break;
    case 18:
      CellAlignment.Indent = static_cast<uint8_t>(d.Word(0) & 0xFF);
      ApplyCellAlignment.Indent = true;
      break;
    case 19:
      CellAlignment.ReadingOrder = static_cast<TVevReadingOrder>(std::min<uint32_t>(d.Byte(0), 2));
      ApplyCellAlignment.ReadingOrder = true;
      break;
    case 20:
      CellAlignment.WrapText = d.Byte(0) == 1;
      ApplyCellAlignment.WrapText = true;
      break;
    case 22:
      CellAlignment.ShrinkToFit = d.Byte(0) == 1;
      ApplyCellAlignment.ShrinkToFit = true;
      break;
    case 24:
      Font.Name = d.String();
      ApplyFont.ApplyName = true;
      break;
    case 25:
      FontWeight = static_cast<int32_t>(d.Word(0));
      // Only exactly 700 counts as bold. Other weights leave Bold off, but the number stays in
      // FontWeight for Get_FontWeight to return.
      SetStyle(Font, ApplyFont, TVevFontStyles::Bold, FontWeight == BoldWeight);
      break;
    case 26:
      Font.Underline = UnderlineFromCode(d.Word(0));
      ApplyFont.ApplyUnderline = true;
      break;
    case 27: {
      const uint32_t script = d.Word(0);
      // Both calls are needed: each puts its style in the mask, so a value of 0 states plainly
      // that the text is neither raised nor lowered.
      SetStyle(Font, ApplyFont, TVevFontStyles::Superscript, script == 1);
      SetStyle(Font, ApplyFont, TVevFontStyles::Subscript, script == 2);
      break;
    }
    case 28: SetStyle(Font, ApplyFont, TVevFontStyles::Italic, d.Byte(0) == 1); break;
    case 29: SetStyle(Font, ApplyFont, TVevFontStyles::StrikeOut, d.Byte(0) == 1); break;
    case 30: SetStyle(Font, ApplyFont, TVevFontStyles::Outline, d.Byte(0) == 1); break;
    case 31: SetStyle(Font, ApplyFont, TVevFontStyles::Shadow, d.Byte(0) == 1); break;
    case 32: SetStyle(Font, ApplyFont, TVevFontStyles::Condense, d.Byte(0) == 1); break;
    case 33: SetStyle(Font, ApplyFont, TVevFontStyles::Extend, d.Byte(0) == 1); break;
    case 34:
      Font.CharSet = static_cast<uint8_t>(d.Byte(0));
      ApplyFont.ApplyCharSet = true;
      break;
    case 35:
      Font.Family = static_cast<uint8_t>(d.Byte(0));
      ApplyFont.ApplyFamily = true;
      break;
    case 36:
      Font.Size20 = static_cast<int32_t>(d.Dword(0));
      ApplyFont.ApplySize = true;
      break;
    case 37: {
      const uint32_t scheme = d.Byte(0);
      Font.Scheme = scheme == 1 ? TFontScheme::Major : scheme == 2 ? TFontScheme::Minor : TFontScheme::None;
      ApplyFont.ApplyScheme = true;
      break;
    }
    case 38: formatCode = d.String(); break;
    case 41: formatId = static_cast<int32_t>(d.Word(0)); break;
    case 42:
      CellAlignment.RelativeIndent = static_cast<int16_t>(d.Word(0));
      ApplyCellAlignment.RelativeIndent = true;
      break;
    case 43:
      Protection.Locked = d.Byte(0) == 1;
      ApplyLocked = true;
      break;
    case 44:
      Protection.Hidden = d.Byte(0) == 1;
      ApplyHidden = true;
      break;
    default: break;
    }
  }
  // The stops go onto a clone that is then set back into the fill. A gradient without stop
  // properties gets an empty list.
  if (Fill.Pattern == TVevPatternStyle::Gradient && Fill.Get_Gradient()) {
    std::shared_ptr<IExcelGradient> gradient = Fill.Get_Gradient()->Clone();
    gradient->Set_Stops(std::make_shared<std::vector<TGradientStop>>(std::move(stops)));
    Fill.Set_Gradient(gradient.get());
  }
  // A number format is set only when both its code and its number were present.
  if (!formatCode.empty() && formatId >= 0) SetFormat(formatId, formatCode);
}

// Appends the flagged properties to out in rising type order and returns how many there are.
// Lengths must not depend on workbook, because TotalSizeNoHeaders measures with a null one.
int32_t TDXFRecord::WriteProps(std::vector<uint8_t>& out, TExcelFile* workbook) const {
  TWriter w{out, workbook};
  const IExcelGradient* gradient = Fill.Get_Gradient();
  if (HasAnyFill()) {
    if (Fill.Pattern == TVevPatternStyle::Gradient) {
      if (gradient) {
        // The same 48 bytes serve both kinds of gradient: 4 of header, 4 of kind and five doubles.
        // A linear one fills the four side positions with zeros, and a rectangular one writes a
        // zero angle.
        w.Head(3, 48);
        if (const auto* linear = dynamic_cast<const TExcelLinearGradient*>(gradient)) {
          w.Put32(0);
          w.PutDouble(linear->RotationAngle);
          for (int i = 0; i < 4; ++i) w.PutDouble(0);
        } else if (const auto* rect = dynamic_cast<const TExcelRectangularGradient*>(gradient)) {
          w.Put32(1);
          w.PutDouble(0);
          w.PutDouble(rect->Left());
          w.PutDouble(rect->Right());
          w.PutDouble(rect->Top());
          w.PutDouble(rect->Bottom());
        } else {
          // Other gradient classes have no form here and raise.
          XlsMessages::ThrowException(XlsErr::ErrInternal);
        }
        for (const TGradientStop& stop : gradient->Stops()) {
          w.Head(4, 22);
          w.Put16(0);
          w.PutDouble(stop.Position());
          w.ColorData(stop.Color, TAutomaticColor::DefaultBackground);
        }
      }
    } else {
      if (ApplyFill.Pattern) {
        const int32_t value = static_cast<int32_t>(Fill.Pattern) - 1;
        // A pattern outside the byte range is written as 0, which reads back as pattern 1.
        w.Byte(0, value < 0 || value > 255 ? 0 : static_cast<uint32_t>(value));
      }
      if (ApplyFill.FgColor) w.Color(1, Fill.FgColor, TAutomaticColor::DefaultForeground);
      if (ApplyFill.BgColor) w.Color(2, Fill.BgColor, TAutomaticColor::DefaultForeground);
    }
  }
  // Gives the flagged properties below a default to read when flags exist without a font; nothing
  // is written for the font unless its flags ask for it.
  const TVevFont font = Font.IsNull() ? TVevFont::Create() : Font;
  const bool fontFlags = !ApplyFont.IsNull();
  // Written apart from the other font properties, which keeps the types in rising order.
  if (fontFlags && ApplyFont.ApplyColor) w.Color(5, font.Color, TAutomaticColor::DefaultForeground);
  if (!ApplyBorders.IsNull()) {
    const TVevBorders b = Borders.IsNull() ? TVevBorders::Create() : Borders;
    if (ApplyBorders.ApplyTop) w.Border(6, b.Top);
    if (ApplyBorders.ApplyBottom) w.Border(7, b.Bottom);
    if (ApplyBorders.ApplyLeft) w.Border(8, b.Left);
    if (ApplyBorders.ApplyRight) w.Border(9, b.Right);
    if (ApplyBorders.ApplyDiagonal) w.Border(10, b.Diagonal);
  }
  // These two have their own Has flags and do not depend on ApplyBorders.
  if (OutsideBorders) {
    if (OutsideBorders->HasVertical) w.Border(11, OutsideBorders->Vertical);
    if (OutsideBorders->HasHorizontal) w.Border(12, OutsideBorders->Horizontal);
  }
  const TVevApplyCellAlignment& a = ApplyCellAlignment;
  if (a.HAlignment) w.Byte(15, static_cast<uint32_t>(CellAlignment.HAlignment));
  if (a.VAlignment) w.Byte(16, static_cast<uint32_t>(CellAlignment.VAlignment));
  if (a.Rotation) w.Byte(17, CellAlignment.Rotation);
  if (a.Indent) w.Word(18, CellAlignment.Indent);
  if (a.ReadingOrder) w.Byte(19, static_cast<uint32_t>(CellAlignment.ReadingOrder));
  if (a.WrapText) w.Byte(20, CellAlignment.WrapText ? 1 : 0);
  // Derived from the horizontal alignment and not stored in the record; LoadBiff passes over type
  // 21.
  if (a.HAlignment && CellAlignment.HAlignment == THVevAlignment::Distributed) w.Byte(21, 1);
  if (a.ShrinkToFit) w.Byte(22, CellAlignment.ShrinkToFit ? 1 : 0);
  if (fontFlags) {
    const TVevApplyFont& f = ApplyFont;
    const auto has = [&](TVevFontStyles s) { return HasStyles(f.StyleMask, s); };
    const auto on = [&](TVevFontStyles s) { return HasStyles(font.Style, s) ? 1u : 0u; };
    if (f.ApplyName) w.String(24, font.Name, MaxFontNameLength);
    if (has(TVevFontStyles::Bold)) w.Word(25, static_cast<uint32_t>(Get_FontWeight()));
    if (f.ApplyUnderline) w.Word(26, UnderlineCode(font.Underline));
    if (f.HasStyleSubSuperscript())
      w.Word(27, on(TVevFontStyles::Superscript) ? 1u : on(TVevFontStyles::Subscript) ? 2u : 0u);
    if (has(TVevFontStyles::Italic)) w.Byte(28, on(TVevFontStyles::Italic));
    if (has(TVevFontStyles::StrikeOut)) w.Byte(29, on(TVevFontStyles::StrikeOut));
    if (has(TVevFontStyles::Outline)) w.Byte(30, on(TVevFontStyles::Outline));
    if (has(TVevFontStyles::Shadow)) w.Byte(31, on(TVevFontStyles::Shadow));
    if (has(TVevFontStyles::Condense)) w.Byte(32, on(TVevFontStyles::Condense));
    if (has(TVevFontStyles::Extend)) w.Byte(33, on(TVevFontStyles::Extend));
    if (f.ApplyCharSet) w.Byte(34, font.CharSet);
    if (f.ApplyFamily) w.Byte(35, font.Family);
    if (f.ApplySize) {
      w.Head(36, 8);
      w.Put32(static_cast<uint32_t>(font.Size20));
    }
    if (f.ApplyScheme)
      w.Byte(37, font.Scheme == TFontScheme::Major ? 1u : font.Scheme == TFontScheme::Minor ? 2u : 0u);
  }
  if (NumFormat) {
    // The code and its number are written as a pair, since LoadBiff needs both to restore the
    // format.
    w.String(38, NumFormat->Format, MaxFormatLength);
    w.Word(41, static_cast<uint32_t>(NumFormat->FormatId));
  }
  if (a.RelativeIndent) w.Word(42, static_cast<uint16_t>(CellAlignment.RelativeIndent));
  if (ApplyLocked) w.Byte(43, Protection.Locked ? 1 : 0);
  if (ApplyHidden) w.Byte(44, Protection.Hidden ? 1 : 0);
  return w.Count;
}

std::vector<uint8_t> TDXFRecord::Body(TExcelFile* workbook) const {
  std::vector<uint8_t> body(FixedSize, 0);
  // The body repeats the record id in its first two bytes, besides the one in the stream's record
  // header.
  body[0] = static_cast<uint8_t>(RecordId);
  body[1] = static_cast<uint8_t>(RecordId >> 8);
  body[12] = 3;
  const int32_t count = WriteProps(body, workbook);
  // The property count is known only after WriteProps has run, so it is patched into the header
  // afterwards: 300 is stored as 44, 1.
  body[16] = static_cast<uint8_t>(count);
  body[17] = static_cast<uint8_t>(count >> 8);
  return body;
}

// Builds the whole body to measure it. The null workbook changes colour bytes but not their
// number, so the size matches what SaveToStream writes.
int32_t TDXFRecord::TotalSizeNoHeaders() const { return static_cast<int32_t>(Body(nullptr).size()); }

void TDXFRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  const std::vector<uint8_t> body = Body(saveData.Workbook);
  // 8224 bytes is the most a BIFF8 record can hold. A longer body raises before anything reaches
  // the stream.
  if (body.size() > 8224) XlsMessages::ThrowException(XlsErr::ErrInternal);
  dataStream.WriteHeader(RecordId, static_cast<uint16_t>(body.size()));
  dataStream.Write(body, static_cast<int32_t>(body.size()));
}

// ---- the list ----

void TDXFRecordList::Add(std::unique_ptr<TDXFRecord> record) {
  TDXFRecord* raw = record.get();
  FList.push_back(std::move(record));
  // emplace does nothing when an equal key exists, so the old entry goes first. Of several equal
  // records the one added last is the one found.
  Cache.erase(raw);
  Cache.emplace(raw, Get_Count() - 1);
}

void TDXFRecordList::Delete(int32_t position) {
  const TDXFRecord* record = Get_Item(position);
  // Entries behind the deleted record move down by one, to match the list after the erase at the
  // end.
  for (auto& entry : Cache)
    if (entry.second > position) --entry.second;
  auto found = Cache.find(record);
  if (found != Cache.end() && found->second == position) {
    Cache.erase(found);
    // If an equal record remains, it takes over the entry so that lookups still find the format.
    // With equal records at 1 and 3 and the entry at 3, deleting 3 leaves an entry for 1.
    for (int32_t i = 0; i < Get_Count(); ++i) {
      if (i == position || !FList[static_cast<size_t>(i)]->Equals(record)) continue;
      Cache.emplace(FList[static_cast<size_t>(i)].get(), i > position ? i - 1 : i);
      break;
    }
  }
  // Comes last, because it frees the record that the lookups and comparisons above still read.
  FList.erase(FList.begin() + position);
}

void TDXFRecordList::Clear() {
  // The keys point at records that FList owns, so they go before the records do.
  Cache.clear();
  FList.clear();
}

int32_t TDXFRecordList::AddIfNotExists(std::unique_ptr<TDXFRecord>& dxf, bool& existed) {
  const auto found = Cache.find(dxf.get());
  existed = found != Cache.end();
  // The caller keeps ownership of dxf in this case; it is moved from only when the record is
  // added.
  if (existed) return found->second;
  Add(std::move(dxf));
  return Get_Count() - 1;
}

std::unique_ptr<TBaseRecord> TDXFRecordList::CloneDxf(int32_t index) const {
  // An index outside the list gives null and does not raise.
  if (index < 0 || index >= Get_Count()) return nullptr;
  return Get_Item(index)->DoCopyTo(nullptr);
}

int32_t TDXFRecordList::AddUnique(std::unique_ptr<TBaseRecord> dxf) {
  std::unique_ptr<TDXFRecord> record(dynamic_cast<TDXFRecord*>(dxf.get()));
  if (!record) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Ownership has already passed to record, so dxf must let go or the object would be freed twice.
  // On a wrong type the exception comes first and dxf still owns it.
  dxf.release();
  bool existed = false;
  return AddIfNotExists(record, existed);  // an equal record found: the copy is freed here
}

void TDXFRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // List order is file order, so the positions returned by AddIfNotExists match the order of the
  // written records.
  for (const auto& record : FList) record->SaveToStream(dataStream, saveData, 0);
}

int32_t TDXFRecordList::TotalSize() const {
  int32_t total = 0;
  for (const auto& record : FList) total += record->TotalSize();
  return total;
}

} // namespace sarvex
